// With level-of-detail files read, the exports put each file's meshes under a parent node
// named after the file.
#include <gtest/gtest.h>

#include <sstream>

#include "app/export/export_scene.h"
#include "app/export/gltf_exporter.h"
#include "app/export/obj_exporter.h"
#include "host/scene.h"
#include "tests/export/export_fixture.h"

namespace {

using namespace zarnok::exporting;
using namespace export_testing;

// camp.model holds a crate and references figure.mesh and figure_lod1.mesh, each one body;
// the bodies have the same material and so the same node name.
struct LodTree {
    ContentTree tree;
    std::string model;

    LodTree() {
        const std::vector<testing_support::StaticVertex> triangle = {
            {0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
        tree.Put("meshes/figure.mesh", ModelFile({{"t", "chars\\body", triangle, {0, 1, 2}}}));
        tree.Put("meshes/figure_lod1.mesh", ModelFile({{"t", "chars\\body", triangle, {0, 1, 2}}}));
        model = tree.Put(
            "meshes/camp.model",
            ModelFile({{"t", "props\\crate", triangle, {0, 1, 2}}}, {"figure,figure_lod1"}));
    }
};

std::string Names(const tinygltf::Model& model, const std::vector<int>& nodes) {
    std::string names;
    for (int n : nodes)
        names += (names.empty() ? "" : " ") + model.nodes.at(static_cast<std::size_t>(n)).name;
    return names;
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
         "camp figure figure_lod1",
         {"crate", "body", "body"},
         {"camp", "figure", "figure_lod1"}},
        {false, "crate body", {"", ""}, {}},
    };
    for (const GroupCase& c : cases) {
        SCOPED_TRACE(c.includeLods ? "with lods" : "without lods");
        LodTree lods;
        HostScene scene;
        ASSERT_TRUE(ImportInto(scene, lods.model, c.includeLods));
        const SourceFile source{lods.model, c.includeLods, false};
        const ExportScene exported = CollectScene(scene, AlphaChoice::Auto, true, nullptr, &source);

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

// The program groups by what the options dialog ended with, which --include-lods ticks.
TEST(LodGroups, TheProgramGroupsWhenTheDialogTicksIncludeLods) {
    const std::pair<std::string, std::string> cases[] = {
        {"--include-lods", "camp figure figure_lod1"},
        {"", "crate body"},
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
