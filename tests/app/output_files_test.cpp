// What the import command writes: all of its files or none, never over an input or over each
// other, with the modes the user's umask asks for, and no temporaries left behind.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "tests/app/program_fixture.h"
#include "tests/app/terminal_session.h"

namespace {

using namespace program_test;

// `count` one-triangle meshes with material names `prefix`0, `prefix`1, ..., their triangles
// `offset` apart.
std::vector<std::uint8_t> Meshes(int count, const std::string& prefix, float offset = 1) {
    ChunkWriter w;
    w.Begin(CHUNK_MESH_LIST);
    for (int i = 0; i < count; ++i) {
        const float x = offset * static_cast<float>(i);
        w.Begin(0);
        w.Begin(MESH_CHUNK_NAMES).Str("tex").Str(prefix + std::to_string(i)).Str("").End();
        w.Begin(MESH_CHUNK_STATIC_VERTS).U32(0).U32(3);
        testing_support::WriteStaticVertex(w, {x, 0, 0});
        testing_support::WriteStaticVertex(w, {x + 1, 0, 0});
        testing_support::WriteStaticVertex(w, {x, 0, 1});
        w.End();
        w.Begin(MESH_CHUNK_INDICES).U32(3).U16(0).U16(1).U16(2).End();
        w.End();
    }
    w.End();
    return w.Take();
}

// Waits until a file whose name starts with `prefix` is created in the watched directory.
bool WaitForCreation(int watch, const std::string& prefix) {
    alignas(inotify_event) char buffer[4096];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd ready{watch, POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0)
            continue;
        const ssize_t got = read(watch, buffer, sizeof buffer);
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0 && std::string(event->name).starts_with(prefix))
                return true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return false;
}

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Hidden files in `directory`: temporaries, in the directories these tests write to.
std::vector<std::string> Temporaries(const fs::path& directory) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(directory)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("."))
            found.push_back(name);
    }
    return found;
}

mode_t Mode(const fs::path& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

TEST(OutputFiles, AnOutputThatIsADirectoryFailsBeforeAnythingIsWritten) {
    TempContent content;
    const std::string model = content.Write("meshes/two.model", Meshes(2, "m"));
    const fs::path out = content.root.parent_path() / "out";
    fs::create_directories(out / "scene.gltf");
    fs::create_directories(out / "scene.json");
    const struct {
        std::vector<std::string> args;
    } cases[] = {
        {{"-o", (out / "scene.gltf").string()}},
        {{"-o", (out / "x.obj").string(), "--scene-json", (out / "scene.json").string()}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"import", "--yes", model};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto result = Zarnok(args);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(Lines(result.err), 1) << result.err;
        EXPECT_NE(result.err.find("is a directory"), std::string::npos) << result.err;
        EXPECT_FALSE(fs::exists(out / "scene.bin"));
        EXPECT_FALSE(fs::exists(out / "x.obj"));
        EXPECT_FALSE(fs::exists(out / "x.mtl"));
        EXPECT_TRUE(Temporaries(out).empty());
    }
}

// The .bin fits under the file size limit and the .gltf, written last, does not: the earlier
// export stays whole.
TEST(OutputFiles, AnExportThatFailsPartWayLeavesTheEarlierFilesAsTheyWere) {
    TempContent content;
    const fs::path out = content.root.parent_path() / "out";
    fs::create_directories(out);
    const fs::path gltf = out / "scene.gltf", bin = out / "scene.bin";
    const std::string first = content.Write("meshes/first.model", Meshes(100, "first"));
    ASSERT_EQ(Zarnok({"import", "--yes", first, "-o", gltf.string()}).exitStatus, 0);
    const std::string gltfBefore = Read(gltf), binBefore = Read(bin);
    ASSERT_LT(binBefore.size(), 30000u);
    ASSERT_GT(gltfBefore.size(), 40000u);

    const std::string second = content.Write("meshes/second.model", Meshes(100, "second", 2));
    const auto result =
        ZarnokAfter("trap '' XFSZ; ulimit -f 60", {"import", "--yes", second, "-o", gltf.string()});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(LastLine(result.err).find("scene.gltf: cannot write: File too large"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(Read(gltf), gltfBefore);
    EXPECT_EQ(Read(bin), binBefore);
    EXPECT_TRUE(Temporaries(out).empty());
}

TEST(OutputFiles, NothingIsWrittenWhenStrictTexturesFails) {
    TempContent content;
    const std::string model = content.Write("meshes/two.model", Meshes(2, "m"));
    const fs::path json = content.root / "scene.json", glb = content.root / "scene.glb";
    const auto result = Zarnok({"import", "--yes", "--strict-textures", "--scene-json",
                                json.string(), "-o", glb.string(), model});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.err.find("missing or not decodable (--strict)"), std::string::npos)
        << result.err;
    EXPECT_FALSE(fs::exists(json));
    EXPECT_FALSE(fs::exists(glb));
}

// No output may be another output, or a file the import read: the model, a mesh it referenced,
// a texture.
TEST(OutputFiles, OutputsNeverReplaceEachOtherOrAnInput) {
    TempContent content;
    const std::string mesh = content.Write("meshes/body.mesh", Meshes(1, "body"));
    const std::string texture = content.Write("textures/tex.512.dds", {'D', 'D', 'S', ' '});
    ChunkWriter w;
    w.Begin(CHUNK_MESH_REFS).U32(1).Str("body").End();
    w.Bytes(Meshes(1, "own"));
    const std::string model = content.Write("meshes/m.model", w.Take());
    const fs::path out = content.root.parent_path() / "out";
    fs::create_directories(out);
    fs::create_hard_link(model, out / "model-link.json");
    const std::string gltf = (out / "scene.gltf").string();
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"-o", gltf, "--scene-json", (out / "scene.bin").string()}, "named twice"},
        {{"-o", gltf, "--scene-json", (out / "sub" / ".." / "scene.gltf").string()}, "named twice"},
        {{"--scene-json", (out / "model-link.json").string()}, "input file"},
        {{"-o", gltf, "--scene-json", mesh}, "input file"},
        {{"--scene-json", texture}, "input file"},
    };
    fs::create_directories(out / "sub");
    const std::string meshBefore = Read(mesh), textureBefore = Read(texture);
    for (const auto& c : cases) {
        std::vector<std::string> args = {"import", "--yes", model};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto result = Zarnok(args);
        EXPECT_EQ(result.exitStatus, 1) << c.args.back();
        EXPECT_NE(LastLine(result.err).find(c.says), std::string::npos) << result.err;
        EXPECT_FALSE(fs::exists(out / "scene.gltf"));
        EXPECT_FALSE(fs::exists(out / "scene.bin"));
    }
    EXPECT_EQ(Read(mesh), meshBefore);
    EXPECT_EQ(Read(texture), textureBefore);
    EXPECT_EQ(fs::file_size(out / "model-link.json"), fs::file_size(model));
}

