/*
 * Tests the OBJ exporter by parsing its output back with `Statements`. The scene either comes from
 * `SceneFixture` (import into a `HostScene`, then `CollectScene` with an `AlphaChoice`) or is
 * built from bare materials. The checks cover the order of the returned files, objects, vertex
 * axes and UVs, and MTL texture and alpha maps. Two more tests exercise `ObjName` sanitising and
 * the suffixes that keep material names apart.
 */
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "app/export/collected_scene.h"
#include "app/export/obj_exporter.h"
#include "tests/export/export_fixture.h"
#include "tests/export/scene_fixture.h"

namespace {

using namespace zarnok::exporting;
using namespace export_testing;

// The statements of an OBJ or MTL text, keyword first, in order.
std::vector<std::vector<std::string>> Statements(const std::string& text) {
    // Each line is split on whitespace; only a line whose first word starts with '#' is dropped,
    // so a '#' later in a line stays as a word.
    std::vector<std::vector<std::string>> out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::vector<std::string> statement;
        for (std::string word; words >> word;)
            statement.push_back(word);
        // Words read with `>>` are never empty, so `statement[0][0]` is always a real character.
        if (!statement.empty() && statement[0][0] != '#')
            out.push_back(std::move(statement));
    }
    return out;
}

TEST(ObjExport, FixtureParsesBackWithGroupsAxesAndMaterials) {
    SceneFixture fixture;
    HostScene scene;
    ASSERT_TRUE(ImportInto(scene, fixture.model));
    const CollectedScene exported = CollectScene(scene, AlphaChoice::Auto);
    const auto files = ExportObj(exported, "/out/fixture.obj");
    // The fixture has four materials, but only the box and solid textures decode, giving the two
    // PNGs.
    ASSERT_EQ(files.size(), 4u);  // two PNGs, the .mtl, the .obj last
    EXPECT_EQ(files[0].path, "/out/fixture_box.1024.png");
    EXPECT_EQ(files[1].path, "/out/fixture_solid.512.png");
    EXPECT_EQ(files[2].path, "/out/fixture.mtl");
    EXPECT_EQ(files[3].path, "/out/fixture.obj");

    std::map<std::string, int> counts;
    std::vector<std::string> objects, materials;
    std::vector<std::vector<float>> v, vt;
    std::string library;
    std::size_t maxIndex = 0;
    // `counts` tallies each keyword; `maxIndex` keeps the largest vertex index any face uses.
    for (const auto& s : Statements(files[3].content)) {
        ++counts[s[0]];
        if (s[0] == "o")
            objects.push_back(s.at(1));
        if (s[0] == "usemtl")
            materials.push_back(s.at(1));
        if (s[0] == "mtllib")
            library = s.at(1);
        if (s[0] == "v")
            v.push_back({std::stof(s.at(1)), std::stof(s.at(2)), std::stof(s.at(3))});
        if (s[0] == "vt")
            vt.push_back({std::stof(s.at(1)), std::stof(s.at(2))});
        // Each face must have exactly three corners; `stoul` reads a corner's leading digits, so
        // "7/7/7" counts as vertex 7.
        if (s[0] == "f") {
            ASSERT_EQ(s.size(), 4u);
            for (std::size_t k = 1; k < 4; ++k)
                maxIndex = std::max<std::size_t>(maxIndex, std::stoul(s[k]));
        }
    }
    EXPECT_EQ(library, "fixture.mtl");
    // Object names here are the material names after the last backslash.
    EXPECT_EQ(objects,
              (std::vector<std::string>{"box_mat", "solid_mat", "gone_mat", "broken_mat"}));
    // The fixture's "props\\solid mat" comes out as "props\\solid_mat" because `ObjName` replaces
    // spaces.
    EXPECT_EQ(materials, (std::vector<std::string>{"props\\box_mat", "props\\solid_mat",
                                                   "props\\gone_mat", "props\\broken_mat"}));
    // Four one-triangle meshes with three corners each give 12 v, 12 vt and 12 vn, one of each per
    // corner.
    EXPECT_EQ(counts["v"], 12);
    EXPECT_EQ(counts["vt"], 12);
    EXPECT_EQ(counts["vn"], 12);
    EXPECT_EQ(counts["f"], 4);
    // OBJ indices are 1-based and count across all objects, so the last mesh's last corner is 12
    // and not 3.
    EXPECT_EQ(maxIndex, 12u);
    // File (1, 2, 3) is y-up (1, 2, -3) as in glTF; OBJ keeps the host's v (1 - 0.75).
    bool found = false;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] == std::vector<float>{1, 2, -3}) {
            found = true;
            EXPECT_EQ(vt[i], (std::vector<float>{0.25f, 0.25f}));
        }
    }
    EXPECT_TRUE(found);

    // Maps each material to its keywords and each keyword's last argument; a keyword without an
    // argument maps to "", and a repeated keyword keeps its last value.
    std::map<std::string, std::map<std::string, std::string>> mtl;
    std::string current;
    for (const auto& s : Statements(files[2].content)) {
        if (s[0] == "newmtl")
            current = s.at(1);
        else
            mtl[current][s[0]] = s.size() > 1 ? s.back() : "";
    }
    // Materials whose texture is absent or broken still get a newmtl entry, just without `map_Kd`.
    ASSERT_EQ(mtl.size(), 4u);
    EXPECT_EQ(mtl["props\\box_mat"]["map_Kd"], "fixture_box.1024.png");
    // A cut-out has no MTL statement: map_d would be drawn blended (see below).
    EXPECT_EQ(mtl["props\\box_mat"].count("map_d"), 0u);
    EXPECT_EQ(mtl["props\\solid_mat"]["map_Kd"], "fixture_solid.512.png");
    EXPECT_EQ(mtl["props\\solid_mat"].count("map_d"), 0u);  // opaque: no alpha map
    // The gone texture has no file, and the broken one is cut 5 bytes short, so neither yields a
    // PNG to reference.
    EXPECT_EQ(mtl["props\\gone_mat"].count("map_Kd"), 0u);
    EXPECT_EQ(mtl["props\\broken_mat"].count("map_Kd"), 0u);
}

