#include <gtest/gtest.h>

#include "host/mesh.h"
#include "host/node.h"
#include "host/object.h"
#include "tests/import/import_fixture.h"

namespace {

using namespace import_test;

std::vector<std::string> NodeNames(const HostScene& scene) {
    std::vector<std::string> names;
    for (const INode* node : scene.Nodes())
        names.push_back(node->GetName());
    return names;
}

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
    EXPECT_EQ(run.NodeMesh(0).verts[0], Point3(5, 7, 6));  // positions stay in the vertices
}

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

TEST(SceneBuilder, AFailedLoadLeavesTheSceneEmpty) {
    ImportRun run;
    EXPECT_FALSE(run.Import(Model([](ChunkWriter& w) { AddMesh(w, Triangle(), {}); })));
    EXPECT_TRUE(run.scene.Nodes().empty());
    CSceneBuilder unopened;
    EXPECT_FALSE(unopened.Load("D:\\does\\not\\exist.model", false));
}

}  // namespace
