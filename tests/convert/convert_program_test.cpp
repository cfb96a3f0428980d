#include <cctype>
#include <set>

#include "tests/convert/convert_fixture.h"

namespace {

using namespace convert_test;

std::string ExpectedSummary(std::size_t converted, std::size_t upToDate, std::size_t failed,
                            std::size_t missing) {
    return std::to_string(converted) + " converted, " + std::to_string(upToDate) + " up to date, " +
           std::to_string(failed) + " failed; " + std::to_string(missing) + " textures missing; ";
}

// The last line of standard error is the summary; its time is any number of tenths of seconds.
void ExpectSummary(const std::string& err, const std::string& counts) {
    const std::string last = program_test::LastLine(err);
    EXPECT_EQ(last.substr(0, counts.size()), counts) << err;
    const std::string time = last.substr(std::min(counts.size(), last.size()));
    const std::size_t point = time.find('.');
    EXPECT_TRUE(point != std::string::npos && point > 0 &&
                time.find_first_not_of("0123456789") == point && time.substr(point + 2) == " s" &&
                std::isdigit(static_cast<unsigned char>(time[point + 1])))
        << last;
}

// Two trees: A holds a textured model, two that ask for one missing texture, a damaged file, a
// mesh and "same.model"; B holds a model that names A's mesh, which a reference in B cannot
// reach, and a "same.model" of its own that would write A's output.
TEST(ConvertRun, EveryFileGetsItsStatusAndCause) {
    Workspace work;
    work.Put("A", "textures/present.512.dds", Texture());
    work.Put("B", "textures/present.512.dds", Texture());
    work.Put("A", "meshes/textured.model", TexturedModel("present"));
    work.Put("A", "meshes/lost.model", TexturedModel("nowhere"));
    work.Put("A", "meshes/lost_too.model", TexturedModel("nowhere"));
    const std::vector<std::uint8_t> whole = TexturedModel("present");
    work.Put("A", "meshes/damaged.model", {whole.begin(), whole.end() - 20});  // cut short
    work.Put("A", "meshes/shared.mesh", TexturedModel("present"));
    work.Put("A", "meshes/same.model", TexturedModel("present"));
    work.Put("B", "meshes/borrower.model", ReferencingModel("shared"));
    work.Put("B", "meshes/same.model", TexturedModel("present"));

    const std::string out = work.Out() + "/content/meshes/";
    const struct {
        std::string tree, relative, status, cause, output, renamedFrom;
    } expected[] = {
        {"A", "meshes/damaged.model", "failed", "no meshes", "", ""},
        {"A", "meshes/lost.model", "converted", "", out + "lost.glb", ""},
        {"A", "meshes/lost_too.model", "converted", "", out + "lost_too.glb", ""},
        {"A", "meshes/same.model", "converted", "", out + "same.glb", ""},
        {"A", "meshes/textured.model", "converted", "", out + "textured.glb", ""},
        {"B", "meshes/borrower.model", "failed", "no meshes", "", ""},
        {"B", "meshes/same.model", "converted", "", out + "same~2.glb", out + "same.glb"},
    };
    const ProgramResult run = Convert({work.Tree("A"), work.Tree("B"), "-o", work.Out()});
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    const json report = ReadJson(work.Report());
    ASSERT_EQ(report["files"].size(), std::size(expected));
    std::size_t converted = 0, failed = 0;
    for (const auto& e : expected) {
        SCOPED_TRACE(e.tree + "/" + e.relative);
        const std::string input = work.Tree(e.tree) + "/content/" + e.relative;
        const json file = FileEntry(report, input);
        EXPECT_EQ(file["relative"], "content/" + e.relative);
        EXPECT_EQ(file["status"], e.status);
        // The import summary's counts: one mesh of one triangle in each converted model.
        EXPECT_EQ(file["objects"], e.status == "converted" ? 1 : 0);
        EXPECT_EQ(file["polygons"], e.status == "converted" ? 1 : 0);
        if (e.cause.empty())
            EXPECT_TRUE(file["cause"].is_null()) << file["cause"];
        else
            EXPECT_NE(file["cause"].dump().find(e.cause), std::string::npos) << file["cause"];
        if (!e.output.empty()) {
            EXPECT_EQ(file["outputs"][0], e.output);
            EXPECT_TRUE(fs::exists(e.output));
        } else {
            EXPECT_FALSE(fs::exists(file["outputs"][0].get<std::string>()));
        }
        if (e.renamedFrom.empty())
            EXPECT_TRUE(file["renamedFrom"].is_null()) << file["renamedFrom"];
        else
            EXPECT_EQ(file["renamedFrom"], e.renamedFrom);
        converted += e.status == "converted";
        failed += e.status == "failed";
    }
    EXPECT_NE(run.err.find(work.Tree("B") + "/content/meshes/same.model: written to " + out +
                           "same~2.glb"),
              std::string::npos)
        << run.err;

    // The reference is looked for in B's tree alone.
    const json borrower = FileEntry(report, work.Tree("B") + "/content/meshes/borrower.model");
    bool lookedInB = false;
    for (const json& read : borrower["filesRead"]) {
        const std::string path = read["path"];
        EXPECT_EQ(path.rfind(work.Tree("B") + "/", 0), 0u) << path;
        if (path == work.Tree("B") + "/content/meshes/shared.mesh") {
            lookedInB = true;
            EXPECT_NE(read["outcome"].get<std::string>().find("no such file"), std::string::npos);
        }
    }
    EXPECT_TRUE(lookedInB) << borrower["filesRead"];

    const json lost = FileEntry(report, work.Tree("A") + "/content/meshes/lost.model");
    ASSERT_EQ(lost["textures"].size(), 1u);
    EXPECT_EQ(lost["textures"][0]["found"], false);
    EXPECT_EQ(lost["textures"][0]["file"], work.Tree("A") + "/content/textures/nowhere.512.dds");

    // Two models miss one texture: it is counted once.
    // borrower.model's only mesh file is out of its tree's reach: counted as missing.
    ExpectSummary(run.err, ExpectedSummary(converted, 0, failed, 1) + "1 mesh file missing; ");
    EXPECT_EQ(report["totals"]["texturesMissing"], 1);
    EXPECT_EQ(report["totals"]["converted"], converted);
    EXPECT_EQ(report["totals"]["failed"], failed);
    EXPECT_EQ(report["totals"]["interrupted"], false);

    // The distinct name does not depend on the run: the same inputs get it again.
    fs::remove_all(work.Out());
    const ProgramResult again =
        Convert({work.Tree("A"), work.Tree("B"), "-o", work.Out(), "--jobs", "1"});
    EXPECT_EQ(FileEntry(ReadJson(work.Report()),
                        work.Tree("B") + "/content/meshes/same.model")["outputs"][0],
              out + "same~2.glb");
}

// A tree whose every model converts: textures shared by some, mesh parts referenced by some.
struct GoodTree {
    Workspace work;
    GoodTree() {
        work.Put("A", "textures/wood.512.dds", Texture(0x07E0));
        work.Put("A", "textures/stone.512.dds", Texture(0x001F));
        work.Put("A", "meshes/pillar.mesh", TexturedModel("stone"));
        work.Put("A", "meshes/crate.model", TexturedModel("wood"));
        work.Put("A", "meshes/props/box.model", TexturedModel("wood"));
        work.Put("A", "meshes/wall.model", TexturedModel("stone"));
        work.Put("A", "meshes/temple.model", ReferencingModel("pillar"));
        work.Put("A", "meshes/lonely.model", TexturedModel("ghost"));
        // Names that match their files only without case, as on the game's file system.
        work.Put("A", "textures/Moss.512.dds", Texture(0xF800));
        work.Put("A", "meshes/Column.mesh", TexturedModel("moss"));
        work.Put("A", "meshes/ruin.model", ReferencingModel("column"));
    }
    std::string Path(const std::string& relative) const {
        return work.Tree("A") + "/content/" + relative;
    }
    ProgramResult Run(std::vector<std::string> more = {}) const {
        std::vector<std::string> args = {work.Tree("A"), "-o", work.Out()};
        args.insert(args.end(), more.begin(), more.end());
        return Convert(args);
    }
};

// The outputs and their times, the report aside.
std::map<std::string, fs::file_time_type> Outputs(const Workspace& work) {
    std::map<std::string, fs::file_time_type> outputs = Files(work.Out());
    outputs.erase(work.Report());
    return outputs;
}

TEST(ConvertRun, AModelThatLostMeshesIsConvertedPartlyInEveryPlaceItShows) {
    Workspace work;
    ChunkWriter w;
    w.Begin(CHUNK_MESH_LIST);
    program_test::WriteTriangle(w, "", "kept", "");
    // A mesh whose vertex chunk announces three vertices and holds one.
    w.Begin(0);
    w.Begin(MESH_CHUNK_NAMES).Str("").Str("torn").Str("").End();
    w.Begin(MESH_CHUNK_STATIC_VERTS).U32(0).U32(3);
    testing_support::WriteStaticVertex(w, {0, 0, 0});
    w.End();
    w.End();
    w.End();
    const std::string torn = work.Put("A", "meshes/torn.model", w.Take());
    work.Put("A", "meshes/whole.model", TexturedModel("none"));

    const ProgramResult run = Convert({work.Tree("A"), "--gallery", "-o", work.Out()});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const std::string line =
        "] " + torn + ": converted, partly: 1 mesh chunk left out: " + torn + " at byte ";
    EXPECT_NE(run.err.find(line), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("2 converted (1 partly), 0 up to date"), std::string::npos) << run.err;

    const json report = ReadJson(work.Report());
    const json entry = FileEntry(report, torn);
    EXPECT_EQ(entry["status"], "converted");
    ASSERT_TRUE(entry["partly"].is_string()) << entry;
    EXPECT_EQ(entry["partly"].get<std::string>().rfind("1 mesh chunk left out: " + torn, 0), 0u);
    EXPECT_TRUE(
        FileEntry(report, work.Tree("A") + "/content/meshes/whole.model")["partly"].is_null());
    EXPECT_NE(ReadText(fs::path(work.Out()) / "index.html").find("converted, partly: 1 mesh chunk"),
              std::string::npos);

    // A rerun keeps saying so for the file it does not convert again.
    const ProgramResult again = Convert({work.Tree("A"), "--gallery", "-o", work.Out()});
    ASSERT_EQ(again.exitStatus, 0) << again.err;
    EXPECT_TRUE(FileEntry(ReadJson(work.Report()), torn)["partly"].is_string());
}

TEST(ConvertRun, ASecondRunSkipsEverythingAndForceConvertsAgain) {
    GoodTree tree;
    const ProgramResult first = tree.Run();
    ASSERT_EQ(first.exitStatus, 0) << first.err;
    const auto before = Outputs(tree.work);
    ASSERT_EQ(before.size(), 6u);

    const ProgramResult second = tree.Run();
    EXPECT_EQ(second.exitStatus, 0) << second.err;
    const json report = ReadJson(tree.work.Report());
    for (const auto& [input, status] : Statuses(report))
        EXPECT_EQ(status, "up-to-date") << input;
    EXPECT_EQ(Outputs(tree.work), before);
    ExpectSummary(second.err, ExpectedSummary(0, 6, 0, 1));

    const ProgramResult forced = tree.Run({"--force"});
    EXPECT_EQ(forced.exitStatus, 0) << forced.err;
    for (const auto& [input, status] : Statuses(ReadJson(tree.work.Report())))
        EXPECT_EQ(status, "converted") << input;
    const auto after = Outputs(tree.work);
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [path, time] : before)
        EXPECT_GT(after.at(path), time) << path;

