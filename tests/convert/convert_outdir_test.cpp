// What a run writes and removes in OUTDIR is judged by where it really lands: a folder link in
// OUTDIR that leads elsewhere is never written, made or removed through. And OUTDIR holds only
// the site: the report, which names the machine's paths, is kept in the user's state folder.
#include <cstdlib>

#include "tests/convert/convert_fixture.h"

namespace {

using namespace convert_test;

constexpr const char* kLeadsOut = "a link to a folder outside the output folder";

// A folder outside OUTDIR holding files of the names and kinds a run writes, to be kept whole.
struct Victim {
    fs::path folder;
    std::map<std::string, std::string> files;

    explicit Victim(const fs::path& where) : folder(where) {
        fs::create_directories(folder);
        for (const char* name : {"precious.png", "precious.gltf", "precious.bin", "precious.glb"}) {
            files[name] = std::string("mine: ") + name;
            std::ofstream(folder / name) << files[name];
        }
    }
    // The names in the folder now, with their contents.
    std::map<std::string, std::string> Now() const {
        std::map<std::string, std::string> now;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
            now[fs::relative(entry.path(), folder).string()] =
                entry.is_regular_file() ? ReadText(entry.path()) : "(folder)";
        return now;
    }
};

// The attack: an entry of the report names outputs of a model that no longer exists
// through a link in OUTDIR to a folder elsewhere; the rerun removes the outputs it no longer
// writes, and must not reach the files the link leads to.
TEST(ConvertOutdir, ARerunRemovesNothingThroughAFolderLink) {
    Workspace work;
    work.Put("A", "meshes/a.model", TexturedModel("none"));
    const std::vector<std::string> args = {work.Tree("A"), "--gallery", "-o", work.Out()};
    ASSERT_EQ(Convert(args).exitStatus, 0);
    const Victim victim(work.Base() / "victim");
    fs::create_directory_symlink(victim.folder, fs::path(work.Out()) / "link");

    json report = ReadJson(work.Report());
    ASSERT_EQ(report["files"].size(), 1u);
    json gone = report["files"][0];
    const std::string link = work.Out() + "/link/precious";
    gone["input"] = work.Tree("A") + "/content/meshes/gone.model";
    gone["relative"] = "meshes/gone.model";
    gone["outputs"] = {link + ".gltf", link + ".bin", link + ".png"};
    gone["thumbnail"] = link + ".glb";
    report["files"].push_back(gone);
    std::ofstream(work.Report()) << report.dump();

    const ProgramResult rerun = Convert(args);
    EXPECT_EQ(rerun.exitStatus, 0) << rerun.err;
    EXPECT_EQ(victim.Now(), victim.files);
    EXPECT_TRUE(fs::is_symlink(fs::path(work.Out()) / "link"));
}

// Each folder a run writes in, replaced by a link to a folder elsewhere: nothing is made there,
// and the refusal names the link.
TEST(ConvertOutdir, NothingIsWrittenThroughAFolderLink) {
    const struct {
        std::string folder;  // below OUTDIR
        std::vector<std::string> options;
    } cases[] = {
        {"textures", {"--format", "gltf"}},
        {"content", {}},  // a mirrored folder of the tree
        {"thumbnails", {"--gallery"}},
        {"viewer", {"--gallery"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        Workspace work;
        work.Put("A", "textures/moss.512.dds", Texture());
        work.Put("A", "meshes/a.model", TexturedModel("moss"));
        const fs::path elsewhere = work.Base() / "elsewhere";
        fs::create_directories(elsewhere);
        fs::create_directories(work.Out());
        fs::create_directory_symlink(elsewhere, fs::path(work.Out()) / c.folder);
        std::vector<std::string> args = {work.Tree("A"), "-o", work.Out()};
        args.insert(args.end(), c.options.begin(), c.options.end());

        const ProgramResult run = Convert(args);
        EXPECT_TRUE(fs::is_empty(elsewhere)) << run.err;
        const std::string said = run.err + ReadText(work.Report());
        EXPECT_NE(said.find(work.Out() + "/" + c.folder + ": " + kLeadsOut), std::string::npos)
            << said;
        EXPECT_TRUE(fs::is_symlink(fs::path(work.Out()) / c.folder));
    }
}

// A link in OUTDIR to a folder inside it is no way out: it is written through.
TEST(ConvertOutdir, ALinkThatStaysInsideIsWrittenThrough) {
    Workspace work;
    work.Put("A", "meshes/a.model", TexturedModel("none"));
    fs::create_directories(fs::path(work.Out()) / "real");
    fs::create_directory_symlink("real", fs::path(work.Out()) / "content");
    const ProgramResult run = Convert({work.Tree("A"), "-o", work.Out()});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(fs::is_regular_file(fs::path(work.Out()) / "real" / "meshes" / "a.glb"));
}

// OUTDIR is meant to be published: no file in it names the machine's paths (the tree's, the
// home folder), and the report lives in the state folder. A report an earlier version left in
// OUTDIR is read once, so the rerun is up to date, and removed.
TEST(ConvertOutdir, APublishedOutdirNamesNoPathOfTheMachine) {
    Workspace work;
    work.Put("A", "textures/moss.512.dds", Texture());
    work.Put("A", "meshes/a.model", TexturedModel("moss"));
    work.Put("A", "meshes/b.model", TexturedModel("missing"));
    // Its cause names the file, which the sheet shows.
    work.Put("A", "meshes/bad.model", {'n', 'o', 't', ' ', 'a', ' ', 'm', 'o', 'd', 'e', 'l'});
    const std::vector<std::string> args = {work.Tree("A"), "--gallery", "--format",
                                           "gltf",         "-o",        work.Out()};
    const ProgramResult run = Convert(args);
    ASSERT_EQ(run.exitStatus, 1) << run.err;
    ASSERT_NE(run.err.find(work.Tree("A")), std::string::npos) << run.err;
    ASSERT_TRUE(fs::is_regular_file(work.Report()));
    EXPECT_EQ(fs::path(work.Report()).lexically_relative(work.Base()).begin()->string(), "state");
    std::vector<std::string> secrets = {work.Base().string()};
    if (const char* home = std::getenv("HOME"); home != nullptr && std::string(home).size() > 1)
        secrets.push_back(home);
    std::size_t files = 0;
    for (const auto& [path, time] : Files(work.Out())) {
        ++files;
        const std::string text = ReadText(path);
        for (const std::string& secret : secrets)
            EXPECT_EQ(text.find(secret), std::string::npos) << path << " names " << secret;
    }
    EXPECT_GE(files, 5u);  // two models, a texture, the sheet, the viewer
    EXPECT_FALSE(fs::exists(fs::path(work.Out()) / "zarnok-report.json"));

    const fs::path old = fs::path(work.Out()) / "zarnok-report.json";
    fs::rename(work.Report(), old);
    const ProgramResult rerun = Convert(args);
    EXPECT_NE(rerun.err.find("0 converted, 2 up to date"), std::string::npos) << rerun.err;
    EXPECT_FALSE(fs::exists(old));
    EXPECT_TRUE(fs::is_regular_file(work.Report()));
}

// --report naming a folder that does not exist is refused before anything converts, as -o is.
TEST(ConvertOutdir, AReportThatCannotBeWrittenIsRefusedFirst) {
    Workspace work;
    work.Put("A", "meshes/a.model", TexturedModel("none"));
    const std::string report = (work.Base() / "nodir" / "rep.json").string();
    const ProgramResult run = Convert({work.Tree("A"), "-o", work.Out(), "--report", report});
    EXPECT_EQ(run.exitStatus, 2) << run.err;
    EXPECT_NE(run.err.find("--report " + report + ": there is no folder"), std::string::npos)
        << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_FALSE(fs::exists(work.Out()));
}

}  // namespace
