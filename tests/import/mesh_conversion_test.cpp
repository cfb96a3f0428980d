#include <gtest/gtest.h>

#include "host/mesh.h"
#include "host/object.h"
#include "tests/import/import_fixture.h"

namespace {

using namespace import_test;

// Converts the only mesh of a model with BuildMesh into a fresh host mesh.
struct Converted {
    CMemoryFileSource files;
    CSceneBuilder builder;
    ::Mesh mesh;
    explicit Converted(std::vector<std::uint8_t> model, int objectIndex = 0) {
        files.Add("m.model", std::move(model));
        EXPECT_TRUE(builder.Load("m.model", false, &files));
        builder.BuildMesh(builder.Model()->MeshAt(0), mesh, objectIndex);
    }
};

TEST(MeshConversion, ExchangesYAndZReversesWindingAndFlipsV) {
    Converted c(Model([](ChunkWriter& w) {
        AddMesh(w,
                {{1, 2, 3, 0, 0, 0, 0.25f, 0.75f},
                 {4, 5, 6, 0, 0, 0, 0.5f, 0.0f},
                 {7, 8, 9, 0, 0, 0, 1.0f, 1.0f}},
                {0, 1, 2});
    }));
    const ::Mesh& m = c.mesh;
    ASSERT_EQ(m.numFaces, 1);
    ASSERT_EQ(m.numVerts, 3);
    EXPECT_EQ(m.faces[0].v[0], 2u);
    EXPECT_EQ(m.faces[0].v[1], 1u);
    EXPECT_EQ(m.faces[0].v[2], 0u);
    EXPECT_EQ(m.tvFace[0].t[0], 2u);
    EXPECT_EQ(m.tvFace[0].t[2], 0u);
    EXPECT_EQ(m.verts[0], Point3(1, 3, 2));
    EXPECT_EQ(m.verts[2], Point3(7, 9, 8));
    EXPECT_EQ(m.tVerts[0], Point3(0.25f, 0.25f, 0));
    EXPECT_EQ(m.tVerts[1], Point3(0.5f, 1.0f, 0));
    EXPECT_EQ(m.faces[0].smGroup, 1u);
    for (int edge = 0; edge < 3; ++edge)
        EXPECT_TRUE(m.faces[0].getEdgeVis(edge));
}

TEST(MeshConversion, FrontFacesStayFrontUnderTheAxisExchange) {
    // Counter-clockwise seen from +y in the file (y up): its normal points up, +y.
    Converted c(Model([](ChunkWriter& w) {
        AddMesh(w, {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}, {0, 1, 2});
    }));
    // Up is +z in the host.
    EXPECT_GT(c.mesh.getFaceNormal(0).z, 0.99f);
}

TEST(MeshConversion, FaceCountsFromWholeTriangles) {
    struct Case {
        std::vector<std::uint16_t> indices;
        int faces;
    };
    const Case cases[] = {{{0, 1, 2, 2, 1, 3, 0}, 2}, {{0}, 0}, {{0, 1}, 0}};
    for (const Case& k : cases) {
        Converted c(Model([&](ChunkWriter& w) {
            AddMesh(w, {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}}, k.indices);
        }));
        EXPECT_EQ(c.mesh.numFaces, k.faces);
        EXPECT_EQ(c.mesh.getNumTVFaces(), k.faces);
        EXPECT_EQ(c.mesh.numTVerts, 4);
        if (k.faces == 0) {
            // Nothing referenced: no vertex was written, and the weld keeps all four as they are.
            EXPECT_EQ(c.mesh.numVerts, 1);  // four vertices at the origin weld into one
        }
    }
}

TEST(MeshConversion, SmoothingGroupWordIsObjectIndexPlusOne) {
    for (int index : {0, 1, 2, 4, 31}) {
        Converted c(Model([](ChunkWriter& w) { AddMesh(w, Triangle(), {0, 1, 2}); }), index);
        EXPECT_EQ(c.mesh.faces[0].smGroup, static_cast<DWORD>(index + 1));
    }
}

TEST(MeshConversion, WeldMergesCloseVerticesOnly) {
    struct Case {
        float offset;
        int vertices;
    };
    // Two triangles sharing an edge by position; the second's copies are moved by `offset`.
    for (const Case& k : {Case{0.0f, 4}, Case{0.0005f, 4}, Case{0.01f, 6}}) {
        const float d = k.offset;
        Converted c(Model([d](ChunkWriter& w) {
            AddMesh(w, {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1 + d, 0, 0}, {1, 0, 1}, {0, 0, 1 + d}},
                    {0, 1, 2, 3, 4, 5});
        }));
        EXPECT_EQ(c.mesh.numVerts, k.vertices) << d;
        EXPECT_EQ(c.mesh.numFaces, 2) << d;
        EXPECT_EQ(c.mesh.numTVerts, 6) << d;  // texture vertices are not welded
    }
}

TEST(MeshConversion, DegenerateFacesGoWithTheirTextureFaces) {
    Converted c(Model([](ChunkWriter& w) {
        AddMesh(w, {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0.0001f, 0, 0}}, {0, 1, 2, 0, 3, 1});
    }));
    ASSERT_EQ(c.mesh.numFaces, 1);
    ASSERT_EQ(c.mesh.getNumTVFaces(), 1);
    EXPECT_EQ(c.mesh.tvFace[0].t[0], 2u);
}

TEST(MeshConversion, TrianglesPastTheVertexArrayAreSkipped) {
    Converted c(Model([](ChunkWriter& w) {
        AddMesh(w, Triangle(), {0, 1, 2, 0, 1, 3, 2, 1, 0, 65535, 0, 1});
    }));
    ASSERT_EQ(c.mesh.numFaces, 2);
    EXPECT_EQ(c.mesh.faces[1].v[0], 0u);
    EXPECT_EQ(c.mesh.faces[1].v[2], 2u);
    EXPECT_EQ(c.builder.PolygonCount(0), 4);  // the summary counts triangles as read
}

TEST(MeshConversion, UnreferencedVerticesKeepWhatTheResizeLeft) {
    Converted c(Model([](ChunkWriter& w) {
        AddMesh(w, {{5, 5, 5}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {1, 2, 3});
    }));
    ASSERT_EQ(c.mesh.numVerts, 4);
    EXPECT_EQ(c.mesh.verts[0], Point3(0, 0, 0));
    EXPECT_EQ(c.mesh.tVerts[0], Point3(0, 0, 0));
}

}  // namespace
