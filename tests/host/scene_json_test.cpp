/*
 * Checks the JSON that SceneToJson writes, by parsing it with nlohmann::json and comparing values.
 * The fixture builds three added nodes and one node that is never added. The expected layout is a
 * single "nodes" array in the order the nodes were added. Each node has exactly name, transform,
 * mesh and material, with null where nothing is attached. Bitmaps are written inline with an id,
 * so one object in two slots shows the same id both times.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "host/import_interface.h"
#include "host/scene.h"
#include "host/scene_json.h"

namespace {

using nlohmann::json;

// Node "tri": one welded-looking triangle with its material (one bitmap in both slots, shown in
// the viewport); node "empty": nothing attached; node "plain": a material whose diffuse bitmap
// is a second object, no opacity map and no active map.
class SceneJsonTest : public testing::Test {
protected:
    // The scope makes every factory call below register its object with this fixture's scene.
    void SetUp() override {
        ActiveSceneScope active(scene);
        HostImportInterface ii(scene);

        TriObject* object = CreateNewTriObject();
        Mesh& mesh = object->GetMesh();
        // Array sizes are set before any element is written.
        mesh.setNumVerts(3);
        mesh.setNumTVerts(3);
        mesh.setNumFaces(1);
        mesh.setNumTVFaces(1);
        mesh.verts[0] = Point3(0, 0, 0);
        mesh.verts[1] = Point3(0.1f, 0, 0);
        mesh.verts[2] = Point3(0, 0.1f, 0);
        // Only the third texture vertex is given a value; the test checks just tverts[2].
        mesh.tVerts[2] = UVVert(0.25f, 0.75f, 0);
        mesh.faces[0].setVerts(0, 1, 2);
        mesh.faces[0].setSmGroup(5);
        mesh.tvFace[0].setTVerts(0, 1, 2);
        // The triangle lies in the xy plane, wound 0→1→2, so (0.1,0,0)×(0,0.1,0) points along +z;
        // MeshArrays expects [0,0,1] for all three normals.
        mesh.buildNormals();

        ImpNode* tri = ii.CreateNode();
        tri->Reference(object);
        Matrix3 tm;
        tm.IdentityMatrix();
        // Identity is written as three rotation rows then the translation row,
        // [[1,0,0],[0,1,0],[0,0,1],[0,0,0]]. The test expects that value for the two nodes that
        // never call SetTransform too.
        tri->SetTransform(0, tm);
        tri->SetName("tri");
        BitmapTex* bitmap = NewDefaultBitmapTex();
        bitmap->SetMapName("walls\\brick");
        bitmap->SetName("walls\\brick");
        bitmap->SetAlphaAsMono(TRUE);
        StdMat2* mtl = NewDefaultStdMat();
        mtl->SetName("props\\crate");
        mtl->SetSubTexmap(ID_DI, bitmap);
        // The same bitmap object fills both slots, so both are written with id 0.
        mtl->SetSubTexmap(ID_OP, bitmap);
        mtl->SetActiveTexmap(bitmap);
        mtl->SetMtlFlag(MTL_TEX_DISPLAY_ENABLED);
        tri->GetINode()->SetMtl(mtl);
        ii.AddNodeToScene(tri);

        ImpNode* empty = ii.CreateNode();
        empty->SetName("empty");
        ii.AddNodeToScene(empty);

        ImpNode* plain = ii.CreateNode();
        // The embedded quotes check that names are escaped: the parsed name must match exactly.
        plain->SetName("plain \"quoted\"");
        StdMat2* plainMtl = NewDefaultStdMat();
        BitmapTex* other = NewDefaultBitmapTex();
        plainMtl->SetSubTexmap(ID_DI, other);
        plainMtl->SetMtlFlag(MTL_TEX_DISPLAY_ENABLED);
        plain->GetINode()->SetMtl(plainMtl);
        ii.AddNodeToScene(plain);

        // Created but never added, so it must not appear and the node count stays 3.
        ii.CreateNode()->SetName("never added");
    }

    HostScene scene;
};

TEST_F(SceneJsonTest, WritesEveryAddedNodeInOrder) {
    const json doc = json::parse(SceneToJson(scene));
    // Only one top-level key, "nodes", is written.
    ASSERT_EQ(doc.size(), 1u);
    const json& nodes = doc.at("nodes");
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[0].at("name"), "tri");
    EXPECT_EQ(nodes[1].at("name"), "empty");
    EXPECT_EQ(nodes[2].at("name"), "plain \"quoted\"");
    for (const json& node : nodes) {
        EXPECT_EQ(node.size(), 4u);
        EXPECT_EQ(node.at("transform"), json::parse("[[1,0,0],[0,1,0],[0,0,1],[0,0,0]]"));
    }
    EXPECT_TRUE(nodes[1].at("mesh").is_null());
    EXPECT_TRUE(nodes[1].at("material").is_null());
    EXPECT_TRUE(nodes[2].at("mesh").is_null());
}

TEST_F(SceneJsonTest, MeshArrays) {
    const std::string text = SceneToJson(scene);
    // Checks the raw text, because 0.1f must be written in its shortest single-precision form
    // rather than as its longer double expansion.
    EXPECT_NE(text.find("[0.1,0,0]"), std::string::npos);  // shortest single-precision form
    const json mesh = json::parse(text).at("nodes")[0].at("mesh");
    // Six arrays: verts, faces, smGroups, tverts, tvFaces and normals.
    ASSERT_EQ(mesh.size(), 6u);
    EXPECT_EQ(mesh.at("verts").size(), 3u);
    EXPECT_EQ(mesh.at("verts")[2], json::parse("[0,0.1,0]"));
    EXPECT_EQ(mesh.at("faces"), json::parse("[[0,1,2]]"));
    EXPECT_EQ(mesh.at("smGroups"), json::parse("[5]"));
    EXPECT_EQ(mesh.at("tverts")[2], json::parse("[0.25,0.75,0]"));
    EXPECT_EQ(mesh.at("tvFaces"), json::parse("[[0,1,2]]"));
    ASSERT_EQ(mesh.at("normals").size(), 3u);
    for (const json& n : mesh.at("normals"))
        EXPECT_EQ(n, json::parse("[0,0,1]"));
}

TEST_F(SceneJsonTest, MaterialsAndBitmaps) {
    const json nodes = json::parse(SceneToJson(scene)).at("nodes");
    const json& mtl = nodes[0].at("material");
    EXPECT_EQ(mtl.at("name"), "props\\crate");
    EXPECT_EQ(mtl.at("showMapInViewport"), true);
    const json expected = json::parse(
        R"({"id": 0, "name": "walls\\brick", "fileName": "walls\\brick", "alphaAsMono": true})");
    EXPECT_EQ(mtl.at("diffuse"), expected);
    EXPECT_EQ(mtl.at("opacity"), expected);  // the same object, so the same id

    const json& plain = nodes[2].at("material");
    // The second material was never named, and an unnamed material is written as "".
    EXPECT_EQ(plain.at("name"), "");
    // showMapInViewport needs both the display flag and an active texmap; here only the flag is
    // set.
    EXPECT_EQ(plain.at("showMapInViewport"), false);  // flag set, but no active map
    // The second distinct bitmap object gets id 1, after the shared one at 0.
    EXPECT_EQ(plain.at("diffuse").at("id"), 1);
    EXPECT_EQ(plain.at("diffuse").at("fileName"), "");
    EXPECT_EQ(plain.at("diffuse").at("alphaAsMono"), false);
    EXPECT_TRUE(plain.at("opacity").is_null());
}

TEST(SceneJson, EmptyScene) {
    HostScene scene;
    // The exact text is compact, with no whitespace, and an empty scene still writes the "nodes"
    // key.
    EXPECT_EQ(SceneToJson(scene), R"({"nodes":[]})");
}

}  // namespace
