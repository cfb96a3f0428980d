// What drawing a picture costs, beside importing alone.
//
//   I  zarnok import --yes grid.model                  (the import alone)
//   R  zarnok render grid.model -o grid.png            (the same import, then a 512x512 picture)
//
// in fresh processes taken in turn, round after round: wall time from spawn to reaped and the
// child's peak resident set. The grid is a wavy sheet of 1,000 x 500 quads (1 million
// triangles, every triangle with its own corners) with a 1024 x 1024 DXT1 texture.
//
// Then one fresh process (T) imports models of 9,800 triangles, each with a texture of its own,
// through the import library and draws them as 256x256 thumbnails one after another with one
// renderer, as a convert worker does file after file: the renderer's creation, the first
// picture (which compiles the shaders), the pictures after it whose texture is new, and the
// same models again, whose textures the renderer kept; with 512 and with 1024 textures.

#include <sys/resource.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/export/collected_scene.h"
#include "app/render/scene_renderer.h"
#include "app/texture/png_writer.h"
#include "app/texture/texture_conversion.h"
#include "bench/child_process.h"
#include "bench/content_tree_bytes.h"
#include "bench/synthetic_model.h"
#include "host/import_interface.h"
#include "host/scene.h"
#include "import/scene_builder.h"
#include "platform/paths.h"

