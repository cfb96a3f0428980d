// What a second run over a tree decides: what it trusts from the first, what it checks again,
// and what it removes.
#include <unistd.h>

#include <set>

#include "tests/convert/convert_fixture.h"

namespace {

using namespace convert_test;

std::string Content(const Workspace& work, const std::string& relative) {
    return work.Tree("A") + "/content/" + relative;
}

ProgramResult ConvertA(const Workspace& work, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {work.Tree("A"), "-o", work.Out()};
    args.insert(args.end(), more.begin(), more.end());
    return Convert(args);
}

// The files below OUTDIR, relative to it, the report aside.
std::set<std::string> OutputNames(const Workspace& work) {
    std::set<std::string> names;
    for (const auto& [path, time] : Files(work.Out()))
        if (path != work.Report())
            names.insert(fs::relative(path, work.Out()).generic_string());
    return names;
}

// A model of one textured triangle of its own that also references content\meshes\<part>.mesh.
std::vector<std::uint8_t> ModelWithPart(const std::string& part) {
    ChunkWriter w;
    w.Begin(CHUNK_MESH_LIST);
    program_test::WriteTriangle(w, "crate", "crate_mat", "");
    w.End();
    w.Begin(CHUNK_MESH_REFS).U32(1).Str(part).End();
    return w.Take();
}

// The import finds files without regard to case; a file that appears under another case than the
// one a model asks for changes that model as much as one that appears as written.
TEST(ConvertRerun, ADependencyAppearingUnderAnotherCaseConvertsTheModelAgain) {
    const struct {
        const char* change;
        std::vector<std::pair<std::string, std::vector<std::uint8_t>>> before;
        std::string model;  // meshes/m.model's content: a texture name or a reference
        bool references;
        std::string appears;
        std::string found;  // what the model's texture or reference then resolves to
    } cases[] = {
        {"a texture in a folder named in another case, the folder absent",
         {},
         "Props\\Wood",
         false,
         "textures/props/wood.512.dds",
         "textures/props/wood.512.dds"},
        {"a texture in a folder named in another case, the folder present",
         {{"textures/props/other.512.dds", Texture()}},
         "Props\\Wood",
         false,
         "textures/props/wood.512.dds",
         "textures/props/wood.512.dds"},
        {"a larger size in another case",
         {{"textures/crate.512.dds", Texture()}},
         "crate",
         false,
         "textures/CRATE.1024.dds",
         "textures/CRATE.1024.dds"},
        {"a mesh part in another case", {}, "Part", true, "meshes/part.mesh", "meshes/part.mesh"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        Workspace work;
        for (const auto& [relative, bytes] : c.before)
            work.Put("A", relative, bytes);
        const std::string model = work.Put(
            "A", "meshes/m.model", c.references ? ModelWithPart(c.model) : TexturedModel(c.model));
        ConvertA(work);
        EXPECT_EQ(Statuses(ReadJson(work.Report()))[model], "converted");

        work.Put(
            "A", c.appears,
            c.references ? TexturedModel("crate") : Texture(static_cast<std::uint16_t>(0x07E0)));
        const ProgramResult run = ConvertA(work);
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        const json entry = FileEntry(ReadJson(work.Report()), model);
        EXPECT_EQ(entry["status"], "converted") << entry;
        if (c.references) {
            EXPECT_EQ(entry["objects"], 2) << entry;
        } else {
            ASSERT_EQ(entry["textures"].size(), 1u) << entry;
            EXPECT_EQ(entry["textures"][0]["file"], Content(work, c.found));
            EXPECT_EQ(entry["textures"][0]["decoded"], true);
        }
        // And nothing changes after that.
        ConvertA(work);
        EXPECT_EQ(Statuses(ReadJson(work.Report()))[model], "up-to-date");
    }
}

// A shared PNG that could not be written leaves its model to convert again, until it can be.
TEST(ConvertRerun, ATextureThatCouldNotBeWrittenIsTriedAgainNextRun) {
    Workspace work;
    work.Put("A", "textures/props/crate.512.dds", Texture());
    const std::string model = work.Put("A", "meshes/m.model", TexturedModel("props\\crate"));
    fs::create_directories(work.Out() + "/textures");
    const std::string inTheWay = work.Out() + "/textures/props";
    testing_support::WriteFile(inTheWay, {'x'});

    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const ProgramResult result = ConvertA(work, {"--format", "gltf"});
        EXPECT_EQ(program_test::LastLine(result.err)
                      .rfind("1 converted, 0 up to date, 0 failed; "
                             "1 textures missing; ",
                             0),
                  0u)
            << result.err;
        EXPECT_EQ(FileEntry(ReadJson(work.Report()), model)["textures"][0]["decoded"], false);
    }
    fs::remove(inTheWay);
    const ProgramResult mended = ConvertA(work, {"--format", "gltf"});
    EXPECT_EQ(program_test::LastLine(mended.err)
                  .rfind("1 converted, 0 up to date, 0 failed; 0 textures missing; ", 0),
              0u)
        << mended.err;
    EXPECT_TRUE(fs::is_regular_file(work.Out() + "/textures/props/crate.512.png"));
    const ProgramResult after = ConvertA(work, {"--format", "gltf"});
    EXPECT_EQ(Statuses(ReadJson(work.Report()))[model], "up-to-date") << after.err;
}

// A tree of three models.
struct ThreeModels {
    Workspace work;
    ThreeModels() {
        work.Put("A", "textures/wood.512.dds", Texture());
        for (const char* name : {"meshes/crate.model", "meshes/wall.model", "props/box.model"})
            work.Put("A", name, TexturedModel("wood"));
    }
};

// A run that selects some files leaves the others' entries and outputs as they were.
TEST(ConvertRerun, AFilteredRunKeepsWhatItDidNotSelect) {
    ThreeModels tree;
    const Workspace& work = tree.work;
    ASSERT_EQ(ConvertA(work).exitStatus, 0);
    const std::string firstReport = ReadText(work.Report());
    const auto outputsBefore = OutputNames(work);

    // A filter that matches nothing says so, and leaves the report alone.
    const ProgramResult none = ConvertA(work, {"--include", "mehses/*"});
    EXPECT_EQ(none.exitStatus, 1);
    EXPECT_EQ(program_test::Lines(none.err), 1) << none.err;
    EXPECT_NE(none.err.find("no file to convert"), std::string::npos) << none.err;
    EXPECT_EQ(ReadText(work.Report()), firstReport);

    const std::string crate = Content(work, "meshes/crate.model");
    fs::last_write_time(crate, fs::file_time_type::clock::now() - std::chrono::seconds(10));
    const ProgramResult some = ConvertA(work, {"--include", "content/meshes/c*"});
    EXPECT_EQ(some.exitStatus, 0) << some.err;
    EXPECT_EQ(program_test::LastLine(some.err).rfind("1 converted, 0 up to date, 0 failed", 0), 0u)
        << some.err;
    const json report = ReadJson(work.Report());
    EXPECT_EQ(report["files"].size(), 3u) << report;
    EXPECT_EQ(FileEntry(report, crate)["status"], "converted");
    EXPECT_EQ(OutputNames(work), outputsBefore);

    // The next full run has nothing to do.
    const ProgramResult full = ConvertA(work);
    EXPECT_EQ(program_test::LastLine(full.err).rfind("0 converted, 3 up to date, 0 failed", 0), 0u)
        << full.err;
}

// Outputs that the earlier report lists and no current input writes are removed; nothing else.
TEST(ConvertRerun, OutputsNoInputWritesAnyMoreAreRemoved) {
    for (const std::string format : {"glb", "gltf"}) {
        SCOPED_TRACE(format);
        const std::string ext = "." + format;
        const std::string bin = format == "gltf" ? ".bin" : "";
        const auto names = [&](std::initializer_list<const char*> stems) {
            std::set<std::string> all;
            for (const char* stem : stems) {
                all.insert(std::string("content/meshes/") + stem + ext);
                if (!bin.empty())
                    all.insert(std::string("content/meshes/") + stem + bin);
            }
            if (format == "gltf")
                all.insert("textures/wood.512.png");
            all.insert("notes.txt");
            return all;
        };
        Workspace work;
        work.Put("A", "textures/wood.512.dds", Texture());
        work.Put("A", "meshes/a.model", TexturedModel("wood"));
        const std::string b = work.Put("A", "meshes/b.model", TexturedModel("wood"));
        fs::create_directories(work.Out());
        testing_support::WriteFile(work.Out() + "/notes.txt", {'m', 'i', 'n', 'e'});
        ASSERT_EQ(ConvertA(work, {"--format", format}).exitStatus, 0);
        EXPECT_EQ(OutputNames(work), names({"a", "b"}));

        // "A" sorts first and takes a's output; a moves to a~2, and its old output goes.
        const std::string upper = work.Put("A", "meshes/A.model", TexturedModel("wood"));
        ASSERT_EQ(ConvertA(work, {"--format", format}).exitStatus, 0);
        EXPECT_EQ(OutputNames(work), names({"A", "a~2", "b"}));

        fs::remove(upper);
        fs::remove(b);
        const ProgramResult run = ConvertA(work, {"--format", format});
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(OutputNames(work), names({"a"}));
        EXPECT_EQ(ReadJson(work.Report())["files"].size(), 1u);
    }
}

// --report names no file the run reads or writes.
TEST(ConvertRerun, TheReportIsNeverAFileTheRunReadsOrWrites) {
    const struct {
        const char* what;
        std::string relative;  // below the workspace
    } cases[] = {
        {"a model", "A/content/meshes/camp.model"},
        {"a referenced mesh", "A/content/meshes/part.mesh"},
        {"a texture", "A/content/textures/wood.512.dds"},
        {"an output", "out/content/meshes/camp.glb"},
        {"another model's output", "out/content/meshes/user.glb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Workspace work;
        work.Put("A", "textures/wood.512.dds", Texture());
        work.Put("A", "meshes/part.mesh", TexturedModel("wood"));
        work.Put("A", "meshes/camp.model", TexturedModel("wood"));
        work.Put("A", "meshes/user.model", ReferencingModel("part"));
        ASSERT_EQ(ConvertA(work).exitStatus, 0);
        const std::string target = (work.Base() / c.relative).string();
        const std::string before = ReadText(target);
        const ProgramResult run = ConvertA(work, {"--report", target, "--force"});
        EXPECT_NE(run.exitStatus, 0);
        EXPECT_EQ(ReadText(target), before);
        EXPECT_NE(run.err.find("--report"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(target), std::string::npos) << run.err;
    }
}

// Values of --timeout and --memory-limit that would turn the limits off or wrap around are
// refused, in one short line.
TEST(ConvertRerun, LimitsOutOfTheirRangeAreUsageErrors) {
    ThreeModels tree;
    const struct {
        const char* option;
        const char* value;
    } cases[] = {
        {"--timeout", "nan"},      {"--timeout", "inf"},
        {"--timeout", "0"},        {"--timeout", "-1"},
        {"--timeout", "1e400"},    {"--timeout", "604801"},
        {"--timeout", "3s"},       {"--memory-limit", "17592186044417"},
        {"--memory-limit", "0"},   {"--memory-limit", "-5"},
        {"--memory-limit", "1e3"}, {"--memory-limit", "99999999999999999999999"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + c.value);
        const ProgramResult run = ConvertA(tree.work, {c.option, c.value});
        EXPECT_EQ(run.exitStatus, 2) << run.err;
        EXPECT_EQ(program_test::Lines(run.err), 1) << run.err;
        EXPECT_LT(run.err.size(), 160u) << run.err;
        EXPECT_NE(run.err.find(c.option), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(tree.work.Out()));
    }
    // The largest values are taken.
    EXPECT_EQ(ConvertA(tree.work, {"--timeout", "604800", "--memory-limit", "1048576"}).exitStatus,
              0);
}

// A folder the user cannot write to is named as such, before any file is converted.
TEST(ConvertRerun, AnOutdirThatCannotBeWrittenSaysPermissionDenied) {
    if (getuid() != 0)
        GTEST_SKIP() << "dropping to 'nobody' needs root";
    ThreeModels tree;
    fs::permissions(tree.work.Base(), fs::perms::owner_all | fs::perms::group_read |
                                          fs::perms::group_exec | fs::perms::others_read |
                                          fs::perms::others_exec);
    fs::create_directories(tree.work.Out());
    fs::permissions(tree.work.Out(),
                    fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    testing_support::RunOptions nobody;
    nobody.asNobody = true;
    const ProgramResult run = program_test::RunChecked(
        {ZARNOK_PROGRAM, "convert", tree.work.Tree("A"), "-o", tree.work.Out()}, nobody);
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    EXPECT_EQ(program_test::Lines(run.err), 1) << run.err;
    EXPECT_NE(run.err.find("Permission denied"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("No such file"), std::string::npos) << run.err;
}

// A run without --gallery over an OUTDIR that has a contact sheet keeps the sheet in step: the
// files it converted lose their old pictures.
TEST(ConvertRerun, ARunWithoutGalleryKeepsTheContactSheetInStep) {
    ThreeModels tree;
    const Workspace& work = tree.work;
    const ProgramResult drawn = ConvertA(work, {"--gallery"});
    ASSERT_EQ(drawn.exitStatus, 0) << drawn.err;
    const std::string sheet = work.Out() + "/index.html";
    const std::string picture = work.Out() + "/thumbnails/content/meshes/crate.png";
    if (!fs::exists(picture))
        GTEST_SKIP() << "no pictures here: " << drawn.err;
    const std::string before = ReadText(sheet);
    ASSERT_NE(before.find("thumbnails/content/meshes/crate.png"), std::string::npos);

    const std::string crate = Content(work, "meshes/crate.model");
    fs::last_write_time(crate, fs::file_time_type::clock::now() - std::chrono::seconds(10));
    ASSERT_EQ(ConvertA(work).exitStatus, 0);
    const std::string after = ReadText(sheet);
    EXPECT_EQ(after.find("thumbnails/content/meshes/crate.png"), std::string::npos);
    EXPECT_NE(after.find("thumbnails/content/meshes/wall.png"), std::string::npos);
    EXPECT_FALSE(fs::exists(picture));
}

}  // namespace