    // Options that change what is written convert everything again, once. With
    // --strict-textures the model whose texture is missing fails, each time.
    const std::string lonely = tree.Path("meshes/lonely.model");
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--alpha", "blend"},
          {"--alpha", "blend", "--include-lods"},
          {"--include-lods", "--strict-textures"},
          {"--include-lods", "--smooth-normals", "--strict-textures"},
          {"--compress", "--include-lods", "--smooth-normals", "--strict-textures"}}) {
        SCOPED_TRACE(options.size() > 1 ? options[1] : options.back());
        const bool strict = options.back() == "--strict-textures";
        for (const std::string status : {"converted", "up-to-date"}) {
            EXPECT_EQ(tree.Run(options).exitStatus, strict ? 1 : 0);
            for (const auto& [input, got] : Statuses(ReadJson(tree.work.Report())))
                EXPECT_EQ(got, strict && input == lonely ? "failed" : status) << input;
        }
    }
}

// Where no picture can be drawn, the run says so once, converts every file, and the report says
// why each file has no picture; the next run with pictures tries again.
TEST(ConvertRun, WithoutOpenGLTheReportSaysWhyEachPictureIsMissing) {
    GoodTree tree;
    testing_support::RunOptions noDriver;
    // The EGL dispatcher then finds no driver at all.
    noDriver.environment["__EGL_VENDOR_LIBRARY_FILENAMES"] = tree.work.Out() + "-none.json";
    noDriver.environment["__EGL_VENDOR_LIBRARY_DIRS"] = tree.work.Out() + "-none";
    const ProgramResult run =
        program_test::RunChecked({ZARNOK_PROGRAM, "convert", "-j", "1", "--gallery",
                                  tree.work.Tree("A"), "-o", tree.work.Out()},
                                 noDriver);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const json report = ReadJson(tree.work.Report());
    ASSERT_EQ(report["files"].size(), 6u);
    for (const json& file : report["files"]) {
        EXPECT_TRUE(file["thumbnail"].is_null()) << file["input"];
        ASSERT_TRUE(file["thumbnailProblem"].is_string()) << file["input"];
        EXPECT_NE(file["thumbnailProblem"].get<std::string>().find("no pictures"),
                  std::string::npos)
            << file["thumbnailProblem"];
    }
    const ProgramResult again =
        program_test::RunChecked({ZARNOK_PROGRAM, "convert", "-j", "1", "--gallery",
                                  tree.work.Tree("A"), "-o", tree.work.Out()},
                                 noDriver);
    EXPECT_EQ(again.exitStatus, 0) << again.err;
    for (const auto& [input, status] : Statuses(ReadJson(tree.work.Report())))
        EXPECT_EQ(status, "converted") << input;
}

