// The weld (MeshDelta::WeldByThreshold) beside meshoptimizer's exact remap on the same positions:
// a grid of about a million corners, each triangle with its own copies of its three vertices.
// And the weld of 65,535 points, one a cell, in cells a file could choose to crowd a table
// under a fixed cell hash, beside the same number in a compact block of cells.
#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <cstdint>
#include <random>
#include <vector>

#include "host/bit_array.h"
#include "host/mesh.h"
#include "host/mesh_delta.h"
#include "tests/host/crowded_cells.h"

namespace {

constexpr int kGrid = 409;  // vertices per side: 408 * 408 * 2 triangles, 999,864 corners
constexpr float kSpacing = 0.01f;
constexpr float kWeldThreshold = 0.001f;

// Corner positions of the grid's triangles, row by row. With `jitter`, every copy is moved by
// up to that distance (each axis by up to jitter / sqrt(3)).
std::vector<Point3> GridCorners(float jitter) {
    std::vector<Point3> corners;
    corners.reserve(std::size_t{6} * (kGrid - 1) * (kGrid - 1));
    std::mt19937 random(7);
    std::uniform_real_distribution<float> offset(-jitter / 1.7320508f, jitter / 1.7320508f);
    auto point = [&](int i, int j) {
        Point3 p(i * kSpacing, j * kSpacing, 0.05f * static_cast<float>((i * 7 + j * 3) % 11));
        if (jitter > 0)
            p += Point3(offset(random), offset(random), offset(random));
        corners.push_back(p);
    };
    for (int j = 0; j + 1 < kGrid; ++j) {
        for (int i = 0; i + 1 < kGrid; ++i) {
            point(i, j);
            point(i + 1, j);
            point(i + 1, j + 1);
            point(i, j);
            point(i + 1, j + 1);
            point(i, j + 1);
        }
    }
    return corners;
}

const std::vector<Point3>& Corners(bool moved) {
    static const std::vector<Point3> exact = GridCorners(0);
    static const std::vector<Point3> jittered = GridCorners(2e-4f);
    return moved ? jittered : exact;
}

void BM_WeldByThreshold(benchmark::State& state) {
    const std::vector<Point3>& corners = Corners(state.range(0) != 0);
    const int count = static_cast<int>(corners.size());
    Mesh mesh;
    mesh.setNumVerts(count);
    std::copy(corners.begin(), corners.end(), mesh.verts);
    BitArray sel;
    sel.SetSize(count);
    sel.SetAll();
    int kept = 0;
    for (auto _ : state) {
        MeshDelta delta(mesh);
        delta.WeldByThreshold(mesh, sel, kWeldThreshold);
        kept = delta.VertCountAfter();
        benchmark::DoNotOptimize(kept);
    }
    state.counters["kept"] = kept;
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_WeldByThreshold)->ArgName("moved")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_WeldChosenCells(benchmark::State& state) {
    constexpr std::size_t kPoints = 65535;
    static const std::vector<Point3> block =
        testing_support::BlockCellPoints(kPoints, kWeldThreshold);
    static const std::vector<Point3> crowded =
        testing_support::CrowdedCellPoints(kPoints, kWeldThreshold, 17, 2048);
    const std::vector<Point3>& points = state.range(0) != 0 ? crowded : block;
    Mesh mesh;
    mesh.setNumVerts(static_cast<int>(points.size()));
    std::copy(points.begin(), points.end(), mesh.verts);
    BitArray sel;
    sel.SetSize(mesh.numVerts);
    sel.SetAll();
    for (auto _ : state) {
        MeshDelta delta(mesh);
        delta.WeldByThreshold(mesh, sel, kWeldThreshold);
        benchmark::DoNotOptimize(delta.VertCountAfter());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(points.size()));
}
BENCHMARK(BM_WeldChosenCells)->ArgName("crowded")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_MeshoptExactRemap(benchmark::State& state) {
    const std::vector<Point3>& corners = Corners(state.range(0) != 0);
    std::vector<unsigned int> remap(corners.size());
    std::size_t kept = 0;
    for (auto _ : state) {
        kept = meshopt_generateVertexRemap(remap.data(), nullptr, corners.size(), corners.data(),
                                           corners.size(), sizeof(Point3));
        benchmark::DoNotOptimize(kept);
    }
    state.counters["kept"] = static_cast<double>(kept);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(corners.size()));
}
BENCHMARK(BM_MeshoptExactRemap)->ArgName("moved")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
