/*
 * Runs the program on small models built by the fixture and checks what import prints and writes.
 * It covers the stdout summary, the scene JSON, the failure messages and exit statuses, and how
 * --include-lods changes the node count. It also covers plugin folders holding broken or non-file
 * entries, the shipped sample, and the refusal to write over the input. In these runs, status 1
 * marks a failed import, and status 2 a usage or setup problem such as an extension with no
 * importer.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "tests/app/program_fixture.h"

namespace {

using namespace program_test;

// The exact summary for a two-triangle model; the object count is shown with two digits, as "02".
const char* kSummaryTwo =
    "Zarnok Model Importer (by Pelmor)\n"
    "Imported OK!\nImported objects : 02\nTotal polygons count : 2\n"
    "===============================\nThanks to Halvid, Omberly\n";

nlohmann::json ReadJson(const fs::path& path) {
    std::ifstream in(path);
    return nlohmann::json::parse(in);
}

// The capitalised ".MODEL" extension still finds the importer. The first node takes "first" from
// its material "a\first", while the material "second" still gives the node name "object_01".
TEST(ImportProgram, ImportsPrintsTheSummaryAndWritesTheScene) {
    TempContent content;
    const std::string file = content.Write("meshes/two.MODEL", Triangles({"a\\first", "second"}));
    const fs::path json = content.root / "scene.json";
    const auto result = Zarnok({"import", "--yes", "--scene-json", json.string(), file});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out, kSummaryTwo);
    const auto scene = ReadJson(json);
    ASSERT_EQ(scene["nodes"].size(), 2u);
    EXPECT_EQ(scene["nodes"][0]["name"], "first");
    EXPECT_EQ(scene["nodes"][1]["name"], "object_01");
    EXPECT_EQ(scene["nodes"][0]["mesh"]["faces"], nlohmann::json::parse("[[2,1,0]]"));
    EXPECT_EQ(scene["nodes"][0]["material"]["name"], "a\\first");
}

// Without the flag, only body is imported, giving one node. With the flag, body_lod1 is added,
// giving two.
TEST(ImportProgram, IncludeLodsTicksTheBox) {
    TempContent content;
    content.Write("meshes/body.mesh", Triangles({"x\\body"}));
    content.Write("meshes/body_lod1.mesh", Triangles({"x\\body_lod1"}));
    ChunkWriter w;
    w.Begin(CHUNK_MESH_REFS).U32(1).Str("body,body_lod1").End();
    const std::string file = content.Write("meshes/m.model", w.Take());
    const fs::path json = content.root / "scene.json";
    ASSERT_EQ(Zarnok({"import", "--scene-json", json.string(), file}).exitStatus, 0);
    EXPECT_EQ(ReadJson(json)["nodes"].size(), 1u);
    ASSERT_EQ(Zarnok({"import", "--include-lods", "--scene-json", json.string(), file}).exitStatus,
              0);
    EXPECT_EQ(ReadJson(json)["nodes"].size(), 2u);
}

// Every failure gives one stderr line that names the file and the cause, with nothing on stdout. A
// file that is missing, empty or without meshes gives 1, and an extension with no importer gives
// 2.
TEST(ImportProgram, FailuresNameTheFileAndTheCause) {
    TempContent content;
    struct Case {
        std::string file;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {(content.root / "missing.model").string(), 1, "no such file"},
        {content.Write("meshes/empty.mesh", {}), 1, "empty file"},
        {content.Write("meshes/junk.model", {9, 0, 0, 0, 1, 0, 0, 0, 0}), 1, "no meshes in it"},
        {content.Write("meshes/a.obj", Triangles({"m"})), 2, "no importer"},
        {content.Write("meshes/noextension", Triangles({"m"})), 2, "no importer"},
    };
    for (const Case& c : cases) {
        const auto result = Zarnok({"import", c.file});
        EXPECT_EQ(result.exitStatus, c.status) << c.file;
        EXPECT_EQ(Lines(result.err), 1) << result.err;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        EXPECT_NE(result.err.find(fs::path(c.file).filename().string()), std::string::npos);
        EXPECT_EQ(result.out, "");
    }
    // x.model does not exist, yet the status is 2 rather than the 1 for a missing file, so the
    // clash between --yes and --interactive is caught first.
    EXPECT_EQ(Zarnok({"import", "--yes", "--interactive", "x.model"}).exitStatus, 2);
}

// A text file named like a plugin is reported as passed over while the real plugin still imports.
// Once the real plugin is removed, no importer is left and import exits 2.
TEST(ImportProgram, ABrokenPluginIsReportedAndPassedOver) {
    TempContent content;
    const fs::path plugins = content.root.parent_path() / "plugins";
    fs::create_directories(plugins);
    fs::copy_file(fs::path(ZARNOK_PROGRAM).parent_path() / "plugins" / "ZarnokMeshImport.dli",
                  plugins / "ZarnokMeshImport.dli");
    // The `plugins` listing must show the importer's class, category and extensions, and the
    // description from its string table.
    std::ofstream(plugins / "Broken.dli") << "not a library";
    const std::string file = content.Write("meshes/two.model", Triangles({"a", "b"}));

    const auto result = Zarnok({"import", "--plugin-dir", plugins.string(), file});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, kSummaryTwo);
    EXPECT_NE(result.err.find("Broken.dli: passed over"), std::string::npos) << result.err;

    const auto listed = Zarnok({"plugins", "--plugin-dir", plugins.string()});
    EXPECT_EQ(listed.exitStatus, 0);
    EXPECT_NE(listed.out.find("scene importer MeshImport (import): .model, .mesh"),
              std::string::npos)
        << listed.out;
    EXPECT_NE(listed.out.find("Zarnok Mesh Import plugin by Pelmor"), std::string::npos);

    fs::remove(plugins / "ZarnokMeshImport.dli");
    const auto none = Zarnok({"import", "--plugin-dir", plugins.string(), file});
    EXPECT_EQ(none.exitStatus, 2);
}

// Opening a FIFO blocks until someone writes to it; a library is never loaded from one.
TEST(ImportProgram, PluginEntriesThatAreNotFilesArePassedOver) {
    TempContent content;
    const fs::path plugins = content.root.parent_path() / "plugins";
    fs::create_directories(plugins / "Folder.dli");
    fs::copy_file(fs::path(ZARNOK_PROGRAM).parent_path() / "plugins" / "ZarnokMeshImport.dli",
                  plugins / "ZarnokMeshImport.dli");
    ASSERT_EQ(mkfifo((plugins / "Fifo.dli").c_str(), 0644), 0);
    testing_support::RunOptions briefly;
    // If opening the FIFO blocks, the time limit ends the run so the test fails rather than hangs.
    briefly.timeLimit = std::chrono::seconds(10);
    const auto listed =
        RunChecked({ZARNOK_PROGRAM, "plugins", "--plugin-dir", plugins.string()}, briefly);
    EXPECT_EQ(listed.exitStatus, 0);
    EXPECT_NE(listed.out.find("scene importer MeshImport"), std::string::npos) << listed.out;
    for (const char* entry : {"Fifo.dli", "Folder.dli"}) {
        EXPECT_NE(listed.err.find(std::string(entry) + ": passed over: not a regular file"),
                  std::string::npos)
            << listed.err;
    }
}

TEST(ImportProgram, ImportsTheShippedSample) {
    // The sample model must import as nine objects.
    const auto result = Zarnok({"import", "--yes", ZARNOK_SAMPLE "/meshes/camp.model"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.out.find("Imported objects : 09\n"), std::string::npos) << result.out;
}

// The scene JSON is aimed at the model itself; status 1 and an unchanged size show that nothing
// was written.
TEST(ImportProgram, RefusesToWriteOverTheInput) {
    TempContent content;
    const std::string file = content.Write("meshes/two.model", Triangles({"a", "b"}));
    const auto before = fs::file_size(file);
    const auto result = Zarnok({"import", "--scene-json", file, file});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.err.find("input file"), std::string::npos) << result.err;
    EXPECT_EQ(fs::file_size(file), before);
}

}  // namespace
