// PNG encoding of textures: the encoder as the exports use it (one filter a row, libdeflate)
// beside the one they used before (libpng, zlib, each image compressed twice and the smaller
// kept), on the sample's textures, on the benchmark tree's mix of textures and on a 2048 x 2048
// texture, timed and weighed side by side in one run.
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
#include "bench/content_tree_bytes.h"
#include "bench/libpng_writer.h"

namespace {

namespace fs = std::filesystem;
using namespace zarnok;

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

// The conversion as it was: the rows decoded a strip at a time into libpng's two encodings.
std::vector<std::uint8_t> ConvertBefore(std::span<const std::uint8_t> dds) {
    const auto layout = texture::ParseDdsHeader(dds);
    bool alpha = false;
    (void)texture::DecodeDdsRows(dds, *layout, [&](auto rows, std::uint32_t) {
        alpha = alpha || texture::HasTransparency(rows);
        return util::Status();
    });
    auto writer = libpng_encoder::CompactPngWriter::Start(layout->width, layout->height, alpha);
    (void)texture::DecodeDdsRows(
        dds, *layout, [&](auto rows, std::uint32_t count) { return writer->AddRows(rows, count); });
    return writer->Finish().Value();
}

// The benchmark tree's textures (bench/content_tree.cpp): 150 DXT1, DXT5 and RGBA textures of
// 64 to 2048 texels square, a third of the DXT5 ones cut out as foliage is.
const std::vector<std::vector<std::uint8_t>>& TreeTextures() {
    static const std::vector<std::vector<std::uint8_t>> textures = [] {
        struct Row {
            std::uint32_t size;
            int dxt1, dxt5, rgba;
        };
        const Row rows[] = {{2048, 4, 4, 0},   {1024, 12, 12, 6}, {512, 15, 15, 10},
                            {256, 10, 10, 10}, {128, 8, 8, 8},    {64, 6, 6, 6}};
        using bench_support::TextureFormat;
        std::vector<std::vector<std::uint8_t>> files;
        std::uint32_t seed = 1;
        for (const Row& row : rows) {
            for (int i = 0; i < row.dxt1; ++i)
                files.push_back(
                    bench_support::TextureBytes(row.size, TextureFormat::Dxt1, false, seed++));
            for (int i = 0; i < row.dxt5; ++i)
                files.push_back(
                    bench_support::TextureBytes(row.size, TextureFormat::Dxt5, i % 3 == 0, seed++));
            for (int i = 0; i < row.rgba; ++i)
                files.push_back(
                    bench_support::TextureBytes(row.size, TextureFormat::Rgba32, false, seed++));
        }
        return files;
    }();
    return textures;
}

// arg 0: before, 1: now (texture::ConvertDds).
void Convert(benchmark::State& state, const std::vector<std::vector<std::uint8_t>>& textures) {
    const bool now = state.range(0) == 1;
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (const auto& dds : textures)
            bytes += now ? texture::ConvertDds(dds, true)->png.size() : ConvertBefore(dds).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["png_bytes"] = static_cast<double>(bytes);
    state.counters["textures"] = static_cast<double>(textures.size());
}

void BM_SampleTextures(benchmark::State& state) {
    Convert(state, SampleTextures());
}
BENCHMARK(BM_SampleTextures)->Arg(0)->Arg(1)->ArgName("now")->Unit(benchmark::kMillisecond);

void BM_TreeTextures(benchmark::State& state) {
    Convert(state, TreeTextures());
}
BENCHMARK(BM_TreeTextures)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("now")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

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
        bytes = now ? texture::EncodePng(image)->size() : libpng_encoder::EncodePng(image)->size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["png_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Encode2048)->Arg(0)->Arg(1)->ArgName("now")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
