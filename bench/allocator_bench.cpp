// What the large-array regions save: one import of a grid of a million separate triangles with
// the regions, and with every large array from the system heap instead, in fresh processes taken
// in turn (R S, round after round) so that load from other work on the machine falls on both
// alike. Each child loads the model and builds the scene through the import library and reports
// the milliseconds of that import; the parent takes wall time from spawn to reaped and the
// child's peak resident set. A fresh process matters: most of an import's cost is first writes
// to pages the process never had, which a repeat inside one process would not pay.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/child_process.h"
#include "bench/synthetic_model.h"
#include "host/import_interface.h"
#include "host/scene.h"
#include "import/scene_builder.h"
#include "platform/owned_array.h"
#include "platform/paths.h"

namespace {

namespace fs = std::filesystem;

struct Options {
    std::uint32_t quadsX = 1000;
    std::uint32_t quadsY = 500;
    int rounds = 7;
    std::string dir;
};

std::string ModelPath(const Options& options) {
    return options.dir + "/grid_" + std::to_string(options.quadsX) + "x" +
           std::to_string(options.quadsY) + ".model";
}

int WriteModel(const Options& options) {
    fs::create_directories(options.dir);
    const auto model = bench_support::MakeGridModel({options.quadsX, options.quadsY, false});
    std::ofstream out(ModelPath(options), std::ios::binary);
    out.write(reinterpret_cast<const char*>(model.data()),
              static_cast<std::streamsize>(model.size()));
    return out ? 0 : 1;
}

// One import into a fresh scene; prints its milliseconds and what it made.
int ImportChild(const std::string& file, const std::string& heap) {
    zarnok::platform::SetLargeBlockSource(heap == "system"
                                              ? zarnok::platform::LargeBlockSource::SystemHeap
                                              : zarnok::platform::LargeBlockSource::Regions);
    const auto start = std::chrono::steady_clock::now();
    HostScene scene;
    ActiveSceneScope active(scene);
    HostImportInterface importInterface(scene);
    CSceneBuilder builder;
    if (!builder.Load(zarnok::platform::HostPath(file), false))
        return 1;
    builder.BuildScene(&importInterface, CSceneBuilder::Records::Released);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.3f %zu\n", ms, scene.Nodes().size());
    return 0;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Series {
    const char* label;
    const char* heap;
    std::vector<double> wallMs, importMs, peakMib;
};

int Compare(const Options& options, const std::string& self) {
    const bench_support::ChildRun writer = bench_support::RunChild(
        {self, "--write-model", "--quads-x", std::to_string(options.quadsX), "--quads-y",
         std::to_string(options.quadsY), "--dir", options.dir});
    if (writer.exitCode != 0)
        throw std::runtime_error("cannot write the grid model: " + writer.errors);
    const std::string model = ModelPath(options);
    std::printf("Grid of %u x %u quads, %llu separate triangles: %s, %.1f MiB\n", options.quadsX,
                options.quadsY, 2ull * options.quadsX * options.quadsY, model.c_str(),
                static_cast<double>(fs::file_size(model)) / (1 << 20));

    Series series[] = {{"R  regions", "regions", {}, {}, {}},
                       {"S  system heap", "system", {}, {}, {}}};
    // The first run reads the file into the page cache; it is not counted.
    bench_support::RunChild({self, "--import-child", model, "--heap", "regions"});
    for (int round = 0; round < options.rounds; ++round) {
        for (Series& s : series) {
            const bench_support::ChildRun run =
                bench_support::RunChild({self, "--import-child", model, "--heap", s.heap});
            if (run.exitCode != 0)
                throw std::runtime_error(std::string(s.label) + " failed: " + run.errors);
            s.wallMs.push_back(run.seconds * 1000.0);
            s.importMs.push_back(std::stod(run.output));
            s.peakMib.push_back(static_cast<double>(run.peakKiB) / 1024.0);
        }
        std::fprintf(stderr, "round %d of %d\n", round + 1, options.rounds);
    }

    std::printf("\n%d rounds, fresh processes in turn R S (medians)\n", options.rounds);
    std::printf("  %-16s %12s %12s %10s\n", "", "process ms", "import ms", "peak MiB");
    for (const Series& s : series)
        std::printf("  %-16s %12.1f %12.1f %10.1f\n", s.label, Median(s.wallMs), Median(s.importMs),
                    Median(s.peakMib));
    std::printf("  system heap / regions, import time: %.2fx\n",
                Median(series[1].importMs) / Median(series[0].importMs));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Times one import with the large-array regions and with the system heap.",
                 "allocator_bench"};
    Options options;
    std::string importChild, heap = "regions";
    bool writeModel = false;
    app.add_option("--quads-x", options.quadsX, "grid quads along x")->capture_default_str();
    app.add_option("--quads-y", options.quadsY, "grid quads along z")->capture_default_str();
    app.add_option("--rounds", options.rounds, "rounds of R S")->capture_default_str();
    app.add_option("--dir", options.dir, "where the model goes (default: a temp dir)");
    app.add_option("--import-child", importChild)->group("");
    app.add_option("--heap", heap)->group("");
    app.add_flag("--write-model", writeModel)->group("");
    CLI11_PARSE(app, argc, argv);
    options.rounds = std::max(options.rounds, 1);

    try {
        if (!importChild.empty())
            return ImportChild(importChild, heap);
        if (options.dir.empty())
            options.dir = (fs::temp_directory_path() / "zarnok_allocator").string();
        if (writeModel)
            return WriteModel(options);
        return Compare(options, fs::canonical("/proc/self/exe").string());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "allocator_bench: %s\n", e.what());
        return 1;
    }
}
