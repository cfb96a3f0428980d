/*
 * Imports models written with the fixture's chunk writer and checks the host scene that results:
 * node names, transforms, the meshes behind the nodes, and the counts kept for the summary. Each
 * test builds its model in memory with Model and AddMesh, runs the import through ImportRun, and
 * reads back the scene's nodes or the builder's records. FailCalls makes the host refuse chosen
 * mesh-object requests, so tests can check that one refusal drops only its own node. One test
 * compares an import that keeps its records with one that frees each record after building it,
 * through their JSON form.
 */
#include <gtest/gtest.h>

#include "host/mesh.h"
#include "host/node.h"
#include "host/object.h"
#include "host/scene_json.h"
#include "tests/import/import_fixture.h"

namespace {

using namespace import_test;

// Names are collected in the scene's node order, which the tests expect to follow record order.
std::vector<std::string> NodeNames(const HostScene& scene) {
    std::vector<std::string> names;
    for (const INode* node : scene.Nodes())
        names.push_back(node->GetName());
    return names;
}

// Traced: "characters\\soldier\\body_mat" gives the text after the last backslash, "body_mat";
// "plain" has no backslash, so it gets the default name with its record index, "object_01";
// "dir\\" ends in a backslash and gives "". Names that match, such as the two "same", are both
// kept.
TEST(SceneBuilder, NodeNamesComeFromTheMaterialName) {
    ImportRun run;
    ASSERT_TRUE(run.Import(Model([](ChunkWriter& w) {
        const char* materials[] = {
            "characters\\soldier\\body_mat", "plain", "dir\\", "body_mat", "a\\same", "b\\same"};
        for (const char* material : materials)
            AddMesh(w, Triangle(), {0, 1, 2}, "t", material);
    })));
    EXPECT_EQ(NodeNames(run.scene),
              (std::vector<std::string>{"body_mat", "object_01", "", "object_03", "same", "same"}));
}

// The index is padded to two digits as a minimum, not a fixed width: 0 becomes "00", 9 becomes
// "09", and 100 keeps all three digits.
TEST(SceneBuilder, DefaultNamesHaveAtLeastTwoDigits) {
    ImportRun run;
    ASSERT_TRUE(run.Import(Model([](ChunkWriter& w) {
        for (int i = 0; i < 101; ++i)
            AddMesh(w, Triangle(), {0, 1, 2});
    })));
    const auto names = NodeNames(run.scene);
    ASSERT_EQ(names.size(), 101u);
    EXPECT_EQ(names[0], "object_00");
    EXPECT_EQ(names[9], "object_09");
    EXPECT_EQ(names[100], "object_100");
}

// Row 3 is the translation row, and row never equals col there, so every entry of row 3 must be
// zero.
TEST(SceneBuilder, NodesHaveIdentityTransformsAndTheirObjects) {
    ImportRun run;
    ASSERT_TRUE(run.Import(Model([](ChunkWriter& w) {
        AddMesh(w, {{5, 6, 7}, {1, 0, 0}, {0, 0, 1}}, {0, 1, 2});
    })));
    ASSERT_EQ(run.scene.Nodes().size(), 1u);
    const Matrix3 tm = run.scene.Nodes()[0]->GetNodeTM(0);
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 3; ++col)
            EXPECT_EQ(tm.GetRow(row)[col], row == col ? 1.0f : 0.0f);
    }
    // The file's (5, 6, 7) shows up as (5, 7, 6) because y and z are exchanged.
    EXPECT_EQ(run.NodeMesh(0).verts[0], Point3(5, 7, 6));  // positions stay in the vertices
}

// FailCalls({2}) refuses only the third request. The records after it keep their own indices: the
// fourth node is still named object_03, and its smoothing group is 3 + 1 = 4.
TEST(SceneBuilder, AMissingMeshObjectSkipsOnlyItsRecord) {
    ImportRun run;
    run.scene.Faults().noTriObject = FailCalls({2});
    ASSERT_TRUE(run.Import(Model([](ChunkWriter& w) {
        for (int i = 0; i < 4; ++i)
            AddMesh(w, Triangle(), {0, 1, 2});
    })));
    EXPECT_EQ(NodeNames(run.scene),
              (std::vector<std::string>{"object_00", "object_01", "object_03"}));
    EXPECT_EQ(run.NodeMesh(2).faces[0].smGroup, 4u);
    EXPECT_EQ(run.builder.ObjectCount(), 4);  // records, not nodes
}

