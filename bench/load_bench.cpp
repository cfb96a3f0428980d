/*
 * Times CZarnokModel::Load on generated model files, for a static and a skinned vertex layout at
 * 10,000, 100,000 and 1,000,000 vertices, beside a plain memcpy of the static file's bytes.
 * ModelFile writes each file once per process and caches its path. BM_Load loads that file on
 * every iteration, and Report turns the vertex count and file size into rates. main either times
 * one load for --load-once or hands control to Google Benchmark.
 */
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "bench/synthetic_model.h"
#include "format/model.h"
#include "platform/paths.h"

namespace {

using bench_support::VertexLayout;

// Generated files are written once per process into the temporary directory and then read
// from the page cache, like a model the user just opened.
const std::string& ModelFile(std::uint32_t vertices, VertexLayout layout) {
    // Static so that a file written for one benchmark is reused by later runs with the same count
    // and layout.
    static std::map<std::pair<std::uint32_t, VertexLayout>, std::string> files;
    // operator[] inserts an empty string on the first request, which marks the file as not yet
    // written.
    auto& path = files[{vertices, layout}];
    if (path.empty()) {
        const auto bytes = bench_support::MakeModelFile(vertices, layout);
        path = (std::filesystem::temp_directory_path() /
                ("zarnok_bench_" + std::to_string(vertices) +
                 (layout == VertexLayout::Static ? "_static" : "_skinned") + ".model"))
                   .string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    // The reference stays valid because std::map nodes do not move when later keys are inserted.
    return path;
}

void Report(benchmark::State& state, std::uint32_t vertices, std::uintmax_t bytes) {
    // The rate counter multiplies by iterations and divides by elapsed time, giving vertices
    // loaded per second.
    state.counters["vertices/s"] = benchmark::Counter(
        static_cast<double>(vertices), benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_Load(benchmark::State& state, VertexLayout layout) {
    const auto vertices = static_cast<std::uint32_t>(state.range(0));
    const std::string path = zarnok::platform::HostPath(ModelFile(vertices, layout));
    for (auto _ : state) {
        CZarnokModel model;
        // A failed load marks the benchmark as errored instead of timing it silently.
        if (!model.Load(path, false))
            state.SkipWithError("load failed");
        // Using the result keeps the load from being optimised away.
        benchmark::DoNotOptimize(model.MeshAt(0).vertices.size());
    }
    // Uses the file's size on disk, so the bytes per second compare directly with BM_Memcpy.
    Report(state, vertices, std::filesystem::file_size(ModelFile(vertices, layout)));
}

// The same bytes copied with memcpy, in the same run: the yardstick for the load.
void BM_Memcpy(benchmark::State& state) {
    const auto vertices = static_cast<std::uint32_t>(state.range(0));
    const auto bytes = bench_support::MakeModelFile(vertices, VertexLayout::Static);
    std::vector<std::uint8_t> target(bytes.size());
    for (auto _ : state) {
        std::memcpy(target.data(), bytes.data(), bytes.size());
        // Makes the compiler treat the copied memory as observed, so the copy is not removed.
        benchmark::ClobberMemory();
    }
    Report(state, vertices, bytes.size());
}

BENCHMARK_CAPTURE(BM_Load, static, VertexLayout::Static)
    ->RangeMultiplier(10)
    ->Range(10'000, 1'000'000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Load, skinned, VertexLayout::Skinned)
    ->RangeMultiplier(10)
    ->Range(10'000, 1'000'000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memcpy)->RangeMultiplier(10)->Range(10'000, 1'000'000)->Unit(benchmark::kMicrosecond);

}  // namespace

// `load_bench --load-once FILE` times a single load in this fresh process and prints the
// microseconds, for comparing a cold process with the warm loop above.
int main(int argc, char** argv) {
    // Needs exactly two arguments after the program name. Any other form runs the benchmarks.
    if (argc == 3 && std::strcmp(argv[1], "--load-once") == 0) {
        const auto start = std::chrono::steady_clock::now();
        CZarnokModel model;
        const bool loaded = model.Load(zarnok::platform::HostPath(argv[2]), false);
        // The elapsed time covers the construction and Load only, not the printing.
        const auto elapsed = std::chrono::steady_clock::now() - start;
        std::printf("%s %.1f us\n", loaded ? "loaded" : "failed",
                    std::chrono::duration<double, std::micro>(elapsed).count());
        return loaded ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
