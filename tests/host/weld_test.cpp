#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "host/bit_array.h"
#include "host/mesh.h"
#include "host/mesh_delta.h"
#include "host/weld_clusters.h"
#include "tests/host/crowded_cells.h"

namespace {

constexpr float kThreshold = 0.001f;

Mesh MeshOf(const std::vector<Point3>& points) {
    Mesh mesh;
    mesh.setNumVerts(static_cast<int>(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i)
        mesh.verts[i] = points[i];
    return mesh;
}

BitArray All(int n) {
    BitArray sel;
    sel.SetSize(n);
    sel.SetAll();
    return sel;
}

// The new index of every old vertex after welding all of `points`.
std::vector<std::uint32_t> Weld(const std::vector<Point3>& points, float threshold = kThreshold) {
    Mesh mesh = MeshOf(points);
    MeshDelta delta(mesh);
    delta.WeldByThreshold(mesh, All(mesh.numVerts), threshold);
    const auto map = delta.VertexMap();
    return {map.begin(), map.end()};
}

TEST(Weld, DistanceAgainstTheThreshold) {
    struct Case {
        const char* what;
        Point3 offset;
        bool merged;
    };
    const Case cases[] = {
        {"identical", {0, 0, 0}, true},
        {"0.0009 along x", {0.0009f, 0, 0}, true},
        {"0.0009 along a diagonal", Point3(1, 1, 1).Normalize() * 0.0009f, true},
        {"0.0008 per axis (0.00139 apart)", {0.0008f, 0.0008f, 0.0008f}, false},
        {"exactly the threshold", {kThreshold, 0, 0}, false},
        {"0.01", {0, 0.01f, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto map = Weld({{0, 0, 0}, c.offset});
        EXPECT_EQ(map[1], c.merged ? 0u : 1u);
    }
}

TEST(Weld, NegativeZeroAndPositiveZeroMerge) {
    EXPECT_EQ(Weld({{0, 0, 0}, {-0.0f, 0, -0.0f}})[1], 0u);
}

TEST(Weld, ChainsDoNotPropagate) {
    // a-b and b-c are 0.0006 apart, a-c 0.0012: b joins a, c stays on its own.
    const auto map = Weld({{0, 0, 0}, {0.0006f, 0, 0}, {0.0012f, 0, 0}});
    EXPECT_EQ(map[0], 0u);
    EXPECT_EQ(map[1], 0u);
    EXPECT_EQ(map[2], 1u);
}

TEST(Weld, VertexJoinsTheLowestIndexedRepresentativeInReach) {
    // Representatives 0 and 1 are 0.0016 apart; vertex 2 lies within reach of both, nearer to 1.
    const auto map = Weld({{0, 0, 0}, {0.0016f, 0, 0}, {0.0009f, 0, 0}});
    EXPECT_EQ(map[2], 0u);
    EXPECT_EQ(map[1], 1u);
}

TEST(Weld, AcrossCellBorders) {
    // Pairs straddling coordinate values at many scales, so some straddle cell borders.
    for (float base : {0.0f, -0.004f, 0.008f, 1.0f, -123.456f, 64.0f}) {
        SCOPED_TRACE(base);
        const float below = std::nextafter(base, -1e30f);
        const float step = 0.0004f;
        const auto map = Weld({{below - step, base, base},
                               {base + step, base, base},
                               {base, base - step, base + step},
                               {base, base, base + 0.01f}});
        EXPECT_EQ(map[1], 0u);
        EXPECT_EQ(map[2], 0u);
        EXPECT_EQ(map[3], 1u);
    }
}

TEST(Weld, MatchesPairwiseRuleOnRandomClusters) {
    // Clumps of points around random centres; the result must equal the rule applied by brute
    // force: each vertex joins the lowest earlier representative within the threshold.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> centre(-0.05f, 0.05f);
    std::uniform_real_distribution<float> jitter(-0.0006f, 0.0006f);
    std::vector<Point3> points;
    for (int c = 0; c < 60; ++c) {
        const Point3 at(centre(random), centre(random), centre(random));
        for (int k = 0; k < 8; ++k)
            points.push_back(at + Point3(jitter(random), jitter(random), jitter(random)));
    }
    std::shuffle(points.begin(), points.end(), random);

    std::vector<std::uint32_t> expected(points.size());
    std::vector<std::uint32_t> reps;
    std::uint32_t kept = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        std::uint32_t found = UINT32_MAX;
        for (std::uint32_t r : reps) {
            const Point3 d = points[r] - points[i];
            if (double{d.x} * d.x + double{d.y} * d.y + double{d.z} * d.z <
                double{kThreshold} * kThreshold) {
                found = r;
                break;
            }
        }
        if (found == UINT32_MAX) {
            reps.push_back(static_cast<std::uint32_t>(i));
            expected[i] = kept++;
        } else {
            expected[i] = expected[found];
        }
    }
    ASSERT_LT(kept, points.size());
    EXPECT_EQ(Weld(points), expected);
}

TEST(Weld, ApplyRemapsFacesAndCompactsVerticesAndNormals) {
    // 0 and 2 are copies, 3 is within reach of 1; vertex 4 is used by no face.
    Mesh mesh = MeshOf({{0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {1.0005f, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    for (int i = 0; i < 6; ++i)
        mesh.setNormal(i, Point3(0, 0, float(i)));
    mesh.setNumTVerts(6);
    mesh.tVerts[5] = UVVert(0.5f, 0.5f, 0);
    mesh.setNumFaces(2);
    mesh.setNumTVFaces(2);
    mesh.faces[0].setVerts(0, 1, 5);
    mesh.faces[1].setVerts(2, 3, 5);
    mesh.tvFace[1].setTVerts(2, 3, 5);

    MeshDelta delta(mesh);
    EXPECT_TRUE(delta.WeldByThreshold(mesh, All(6), kThreshold));
    EXPECT_EQ(mesh.numVerts, 6);  // nothing changes before Apply
    delta.Apply(mesh);

    ASSERT_EQ(mesh.numVerts, 4);
    EXPECT_EQ(mesh.verts[0], Point3(0, 0, 0));
    EXPECT_EQ(mesh.verts[1], Point3(1, 0, 0));  // the representative's position, not an average
    EXPECT_EQ(mesh.verts[2], Point3(0, 1, 0));
    EXPECT_EQ(mesh.verts[3], Point3(0, 0, 1));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(mesh.getNormal(i).z, float(i == 0 ? 0 : (i == 1 ? 1 : i + 2)));
    const DWORD expected[2][3] = {{0, 1, 3}, {0, 1, 3}};
    for (int f = 0; f < 2; ++f)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(mesh.faces[f].v[k], expected[f][k]);
    // Texture vertices and faces are separate arrays and stay as they were.
    EXPECT_EQ(mesh.numTVerts, 6);
    EXPECT_EQ(mesh.tvFace[1].t[0], 2u);
    EXPECT_EQ(mesh.tVerts[5], UVVert(0.5f, 0.5f, 0));

    delta.Apply(mesh);  // a second Apply finds a different vertex count and does nothing
    EXPECT_EQ(mesh.numVerts, 4);
}

TEST(Weld, UnselectedVerticesAreLeftAlone) {
    Mesh mesh = MeshOf({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {5, 5, 5}, {5, 5, 5}});
    BitArray sel;
    sel.SetSize(4);  // vertex 4 lies outside the selection
    sel.Set(1);
    sel.Set(2);
    sel.Set(3);
    MeshDelta delta(mesh);
    EXPECT_TRUE(delta.WeldByThreshold(mesh, sel, kThreshold));
    const auto map = delta.VertexMap();
    // Vertex 0 is unselected: 1 and 2 weld to each other, not to it.
    EXPECT_EQ(std::vector<std::uint32_t>(map.begin(), map.end()),
              (std::vector<std::uint32_t>{0, 1, 1, 2, 3}));
    delta.Apply(mesh);
    EXPECT_EQ(mesh.numVerts, 4);
}

TEST(Weld, NothingToMergeChangesNothing) {
    Mesh mesh = MeshOf({{0, 0, 0}, {1, 0, 0}});
    mesh.setNumFaces(1);
    mesh.faces[0].setVerts(0, 1, 1);
    MeshDelta delta(mesh);
    EXPECT_FALSE(delta.WeldByThreshold(mesh, All(2), kThreshold));
    delta.Apply(mesh);
    EXPECT_EQ(mesh.numVerts, 2);
    EXPECT_EQ(mesh.faces[0].v[2], 1u);
}

TEST(Weld, OddThresholdsAndCoordinates) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Thresholds that no distance is below merge nothing, not even identical points.
    for (float threshold : {0.0f, -1.0f, nan})
        EXPECT_EQ(Weld({{1, 1, 1}, {1, 1, 1}}, threshold)[1], 1u) << threshold;
    // An infinite threshold merges every finite point into the first.
    EXPECT_EQ(Weld({{1, 1, 1}, {-1e30f, 0, 3e38f}, {nan, 0, 0}}, inf),
              (std::vector<std::uint32_t>{0, 0, 1}));
    // Non-finite points are never merged.
    EXPECT_EQ(Weld({{nan, 0, 0}, {nan, 0, 0}, {inf, 0, 0}, {inf, 0, 0}}),
              (std::vector<std::uint32_t>{0, 1, 2, 3}));
    // Huge coordinates: equal there, close on the other axes.
    EXPECT_EQ(Weld({{1e30f, 0, 0},
                    {1e30f, 0.0005f, 0},
                    {1e30f, 0.002f, 0},
                    {-3e38f, 7, 7},
                    {-3e38f, 7, 7}}),
              (std::vector<std::uint32_t>{0, 0, 1, 2, 2}));
    // A tiny threshold still welds identical points.
    EXPECT_EQ(Weld({{0.5f, 0, 0}, {0.5f, 0, 0}}, 1e-40f)[1], 0u);
}

TEST(Weld, ManyCopiesOfAGrid) {
    // A 40 x 40 grid of spacing 0.01 with six copies of every point, each moved by up to 2e-4.
    std::mt19937 random(3);
    std::uniform_real_distribution<float> move(-1e-4f, 1e-4f);
    std::vector<Point3> points;
    for (int copy = 0; copy < 6; ++copy)
        for (int j = 0; j < 40; ++j)
            for (int i = 0; i < 40; ++i)
                points.push_back(Point3(i * 0.01f, j * 0.01f, 0.3f) +
                                 Point3(move(random), move(random), move(random)));
    const auto map = Weld(points);
    for (std::size_t i = 0; i < points.size(); ++i)
        ASSERT_EQ(map[i], i % 1600) << i;
}

#ifndef NDEBUG
// A delta belongs to the mesh it was recorded from: applying it to a mesh of another vertex
// count is a caller's mistake, stopped by an assertion rather than passed over.
TEST(WeldDeathTest, ApplyingToAMeshOfAnotherVertexCountIsRefused) {
    Mesh mesh = MeshOf({{0, 0, 0}, {0, 0, 0}, {1, 0, 0}});
    MeshDelta delta(mesh);
    ASSERT_TRUE(delta.WeldByThreshold(mesh, All(3), kThreshold));
    Mesh other = MeshOf({{0, 0, 0}, {0, 0, 0}});
    EXPECT_DEATH(delta.Apply(other), "another vertex count");
}
#endif

// The search's cost must not depend on which cells a file puts its vertices in: points whose
// cells crowd one stretch of a table under a fixed hash cost no more than a compact block.
TEST(Weld, CostDoesNotDependOnWhichCellsTheInputChooses) {
    constexpr std::size_t kPoints = 8192;
    const struct {
        const char* what;
        std::vector<Point3> points;
    } inputs[] = {
        {"cells crowding one window of a fixed hash",
         testing_support::CrowdedCellPoints(kPoints, kThreshold, 15, 256)},
        {"a block of cells", testing_support::BlockCellPoints(kPoints, kThreshold)},
    };
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.what);
        ASSERT_EQ(input.points.size(), kPoints);
        std::vector<std::uint32_t> rep(kPoints);
        host_detail::WeldWork work;
        const std::size_t merged = host_detail::FindWeldRepresentatives(
            input.points.data(), kPoints, All(static_cast<int>(kPoints)), kThreshold, rep.data(),
            &work);
        EXPECT_EQ(merged, 0u);  // one point a cell, all far apart
        // A handful of slots and representatives a point; a crowded table costs thousands.
        EXPECT_LT(work.cellSlotVisits, 16 * kPoints);
        EXPECT_LT(work.distanceTests, 2 * kPoints);
    }
}

// A model may hold thousands of tiny meshes: the working memory of a weld grows with the mesh,
// with no fixed block sized for a large one.
TEST(Weld, WorkingMemoryGrowsWithTheMesh) {
    for (std::size_t count : {3u, 100u, 5000u}) {
        SCOPED_TRACE(count);
        const std::vector<Point3> points = testing_support::BlockCellPoints(count, kThreshold);
        std::vector<std::uint32_t> rep(count);
        host_detail::WeldWork work;
        host_detail::FindWeldRepresentatives(points.data(), count, All(static_cast<int>(count)),
                                             kThreshold, rep.data(), &work);
        EXPECT_GT(work.scratchBytes, 0u);
        EXPECT_LE(work.scratchBytes, 1024 + 64 * count);
    }
}

}  // namespace