namespace {

namespace fs = std::filesystem;
using bench_support::ChildRun;
using Clock = std::chrono::steady_clock;

struct Options {
    std::uint32_t quadsX = 1000;
    std::uint32_t quadsY = 500;
    int rounds = 5;
    std::string dir;
    std::string zarnok;
    std::string other;  // another build's zarnok, whose render is timed beside (B)
};

// 70 x 70 quads sharing corners: 5,041 vertices, 9,800 triangles.
constexpr std::uint32_t kThumbnailQuads = 70;

void WriteBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

fs::path Content(const Options& options) {
    return fs::path(options.dir) / "content";
}
fs::path GridModel(const Options& options) {
    return Content(options) / "meshes/grid.model";
}
// Models of the thumbnail process, each with its own texture.
constexpr int kThumbnailModels = 9;

fs::path ThumbnailModel(const Options& options, int textureSide, int index) {
    return Content(options) /
           ("meshes/thumb" + std::to_string(textureSide) + "_" + std::to_string(index) + ".model");
}

int WriteFiles(const Options& options) {
    const fs::path textures = Content(options) / "textures/bench";
    // The grid's records name the texture "bench\grid".
    WriteBytes(GridModel(options),
               bench_support::MakeGridModel({options.quadsX, options.quadsY, false}));
    WriteBytes(textures / "grid.1024.dds",
               bench_support::TextureBytes(1024, bench_support::TextureFormat::Dxt1, false, 1));
    for (const int side : {512, 1024}) {
        for (int i = 0; i < kThumbnailModels; ++i) {
            const std::string name = "thumb" + std::to_string(side) + "_" + std::to_string(i);
            bench_support::MeshFileContent content;
            content.parts.push_back(
                {"bench\\" + name, "bench\\" + name + "_mat", kThumbnailQuads, std::uint32_t(i)});
            WriteBytes(ThumbnailModel(options, side, i), bench_support::MeshFileBytes(content));
            WriteBytes(
                textures / (name + "." + std::to_string(side) + ".dds"),
                bench_support::TextureBytes(std::uint32_t(side), bench_support::TextureFormat::Dxt1,
                                            false, std::uint32_t(100 + i)));
        }
    }
    return 0;
}

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Processor time of this process's threads (llvmpipe draws on threads of its own), or of the
// children waited for, in milliseconds: on a loaded machine it says what the work cost where
// wall time says how long it waited.
double CpuMs(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Textures as a convert --gallery worker that decodes them has them: the PNG for the file and
// the pixels it was made of, for the picture.
class DecodingStore : public zarnok::exporting::TextureStore {
public:
    void Complete(zarnok::exporting::TextureFile& texture, const std::string&,
                  std::span<const std::uint8_t> dds) override {
        auto pixels = std::make_shared<zarnok::texture::Image>();
        auto converted = zarnok::texture::ConvertDds(dds, true, pixels.get());
        if (!converted) {
            texture.reason = converted.GetError().message;
            return;
        }
        texture.decoded = true;
        texture.width = converted->width;
        texture.height = converted->height;
        texture.hasTransparency = converted->hasTransparency;
        texture.png = std::move(converted->png);
        texture.pixels = std::move(pixels);
    }
};

// Prints "create MS first MS new MS ... seen MS ...": the renderer's creation, the first
// thumbnail, those of the other models (new textures) and of all of them again (kept textures).
int ThumbnailChild(const std::vector<std::string>& models) {
    DecodingStore store;
    std::vector<std::unique_ptr<HostScene>> scenes;
    std::vector<zarnok::exporting::CollectedScene> collected;
    std::size_t triangles = 0;
    for (const std::string& model : models) {
        scenes.push_back(std::make_unique<HostScene>());
        ActiveSceneScope active(*scenes.back());
        HostImportInterface importInterface(*scenes.back());
        CSceneBuilder builder;
        if (!builder.Load(zarnok::platform::HostPath(model), false) ||
            !builder.BuildScene(&importInterface)) {
            std::fprintf(stderr, "%s: the import failed\n", model.c_str());
            return 1;
        }
        collected.push_back(zarnok::exporting::CollectScene(
            *scenes.back(), zarnok::exporting::AlphaChoice::Auto, true, &store));
        triangles = 0;
        for (const auto& node : collected.back().nodes)
            triangles += node.mesh.indices.size() / 3;
    }

    auto start = Clock::now();
    auto renderer = zarnok::rendering::SceneRenderer::Create();
    if (!renderer) {
        std::fprintf(stderr, "%s\n", renderer.GetError().message.c_str());
        return 1;
    }
    std::printf("create %.2f", MsSince(start));
    const zarnok::rendering::RenderSettings settings = zarnok::rendering::ThumbnailSettings();
    std::vector<double> cpu, png;
    for (std::size_t i = 0; i < 2 * collected.size(); ++i) {
        start = Clock::now();
        const double cpuStart = CpuMs(RUSAGE_SELF);
        const auto picture = renderer->Render(collected[i % collected.size()], settings);
        if (!picture) {
            std::fprintf(stderr, "%s\n", picture.GetError().message.c_str());
            return 1;
        }
        const char* label = i == 0                  ? " first"
                            : i == 1                ? " new"
                            : i == collected.size() ? " seen"
                                                    : "";
        std::printf("%s %.2f", label, MsSince(start));
        cpu.push_back(CpuMs(RUSAGE_SELF) - cpuStart);
        // The worker then writes the picture as a PNG.
        start = Clock::now();
        if (!zarnok::texture::EncodePngQuickly(*picture)) {
            std::fprintf(stderr, "the thumbnail could not be encoded\n");
            return 1;
        }
        png.push_back(MsSince(start));
    }
    std::printf(" png");
    for (const double ms : png)
        std::printf(" %.2f", ms);
    // The same pictures' processor times, in the same order.
    std::printf(" cpu");
    for (const double ms : cpu)
        std::printf(" %.2f", ms);
    std::printf("\n%zu triangles a model, %s\n", triangles, renderer->RendererName().c_str());
    return 0;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Series {
    const char* label;
    std::vector<std::string> argv;
    std::vector<double> ms;
    std::vector<double> cpuMs;
    std::vector<double> peakMib;
};

void Record(Series& series) {
    const double cpuStart = CpuMs(RUSAGE_CHILDREN);
    const ChildRun run = bench_support::RunChild(series.argv);
    if (run.exitCode != 0)
        throw std::runtime_error(std::string(series.label) + " failed: " + run.errors);
    series.ms.push_back(run.seconds * 1000);
    series.cpuMs.push_back(CpuMs(RUSAGE_CHILDREN) - cpuStart);
    series.peakMib.push_back(static_cast<double>(run.peakKiB) / 1024);
}

void Print(const Series& s) {
    const auto [lo, hi] = std::minmax_element(s.ms.begin(), s.ms.end());
    std::printf("  %-30s %9.1f   %8.1f - %-8.1f %9.1f %9.1f\n", s.label, Median(s.ms), *lo, *hi,
                Median(s.cpuMs), Median(s.peakMib));
}

void PrintTimes(const char* label, const std::vector<double>& ms, const std::vector<double>& cpu) {
    if (ms.empty())
        throw std::runtime_error("the thumbnail process printed no times");
    const auto [lo, hi] = std::minmax_element(ms.begin(), ms.end());
    std::printf(
        "    %-24s median %6.1f ms (%.1f - %.1f, %zu pictures; goal at most 30 ms: %s), "
        "processor %.1f ms\n",
        label, Median(ms), *lo, *hi, ms.size(), Median(ms) <= 30 ? "met" : "NOT met", Median(cpu));
}

void Thumbnails(const Options& options, const std::string& self, int textureSide) {
    std::vector<std::string> argv = {self};
    for (int i = 0; i < kThumbnailModels; ++i)
        argv.insert(argv.end(), {"--thumbnail-child", ThumbnailModel(options, textureSide, i)});
    const ChildRun run = bench_support::RunChild(argv);
    if (run.exitCode != 0)
        throw std::runtime_error("the thumbnail process failed: " + run.errors);
    std::istringstream lines(run.output);
    std::string times, what;
    std::getline(lines, times);
    std::getline(lines, what);
    std::istringstream in(times);
    std::map<std::string, std::vector<double>> series;
    std::string current;
    for (std::string word; in >> word;) {
        if (std::isalpha(static_cast<unsigned char>(word[0])))
            current = word;
        else
            series[current].push_back(std::stod(word));
    }
    std::printf("  %d x %d textures (%s)\n", textureSide, textureSide, what.c_str());
    std::printf("    renderer created in %.1f ms, first picture %.1f ms\n", series["create"].at(0),
                series["first"].at(0));
    const std::vector<double>& cpu = series["cpu"];
    const std::size_t news = series["new"].size();
    if (cpu.size() != 1 + news + series["seen"].size())
        throw std::runtime_error("the thumbnail process printed mismatched times: " + times);
    PrintTimes("after it, new texture", series["new"],
               std::vector<double>(cpu.begin() + 1, cpu.begin() + 1 + std::ptrdiff_t(news)));
    PrintTimes("after it, texture kept", series["seen"],
               std::vector<double>(cpu.begin() + 1 + std::ptrdiff_t(news), cpu.end()));
    if (!series["png"].empty())
        std::printf("    then encoding the picture as PNG: median %.1f ms\n",
                    Median(series["png"]));
}

int Run(const Options& options, const std::string& self) {
    std::vector<std::string> writer = {self,        "--write-files",
                                       "--dir",     options.dir,
                                       "--quads-x", std::to_string(options.quadsX),
                                       "--quads-y", std::to_string(options.quadsY)};
    if (const ChildRun run = bench_support::RunChild(writer); run.exitCode != 0)
        throw std::runtime_error("cannot write the files: " + run.errors);
    const std::string grid = GridModel(options).string();
    const std::string picture = (fs::path(options.dir) / "grid.png").string();
    Series import{"I  zarnok import --yes", {options.zarnok, "import", "--yes", grid}, {}, {}, {}};
    Series render{
        "R  zarnok render (512x512)", {options.zarnok, "render", grid, "-o", picture}, {}, {}, {}};
    std::printf("Grid of %u x %u quads: %llu triangles, a 1024 x 1024 texture\n", options.quadsX,
                options.quadsY, 2ull * options.quadsX * options.quadsY);

    Series other{
        "B  the other build's render", {options.other, "render", grid, "-o", picture}, {}, {}, {}};
    std::vector<Series*> series = {&import, &render};
    if (!options.other.empty())
        series.push_back(&other);

    // The first run of each brings the files and the drivers into the page cache.
    for (Series* s : series)
        Record(*s);
    for (Series* s : series)
        s->ms.clear(), s->cpuMs.clear(), s->peakMib.clear();
    for (int round = 0; round < options.rounds; ++round) {
        for (Series* s : series)
            Record(*s);
        std::fprintf(stderr, "round %d of %d\n", round + 1, options.rounds);
    }
    std::printf("\n%d rounds, fresh processes in turn I R%s\n", options.rounds,
                options.other.empty() ? "" : " B");
    std::printf("  %-30s %9s   %-19s %9s %9s\n", "", "median ms", "min - max ms", "cpu ms",
                "peak MiB");
    for (const Series* s : series)
        Print(*s);
    const double i = Median(import.ms), r = Median(render.ms);
    std::printf("  drawing adds %.1f ms, %.2fx the import alone (goal at most 1x: %s)\n", r - i,
                (r - i) / i, r - i <= i ? "met" : "NOT met");
    const double ci = Median(import.cpuMs), cr = Median(render.cpuMs);
    std::printf("  in processor time it adds %.1f ms, %.2fx the import's\n", cr - ci,
                (cr - ci) / ci);

    std::printf("\nThumbnails (256x256) of a %u x %u quad model in one process\n", kThumbnailQuads,
                kThumbnailQuads);
    Thumbnails(options, self, 512);
    Thumbnails(options, self, 1024);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Times zarnok render against the import alone, and thumbnails in one process.",
                 "render_bench"};
    Options options;
    std::vector<std::string> thumbnailChild;
    bool writeFiles = false;
    app.add_option("--quads-x", options.quadsX, "grid quads along x")->capture_default_str();
    app.add_option("--quads-y", options.quadsY, "grid quads along z")->capture_default_str();
    app.add_option("--rounds", options.rounds, "rounds of I R")->capture_default_str();
    app.add_option("--dir", options.dir, "where the generated files go (default: a temp dir)");
    app.add_option("--zarnok", options.zarnok, "the zarnok program (default: beside this one)");
    app.add_option("--other", options.other,
                   "another build's zarnok program, whose render is timed in turn with R (B)");
    app.add_option("--thumbnail-child", thumbnailChild)->group("");
    app.add_flag("--write-files", writeFiles)->group("");
    CLI11_PARSE(app, argc, argv);
    options.rounds = std::max(options.rounds, 1);

    try {
        if (!thumbnailChild.empty())
            return ThumbnailChild(thumbnailChild);
        if (writeFiles)
            return WriteFiles(options);
        const std::string self = fs::canonical("/proc/self/exe").string();
        if (options.zarnok.empty())
            options.zarnok = (fs::path(self).parent_path() / "zarnok").string();
        bool removeDir = false;
        if (options.dir.empty()) {
            options.dir =
                (fs::temp_directory_path() / ("zarnok-render-bench-" + std::to_string(getpid())))
                    .string();
            removeDir = true;
        }
        const int status = Run(options, self);
        if (removeDir)
            fs::remove_all(options.dir);
        return status;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "render_bench: %s\n", error.what());
        return 1;
    }
}
