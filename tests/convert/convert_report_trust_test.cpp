// What a rerun takes from the report: an edited report writes nothing outside OUTDIR and copies
// no broken value through, what stands in its place is ignored saying why, another program or
// plug-in converts everything again, and names that are not UTF-8 stay up to date and linked.
#include <sys/stat.h>

#include <regex>

#include "tests/convert/convert_fixture.h"

namespace {

using namespace convert_test;

std::string Status(const std::string& report, const std::string& input) {
    return FileEntry(ReadJson(report), input).value("status", "");
}

TEST(ConvertReportTrust, AnEditedReportWritesNothingOutsideOutdir) {
    Workspace work;
    work.Put("A", "textures/props/crate.512.dds", Texture());
    const std::string a = work.Put("A", "meshes/a.model", TexturedModel("props\\crate"));
    const std::string b = work.Put("A", "meshes/b.model", TexturedModel("props\\crate"));
    const fs::path victim = work.Base() / "notes.txt";
    std::ofstream(victim) << "my notes";
    fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write);
    const std::vector<std::string> args = {work.Tree("A"), "-o", work.Out(), "--format", "gltf"};
    ASSERT_EQ(Convert(args).exitStatus, 0);

    // The texture's PNG of one entry climbs out to the notes; the other's values break the
    // schema's rules.
    json report = ReadJson(work.Report());
    for (json& file : report["files"]) {
        if (file["input"] == a) {
            file["textures"][0]["png"] = work.Out() + "/textures/x/../../../notes.txt";
            file["thumbnail"] = work.Out() + "/../secret.png";
        } else {
            file["objects"] = -5;
            file["polygons"] = -7;
            file["cause"] = "<b>edited</b>";
        }
    }
    std::ofstream(work.Report()) << report.dump();
    // A model added since asks for the same texture, so that the run writes its PNG.
    const std::string c = work.Put("A", "meshes/c.model", TexturedModel("props\\crate"));

