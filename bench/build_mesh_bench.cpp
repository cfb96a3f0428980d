#include <benchmark/benchmark.h>

#include "bench/synthetic_model.h"
#include "format/file_source.h"
#include "host/import_interface.h"
#include "host/mesh.h"
#include "host/scene.h"
#include "import/scene_builder.h"

namespace {

using bench_support::GridSpec;

// A generated grid model loaded from memory once per benchmark.
struct LoadedGrid {
    CMemoryFileSource files;
    CSceneBuilder builder;
    std::uint64_t vertices = 0;
    explicit LoadedGrid(const GridSpec& grid) {
        files.Add("D:\\bench\\content\\meshes\\grid.model", bench_support::MakeGridModel(grid));
        builder.Load("D:\\bench\\content\\meshes\\grid.model", false, &files);
        for (int i = 0; i < builder.ObjectCount(); ++i)
            vertices += builder.Model()->MeshAt(i).vertexCount;
    }
};

void SetCounters(benchmark::State& state, const LoadedGrid& grid) {
    state.counters["vertices/s"] = benchmark::Counter(
        static_cast<double>(grid.vertices), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["records"] = grid.builder.ObjectCount();
}

// Conversion, weld and clean-up of every record into fresh host meshes.
void BM_BuildMesh(benchmark::State& state, GridSpec grid) {
    if (state.range(0) != 0)
        grid.quadsY = static_cast<std::uint32_t>(state.range(0));
    LoadedGrid loaded(grid);
    for (auto _ : state) {
        for (int i = 0; i < loaded.builder.ObjectCount(); ++i) {
            Mesh mesh;
            loaded.builder.BuildMesh(loaded.builder.Model()->MeshAt(i), mesh, i);
            benchmark::DoNotOptimize(mesh.numVerts);
        }
    }
    SetCounters(state, loaded);
}

// One record of up to 65,535 vertices.
BENCHMARK_CAPTURE(BM_BuildMesh, one_record_duplicated, GridSpec{106, 103, false})
    ->Arg(0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuildMesh, one_record_shared, GridSpec{254, 254, true})
    ->Arg(0)
    ->Unit(benchmark::kMillisecond);
// 1000 quads wide, growing in rows: up to 3 million corners at 500 rows.
BENCHMARK_CAPTURE(BM_BuildMesh, records_duplicated, GridSpec{1000, 500, false})
    ->Arg(62)
    ->Arg(125)
    ->Arg(250)
    ->Arg(500)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuildMesh, records_shared, GridSpec{1000, 500, true})
    ->Arg(62)
    ->Arg(125)
    ->Arg(250)
    ->Arg(500)
    ->Unit(benchmark::kMillisecond);

// The whole scene: every record as a node with its material, into a host scene.
void BM_BuildScene(benchmark::State& state) {
    LoadedGrid loaded(GridSpec{1000, 500, false});
    for (auto _ : state) {
        HostScene scene;
        ActiveSceneScope active(scene);
        HostImportInterface importInterface(scene);
        loaded.builder.BuildScene(&importInterface);
        benchmark::DoNotOptimize(scene.Nodes().size());
    }
    SetCounters(state, loaded);
}
BENCHMARK(BM_BuildScene)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
