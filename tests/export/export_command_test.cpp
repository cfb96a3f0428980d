/*
 * Runs the built importer as a shell command on the sample, the fixture and generated models, then
 * checks what it writes: binary and text glTF, OBJ with MTL, texture side files and a scene JSON.
 * Each test exports into a fresh temporary directory owned by ExportedFiles. The outputs are read
 * back several ways: through tinygltf (GltfCounts), by scanning the OBJ text (ObjCounts) and,
 * where installed, through the assimp tool and a node-based glTF validator. The counts from every
 * route must agree. Messages on stderr are matched as exact substrings, so rewording them in the
 * program breaks these tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>

#include "tests/export/export_fixture.h"
#include "tests/export/scene_fixture.h"
#include "util/text_encoding.h"

namespace {

using namespace export_testing;
namespace fs = std::filesystem;

// The program's path comes from the ZARNOK_PROGRAM macro, so the tests run whatever binary that
// names.
const std::string kProgram = ZARNOK_PROGRAM;

// Single quotes make /bin/sh pass paths with spaces, backslashes or bytes past ASCII as one word,
// unchanged.
std::string Quote(const std::string& s) {
    return "'" + s + "'";
}

// The model path always comes first, then the caller's options appended verbatim, so any paths in
// them must already be quoted.
RunResult Import(const std::string& model, const std::string& arguments) {
    return Run(Quote(kProgram) + " import --yes " + Quote(model) + " " + arguments);
}

bool HaveCommand(const std::string& name) {
    // The shell's command -v exits 0 only when it can resolve the name, which lets tests skip the
    // steps that need an optional tool.
    return Run("command -v " + name).status == 0;
}

// Vertex and face counts of a glTF as read back: every primitive's POSITION count and index
// count / 3.
std::pair<std::size_t, std::size_t> GltfCounts(const std::string& path) {
    tinygltf::Model model;
    std::string error;
    // EXPECT rather than ASSERT: a file that fails to load records a failure, the model stays
    // empty and the function returns zero counts.
    EXPECT_TRUE(LoadGltf(path, model, error)) << error;
    std::size_t vertices = 0, faces = 0;
    for (const tinygltf::Mesh& mesh : model.meshes) {
        for (const tinygltf::Primitive& p : mesh.primitives) {
            // at() throws on a missing POSITION attribute or a bad accessor index, failing the
            // test instead of reading out of range.
            vertices += model.accessors.at(p.attributes.at("POSITION")).count;
            // Assumes triangle lists: an index count of 36 gives 12 faces.
            faces += model.accessors.at(p.indices).count / 3;
        }
    }
    return {vertices, faces};
}

// The distinct corners and the faces of an OBJ as written: one v line per corner.
std::pair<std::size_t, std::size_t> ObjCounts(const std::string& path) {
    const std::string text = ReadFile(path);
    std::size_t vertices = 0, faces = 0;
    // Walks the text line by line; when the last line has no newline, find returns npos and substr
    // takes the rest.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        // rfind at position 0 is a prefix test, so "vt " and "vn " lines are not counted; each
        // bool adds 0 or 1.
        vertices += line.rfind("v ", 0) == 0;
        faces += line.rfind("f ", 0) == 0;
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return {vertices, faces};
}

// What the assimp command-line tool reads back, identical vertices joined (an OBJ lists
// corners per face until they are).
std::pair<std::size_t, std::size_t> AssimpCounts(const std::string& path) {
    const RunResult result = Run("assimp info " + Quote(path) + " -jiv");
    // A failed run leaves the output unparseable, so its status is checked before the counts are
    // read.
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    const auto count = [&](const std::string& label) -> std::size_t {
        const std::size_t at = result.out.find("\n" + label + ":");
        if (at == std::string::npos) {
            ADD_FAILURE() << "no " << label << " in: " << result.out;
            return 0;
        }
        // For "\nVertices: 24\n" the offset skips the newline, the label and the colon, and stoul
        // skips the space and stops at the newline, giving 24.
        return std::stoul(result.out.substr(at + label.size() + 2));
    };
    return {count("Vertices"), count("Faces")};
}

// All files are checked in one node run. The script must print, for each clean file, a record that
// starts with the file's path followed by "errors":0, and that exact text is searched for.
void ExpectValid(const std::vector<std::string>& files) {
    if (!HaveCommand("node"))
        GTEST_SKIP() << "node is not installed";
    const std::string dir = ZARNOK_VALIDATOR_DIR;
    // The validator package must be installed beside the script; the failure message gives the
    // command.
    ASSERT_TRUE(fs::exists(fs::path(dir) / "node_modules" / "gltf-validator"))
        << "run: npm install --prefix tests/export/validator";
    std::string command = "node " + Quote(dir + "/validate.js");
    for (const std::string& file : files)
        command += " " + Quote(file);
    const RunResult result = Run(command);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    for (const std::string& file : files)
        EXPECT_NE(result.out.find("{\"file\":\"" + file + "\",\"errors\":0,"), std::string::npos)
            << result.out;
}

// Each test gets its own ContentTree, so outputs never collide between tests and are removed along
// with the test.
class ExportedFiles : public testing::Test {
protected:
    ContentTree out;  // only its base directory is used, for the outputs

    // Joins a bare file name onto the output directory. Side files the program writes (.bin, .mtl,
    // textures) land beside it, so tests look them up with Output too.
    std::string Output(const std::string& name) const { return (out.Base() / name).string(); }
};

TEST_F(ExportedFiles, SampleExportsInEveryFormatAndPassesTheValidator) {
    // One export per format from the same sample, so the counts can be compared across formats
    // afterwards.
    for (const char* name : {"sample.glb", "sample.gltf", "sample.obj"}) {
        // --quiet leaves problems only: none is printed.
        const RunResult result = Import(ZARNOK_SAMPLE_MODEL, "--quiet -o " + Quote(Output(name)));
        ASSERT_EQ(result.status, 0) << name << result.err;
        EXPECT_EQ(result.err, "") << name;
    }
    // Texture side files are named from the output's stem, the texture's name and a size; these
    // three are what the sample's textures produce.
    for (const char* png :
         {"sample_crate.1024.png", "sample_Barrel.512.png", "sample_figure.512.png"})
        EXPECT_TRUE(fs::exists(Output(png))) << png;
    // The .bin comes from the .gltf export, the .mtl from the .obj one.
    EXPECT_TRUE(fs::exists(Output("sample.bin")));
    EXPECT_TRUE(fs::exists(Output("sample.mtl")));

    const auto glb = GltfCounts(Output("sample.glb"));
    // The same sample must give identical vertex and face counts in every format; the
    // greater-than-zero check below keeps this from passing on three empty files.
    EXPECT_EQ(GltfCounts(Output("sample.gltf")), glb);
    EXPECT_EQ(ObjCounts(Output("sample.obj")), glb);
    EXPECT_GT(glb.second, 0u);
    ExpectValid({Output("sample.glb"), Output("sample.gltf")});
}

TEST_F(ExportedFiles, AssimpReadsBackTheSameCounts) {
    if (!HaveCommand("assimp"))
        GTEST_SKIP() << "assimp (Debian assimp-utils) is not installed";
    SceneFixture fixture;
    // The sample and the fixture's generated model are each exported to the same two names in
    // turn.
    for (const std::string& model : {std::string(ZARNOK_SAMPLE_MODEL), fixture.model}) {
        // Both outputs are overwritten on each pass, so every comparison refers to the current
        // model only.
        ASSERT_EQ(Import(model, "-o " + Quote(Output("a.glb"))).status, 0);
        ASSERT_EQ(Import(model, "-o " + Quote(Output("a.obj"))).status, 0);
        const auto counts = GltfCounts(Output("a.glb"));
        // tinygltf's counts are the reference: assimp reading the .glb, the OBJ's own v and f
        // lines, and assimp reading the OBJ must all equal them.
        EXPECT_EQ(AssimpCounts(Output("a.glb")), counts) << model;
        EXPECT_EQ(ObjCounts(Output("a.obj")), counts) << model;
        EXPECT_EQ(AssimpCounts(Output("a.obj")), counts) << model;
    }
}

TEST_F(ExportedFiles, FixtureExportPassesTheValidatorAndReportsItsTextures) {
    SceneFixture fixture;
    const RunResult glb = Import(
        fixture.model, "-o " + Quote(Output("f.glb")) + " --scene-json " + Quote(Output("f.json")));
    ASSERT_EQ(glb.status, 0) << glb.err;
    // Texture reports carry the program's name as a prefix.
    EXPECT_NE(glb.err.find("zarnok: texture "), std::string::npos);
    // Named once, as the system spells it.
    EXPECT_NE(glb.err.find("/textures/props/gone.512.dds (material props\\gone_mat): not found\n"),
              std::string::npos)
        << glb.err;
    // A texture file that exists but fails to decode is reported apart from one that is missing.
    EXPECT_NE(glb.err.find("broken.512.dds (material props\\broken_mat): cannot decode"),
              std::string::npos)
        << glb.err;
    const std::string json = ReadFile(Output("f.json"));
    // rfind at 0 checks that the JSON begins with the nodes array; the textures array must follow
    // it directly.
    EXPECT_EQ(json.rfind("{\"nodes\":[", 0), 0u);
    // The material name's single backslash appears JSON-escaped, hence four backslashes in the C++
    // literal.
    EXPECT_NE(json.find("],\"textures\":[{\"material\":\"props\\\\box_mat\""), std::string::npos);
    // --alpha blend only has to export and validate here; its effect on materials is not
    // inspected.
    ASSERT_EQ(Import(fixture.model, "--alpha blend -o " + Quote(Output("f.gltf"))).status, 0);
    ExpectValid({Output("f.glb"), Output("f.gltf")});
}

// Names in the host's code page, every byte from 0x80 up, reach every output as UTF-8.
TEST_F(ExportedFiles, NamesOutsideAsciiArriveAsUtf8) {
    // high holds the 128 bytes 0x80 through 0xFF in order, and utf8 is the expected conversion of
    // that whole string.
    std::string high;
    for (int byte = 0x80; byte <= 0xFF; ++byte)
        high += static_cast<char>(byte);
    const std::string utf8 = zarnok::util::Windows1252ToUtf8(high);
    // Code-page text that happens to be valid UTF-8 is converted all the same.
    const std::string looksUtf8 = "gone\\\xC3\xA4";
    ContentTree tree;
    // The texture's file name on disk uses the raw bytes, so the first mesh's texture is found;
    // "gone" plus high names no file.
    tree.Put("textures/" + high + ".512.dds", Rgba32Dds(1, 1, {1, 2, 3, 255}));
    const std::vector<testing_support::StaticVertex> triangle = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    const std::string model = tree.Put(
        "meshes/names.model", ModelFile({{high, "names\\" + high, triangle, {0, 1, 2}},
                                         {"gone" + high, looksUtf8, triangle, {0, 1, 2}}}));

    for (const char* name : {"n.glb", "n.gltf", "n.obj"}) {
        // Every pass rewrites the same scene JSON, so the checks at the end read the one from the
        // last run, the OBJ export.
        const RunResult result =
            Import(model, "-o " + Quote(Output(name)) + " --scene-json " + Quote(Output("n.json")));
        ASSERT_EQ(result.status, 0) << name << result.err;
        // stderr must be valid UTF-8 even though the names inside the model are not.
        EXPECT_TRUE(zarnok::util::IsValidUtf8(result.err)) << result.err;
        EXPECT_NE(result.err.find("texture "), std::string::npos) << result.err;
        // As a terminal shows it: C1 controls escaped.
        EXPECT_NE(result.err.find(zarnok::util::EscapeControls(utf8)), std::string::npos)
            << result.err;
    }
    ExpectValid({Output("n.glb"), Output("n.gltf")});
    for (const char* name : {"n.glb", "n.gltf"}) {
        tinygltf::Model gltf;
        std::string error;
        ASSERT_TRUE(LoadGltf(Output(name), gltf, error)) << error;
        // Two meshes give two nodes; node 0, mesh 0 and material 0 all come from the first mesh
        // entry.
        ASSERT_EQ(gltf.nodes.size(), 2u);
        EXPECT_EQ(gltf.nodes[0].name, utf8);
        EXPECT_EQ(gltf.meshes.at(0).name, utf8);
        EXPECT_EQ(gltf.materials.at(0).name, "names\\" + utf8);
        // looksUtf8's two trailing bytes are each converted as a code-page character, giving four
        // UTF-8 bytes instead of being passed through as a UTF-8 sequence.
        EXPECT_EQ(gltf.materials.at(1).name, "gone\\\u00C3\u00A4");
        // Only the texture that exists is embedded, so there is one image.
        EXPECT_EQ(gltf.images.size(), 1u);
    }
    const std::string obj = ReadFile(Output("n.obj"));
    // The surrounding newlines make the match a whole line, not part of a longer one.
    EXPECT_NE(obj.find("\no " + utf8 + "\n"), std::string::npos);
    EXPECT_NE(obj.find("\nusemtl names\\" + utf8 + "\n"), std::string::npos);
    EXPECT_NE(ReadFile(Output("n.mtl")).find("\nnewmtl names\\" + utf8 + "\n"), std::string::npos);

    const auto json = nlohmann::json::parse(ReadFile(Output("n.json")));
    EXPECT_EQ(json.at("nodes").at(0).at("name"), utf8);
    EXPECT_EQ(json.at("nodes").at(0).at("material").at("name"), "names\\" + utf8);
    EXPECT_EQ(json.at("textures").at(0).at("material"), "names\\" + utf8);
    // Entry 0 is the texture that was found; entry 1 belongs to the second material, whose texture
    // is missing.
    EXPECT_EQ(json.at("textures").at(0).at("decoded"), true);
    EXPECT_EQ(json.at("textures").at(1).at("material"), "gone\\\u00C3\u00A4");
}

// Vertices that are not finite points leave their faces out, so that no accessor holds a NaN
// and the position bounds stay in order; texture coordinates that are not finite become 0.
TEST_F(ExportedFiles, NonFiniteVerticesLeaveValidFiles) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    using Vertex = testing_support::StaticVertex;
    // The quad's second triangle, 0 2 3, uses the NaN vertex and is dropped; its first triangle is
    // finite and kept.
    const std::vector<Vertex> quad = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {nan, 0, 1}};
    // Every vertex is NaN, so this mesh contributes no face.
    const std::vector<Vertex> allNan = {{nan, nan, nan}, {nan, nan, nan}, {nan, nan, nan}};
    // Only the seventh and eighth values of the first vertex are non-finite, so this triangle
    // keeps its face with those values zeroed.
    const std::vector<Vertex> badUv = {
        {0, 0, 0, 0, 0, 0, nan, inf}, {2, 0, 0, 0, 0, 0, 1, 0}, {0, 0, 2, 0, 0, 0, 0, 1}};
    // An infinite coordinate counts like NaN: this triangle is dropped.
    const std::vector<Vertex> infinite = {{0, 0, 0}, {inf, 0, 0}, {0, 0, 1}};
    ContentTree tree;
    const std::string model =
        tree.Put("meshes/odd.model", ModelFile({{"t", "m\\a", quad, {0, 1, 2, 0, 2, 3}},
                                                {"t", "m\\b", allNan, {0, 1, 2}},
                                                {"t", "m\\c", badUv, {0, 1, 2}},
                                                {"t", "m\\d", infinite, {0, 1, 2}}}));
    for (const char* name : {"x.glb", "x.gltf", "x.obj"})
        ASSERT_EQ(Import(model, "-o " + Quote(Output(name))).status, 0) << name;
    ExpectValid({Output("x.glb"), Output("x.gltf")});

    tinygltf::Model gltf;
    std::string error;
    ASSERT_TRUE(LoadGltf(Output("x.glb"), gltf, error)) << error;
    std::size_t faces = 0;
    for (const tinygltf::Mesh& mesh : gltf.meshes) {
        const tinygltf::Primitive& primitive = mesh.primitives.at(0);
        const tinygltf::Accessor& position = gltf.accessors.at(primitive.attributes.at("POSITION"));
        // A NaN bound would make this comparison false, so it catches NaN bounds as well as a
        // minimum above its maximum.
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_LE(position.minValues.at(i), position.maxValues.at(i)) << mesh.name;
        for (const auto& [attribute, accessor] : primitive.attributes) {
            // Floats reads every attribute as packed 4-byte floats, which fits this uncompressed
            // export.
            for (float value : Floats(gltf, accessor))
                EXPECT_TRUE(std::isfinite(value)) << mesh.name << " " << attribute;
        }
        faces += gltf.accessors.at(primitive.indices).count / 3;
    }
    EXPECT_EQ(faces, 2u);  // the quad's finite face and the triangle with the odd uv
    const std::string obj = ReadFile(Output("x.obj"));
    // Formatted output spells non-finite values as nan or inf, so the absence of both substrings
    // shows none reached the OBJ.
    EXPECT_EQ(obj.find("nan"), std::string::npos);
    EXPECT_EQ(obj.find("inf"), std::string::npos);
}

// Outputs whose names differ only outside ASCII get side files of their own.
TEST_F(ExportedFiles, OutputsNamedApartKeepTheirSideFilesApart) {
    SceneFixture fixture;
    // The two names differ only in their bytes past ASCII; the fixture is exported to the first,
    // then the sample to the second.
    const std::string first = Output("\xC3\xA4.gltf"), second = Output("\xC3\xB6.gltf");
    ASSERT_EQ(Import(fixture.model, "-o " + Quote(first)).status, 0);
    ASSERT_EQ(Import(ZARNOK_SAMPLE_MODEL, "-o " + Quote(second)).status, 0);
    // Each output's .bin and textures take their own stem, so the second export must not overwrite
    // the first's side files.
    EXPECT_TRUE(fs::exists(Output("\xC3\xA4.bin")));
    EXPECT_TRUE(fs::exists(Output("\xC3\xB6.bin")));
    EXPECT_TRUE(fs::exists(Output("\xC3\xA4_box.1024.png")));
    ExpectValid({first, second});
    tinygltf::Model model;
    std::string error;
    // Reloading the first file after the second was written confirms it still holds the fixture's
    // scene, with its four nodes.
    ASSERT_TRUE(LoadGltf(first, model, error)) << error;
    EXPECT_EQ(model.nodes.size(), 4u);
}

// A name with a space and letters past ASCII keeps them on disk; OBJ and MTL name the side files
// as they are, glTF by their URIs. Assimp, which reads names with spaces as Blender writes
// them, finds the textures.
TEST_F(ExportedFiles, SideFilesKeepTheNameGiven) {
    SceneFixture fixture;
    // The folder name also has a space and bytes past ASCII, so directory and file names are both
    // exercised.
    const fs::path folder = out.Base() / "Ausgabe \xC3\xBC";
    fs::create_directories(folder);
    const std::string obj = (folder / "Lager \xC3\xA4.obj").string();
    ASSERT_EQ(Import(fixture.model, "-o " + Quote(obj)).status, 0);
    EXPECT_TRUE(fs::exists(folder / "Lager \xC3\xA4.mtl"));
    EXPECT_TRUE(fs::exists(folder / "Lager \xC3\xA4_box.1024.png"));
    // OBJ and MTL refer to the side files by bare name, relative to the folder, with the space
    // kept.
    EXPECT_NE(ReadFile(obj).find("\nmtllib Lager \xC3\xA4.mtl\n"), std::string::npos);
    EXPECT_NE(ReadFile((folder / "Lager \xC3\xA4.mtl").string())
                  .find("\nmap_Kd Lager \xC3\xA4_box.1024.png\n"),
              std::string::npos);
    // No file on disk may be percent-encoded.
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string().find('%'), std::string::npos) << entry.path();

    const std::string gltf = (folder / "Lager \xC3\xA4.gltf").string();
    ASSERT_EQ(Import(fixture.model, "-o " + Quote(gltf)).status, 0);
    EXPECT_TRUE(fs::exists(folder / "Lager \xC3\xA4.bin"));
    // In the .gltf the buffer URI percent-encodes the space as %20, while the bytes past ASCII
    // stay as they are.
    EXPECT_NE(ReadFile(gltf).find("\"Lager%20\xC3\xA4.bin\""), std::string::npos);
    ExpectValid({gltf});
    // assimp is optional here; without it, the checks above still stand.
    if (HaveCommand("assimp")) {
        const RunResult info = export_testing::Run("assimp info " + Quote(obj));
        EXPECT_EQ(info.status, 0) << info.out << info.err;
        EXPECT_EQ(info.out.find("not found"), std::string::npos) << info.out;
    }
}

TEST_F(ExportedFiles, StrictTexturesFailsAndWritesNothing) {
    SceneFixture fixture;
    // The fixture has two failing textures, one missing and one undecodable, hence the count of 2.
    const RunResult result =
        Import(fixture.model, "--strict-textures -o " + Quote(Output("s.glb")));
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("2 textures missing or not decodable (--strict)"), std::string::npos)
        << result.err;
    // A strict failure writes no output at all, not even a partial one.
    EXPECT_FALSE(fs::exists(Output("s.glb")));
    // Every texture present: strict is satisfied.
    EXPECT_EQ(Import(ZARNOK_SAMPLE_MODEL, "--strict-textures -o " + Quote(Output("s.glb"))).status,
              0);
    EXPECT_TRUE(fs::exists(Output("s.glb")));
}

// A texture name that would lead out of the content tree is never looked up; it is reported
// like a missing texture, with why, counts as missing, and fails the file under
// --strict-textures. Each material sits beside one whose texture is there.
TEST_F(ExportedFiles, RefusedTextureNamesAreReportedAsMissing) {
    const std::vector<testing_support::StaticVertex> triangle = {
        {0, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 1, 0}, {0, 1, 0, 0, 0, 0, 0, 1}};
    // 16 bytes fill the 2×2 texture at 4 bytes per pixel.
    const std::string opaque(16, '\x7f');
    for (const std::string name :
         {"..\\..\\x", "\\abs", "C:\\x", "/abs", "walls\\..\\..\\..\\x", "d:x"}) {
        // Labels any failure in this pass with the name being tried.
        SCOPED_TRACE(name);
        // A fresh tree for each name, so no file from an earlier pass can satisfy a lookup.
        ContentTree tree;
        tree.Put("textures/ok.512.dds",
                 Rgba32Dds(2, 2, std::vector<std::uint8_t>(opaque.begin(), opaque.end())));
        // Two materials share the refused name, so the report names the first and counts the other
        // as "1 more". The ok mesh shows that a refusal leaves its neighbour's texture alone.
        const std::string model =
            tree.Put("meshes/m.model", ModelFile({{"ok", "ok_mat", triangle, {0, 1, 2}},
                                                  {name, "far_mat", triangle, {0, 1, 2}},
                                                  {name, "far_mat_2", triangle, {0, 1, 2}}}));
        const std::string json = Output("r.json");
        // Without -o only the scene JSON is written, which is enough to see the texture entry for
        // each material.
        const RunResult result = Import(model, "--scene-json " + Quote(json));
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_NE(result.err.find("zarnok: texture " + name +
                                  " (material far_mat and 1 more): refused: names a file outside "
                                  "the content tree\n"),
                  std::string::npos)
            << result.err;
        const nlohmann::json textures = nlohmann::json::parse(ReadFile(json)).at("textures");
        // One entry per material, three in all, even though the refused name is reported once.
        ASSERT_EQ(textures.size(), 3u) << textures;
        EXPECT_EQ(textures[0].at("decoded"), true);
        for (std::size_t i : {1u, 2u}) {
            EXPECT_EQ(textures[i].at("requested"), name);
            EXPECT_EQ(textures[i].at("found"), false);
            EXPECT_EQ(textures[i].at("decoded"), false);
            EXPECT_EQ(textures[i].at("reason"), "refused: names a file outside the content tree");
        }

        // Under strict mode the shared refused name counts as one texture, not two.
        const RunResult strict = Import(model, "--strict-textures -o " + Quote(Output("r.glb")));
        EXPECT_EQ(strict.status, 1);
        EXPECT_NE(strict.err.find("1 texture missing or not decodable (--strict)"),
                  std::string::npos)
            << strict.err;
        EXPECT_FALSE(fs::exists(Output("r.glb")));
    }
}

TEST_F(ExportedFiles, FailedExportLeavesTheEarlierFileUntouched) {
    SceneFixture fixture;
    // The earlier file holds known content, so any overwrite is detectable.
    WriteFile(Output("keep.gltf"), "earlier");
    // A directory where the .bin should go: that write fails, and the .gltf after it is not
    // attempted.
    fs::create_directories(Output("keep.bin"));
    const RunResult result = Import(fixture.model, "-o " + Quote(Output("keep.gltf")));
    EXPECT_EQ(result.status, 1);
    // The error names the path that failed, followed by a colon.
    EXPECT_NE(result.err.find(Output("keep.bin") + ": "), std::string::npos) << result.err;
    EXPECT_EQ(ReadFile(Output("keep.gltf")), "earlier");
    // No entry may start with ".keep", so no temporary file for this output survives the failure.
    for (const auto& entry : fs::directory_iterator(out.Base()))
        EXPECT_NE(entry.path().filename().string().rfind(".keep", 0), 0u)
            << "temporary file left behind: " << entry.path();
}

TEST_F(ExportedFiles, UsageErrors) {
    // Each case pairs the arguments with a fragment of the expected message.
    const std::pair<std::string, std::string> cases[] = {
        {"-o " + Quote(Output("x.fbx")), "must end in .glb, .gltf or .obj"},
        {"--alpha sometimes -o " + Quote(Output("x.glb")), "--alpha takes"},
        // Packed meshes are a .glb's only; without an output there is nothing to pack.
        {"--compress -o " + Quote(Output("x.gltf")), "--compress applies to .glb outputs only"},
        {"--compress -o " + Quote(Output("x.obj")), "--compress applies to .glb outputs only"},
        {"--compress", "--compress applies to .glb outputs only"},
    };
    for (const auto& [arguments, message] : cases) {
        const RunResult result = Import(ZARNOK_SAMPLE_MODEL, arguments);
        // Usage errors exit with 2, apart from the export failures above, which exit with 1.
        EXPECT_EQ(result.status, 2) << arguments;
        EXPECT_NE(result.err.find(message), std::string::npos) << result.err;
        // One line, the program's own.
        EXPECT_EQ(result.err.rfind("zarnok: ", 0), 0u) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ(result.out, "") << arguments;
    }
    // No usage error may create any output file.
    for (const char* name : {"x.glb", "x.gltf", "x.obj"})
        EXPECT_FALSE(fs::exists(Output(name))) << name;
}

// --compress writes the sample's meshes packed: the validator finds no error, the file is
// smaller, and it holds as many vertices and triangles (the counts its accessors declare).
TEST_F(ExportedFiles, CompressedSamplePassesTheValidator) {
    for (const char* name : {"plain.glb", "packed.glb"}) {
        // The two exports share every option except --compress, so their sizes and counts can be
        // compared.
        const std::string compress = name == std::string("packed.glb") ? "--compress " : "";
        const RunResult result = Import(ZARNOK_SAMPLE_MODEL, "--quiet --include-lods " + compress +
                                                                 "-o " + Quote(Output(name)));
        ASSERT_EQ(result.status, 0) << name << result.err;
    }
    ExpectValid({Output("packed.glb")});
    // Packing must shrink the file.
    EXPECT_LT(fs::file_size(Output("packed.glb")), fs::file_size(Output("plain.glb")));
    const std::string packed = ReadFile(Output("packed.glb"));
    // A GLB starts with a 12-byte header. The JSON chunk's little-endian length sits at offset 12,
    // and its text begins at 20, after the 8-byte chunk header.
    const std::size_t jsonLength = static_cast<std::uint8_t>(packed[12]) |
                                   static_cast<std::uint8_t>(packed[13]) << 8 |
                                   static_cast<std::uint8_t>(packed[14]) << 16;
    // Counts are read from the JSON as the accessors declare them, without decoding the packed
    // buffers.
    const nlohmann::json document = nlohmann::json::parse(packed.substr(20, jsonLength));
    // Both extensions must be listed as required, in this order.
    EXPECT_EQ(document["extensionsRequired"][0], "EXT_meshopt_compression");
    EXPECT_EQ(document["extensionsRequired"][1], "KHR_mesh_quantization");
    std::size_t vertices = 0, indices = 0;
    for (const auto& mesh : document["meshes"]) {
        const auto& primitive = mesh["primitives"][0];
        vertices += document["accessors"][primitive["attributes"]["POSITION"].get<int>()]["count"]
                        .get<std::size_t>();
        indices +=
            document["accessors"][primitive["indices"].get<int>()]["count"].get<std::size_t>();
    }
    const auto plain = GltfCounts(Output("plain.glb"));
    EXPECT_EQ(vertices, plain.first);
    // For triangle lists the index count divided by 3 must equal the plain file's face count.
    EXPECT_EQ(indices / 3, plain.second);
}

}  // namespace