// After a change to what some models read, those models convert again and only those.
TEST(ConvertRun, AChangedDependencyConvertsExactlyTheModelsThatUseIt) {
    const struct {
        const char* change;
        std::string file;  // touched, or written when it was not there
        std::set<std::string> again;
    } cases[] = {
        {"a texture touched", "textures/wood.512.dds", {"crate", "props/box"}},
        {"a mesh part touched", "meshes/pillar.mesh", {"temple"}},
        {"a missing texture appearing", "textures/ghost.512.dds", {"lonely"}},
        {"a missing texture appearing at a larger size", "textures/ghost.1024.dds", {"lonely"}},
        {"a larger size of a texture appearing", "textures/stone.2048.dds", {"wall", "temple"}},
        {"a texture found without case touched", "textures/Moss.512.dds", {"ruin"}},
        {"a mesh part found without case touched", "meshes/Column.mesh", {"ruin"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        GoodTree tree;
        ASSERT_EQ(tree.Run().exitStatus, 0);
        const std::string path = tree.Path(c.file);
        if (fs::exists(path))
            fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(2));
        else
            testing_support::WriteFile(path, Texture(0xFFFF));
        const ProgramResult run = tree.Run();
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        std::set<std::string> again;
        for (const auto& [input, status] : Statuses(ReadJson(tree.work.Report()))) {
            EXPECT_TRUE(status == "converted" || status == "up-to-date") << input << status;
            if (status == "converted")
                again.insert(fs::relative(input, tree.Path("meshes")).replace_extension().string());
        }
        EXPECT_EQ(again, c.again);
    }
}

constexpr const char* kJobsRange = "zarnok: -j takes a whole number of files from 1 to 256\n";

// Usage errors end the run before it starts, with one line.
TEST(ConvertRun, UsageErrorsExitWithTwoAndOneLine) {
    GoodTree tree;
    const std::string missing = tree.work.Tree("nothing-here");
    const std::string inside = tree.work.Tree("A") + "/content/out";
    const struct {
        std::vector<std::string> args;
        std::string says;
        std::string out;  // must not be made
    } cases[] = {
        {{tree.work.Tree("A"), missing, "-o", tree.work.Out()}, missing, tree.work.Out()},
        {{tree.work.Tree("A"), "-o", inside}, "inside", inside},
        {{tree.work.Tree("A"), "-o", tree.work.Out(), "--format", "fbx"},
         "--format",
         tree.work.Out()},
        // Packed meshes are a .glb's only.
        {{tree.work.Tree("A"), "-o", tree.work.Out(), "--format", "gltf", "--compress"},
         "--compress applies to .glb outputs only",
         tree.work.Out()},
        // Out of range, or too large for any number type: a plain sentence.
        {{tree.work.Tree("A"), "-o", tree.work.Out(), "-j", "0"}, kJobsRange, tree.work.Out()},
        {{tree.work.Tree("A"), "-o", tree.work.Out(), "-j", "257"}, kJobsRange, tree.work.Out()},
        {{tree.work.Tree("A"), "-o", tree.work.Out(), "--jobs", "99999999999999999999999"},
         kJobsRange,
         tree.work.Out()},
        {{tree.work.Tree("A"), "-o", tree.work.Out(), "-j", "two"}, kJobsRange, tree.work.Out()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        const ProgramResult run = Convert(c.args);
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_EQ(program_test::Lines(run.err), 1) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(c.out));
    }
}

// --include and --exclude take one pattern a use, so that INPUT may follow them (as the README
// writes it); --format takes its value in any case.
TEST(ConvertRun, FiltersBeforeTheInputTakeOnePatternEach) {
    GoodTree tree;
    const ProgramResult run =
        Convert({"--include", "*crate*", "--include", "*wall*", "--include", "*box*", "--exclude",
                 "*props*", "--format", "GLTF", tree.work.Tree("A"), "-o", tree.work.Out()});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const json report = ReadJson(tree.work.Report());
    std::set<std::string> converted;
    for (const json& file : report["files"]) {
        converted.insert(file["relative"].get<std::string>());
        EXPECT_EQ(fs::path(file["outputs"][0].get<std::string>()).extension(), ".gltf") << file;
        EXPECT_TRUE(fs::exists(file["outputs"][0].get<std::string>())) << file;
    }
    EXPECT_EQ(converted,
              (std::set<std::string>{"content/meshes/crate.model", "content/meshes/wall.model"}));
    EXPECT_EQ(report["options"]["format"], "gltf");
}

}  // namespace
