// What `import` says about its outputs: refused before the import, or written and named.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "tests/app/program_fixture.h"

namespace {

using namespace program_test;

// Every entry below `directory`, folders included, as full paths. The sets taken before and after
// a run show whether the run created anything. The iteration throws if the folder does not exist.
std::set<std::string> FilesBelow(const fs::path& directory) {
    std::set<std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(directory))
        files.insert(entry.path().string());
    return files;
}

// The lines of `text` that start with `start`.
std::vector<std::string> LinesStarting(const std::string& text, const std::string& start) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // rfind with position 0 tests only whether the line begins with `start`. An empty `start`
        // matches every line, which the quiet test uses to get all the lines.
        if (line.rfind(start, 0) == 0)
            lines.push_back(line);
    }
    return lines;
}

// Each output that cannot be made, given by -o or by --scene-json, must give status 1 and nothing
// on stdout. Stderr must hold one line, starting with the path, that states the cause, and no file
// may be added under the temporary folder.
TEST(ImportOutputs, AnOutputThatCannotBeMadeIsRefusedBeforeTheImport) {
    TempContent content;
    const std::string model = content.Write("meshes/two.model", Triangles({"a", "b"}));
    const std::string absent = (content.root / "absent" / "x.glb").string();
    const std::string underFile = model + "/x.glb";
    // One name of 304 characters, over the 255 limit that the message cites.
    const std::string longName = (content.root / (std::string(300, 'n') + ".glb")).string();
    const struct {
        std::string path;
        std::string says;
    } cases[] = {
        {absent, "there is no folder " + (content.root / "absent").string()},
        {underFile, model + " is not a folder"},
        {longName, "a name may have at most 255"},
        // No one may make files in /proc, whatever the user.
        {"/proc/zarnok-test.glb", "cannot write in the folder /proc"},
    };
    // Taken once; every refused run must leave the tree exactly as it is here.
    const std::set<std::string> before = FilesBelow(content.root.parent_path());
    for (const auto& c : cases) {
        for (const char* option : {"-o", "--scene-json"}) {
            SCOPED_TRACE(std::string(option) + " " + c.path);
            const auto result = Zarnok({"import", "--yes", option, c.path, model});
            EXPECT_EQ(result.exitStatus, 1);
            EXPECT_EQ(result.out, "") << "the import did not run";
            EXPECT_EQ(Lines(result.err), 1) << result.err;
            EXPECT_EQ(result.err.rfind("zarnok: " + c.path + ": ", 0), 0u) << result.err;
            EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
            EXPECT_EQ(FilesBelow(content.root.parent_path()), before);
        }
    }
    // Appending an empty component leaves a trailing separator, so the path names a folder;
    // --scene-json refuses it with a message of its own.
    const std::string folder = (content.root / "new") / "";
    const auto result = Zarnok({"import", "--yes", "--scene-json", folder, model});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(LastLine(result.err), "zarnok: " + folder + ": names a folder; give a file name");
    EXPECT_EQ(FilesBelow(content.root.parent_path()), before);
}

// Each output is reported as "Wrote <path> (<n> bytes)", and the sizes are read from disk after
// the run. Under --quiet, stdout is empty and stderr holds only problem lines, but the files are
// still written.
TEST(ImportOutputs, EachFileWrittenIsNamedWithItsSizeUnlessQuiet) {
    TempContent content;
    const std::string model = content.Write("meshes/two.model", Triangles({"a", "b"}));
    const fs::path out = content.root.parent_path() / "out";
    fs::create_directories(out);
    const std::string json = (out / "scene.json").string();
    const std::string gltf = (out / "scene.gltf").string();

    const auto result = Zarnok({"import", "--yes", "--scene-json", json, "-o", gltf, model});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.out.find("Imported OK!"), std::string::npos) << result.out;
    // In the order they are put in place; small files' sizes in bytes.
    std::vector<std::string> expected;
    // scene.bin is not named on the command line but is written and reported first, ahead of the
    // JSON and the glTF.
    for (const std::string& path : {(out / "scene.bin").string(), json, gltf})
        expected.push_back("Wrote " + path + " (" + std::to_string(fs::file_size(path)) +
                           " bytes)");
    EXPECT_EQ(LinesStarting(result.err, "Wrote "), expected) << result.err;

    // The folder is emptied so that the quiet run's files cannot be left over from the first run.
    fs::remove_all(out);
    fs::create_directories(out);
    const auto quiet =
        Zarnok({"import", "--yes", "--quiet", "--scene-json", json, "-o", gltf, model});
    ASSERT_EQ(quiet.exitStatus, 0) << quiet.err;
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(LinesStarting(quiet.err, "Wrote "), std::vector<std::string>{}) << quiet.err;
    // Every stderr line under --quiet must start with "zarnok: ", since the empty prefix collects
    // all the lines.
    EXPECT_EQ(LinesStarting(quiet.err, "zarnok: "), LinesStarting(quiet.err, ""))
        << "only problems: " << quiet.err;
    EXPECT_TRUE(fs::exists(json));
    EXPECT_TRUE(fs::exists(gltf));
}

// Option values that name a choice are taken in any case, as file extensions are.
TEST(ImportOutputs, AlphaTakesItsValueInAnyCase) {
    TempContent content;
    const std::string model = content.Write("meshes/two.model", Triangles({"a", "b"}));
    const fs::path out = content.root.parent_path();
    // Each spelling is paired with an upper-case .GLB extension, and each run must write its file.
    for (const char* alpha : {"mask", "Mask", "MASK"}) {
        SCOPED_TRACE(alpha);
        const std::string glb = (out / (std::string(alpha) + ".GLB")).string();
        const auto result = Zarnok({"import", "--yes", "--alpha", alpha, "-o", glb, model});
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_TRUE(fs::exists(glb));
    }
    // "Masked" starts like a valid value but is refused with status 2, and the last line lists the
    // accepted values.
    const auto wrong = Zarnok({"import", "--yes", "--alpha", "Masked", model});
    EXPECT_EQ(wrong.exitStatus, 2);
    EXPECT_EQ(LastLine(wrong.err), "zarnok: --alpha takes blend, mask, opaque or auto");
}

}  // namespace
