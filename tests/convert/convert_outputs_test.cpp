/*
 * Runs the converter on small trees and checks what lands in the output folder: the PNGs, the
 * files that each glTF or OBJ refers to, and the report. SharedTextures builds one tree in which
 * several models use the same textures. GltfReferences and ObjReferences pull the referenced files
 * out of each model so every reference can be checked against the disk. The two validator tests
 * skip themselves when RunValidator returns nothing.
 */
#include <functional>
#include <set>

#include "tests/convert/convert_fixture.h"

namespace {

using namespace convert_test;

// Models below two folders sharing two textures; one asks for a texture that is missing.
struct SharedTextures {
    Workspace work;
    // Model a, sub/b and sub/c all use the crate texture, sub/c also uses the wall texture, and d
    // names "ghost", for which no DDS exists.
    SharedTextures() {
        work.Put("A", "textures/props/crate.512.dds", Texture(0x07E0));
        work.Put("A", "textures/wall.1024.dds", Texture(0x001F));
        work.Put("A", "meshes/a.model", TexturedModel("props\\crate"));
        work.Put("A", "meshes/sub/b.model", TexturedModel("props\\crate"));
        // A single mesh list holds two triangles with different textures, so c.model refers to
        // both textures at once.
        ChunkWriter both;
        both.Begin(CHUNK_MESH_LIST);
        program_test::WriteTriangle(both, "props\\crate", "crate_mat", "");
        program_test::WriteTriangle(both, "wall", "wall_mat", "");
        both.End();
        work.Put("A", "meshes/sub/c.model", both.Take());
        work.Put("A", "meshes/d.model", TexturedModel("ghost"));
    }
    // The PNG each texture becomes, once for the run.
    std::set<std::string> Pngs() const {
        // There is exactly one PNG per DDS: the crate, used by three models, must appear once, and
        // ghost gets none.
        return {work.Out() + "/textures/props/crate.512.png",
                work.Out() + "/textures/wall.1024.png"};
    }
};

// The files a glTF's buffers and images refer to.
std::vector<std::string> GltfReferences(const fs::path& gltf) {
    const json document = ReadJson(gltf);
    std::vector<std::string> uris;
    // value() falls back to an empty array, so a glTF without images yields only its buffers; an
    // item without "uri" makes at() throw and fails the test.
    for (const char* kind : {"buffers", "images"})
        for (const json& item : document.value(kind, json::array()))
            uris.push_back(item.at("uri"));
    return uris;
}

// The files an OBJ's mtllib and its MTL's maps refer to (paths, not URIs).
std::vector<std::string> ObjReferences(const fs::path& obj) {
    std::vector<std::string> references;
    // Returns the rest of each line that starts with the keyword and one space; rfind at position
    // 0 is a prefix test, so "mtllib c.mtl" yields "c.mtl", while indented lines are skipped.
    const auto statements = [](const fs::path& file, const std::string& keyword) {
        std::vector<std::string> arguments;
        std::istringstream lines(ReadText(file));
        for (std::string line; std::getline(lines, line);)
            if (line.rfind(keyword + " ", 0) == 0)
                arguments.push_back(line.substr(keyword.size() + 1));
        return arguments;
    };
    for (const std::string& mtl : statements(obj, "mtllib")) {
        references.push_back(mtl);
        // The MTL is read from the OBJ's own folder, the folder its mtllib path is relative to.
        const fs::path mtlPath = obj.parent_path() / mtl;
        for (const char* map : {"map_Kd", "map_d"})
            for (const std::string& png : statements(mtlPath, map))
                references.push_back(png);
    }
    return references;
}

TEST(ConvertOutputs, TexturesAreWrittenOnceAndEveryReferenceResolves) {
    // uris tells whether a reference must be decoded with UriPath (glTF) or is already a plain
    // path (OBJ).
    const struct {
        std::string format;
        std::function<std::vector<std::string>(const fs::path&)> references;
        bool uris;
    } formats[] = {
        {"gltf", GltfReferences, true},
        {"obj", ObjReferences, false},
    };
    for (const auto& f : formats) {
        SCOPED_TRACE(f.format);
        SharedTextures tree;
        const ProgramResult run =
            Convert({tree.work.Tree("A"), "-o", tree.work.Out(), "--format", f.format, "-j", "2"});
        ASSERT_EQ(run.exitStatus, 0) << run.err;

        std::set<std::string> pngs;
        std::set<std::string> referenced;
        std::size_t models = 0;
        // Every PNG is gathered, referenced or not, so any extra or duplicate PNG breaks the
        // equality at the end.
        for (const auto& [path, time] : Files(tree.work.Out())) {
            if (fs::path(path).extension() == ".png")
                pngs.insert(path);
            if (fs::path(path).extension() != "." + f.format)
                continue;
            ++models;
            for (const std::string& reference : f.references(path)) {
                // lexically_normal folds "..", so a reference such as
                // "../../textures/wall.1024.png" from content/meshes compares equal to the path in
                // Pngs().
                const fs::path target =
                    (fs::path(path).parent_path() / (f.uris ? UriPath(reference) : reference))
                        .lexically_normal();
                EXPECT_TRUE(fs::is_regular_file(target)) << path << " refers to " << reference;
                if (target.extension() == ".png")
                    referenced.insert(target.string());
            }
        }
        // a, sub/b, sub/c and d: the model missing its texture is still written.
        EXPECT_EQ(models, 4u);
        EXPECT_EQ(pngs, tree.Pngs());
        EXPECT_EQ(referenced, tree.Pngs());

        // The report names the PNG each texture became.
        const json report = ReadJson(tree.work.Report());
        // Decoded textures must name one of the expected PNGs; a texture that was not decoded,
        // such as ghost, must have a null png.
        for (const json& file : report["files"]) {
            for (const json& texture : file["textures"]) {
                if (texture["decoded"])
                    EXPECT_EQ(tree.Pngs().count(texture["png"]), 1u) << texture;
                else
                    EXPECT_TRUE(texture["png"].is_null()) << texture;
            }
        }
    }
}

// The PNG a glTF's one image refers to.
std::string ImageOf(const std::string& gltf) {
    const json document = ReadJson(gltf);
    // On a failure it returns an empty string after ADD_FAILURE, so the calling test records the
    // problem and continues.
    if (document["images"].size() != 1) {
        ADD_FAILURE() << gltf << " has not one image";
        return "";
    }
    const std::string uri = document["images"][0]["uri"];
    return (fs::path(gltf).parent_path() / UriPath(uri)).lexically_normal().string();
}

// Two trees hold a texture of the same path: each model keeps showing its own tree's texture
// when the other model converts again on its own.
TEST(ConvertOutputs, ATextureOfAnotherTreeNeverReplacesAnUpToDateModelsPng) {
    // A and B hold the same texture path with different pixels, and -j 1 runs the jobs one at a
    // time.
    Workspace work;
    work.Put("A", "textures/props/crate.512.dds", Texture(0x07E0));
    work.Put("B", "textures/props/crate.512.dds", Texture(0x001F));
    work.Put("A", "meshes/a.model", TexturedModel("props\\crate"));
    const std::string b = work.Put("B", "meshes/b.model", TexturedModel("props\\crate"));
    const std::vector<std::string> args = {work.Tree("A"), work.Tree("B"), "-o", work.Out(),
                                           "--format",     "gltf",         "-j", "1"};
    ASSERT_EQ(Convert(args).exitStatus, 0);
    const std::string aGltf = work.Out() + "/content/meshes/a.gltf";
    const std::string bGltf = work.Out() + "/content/meshes/b.gltf";
    const std::string aPng = ReadText(ImageOf(aGltf));
    // Different bytes show that each tree's texture became a PNG of its own.
    ASSERT_NE(aPng, ReadText(ImageOf(bGltf)));

    // Moving b's time forward two seconds makes only b stale, so the second run converts b and
    // leaves a up to date.
    fs::last_write_time(b, fs::last_write_time(b) + std::chrono::seconds(2));
    ASSERT_EQ(Convert(args).exitStatus, 0);
    const std::map<std::string, std::string> statuses = Statuses(ReadJson(work.Report()));
    EXPECT_EQ(statuses.at(work.Tree("A") + "/content/meshes/a.model"), "up-to-date");
    EXPECT_EQ(statuses.at(b), "converted");
    // a's PNG keeps its bytes, and b's PNG stays at a different path.
    EXPECT_EQ(ReadText(ImageOf(aGltf)), aPng);
    EXPECT_NE(ImageOf(aGltf), ImageOf(bGltf));
}

TEST(ConvertOutputs, AGltfWithSharedTexturesPassesTheValidator) {
    SharedTextures tree;
    ASSERT_EQ(Convert({tree.work.Tree("A"), "-o", tree.work.Out(), "--format", "gltf"}).exitStatus,
              0);
    const std::string gltf = tree.work.Out() + "/content/meshes/sub/c.gltf";
    // Three references: one buffer plus the crate and wall images.
    ASSERT_EQ(GltfReferences(gltf).size(), 3u);  // the buffer and two textures
    // An empty result means node is missing, and the test skips.
    const auto result = RunValidator(ZARNOK_GLTF_VALIDATOR_DIR, {gltf});
    if (!result)
        GTEST_SKIP() << "node is not installed";
    EXPECT_EQ(result->exitStatus, 0) << result->out << result->err;
    // The validator's output must contain this file's summary with zero errors.
    EXPECT_NE(result->out.find("{\"file\":\"" + gltf + "\",\"errors\":0,"), std::string::npos)
        << result->out;
}

// Reports of runs with every kind of entry validate against the schema; a report that breaks
// it in one place does not.
TEST(ConvertOutputs, TheReportFollowsItsSchema) {
    // The tree covers a textured model, a missing texture, a file that is not a model, a mesh
    // part, a reference to an absent part, and in tree B a second textured.model at the same
    // relative path.
    Workspace work;
    work.Put("A", "textures/props/crate.512.dds", Texture());
    work.Put("A", "meshes/textured.model", TexturedModel("props\\crate"));
    work.Put("A", "meshes/lost.model", TexturedModel("ghost"));
    work.Put("A", "meshes/damaged.model", {'n', 'o', 't', ' ', 'a', ' ', 'm', 'o', 'd', 'e', 'l'});
    work.Put("A", "meshes/part.mesh", TexturedModel("props\\crate"));
    work.Put("A", "meshes/referencing.model", ReferencingModel("part,absent"));
    work.Put("B", "meshes/textured.model", TexturedModel("props\\crate"));

    const std::string reports = work.Base().string() + "/reports";
    fs::create_directories(reports);
    const struct {
        const char* name;
        std::vector<std::string> options;
    } runs[] = {
        {"glb.json", {}},
        {"gltf.json", {"--format", "gltf", "--include-lods", "--alpha", "blend"}},
        {"uptodate.json", {"--format", "gltf", "--include-lods", "--alpha", "blend"}},
    };
    std::vector<std::string> valid;
    for (const auto& r : runs) {
        std::vector<std::string> args = {work.Tree("A"), work.Tree("B"), "-o", work.Out()};
        args.insert(args.end(), r.options.begin(), r.options.end());
        // Exit status 1 is expected on every run.
        EXPECT_EQ(Convert(args).exitStatus, 1);
        valid.push_back(reports + "/" + r.name);
        // Each report is copied aside because the next run overwrites it.
        fs::copy_file(work.Report(), valid.back());
    }
    const json report = ReadJson(valid.back());
    EXPECT_EQ(report["totals"]["upToDate"], 4);

    // Each entry breaks one rule in a copy of the last valid report.
    const struct {
        const char* name;
        std::function<void(json&)> breakIt;
    } broken[] = {
        {"unknown-status.json", [](json& j) { j["files"][0]["status"] = "done"; }},
        {"no-totals.json", [](json& j) { j.erase("totals"); }},
        {"extra-key.json", [](json& j) { j["files"][1]["extra"] = 1; }},
        {"negative-count.json", [](json& j) { j["totals"]["failed"] = -1; }},
        {"cause-number.json", [](json& j) { j["files"][0]["cause"] = 3; }},
    };
    std::vector<std::string> files = {ZARNOK_REPORT_SCHEMA};
    files.insert(files.end(), valid.begin(), valid.end());
    for (const auto& b : broken) {
        json changed = report;
        b.breakIt(changed);
        files.push_back(reports + "/" + b.name);
        // The temporary stream is closed at the end of this statement, before the validator reads
        // the file.
        std::ofstream(files.back()) << changed.dump();
    }
    const auto result = RunValidator(ZARNOK_REPORT_VALIDATOR_DIR, files);
    if (!result)
        GTEST_SKIP() << "node is not installed";
    // Status 1 because the broken files fail validation.
    EXPECT_EQ(result->exitStatus, 1) << result->err;
    std::map<std::string, bool> verdicts;
    std::istringstream lines(result->out);
    for (std::string line; std::getline(lines, line);) {
        const json verdict = json::parse(line);
        verdicts[verdict["file"]] = verdict["valid"];
        // Only the three copied reports may be valid; each of the five broken ones must be
        // rejected.
        EXPECT_EQ(verdict["valid"],
                  std::find(valid.begin(), valid.end(), verdict["file"]) != valid.end())
            << line;
    }
    EXPECT_EQ(verdicts.size(), files.size() - 1) << result->out << result->err;
}

}  // namespace
