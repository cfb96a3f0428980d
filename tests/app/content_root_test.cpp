/*
 * Runs the program's import, inspect and convert commands on a tree whose top folder is named
 * "Data" rather than "content", to test how a content root is found or given. Without
 * --content-root, each command warns that no folder is named "content", and the model's reference
 * to a mesh file is left unresolved. With the option, the reference is found from the root given.
 * The tests also check that a model outside the root is refused and that an empty root is a
 * one-line usage error. They check that convert records the real file paths, so that a second run
 * finds the output up to date.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "tests/app/program_fixture.h"

namespace {

using namespace program_test;

// A file that is missing or malformed makes the parse throw, which fails the test.
nlohmann::json ReadJson(const fs::path& path) {
    std::ifstream in(path);
    return nlohmann::json::parse(in);
}

// A tree extracted under another name than "content": a model with a triangle of its own and a
// reference to a mesh file beside it, resolved from the tree's root.
struct DataTree {
    TempContent temp;  // only its folder is used: removed with it
    // Members are initialised in declaration order, so temp must be declared first for top, root
    // and model to be built from its path.
    fs::path top = temp.root.parent_path();
    fs::path root = top / "Data";
    fs::path model = root / "meshes" / "m.model";

    // With the root resolved, the model gives two nodes, its own triangle and body's. Without the
    // root it gives only one.
    DataTree() {
        fs::create_directories(root / "meshes");
        testing_support::WriteFile(root / "meshes" / "body.mesh", Triangles({"x\\body"}));
        ChunkWriter w;
        w.Begin(CHUNK_MESH_LIST);
        WriteTriangle(w, "", "x\\own", "");
        w.End();
        // A count of 1 followed by the list of names; "body" can be found only through the root.
        w.Begin(CHUNK_MESH_REFS).U32(1).Str("body").End();
        testing_support::WriteFile(model, w.Take());
    }
};

// A substring of the warning printed when no content root is found, shared by the tests below.
constexpr const char* kNoRoot = "no folder of the model's path is named exactly \"content\"";

// The first run has no root: it exits 0 with the warning, and the scene holds only the model's own
// triangle. The second run names the root relative to another working folder and gets both nodes.
TEST(ContentRoot, ImportSaysWhenThereIsNoneAndFindsReferencesThroughTheOneGiven) {
    DataTree tree;
    const fs::path json = tree.top / "scene.json";
    const auto plain =
        Zarnok({"import", "--yes", "--scene-json", json.string(), tree.model.string()});
    ASSERT_EQ(plain.exitStatus, 0) << plain.err;
    EXPECT_NE(plain.err.find(kNoRoot), std::string::npos) << plain.err;
    EXPECT_EQ(ReadJson(json)["nodes"].size(), 1u);

    // Given as a relative path, from another working folder than the model's.
    testing_support::RunOptions fromTop;
    // "Data" names tree.root only from tree.top, so this run shows that a relative root is taken
    // from the working folder.
    fromTop.workingDirectory = tree.top;
    const auto rooted = Zarnok({"import", "--yes", "--content-root", "Data", "--scene-json",
                                json.string(), tree.model.string()},
                               fromTop);
    ASSERT_EQ(rooted.exitStatus, 0) << rooted.err;
    EXPECT_EQ(rooted.err.find("no content root"), std::string::npos) << rooted.err;
    // The model's own triangle comes first, so the referenced mesh is the second node.
    ASSERT_EQ(ReadJson(json)["nodes"].size(), 2u);
    EXPECT_EQ(ReadJson(json)["nodes"][1]["material"]["name"], "x\\body");
}

// Inspect puts the root line on stdout and the warning on stderr. Given a root, it prints the root
// with a trailing slash and lists the referenced file as read, with nothing on stderr.
TEST(ContentRoot, InspectShowsTheRootAndTheFilesItFound) {
    DataTree tree;
    const auto plain = Zarnok({"inspect", tree.model.string()});
    EXPECT_NE(plain.out.find("content root: (none)"), std::string::npos) << plain.out;
    EXPECT_NE(plain.err.find(kNoRoot), std::string::npos) << plain.err;

    const auto rooted =
        Zarnok({"inspect", "--content-root", tree.root.string(), tree.model.string()});
    ASSERT_EQ(rooted.exitStatus, 0) << rooted.err;
    EXPECT_NE(rooted.out.find("content root: " + tree.root.string() + "/\n"), std::string::npos)
        << rooted.out;
    // The referenced file is listed as the system spells it, and read.
    const std::string body = (tree.root / "meshes" / "body.mesh").string() + "  read";
    EXPECT_NE(rooted.out.find(body), std::string::npos) << rooted.out;
    EXPECT_TRUE(rooted.err.empty()) << rooted.err;
}

// A root that exists but does not hold the model gives status 1. A root that does not exist gives
// status 2, the status that the other tests expect from usage errors.
TEST(ContentRoot, AModelOutsideTheRootIsRefused) {
    DataTree tree;
    fs::create_directories(tree.top / "elsewhere");
    const auto outside = Zarnok({"import", "--yes", "--content-root",
                                 (tree.top / "elsewhere").string(), tree.model.string()});
    EXPECT_EQ(outside.exitStatus, 1);
    EXPECT_NE(outside.err.find("not inside the content root"), std::string::npos) << outside.err;
    const auto missing = Zarnok({"import", "--yes", "--content-root",
                                 (tree.top / "nothing").string(), tree.model.string()});
    EXPECT_EQ(missing.exitStatus, 2) << missing.err;
}

// A root that names no folder is a usage error of one line, in every command that takes one.
TEST(ContentRoot, AnEmptyRootIsAUsageError) {
    // Each command must exit 2 with one stderr line that names the option and is not an internal
    // error.
    DataTree tree;
    const std::vector<std::vector<std::string>> commands = {
        {"import", "--yes", "--content-root", "", tree.model.string()},
        {"inspect", "--content-root", "", tree.model.string()},
        {"convert", "--content-root", "", tree.root.string(), "-o", (tree.top / "o").string()},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command.front());
        const auto run = Zarnok(command);
        EXPECT_EQ(run.exitStatus, 2) << run.err;
        EXPECT_NE(run.err.find("--content-root"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("internal error"), std::string::npos) << run.err;
        // Each line of the message ends in a newline, so counting them counts the lines.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

// Without a root, the warning's count and verb follow the number of models. With a root, the
// report records the mesh at its real path, and the same command run again converts nothing.
TEST(ContentRoot, ConvertRecordsTheRealFilesSoARerunIsUpToDate) {
    DataTree tree;
    const fs::path out = tree.top / "out";
    const auto plain = Zarnok({"convert", tree.root.string(), "-o", (tree.top / "plain").string()});
    ASSERT_EQ(plain.exitStatus, 0) << plain.err;
    EXPECT_NE(plain.err.find("1 model names other files but lies in no folder named exactly"),
              std::string::npos)
        << plain.err;

    // The count and the verb agree.
    fs::copy(tree.model, tree.root / "meshes" / "n.model");
    const auto two = Zarnok({"convert", tree.root.string(), "-o", (tree.top / "two").string()});
    EXPECT_NE(two.err.find("2 models name other files but lie in no folder named exactly"),
              std::string::npos)
        << two.err;
    // The copy is removed so that the rooted runs see one model, which makes the "1 up to date"
    // count.
    fs::remove(tree.root / "meshes" / "n.model");

    const fs::path reportFile = tree.top / "report.json";
    const std::vector<std::string> command{
        "convert", "--content-root", tree.root.string(), tree.root.string(),
        "-o",      out.string(),     "--report",         reportFile.string()};
    const auto first = Zarnok(command);
    ASSERT_EQ(first.exitStatus, 0) << first.err;
    EXPECT_EQ(first.err.find("no folder named"), std::string::npos) << first.err;
    const nlohmann::json report = ReadJson(reportFile);
    EXPECT_EQ(report["options"]["contentRoot"], tree.root.string());
    // Both files of the model are recorded where they are, not through the presented root.
    bool bodyRead = false;
    for (const auto& file : report["files"]) {
        for (const auto& read : file["filesRead"]) {
            // The tree has no content folder under Data, so no recorded read path may pass through
            // one.
            EXPECT_EQ(read["path"].get<std::string>().find("/Data/content/"), std::string::npos);
            // Becomes true once any file's list of reads holds body.mesh at its real path.
            bodyRead = bodyRead || read["path"] == (tree.root / "meshes" / "body.mesh").string();
        }
    }
    EXPECT_TRUE(bodyRead) << report.dump(1);

    // The recorded paths match the files on disk, so the rerun finds its output current.
    const auto again = Zarnok(command);
    ASSERT_EQ(again.exitStatus, 0) << again.err;
    EXPECT_NE(again.err.find("0 converted, 1 up to date"), std::string::npos) << again.err;
}

}  // namespace