// map_d makes importers blend (Blender's sorts nothing, so far faces show through near
// ones): it is written only when blending is asked for, and cut-outs are drawn opaque.
TEST(ObjExport, AlphaMapOnlyWhenBlendingIsAsked) {
    // Auto gives no `map_d` even though the box texture has a transparent texel.
    const std::pair<AlphaChoice, bool> cases[] = {
        {AlphaChoice::Auto, false},
        {AlphaChoice::Mask, false},
        {AlphaChoice::Blend, true},
        {AlphaChoice::Opaque, false},
    };
    SceneFixture fixture;
    HostScene scene;
    ASSERT_TRUE(ImportInto(scene, fixture.model));
    for (const auto& [choice, alphaMap] : cases) {
        const CollectedScene exported = CollectScene(scene, choice);
        const auto files = ExportObj(exported, "/out/fixture.obj");
        ASSERT_EQ(files.size(), 4u);
        std::vector<std::string> maps;
        for (const auto& statement : Statements(files[2].content)) {
            if (statement[0] == "map_d")
                maps.push_back(statement.at(1));
        }
        // With Blend the opaque solid texture gets `map_d` as well, so the statement follows the
        // choice and not the texture's alpha.
        const std::vector<std::string> expected =
            alphaMap ? std::vector<std::string>{"fixture_box.1024.png", "fixture_solid.512.png"}
                     : std::vector<std::string>{};
        EXPECT_EQ(maps, expected) << "choice " << static_cast<int>(choice);
    }
}

// Whitespace and '#' become '_' and an empty name becomes "_", so each name stays one word that
// `Statements` would neither split nor drop as a comment; backslashes are kept.
TEST(ObjExport, NamesAreMadeSafe) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"two words", "two_words"},
        {"tab\there", "tab_here"},
        {"line\nbreak", "line_break"},
        {"hash#tag", "hash_tag"},
        {"", "_"},
        {"props\\crate", "props\\crate"},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(ObjName(name), expected) << name;
}

// Materials that share a name are told apart by suffixes, the first free one each time; many
// sharing one name cost no more than as many different names.
TEST(ObjExport, MaterialsSharingANameGetTheFirstFreeSuffix) {
    // With {"a_2", "a", "a", "a"}, the literal "a_2" comes first, so the third "a" skips _2 and
    // takes _3. With {"a", "a", "a_2"}, the second "a" takes "a_2", so the literal one becomes
    // "a_2_2". Names are sanitised before they are compared, so "two words" collides with
    // "two_words".
    const std::pair<std::vector<std::string>, std::vector<std::string>> cases[] = {
        {{"a", "b", "c"}, {"a", "b", "c"}},
        {{"a", "a", "a"}, {"a", "a_2", "a_3"}},
        {{"a_2", "a", "a", "a"}, {"a_2", "a", "a_3", "a_4"}},
        {{"a", "a", "a_2"}, {"a", "a_2", "a_2_2"}},
        {{"two words", "two_words"}, {"two_words", "two_words_2"}},
    };
    // The scene holds only materials and no textures, so the MTL is the first file returned.
    const auto mtlNames = [](const std::vector<std::string>& names) {
        CollectedScene scene;
        for (const std::string& name : names)
            scene.materials.push_back({name});
        std::vector<std::string> out;
        for (const auto& s : Statements(ExportObj(scene, "/out/x.obj").at(0).content)) {
            if (s[0] == "newmtl")
                out.push_back(s.at(1));
        }
        return out;
    };
    for (const auto& [names, expected] : cases)
        EXPECT_EQ(mtlNames(names), expected) << names.size();

    // Suffixes start at _2 and the first name stays bare, so the 30000th "m" is "m_30000".
    const std::vector<std::string> many = mtlNames(std::vector<std::string>(30000, "m"));
    ASSERT_EQ(many.size(), 30000u);
    EXPECT_EQ(many[0], "m");
    EXPECT_EQ(many[29999], "m_30000");
}

}  // namespace