// The first mesh's 12 indices make 4 triangles. Two of them, (0,0,0) and (1,1,1), are degenerate,
// yet they are counted because counting happens at load. The third mesh has no indices, so it
// never becomes a record, and the object count is 2.
TEST(SceneBuilder, CountsForTheSummary) {
    ImportRun run;
    ASSERT_TRUE(run.Import(Model([](ChunkWriter& w) {
        AddMesh(w, {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}},
                {0, 1, 2, 2, 1, 3, 0, 0, 0, 1, 1, 1});
        AddMesh(w, Triangle(), {0, 1, 2, 2, 1, 0});
        AddMesh(w, Triangle(), {});  // discarded at load
    })));
    EXPECT_EQ(run.builder.ObjectCount(), 2);
    EXPECT_EQ(run.builder.PolygonCount(0), 4);  // before welding and clean-up
    EXPECT_EQ(run.builder.PolygonCount(1), 2);
}

// Records freed as their meshes are built give the scene that kept records give, whatever the
// records hold: several sizes, a triangle past the vertices, vertices to weld, and a record
// whose mesh object the host refuses.
TEST(SceneBuilder, ReleasedRecordsBuildTheSameSceneAndKeepTheirCountsAndNames) {
    // In the second mesh, index 9 lies past its 5 vertices, so one triangle is invalid. Vertices 3
    // and 4 differ by 0.0001 in z, which is close enough to weld.
    const auto model = Model([](ChunkWriter& w) {
        AddMesh(w, Triangle(), {0, 1, 2}, "t0", "a\\first");
        AddMesh(w, {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 1.0001f}},
                {0, 1, 2, 2, 1, 3, 1, 4, 2, 0, 1, 9}, "t1", "second");
        AddMesh(w, Triangle(), {0, 1, 2}, "t2", "third");
        AddMesh(w, {{0, 0, 0}, {2, 0, 0}, {0, 0, 2}, {2, 0, 2}}, {3, 2, 1, 0, 1, 2}, "t3",
                "fourth");
    });
    const std::string path = "D:\\g\\content\\meshes\\m.model";
    ImportRun kept;
    ImportRun released;
    // Both runs refuse the same call, so their scenes can be compared as a whole.
    kept.scene.Faults().noTriObject = FailCalls({2});
    released.scene.Faults().noTriObject = FailCalls({2});
    ASSERT_TRUE(kept.Import(model, path, CSceneBuilder::Records::Kept));
    ASSERT_TRUE(released.Import(model, path, CSceneBuilder::Records::Released));
    ASSERT_EQ(released.scene.Nodes().size(), 3u);
    EXPECT_EQ(SceneToJson(released.scene), SceneToJson(kept.scene));

    const CZarnokModel& records = *released.builder.Model();
    ASSERT_EQ(records.MeshCount(), 4);
    for (int i = 0; i < records.MeshCount(); ++i) {
        const CModelMesh& record = records.MeshAt(i);
        const CModelMesh& whole = kept.builder.Model()->MeshAt(i);
        // A freed record has empty vertex and index arrays but still keeps its counts, names and
        // invalid-triangle total.
        EXPECT_TRUE(record.vertices.empty()) << i;
        EXPECT_TRUE(record.indices.empty()) << i;
        EXPECT_FALSE(whole.vertices.empty()) << i;
        EXPECT_EQ(record.vertexCount, whole.vertexCount) << i;
        EXPECT_EQ(record.indexCount, whole.indexCount) << i;
        EXPECT_EQ(record.invalidTriangles, whole.invalidTriangles) << i;
        EXPECT_EQ(record.MaterialName(), whole.MaterialName()) << i;
        EXPECT_EQ(record.TextureName(), whole.TextureName()) << i;
        EXPECT_EQ(released.builder.PolygonCount(i), kept.builder.PolygonCount(i)) << i;
    }
    EXPECT_EQ(records.MeshAt(1).invalidTriangles, 1u);

    // Nothing is left to build a second time from.
    ActiveSceneScope active(released.scene);
    HostImportInterface importInterface(released.scene);
    // A second build from freed records returns false and adds no nodes; there are still 3.
    EXPECT_FALSE(released.builder.BuildScene(&importInterface));
    EXPECT_EQ(released.scene.Nodes().size(), 3u);
}

// The only mesh has no indices, so load has no record to keep and the import fails before any node
// is made.
TEST(SceneBuilder, AFailedLoadLeavesTheSceneEmpty) {
    ImportRun run;
    EXPECT_FALSE(run.Import(Model([](ChunkWriter& w) { AddMesh(w, Triangle(), {}); })));
    EXPECT_TRUE(run.scene.Nodes().empty());
    CSceneBuilder unopened;
    EXPECT_FALSE(unopened.Load("D:\\does\\not\\exist.model", false));
}

}  // namespace