    const ProgramResult rerun = Convert(args);
    EXPECT_EQ(rerun.exitStatus, 0) << rerun.err;
    EXPECT_EQ(ReadText(victim), "my notes");
    EXPECT_EQ(fs::status(victim).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(fs::exists(work.Base() / "secret.png"));

    const json after = ReadJson(work.Report());
    for (const std::string& input : {a, b, c}) {
        SCOPED_TRACE(input);
        const json entry = FileEntry(after, input);
        EXPECT_EQ(entry["status"], "converted");  // an entry not trusted is converted again
        EXPECT_EQ(entry["objects"], 1);
        EXPECT_EQ(entry["polygons"], 1);
        EXPECT_TRUE(entry["cause"].is_null());
        ASSERT_EQ(entry["textures"].size(), 1u);
        const std::string png = entry["textures"][0]["png"];
        EXPECT_EQ(png.rfind(work.Out() + "/textures/", 0), 0u) << png;
        EXPECT_TRUE(fs::is_regular_file(png));
        // The glTF's picture is that PNG, inside OUTDIR.
        const std::string gltf = entry["outputs"][0];
        const json model = ReadJson(gltf);
        ASSERT_EQ(model["images"].size(), 1u);
        const fs::path image =
            (fs::path(gltf).parent_path() / UriPath(model["images"][0]["uri"])).lexically_normal();
        EXPECT_EQ(image, fs::path(png));
    }

    // What the rerun wrote follows the schema again.
    const auto verdict =
        RunValidator(ZARNOK_REPORT_VALIDATOR_DIR, {ZARNOK_REPORT_SCHEMA, work.Report()});
    if (verdict) {
        EXPECT_EQ(verdict->exitStatus, 0) << verdict->out << verdict->err;
    }
}

// A FIFO or a link to a device in the report's place neither hangs the run nor fills its
// memory: the run says why it ignored it and converts everything.
TEST(ConvertReportTrust, WhatIsNoRegularFileInTheReportsPlaceIsIgnored) {
    const struct {
        const char* what;
        std::function<void(const std::string&)> make;
    } cases[] = {
        {"a FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
        {"a link to /dev/zero",
         [](const std::string& path) { fs::create_symlink("/dev/zero", path); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Workspace work;
        const std::string model = work.Put("A", "meshes/a.model", TexturedModel("ghost"));
        const std::vector<std::string> args = {work.Tree("A"), "-o", work.Out()};
        ASSERT_EQ(Convert(args).exitStatus, 0);
        fs::remove(work.Report());
        c.make(work.Report());
        const ProgramResult rerun = Convert(args);
        EXPECT_EQ(rerun.exitStatus, 0) << rerun.err;
        EXPECT_NE(rerun.err.find(work.Report() + ": ignored: not a regular file\n"),
                  std::string::npos)
            << rerun.err;
        EXPECT_EQ(Status(work.Report(), model), "converted");
    }
}

// The program's executable and each plug-in library are part of what an output was made
// with: another build, another plug-in folder or a changed library converts everything again.
TEST(ConvertReportTrust, AnotherProgramOrPluginConvertsEverythingAgain) {
    Workspace work;
    const std::string model = work.Put("A", "meshes/a.model", TexturedModel("ghost"));
    const fs::path plugins = fs::path(ZARNOK_PROGRAM).parent_path() / "plugins";
    ASSERT_TRUE(fs::is_directory(plugins)) << plugins;
    const fs::path copied = work.Base() / "plugins";
    fs::copy(plugins, copied, fs::copy_options::recursive);
    fs::path library;
    for (const fs::directory_entry& entry : fs::directory_iterator(copied))
        if (entry.path().extension() == ".dli")
            library = entry.path();
    ASSERT_FALSE(library.empty());

    const std::vector<std::string> args = {work.Tree("A"), "-o", work.Out()};
    const auto with = [&](std::vector<std::string> more) {
        more.insert(more.begin(), args.begin(), args.end());
        return more;
    };
    const struct {
        const char* what;
        std::function<ProgramResult()> run;
        const char* status;
    } steps[] = {
        {"the first run", [&] { return Convert(args); }, "converted"},
        {"the same again", [&] { return Convert(args); }, "up-to-date"},
        {"another plug-in folder",
         [&] {
             return Convert(with({"--plugin-dir", copied.string()}));
         },
         "converted"},
        {"that folder again",
         [&] {
             return Convert(with({"--plugin-dir", copied.string()}));
         },
         "up-to-date"},
        {"a changed library",
         [&] {
             fs::last_write_time(library, fs::last_write_time(library) - std::chrono::hours(1));
             return Convert(with({"--plugin-dir", copied.string()}));
         },
         "converted"},
        // A copy with its libraries stands for a rebuilt program: the build's own program is
        // left alone, since other tests run it meanwhile and trust their reports.
        {"a rebuilt program",
         [&] {
             const fs::path built = fs::path(ZARNOK_PROGRAM).parent_path();
             const fs::path rebuilt = work.Base() / "rebuilt";
             fs::create_directories(rebuilt);
             for (const fs::directory_entry& entry : fs::directory_iterator(built))
                 if (entry.path().filename() == "zarnok" ||
                     entry.path().filename().string().starts_with("libzarnok_"))
                     fs::copy_file(entry.path(), rebuilt / entry.path().filename());
             fs::last_write_time(rebuilt / "zarnok",
                                 fs::last_write_time(ZARNOK_PROGRAM) - std::chrono::hours(1));
             std::vector<std::string> run = with({"--plugin-dir", copied.string()});
             run.insert(run.begin(), {(rebuilt / "zarnok").string(), "convert"});
             return program_test::RunChecked(run);
         },
         "converted"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        const ProgramResult result = step.run();
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(Status(work.Report(), model), step.status);
    }
}

// A name that is not UTF-8 keeps its bytes in the report: the next run finds it up to date,
// and the contact sheet's picture and link reach its files.
TEST(ConvertReportTrust, ANameThatIsNotUtf8IsUpToDateAndLinked) {
    Workspace work;
    const std::string model = work.Put("A", "meshes/caf\xE9.model", TexturedModel("ghost"));
    const std::vector<std::string> args = {work.Tree("A"), "-o", work.Out(), "--gallery"};
    ASSERT_EQ(Convert(args).exitStatus, 0);
    const ProgramResult rerun = Convert(args);
    ASSERT_EQ(rerun.exitStatus, 0) << rerun.err;
    const json report = ReadJson(work.Report());
    ASSERT_EQ(report["files"].size(), 1u);
    EXPECT_EQ(report["files"][0]["status"], "up-to-date");

    const std::string sheet = ReadText(work.Out() + "/index.html");
    std::vector<std::string> uris;
    const std::regex link(R"re((href|src)="([^"]*caf[^"]*)")re");
    for (auto it = std::sregex_iterator(sheet.begin(), sheet.end(), link);
         it != std::sregex_iterator(); ++it)
        uris.push_back((*it)[2]);
    ASSERT_EQ(uris.size(), 2u) << testing::PrintToString(uris);
    for (const std::string& uri : uris) {
        SCOPED_TRACE(uri);
        EXPECT_NE(uri.find("caf%E9."), std::string::npos);
        EXPECT_TRUE(fs::is_regular_file(work.Out() + "/" + UriPath(uri)));
    }
}

}  // namespace
