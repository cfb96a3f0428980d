// PNG encoding of textures: the encoder as the exports use it beside the settings it had
// before (RGBA always, zlib level 6), on the sample's textures and on a 2048 x 2048 texture,
// timed and weighed side by side in one run.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "app/texture/dds_decoder.h"
#include "app/texture/png_writer.h"
#include "app/texture/texture_conversion.h"

namespace {

namespace fs = std::filesystem;
using namespace zarnok;

// What the encoder did before: every texture RGBA, filtered per row, at zlib's default level.
constexpr texture::PngSettings kBefore{true, texture::PngFilters::PerRow, 6};

std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The textures an export of the sample uses: of each name, the largest size present, as the
// import's lookup prefers.
const std::vector<std::vector<std::uint8_t>>& SampleTextures() {
    static const std::vector<std::vector<std::uint8_t>> textures = [] {
        std::map<std::string, fs::path> largest;  // by name without its size and extension
        for (const auto& entry :
             fs::recursive_directory_iterator(fs::path(ZARNOK_SAMPLE_CONTENT) / "textures")) {
            const fs::path& path = entry.path();
            if (path.extension() != ".dds")
                continue;
            const fs::path name = path.parent_path() / path.stem().stem();
            const int size = std::stoi(path.stem().extension().string().substr(1));
            auto& best = largest[name.string()];
            if (best.empty() || std::stoi(best.stem().extension().string().substr(1)) < size)
                best = path;
        }
        std::vector<std::vector<std::uint8_t>> files;
        for (const auto& [name, path] : largest)
            files.push_back(ReadBytes(path));
        return files;
    }();
    return textures;
}

// The old conversion: decode a strip at a time into an encoder with `settings`.
std::vector<std::uint8_t> ConvertWith(std::span<const std::uint8_t> dds,
                                      texture::PngSettings settings) {
    const auto layout = texture::ParseDdsHeader(dds);
    auto writer = texture::PngWriter::Start(layout->width, layout->height, settings);
    (void)texture::DecodeDdsRows(
        dds, *layout, [&](auto rows, std::uint32_t count) { return writer->AddRows(rows, count); });
    return writer->Finish().Value();
}

// arg 0: before, 1: as the exports encode now (RGB where opaque, CompactPngWriter).
void BM_SampleTextures(benchmark::State& state) {
    const bool now = state.range(0) == 1;
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (const auto& dds : SampleTextures()) {
            bytes +=
                now ? texture::ConvertDds(dds, true)->png.size() : ConvertWith(dds, kBefore).size();
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["png_bytes"] = static_cast<double>(bytes);
    state.counters["textures"] = static_cast<double>(SampleTextures().size());
}
BENCHMARK(BM_SampleTextures)->Arg(0)->Arg(1)->ArgName("now")->Unit(benchmark::kMillisecond);

// A 2048 x 2048 opaque texture: the sample's crate-like picture doubled with bilinear
// filtering, so that it has the gradients of a real texture rather than repeated texels.
const texture::Image& Large() {
    static const texture::Image image = [] {
        texture::Image small;
        for (const auto& dds : SampleTextures()) {
            auto decoded = texture::DecodeDds(dds);
            if (decoded && decoded->width > small.width)
                small = std::move(decoded).Value();
        }
        texture::Image large{2048, 2048, std::vector<std::uint8_t>(2048u * 2048u * 4)};
        for (std::uint32_t y = 0; y < 2048; ++y) {
            for (std::uint32_t x = 0; x < 2048; ++x) {
                const float sx = x * (small.width - 1) / 2047.0f;
                const float sy = y * (small.height - 1) / 2047.0f;
                const auto x0 = static_cast<std::uint32_t>(sx), y0 = static_cast<std::uint32_t>(sy);
                const std::uint32_t x1 = std::min(x0 + 1, small.width - 1);
                const std::uint32_t y1 = std::min(y0 + 1, small.height - 1);
                const float fx = sx - x0, fy = sy - y0;
                for (int c = 0; c < 4; ++c) {
                    const auto at = [&](std::uint32_t px, std::uint32_t py) {
                        return float(small.rgba[(std::size_t(py) * small.width + px) * 4 + c]);
                    };
                    const float top = at(x0, y0) * (1 - fx) + at(x1, y0) * fx;
                    const float bottom = at(x0, y1) * (1 - fx) + at(x1, y1) * fx;
                    large.rgba[(std::size_t(y) * 2048 + x) * 4 + c] =
                        c == 3 ? 255
                               : static_cast<std::uint8_t>(top * (1 - fy) + bottom * fy + 0.5f);
                }
            }
        }
        return large;
    }();
    return image;
}

void BM_Encode2048(benchmark::State& state) {
    const bool now = state.range(0) == 1;
    const texture::Image& image = Large();
    std::size_t bytes = 0;
    for (auto _ : state) {
        if (now) {
            bytes = texture::EncodePng(image)->size();
        } else {
            auto writer = texture::PngWriter::Start(image.width, image.height, kBefore);
            (void)writer->AddRows(image.rgba, image.height);
            bytes = writer->Finish()->size();
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["png_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Encode2048)->Arg(0)->Arg(1)->ArgName("now")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