TEST(OutputFiles, NewFilesFollowTheUmaskAndReplacedFilesKeepTheirMode) {
    TempContent content;
    const std::string model = content.Write("meshes/two.model", Meshes(2, "m"));
    const fs::path gltf = content.root / "scene.gltf", bin = content.root / "scene.bin";
    ASSERT_EQ(ZarnokAfter("umask 027", {"import", "--yes", model, "-o", gltf.string()}).exitStatus,
              0);
    EXPECT_EQ(Mode(gltf), 0640u);
    EXPECT_EQ(Mode(bin), 0640u);

    fs::permissions(gltf, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_EQ(ZarnokAfter("umask 0", {"import", "--yes", model, "-o", gltf.string()}).exitStatus,
              0);
    EXPECT_EQ(Mode(gltf), 0600u);
    EXPECT_EQ(Mode(bin), 0640u);
}

TEST(OutputFiles, TemporariesLeftByARunThatWasKilledAreRemoved) {
    TempContent content;
    const std::string model = content.Write("meshes/two.model", Meshes(2, "m"));
    const fs::path dir = content.root;
    const std::string stale = ".scene.glb.zarnok-999999999-Ab3dEf";
    const std::string running = ".scene.glb.zarnok-" + std::to_string(getpid()) + "-Ab3dEf";
    const std::string other = ".other.glb.zarnok-999999999-Ab3dEf";
    for (const std::string& name : {stale, running, other})
        std::ofstream(dir / name) << "partial";
    ASSERT_EQ(Zarnok({"import", "--yes", model, "-o", (dir / "scene.glb").string()}).exitStatus, 0);
    EXPECT_FALSE(fs::exists(dir / stale));
    EXPECT_TRUE(fs::exists(dir / running));  // its process is still at work
    EXPECT_TRUE(fs::exists(dir / other));    // a temporary of another output
}

// A name of `bytes` bytes ending in `extension`: `filler` repeated (whole characters, the
// last one cut short by ASCII 'x's when it does not fit).
std::string NameOfLength(std::size_t bytes, const std::string& filler,
                         const std::string& extension) {
    std::string name;
    while (name.size() + filler.size() + extension.size() <= bytes)
        name += filler;
    name.append(bytes - extension.size() - name.size(), 'x');
    return name + extension;
}

// A file name may have 255 bytes; its temporary ".NAME.zarnok-PID-XXXXXX" is made from as much
// of NAME as fits, cut between characters, and a temporary of such a name left by a killed run
// is still recognised and removed.
TEST(OutputFiles, NamesUpToTheLongestAFileMayHaveAreWritten) {
    TempContent content;
    const std::string model = content.Write("meshes/two.model", Meshes(2, "m"));
    const fs::path out = content.root.parent_path() / "out";
    const struct {
        std::size_t bytes;
        const char* filler;  // ASCII, 2-, 3- and 4-byte UTF-8 characters
        const char* extension;
    } cases[] = {
        {240, "a", ".glb"},
        {250, "a", ".glb"},
        {255, "a", ".glb"},
        {255, "a", ".gltf"},
        {255, "a", ".obj"},
        {254, "\xc3\xa9", ".glb"},
        {255, "\xc3\xa9", ".glb"},
        {255, "\xe2\x82\xac", ".glb"},
        {253, "\xf0\x9f\x98\x80", ".glb"},
        {255, "\xf0\x9f\x98\x80", ".gltf"},
    };
    for (const auto& c : cases) {
        const std::string name = NameOfLength(c.bytes, c.filler, c.extension);
        SCOPED_TRACE(std::to_string(c.bytes) + " bytes of " + c.filler + c.extension);
        ASSERT_EQ(name.size(), c.bytes);
        fs::remove_all(out);
        fs::create_directories(out);
        // Left by a run that was killed while writing this name: as much of the name as leaves
        // room for the longest process id (10 digits), cut between characters.
        std::size_t kept = std::min<std::size_t>(
            name.size(), 255 - std::string(".zarnok--XXXXXX").size() - 1 - 10);
        while ((static_cast<unsigned char>(name[kept]) & 0xC0) == 0x80)
            --kept;
        const std::string stale = "." + name.substr(0, kept) + ".zarnok-999999999-Ab3dEf";
        ASSERT_LE(stale.size(), 255u);
        std::ofstream(out / stale) << "partial";
        const auto result = Zarnok({"import", "--yes", model, "-o", (out / name).string()});
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_TRUE(fs::is_regular_file(out / name));
        EXPECT_TRUE(Temporaries(out).empty()) << Temporaries(out).front();
        // Written again over itself: the replaced file's temporary has the same limit.
        EXPECT_EQ(Zarnok({"import", "--yes", model, "-o", (out / name).string()}).exitStatus, 0);
        EXPECT_TRUE(Temporaries(out).empty());
    }
}

// The signal is sent when the export's first temporary appears. A signal that comes during the
// renames waits for them, and one that comes too late finds the run over: every run must end
// whole, and one of several attempts must have been stopped while writing (on a loaded machine
// the test may see the temporary late, so the files are large and the attempts many).
TEST(OutputFiles, AnInterruptedExportRemovesItsTemporaries) {
    TempContent content;
    const std::string model = content.Write("meshes/heavy.model", Heavy(16));
    const fs::path out = content.root.parent_path() / "out";
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        bool stoppedWhileWriting = false;
        for (int attempt = 0; attempt < 12 && !stoppedWhileWriting; ++attempt) {
            fs::remove_all(out);
            fs::create_directories(out);
            const int watch = inotify_init1(IN_CLOEXEC);
            ASSERT_GE(watch, 0);
            ASSERT_GE(inotify_add_watch(watch, out.c_str(), IN_CREATE), 0);
            TerminalSession session(
                {ZARNOK_PROGRAM, "import", "--yes", model, "-o", (out / "scene.gltf").string()});
            const bool writing = WaitForCreation(watch, ".scene.");
            close(watch);
            ASSERT_TRUE(writing) << session.Screen();
            session.Signal(signal);
            const int status = session.Wait();
            EXPECT_FALSE(session.Killed());
            EXPECT_TRUE(status == 0 || status == 128 + signal) << status;
            EXPECT_TRUE(Temporaries(out).empty());
            // All of the export, or none of it.
            EXPECT_EQ(fs::exists(out / "scene.gltf"), fs::exists(out / "scene.bin"));
            stoppedWhileWriting = status == 128 + signal && !fs::exists(out / "scene.bin");
        }
        EXPECT_TRUE(stoppedWhileWriting);
    }
}

}  // namespace
