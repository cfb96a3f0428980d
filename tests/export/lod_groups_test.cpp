// With level-of-detail files read, the exports put each file's meshes under a parent node
// named after the file: in glTF the file's name and " (file)", so that it never shares its name
// with a mesh node (a viewer would rename one of the two); in OBJ, whose groups are no nodes, the
// file's name alone.
#include <gtest/gtest.h>

#include <sstream>

#include "app/export/collected_scene.h"
#include "app/export/gltf_exporter.h"
#include "app/export/obj_exporter.h"
#include "host/scene.h"
#include "tests/export/export_fixture.h"

namespace {

using namespace zarnok::exporting;
using namespace export_testing;

// camp.model holds a crate and references figure.mesh and figure_lod1.mesh, each one mesh:
// figure's is named after its file (material `figureMaterial`), figure_lod1's is "body".
struct LodTree {
    ContentTree tree;
    std::string model;

    explicit LodTree(const std::string& figureMaterial = "chars\\figure") {
        const std::vector<testing_support::StaticVertex> triangle = {
            {0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
        tree.Put("meshes/figure.mesh", ModelFile({{"t", figureMaterial, triangle, {0, 1, 2}}}));
        tree.Put("meshes/figure_lod1.mesh", ModelFile({{"t", "chars\\body", triangle, {0, 1, 2}}}));
        model = tree.Put(
            "meshes/camp.model",
            ModelFile({{"t", "props\\crate", triangle, {0, 1, 2}}}, {"figure,figure_lod1"}));
    }
};

// The nodes' names, separated by '|'.
std::string Names(const tinygltf::Model& model, const std::vector<int>& nodes) {
    std::string names;
    for (int n : nodes)
        names += (names.empty() ? "" : "|") + model.nodes.at(static_cast<std::size_t>(n)).name;
    return names;
}

tinygltf::Model ExportedWithLods(const LodTree& lods) {
    HostScene scene;
    EXPECT_TRUE(ImportInto(scene, lods.model, true));
    const SourceFile source{lods.model, true, false};
    const CollectedScene exported = CollectScene(scene, AlphaChoice::Auto, true, nullptr, &source);
    const auto glb = ExportGltf(exported, "camp.glb", true);
    tinygltf::Model model;
    std::string error;
    EXPECT_TRUE(glb.Ok()) << glb.GetError().message;
    if (glb.Ok()) {
        EXPECT_TRUE(LoadGlb(glb->back().content, model, error)) << error;
    }
    return model;
}

struct GroupCase {
    bool includeLods;
    std::string roots;                   // names of the scene's top nodes
    std::vector<std::string> children;   // names of each root's children
    std::vector<std::string> objGroups;  // the OBJ's g statements
};

TEST(LodGroups, EachFileReadIsAParentWhenLodsAreRead) {
    const GroupCase cases[] = {
        {true,
         "camp (file)|figure (file)|figure_lod1 (file)",
         {"crate", "figure", "body"},
         {"camp", "figure", "figure_lod1"}},
        {false, "crate|figure", {"", ""}, {}},
    };
    for (const GroupCase& c : cases) {
        SCOPED_TRACE(c.includeLods ? "with lods" : "without lods");
        LodTree lods;
        HostScene scene;
        ASSERT_TRUE(ImportInto(scene, lods.model, c.includeLods));
        const SourceFile source{lods.model, c.includeLods, false};
        const CollectedScene exported =
            CollectScene(scene, AlphaChoice::Auto, true, nullptr, &source);

        const auto glb = ExportGltf(exported, "camp.glb", true);
        ASSERT_TRUE(glb.Ok()) << glb.GetError().message;
        tinygltf::Model model;
        std::string error;
        ASSERT_TRUE(LoadGlb(glb->back().content, model, error)) << error;
        const std::vector<int>& roots = model.scenes.at(0).nodes;
        EXPECT_EQ(Names(model, roots), c.roots);
        ASSERT_EQ(roots.size(), c.children.size());
        for (std::size_t r = 0; r < roots.size(); ++r)
            EXPECT_EQ(Names(model, model.nodes.at(static_cast<std::size_t>(roots[r])).children),
                      c.children[r]);

        const auto obj = ExportObj(exported, "camp.obj");
        std::vector<std::string> groups;
        std::istringstream lines(obj.back().content);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("g ", 0) == 0)
                groups.push_back(line.substr(2));
        }
        EXPECT_EQ(groups, c.objGroups);
    }
}

// A group node is named apart from every mesh node, even from one that already bears the
// group's usual name.
TEST(LodGroups, AGroupNodeNeverSharesItsNameWithAMeshNode) {
    const std::pair<std::string, std::string> cases[] = {
        {"chars\\figure", "camp (file)|figure (file)|figure_lod1 (file)"},
        {"chars\\figure (file)", "camp (file)|figure (file)_2|figure_lod1 (file)"},
    };
    for (const auto& [material, roots] : cases) {
        SCOPED_TRACE(material);
        const tinygltf::Model model = ExportedWithLods(LodTree(material));
        ASSERT_FALSE(model.scenes.empty());
        EXPECT_EQ(Names(model, model.scenes.at(0).nodes), roots);
        for (const tinygltf::Node& group : model.nodes) {
            if (group.children.empty())
                continue;
            for (const tinygltf::Node& node : model.nodes) {
                if (&node != &group) {
                    EXPECT_NE(node.name, group.name);
                }
            }
        }
    }
}

// The program groups by what the options dialog ended with, which --include-lods ticks.
TEST(LodGroups, TheProgramGroupsWhenTheDialogTicksIncludeLods) {
    const std::pair<std::string, std::string> cases[] = {
        {"--include-lods", "camp (file)|figure (file)|figure_lod1 (file)"},
        {"", "crate|figure"},
    };
    for (const auto& [option, roots] : cases) {
        SCOPED_TRACE(option);
        LodTree lods;
        const std::string out = (lods.tree.Base() / "camp.glb").string();
        const RunResult run =
            export_testing::Run(std::string("'") + ZARNOK_PROGRAM + "' import --yes " + option +
                                " '" + lods.model + "' -o '" + out + "'");
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        tinygltf::Model model;
        std::string error;
        ASSERT_TRUE(LoadGltf(out, model, error)) << error;
        EXPECT_EQ(Names(model, model.scenes.at(0).nodes), roots);
    }
}

}  // namespace
