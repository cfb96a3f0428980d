#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

#include "tests/convert/convert_fixture.h"

namespace {

using namespace convert_test;

// A process as /proc shows it.
struct Process {
    pid_t pid = 0;
    pid_t parent = 0;
    std::vector<std::string> args;
};

std::vector<Process> Processes() {
    std::vector<Process> processes;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        Process process;
        process.pid = std::stoi(name);
        // The parent follows the command's name, which ends in the stat line's last ')'.
        const std::string stat = ReadText(entry.path() / "stat");
        const std::size_t after = stat.rfind(')');
        if (after == std::string::npos)
            continue;
        std::istringstream fields(stat.substr(after + 1));
        std::string state;
        fields >> state >> process.parent;
        std::istringstream args(ReadText(entry.path() / "cmdline"));
        for (std::string arg; std::getline(args, arg, '\0');)
            process.args.push_back(arg);
        processes.push_back(std::move(process));
    }
    return processes;
}

bool Mentions(const Process& process, const std::string& text) {
    return std::find(process.args.begin(), process.args.end(), text) != process.args.end();
}

// Whether the process has `file` open or mapped.
bool Uses(pid_t pid, const std::string& file) {
    const fs::path proc = "/proc/" + std::to_string(pid);
    if (ReadText(proc / "maps").find(file) != std::string::npos)
        return true;
    std::error_code error;
    for (const fs::directory_entry& fd : fs::directory_iterator(proc / "fd", error)) {
        std::error_code unreadable;
        if (fs::read_symlink(fd.path(), unreadable) == file)
            return true;
    }
    return false;
}

// Whether the process is blocked reading descriptor `fd`.
bool BlockedReading(pid_t pid, int fd) {
    std::istringstream call(ReadText("/proc/" + std::to_string(pid) + "/syscall"));
    long number = -1;
    std::string first;
    call >> number >> first;
    return number == SYS_read && first == "0x" + std::to_string(fd);
}

// The worker of the conversion into `outDir` that is working on `file`, once there is one;
// 0 when none is within the time limit.
pid_t WorkerOn(const std::string& outDir, const std::string& file) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
        const std::vector<Process> processes = Processes();
        for (const Process& run : processes) {
            if (!Mentions(run, "convert") || !Mentions(run, outDir))
                continue;
            for (const Process& worker : processes) {
                if (worker.parent == run.pid && Mentions(worker, "convert-worker") &&
                    Uses(worker.pid, file))
                    return worker.pid;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return 0;
}

pid_t ParentOf(pid_t pid) {
    for (const Process& process : Processes())
        if (process.pid == pid)
            return process.parent;
    return 0;
}

// Small models around one that takes a worker some seconds and some hundreds of megabytes.
struct HeavyTree {
    Workspace work;
    std::string heavy;
    std::vector<std::string> light;
    explicit HeavyTree(int heavyMeshes = 40) {
        work.Put("A", "textures/tex.512.dds", Texture());
        for (const char* name : {"a", "b", "y", "z"})
            light.push_back(
                work.Put("A", std::string("meshes/") + name + ".model", TexturedModel("tex")));
        heavy = work.Put("A", "meshes/m_heavy.model", program_test::Heavy(heavyMeshes));
    }
    std::vector<std::string> Args(std::vector<std::string> more) const {
        std::vector<std::string> args = {work.Tree("A"), "-o", work.Out()};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    // The run ended with the heavy file failed for `cause` and every other file converted,
    // leaving no temporary.
    void ExpectOnlyHeavyFailed(const ProgramResult& run, const std::string& cause) const {
        EXPECT_EQ(run.exitStatus, 1) << run.err;
        const json report = ReadJson(work.Report());
        EXPECT_EQ(report["files"].size(), light.size() + 1);
        const json failed = FileEntry(report, heavy);
        EXPECT_EQ(failed["status"], "failed");
        EXPECT_NE(failed["cause"].dump().find(cause), std::string::npos) << failed["cause"];
        EXPECT_FALSE(fs::exists(failed["outputs"][0].get<std::string>()));
        for (const std::string& file : light) {
            const json entry = FileEntry(report, file);
            EXPECT_EQ(entry["status"], "converted") << file;
            EXPECT_TRUE(fs::exists(entry["outputs"][0].get<std::string>())) << file;
        }
        EXPECT_EQ(Temporaries(work.Base()), std::vector<std::string>());
    }
};

// What the killed worker was writing goes with it: its output's temporaries and its picture's
// (left here in its name where the picture would go, as a worker killed while writing it would).
TEST(ConvertWorkers, AWorkerKilledInTheMiddleOfAFileCostsOnlyThatFile) {
    for (const bool gallery : {false, true}) {
        SCOPED_TRACE(gallery ? "--gallery" : "");
        HeavyTree tree;
        auto running = std::async(std::launch::async, [&] {
            return Convert(tree.Args(gallery ? std::vector<std::string>{"-j", "2", "--gallery"}
                                             : std::vector<std::string>{"-j", "2"}));
        });
        const pid_t worker = WorkerOn(tree.work.Out(), tree.heavy);
        ASSERT_NE(worker, 0) << "no worker took the heavy file";
        if (gallery) {
            const fs::path pictures =
                fs::path(tree.work.Out()) / "thumbnails" /
                fs::path(tree.heavy).lexically_relative(tree.work.Tree("A")).parent_path();
            fs::create_directories(pictures);
            testing_support::WriteFile(
                pictures / (".m_heavy.png.zarnok-" + std::to_string(worker) + "-Ab3xYz"), {1});
        }
        ASSERT_EQ(kill(worker, SIGKILL), 0);
        tree.ExpectOnlyHeavyFailed(running.get(), "signal 9");
    }
}

TEST(ConvertWorkers, LimitsFailOnlyTheFileThatPassesThem) {
    const struct {
        std::vector<std::string> option;
        const char* cause;
    } cases[] = {
        {{"--timeout", "1"}, "--timeout"},
        {{"--memory-limit", "150"}, "--memory-limit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cause);
        HeavyTree tree;
        tree.ExpectOnlyHeavyFailed(Convert(tree.Args(c.option)), c.cause);
    }
}

// Ctrl-C reaches the whole process group, the run and its workers; a signal sent to the run
// alone (kill PID) ends its workers through it. Either way the run ends as the signal says,
// with a report of what finished and no partial output.
TEST(ConvertWorkers, AnInterruptWritesTheReportOfWhatFinished) {
    const struct {
        int signal;
        bool group;
    } cases[] = {{SIGINT, true}, {SIGTERM, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal);
        HeavyTree tree;
        auto running = std::async(std::launch::async, [&] {
            return Convert(tree.Args({"-j", "1"}));
        });
        const pid_t worker = WorkerOn(tree.work.Out(), tree.heavy);
        ASSERT_NE(worker, 0) << "no worker took the heavy file";
        const pid_t run = ParentOf(worker);
        ASSERT_GT(run, 1);
        ASSERT_EQ(kill(c.group ? -run : run, c.signal), 0);
        const ProgramResult result = running.get();
        EXPECT_EQ(result.exitStatus, 128 + c.signal) << result.err;
        const std::string summary = program_test::LastLine(result.err);
        EXPECT_TRUE(summary.ends_with(" s; interrupted")) << summary;

        // One worker took the files in order: those before the heavy one finished.
        const json report = ReadJson(tree.work.Report());
        EXPECT_EQ(report["totals"]["interrupted"], true);
        std::map<std::string, std::string> expected;
        for (const std::string& file : tree.light)
            if (file < tree.heavy)
                expected[file] = "converted";
        EXPECT_EQ(Statuses(report), expected) << report.dump() << result.err;
        std::set<std::string> outputs;
        for (const auto& [path, time] : Files(tree.work.Out()))
            outputs.insert(path);
        std::set<std::string> written;
        for (const json& file : report["files"])
            written.insert(file["outputs"][0].get<std::string>());
        EXPECT_EQ(outputs, written);
        EXPECT_EQ(Temporaries(tree.work.Base()), std::vector<std::string>());
    }
}

// The complete lines of a file (a last one without its end is not yet written).
std::size_t CompleteLines(const std::string& path) {
    const std::string text = ReadText(path);
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// A run ended by SIGKILL (as by the OOM killer or a power cut) writes no report, but its journal
// keeps the files it finished: the next run finds them up to date and converts only the rest.
TEST(ConvertWorkers, ARunKilledOutrightKeepsWhatItFinished) {
    HeavyTree tree;
    std::vector<std::string> finished;
    for (const std::string& file : tree.light)
        if (file < tree.heavy)
            finished.push_back(file);
    ASSERT_FALSE(finished.empty());
    auto running = std::async(std::launch::async, [&] { return Convert(tree.Args({"-j", "1"})); });
    const pid_t worker = WorkerOn(tree.work.Out(), tree.heavy);
    ASSERT_NE(worker, 0) << "no worker took the heavy file";
    const pid_t run = ParentOf(worker);
    ASSERT_GT(run, 1);
    // The files before the heavy one reach the journal within its flush interval: its options
    // line and an entry each.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (CompleteLines(tree.work.Journal()) < finished.size() + 1 &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(CompleteLines(tree.work.Journal()), finished.size() + 1);
    ASSERT_EQ(kill(run, SIGKILL), 0);
    kill(worker, SIGKILL);
    const ProgramResult killed = running.get();
    EXPECT_EQ(killed.exitStatus, -1) << killed.err;  // ended by a signal
    ASSERT_FALSE(fs::exists(tree.work.Report()));

    const ProgramResult rerun = Convert(tree.Args({}));
    EXPECT_EQ(rerun.exitStatus, 0) << rerun.err;
    const std::size_t all = tree.light.size() + 1;
    EXPECT_NE(rerun.err.find(std::to_string(all - finished.size()) + " converted, " +
                             std::to_string(finished.size()) + " up to date, 0 failed"),
              std::string::npos)
        << rerun.err;
    std::map<std::string, std::string> expected;
    for (const std::string& file : tree.light)
        expected[file] = file < tree.heavy ? "up-to-date" : "converted";
    expected[tree.heavy] = "converted";
    EXPECT_EQ(Statuses(ReadJson(tree.work.Report())), expected);
    // The report holds what the journal held.
    EXPECT_FALSE(fs::exists(tree.work.Journal()));
}

// A texture that takes some time to decode: 2048 x 2048 uncompressed texels.
std::vector<std::uint8_t> LargeTexture() {
    texture_testing::DdsLayout layout;
    layout.width = layout.height = 2048;
    layout.pixelFlags = texture_testing::kPixelRgb | texture_testing::kPixelAlphaPixels;
    layout.fourCc = 0;
    layout.bitCount = 32;
    layout.masks[0] = 0x000000FF;
    layout.masks[1] = 0x0000FF00;
    layout.masks[2] = 0x00FF0000;
    layout.masks[3] = 0xFF000000;
    std::vector<std::uint8_t> texels(std::size_t{2048} * 2048 * 4);
    for (std::size_t i = 0; i < texels.size(); ++i)
        texels[i] = static_cast<std::uint8_t>(i * 7 + i / 8192);
    return texture_testing::WriteDds(layout, texels);
}

// The worker decoding `texture` while another worker waits for it (blocked reading its
// requests), once two workers are seen so; 0 when they are not within the time.
pid_t DecoderWithAWaiter(const std::string& texture) {
    for (int tries = 0; tries < 30000; ++tries) {
        std::vector<pid_t> users;
        for (const Process& process : Processes())
            if (Mentions(process, "convert-worker") && Uses(process.pid, texture))
                users.push_back(process.pid);
        if (users.size() == 2 && BlockedReading(users[0], 3) != BlockedReading(users[1], 3))
            return BlockedReading(users[0], 3) ? users[1] : users[0];
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return 0;
}

// Two models share a texture: one worker decodes it while the other waits. The decoder dies:
// its file fails, and the waiting worker decodes the texture for its own file.
TEST(ConvertWorkers, ATextureWhoseDecoderDiesPassesToAWaitingWorker) {
    Workspace work;
    const std::string texture = work.Put("A", "textures/large.512.dds", LargeTexture());
    const std::vector<std::string> models = {
        work.Put("A", "meshes/a.model", TexturedModel("large")),
        work.Put("A", "meshes/b.model", TexturedModel("large"))};
    auto running = std::async(std::launch::async, [&] {
        return Convert({work.Tree("A"), "-o", work.Out(), "-j", "2", "--format", "gltf"});
    });
    const pid_t decoder = DecoderWithAWaiter(texture);
    ASSERT_NE(decoder, 0) << "no worker was seen decoding while the other waited";
    ASSERT_EQ(kill(decoder, SIGKILL), 0);
    const ProgramResult run = running.get();
    EXPECT_EQ(run.exitStatus, 1) << run.err;

    const json report = ReadJson(work.Report());
    std::map<std::string, int> statuses;
    for (const std::string& model : models) {
        const json file = FileEntry(report, model);
        ++statuses[file["status"]];
        if (file["status"] == "failed") {
            EXPECT_NE(file["cause"].dump().find("signal 9"), std::string::npos) << file["cause"];
        } else {
            ASSERT_EQ(file["textures"].size(), 1u);
            EXPECT_EQ(file["textures"][0]["decoded"], true) << file["textures"][0];
            EXPECT_TRUE(fs::is_regular_file(file["textures"][0]["png"].get<std::string>()));
        }
    }
    EXPECT_EQ(statuses, (std::map<std::string, int>{{"converted", 1}, {"failed", 1}}));
    EXPECT_EQ(Temporaries(work.Base()), std::vector<std::string>());
}

// Pauses `pid` (SIGSTOP) for `seconds`.
void Pause(pid_t pid, double seconds) {
    ASSERT_EQ(kill(pid, SIGSTOP), 0);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    ASSERT_EQ(kill(pid, SIGCONT), 0);
}

// Six models that share large textures, one worker decoding each while the other waits;
// `models` have both `textures` (by name).
struct SharedTextureTree {
    Workspace work;
    std::vector<std::string> textures;
    std::vector<std::string> models;
    explicit SharedTextureTree(const std::vector<std::string>& names) {
        ChunkWriter w;
        w.Begin(CHUNK_MESH_LIST);
        for (const std::string& name : names) {
            textures.push_back(work.Put("A", "textures/" + name + ".512.dds", LargeTexture()));
            program_test::WriteTriangle(w, name, name + "_mat", "");
        }
        w.End();
        const std::vector<std::uint8_t> model = w.Take();
        for (const char* name : {"a", "b", "c", "d", "e", "f"})
            models.push_back(work.Put("A", std::string("meshes/") + name + ".model", model));
    }
    std::future<ProgramResult> Start(const std::string& timeout) const {
        return std::async(std::launch::async, [this, timeout] {
            return Convert({work.Tree("A"), "-o", work.Out(), "-j", "2", "--format", "gltf",
                            "--timeout", timeout});
        });
    }
    // The run converted every model; `decoded` says whether with its textures, else each
    // texture says why not: `reason`.
    void ExpectAllConverted(const ProgramResult& run, bool decoded,
                            const std::string& reason = "") const {
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        const json report = ReadJson(work.Report());
        for (const std::string& model : models) {
            const json file = FileEntry(report, model);
            EXPECT_EQ(file["status"], "converted") << file.dump();
            ASSERT_EQ(file["textures"].size(), textures.size()) << file.dump();
            for (const json& texture : file["textures"]) {
                EXPECT_EQ(texture["decoded"], decoded) << texture;
                if (!decoded) {
                    EXPECT_NE(texture["reason"].dump().find(reason), std::string::npos) << texture;
                }
            }
        }
        EXPECT_EQ(Temporaries(work.Base()), std::vector<std::string>());
    }
};

// The time limit is on a file's own work. Each of two textures takes 5 s to decode (its decoder
// paused that long), under the limit of 8 s, while the other worker waits for it: a file that
// waited for one and decoded or waited for the other spent 10 s, none of it its own work.
TEST(ConvertWorkers, WaitingForAnotherWorkersDecodeIsNotAFilesOwnTime) {
    SharedTextureTree tree({"large1", "large2"});
    auto running = tree.Start("8");
    const pid_t first = DecoderWithAWaiter(tree.textures[0]);
    ASSERT_NE(first, 0) << "no worker was seen decoding while the other waited";
    Pause(first, 5);
    // The second wait comes once the first texture is written.
    const fs::path png = fs::path(tree.work.Out()) / "textures" / "large1.512.png";
    for (int tries = 0; tries < 60000 && !fs::exists(png); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const pid_t second = DecoderWithAWaiter(tree.textures[1]);
    ASSERT_NE(second, 0) << "no worker was seen decoding while the other waited";
    Pause(second, 5);
    tree.ExpectAllConverted(running.get(), true);
}

// A decode that outlives the limit fails the texture, not the files: those waiting for it and
// the decoder's own (given to another worker) convert without it and say why.
TEST(ConvertWorkers, ADecodeLongerThanTheTimeLimitFailsOnlyTheTexture) {
    SharedTextureTree tree({"large"});
    auto running = tree.Start("2");
    const pid_t decoder = DecoderWithAWaiter(tree.textures[0]);
    ASSERT_NE(decoder, 0) << "no worker was seen decoding while the other waited";
    ASSERT_EQ(kill(decoder, SIGSTOP), 0);  // until the run ends it
    tree.ExpectAllConverted(running.get(), false, "--timeout");
    EXPECT_FALSE(fs::exists(fs::path(tree.work.Out()) / "textures" / "large.512.png"));
}

// A run paused (SIGSTOP, then SIGCONT) for longer than the time limit fails no file: neither
// the program alone, while its worker waits for it, nor with its workers, as Ctrl-Z pauses the
// terminal's process group.
TEST(ConvertWorkers, PausingTheRunFailsNothing) {
    for (const bool group : {false, true}) {
        SCOPED_TRACE(group ? "the process group" : "the program");
        HeavyTree tree(20);
        auto running = std::async(std::launch::async, [&] {
            return Convert(tree.Args({"-j", "2", "--timeout", "10"}));
        });
        const pid_t worker = WorkerOn(tree.work.Out(), tree.heavy);
        ASSERT_NE(worker, 0) << "no worker took the heavy file";
        const pid_t run = ParentOf(worker);
        ASSERT_GT(run, 1);
        // Longer than the limit; the heavy file's own work stays well under it even in the
        // sanitized build on a loaded machine (up to 5 s seen).
        Pause(group ? -run : run, 12);
        const ProgramResult result = running.get();
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        const json report = ReadJson(tree.work.Report());
        EXPECT_EQ(FileEntry(report, tree.heavy)["status"], "converted");
        for (const std::string& file : tree.light)
            EXPECT_EQ(FileEntry(report, file)["status"], "converted") << file;
    }
}

}  // namespace

// A glb run decodes its textures into a folder of its own; one killed outright cannot remove it,
// so the next run into the same OUTDIR removes the folders whose process is gone, and only those.
TEST(ConvertWorkers, ARunRemovesTheTextureFoldersOfKilledRuns) {
    Workspace work;
    work.Put("a", "meshes/crate.model", TexturedModel("crate"));
    work.Put("a", "textures/crate.512.dds", Texture());
    const pid_t gone = fork();
    ASSERT_GE(gone, 0);
    if (gone == 0)
        _exit(0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    const fs::path abandoned = fs::path(work.Out()) / (".zarnok-textures-" + std::to_string(gone));
    const fs::path alive = fs::path(work.Out()) / (".zarnok-textures-" + std::to_string(getpid()));
    for (const fs::path& folder : {abandoned, alive}) {
        fs::create_directories(folder / "meshes");
        testing_support::WriteFile(folder / "meshes" / "crate.png", {1, 2, 3});
    }

    const ProgramResult result = Convert({work.Tree("a"), "-o", work.Out(), "--quiet"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_FALSE(fs::exists(abandoned));
    EXPECT_TRUE(fs::exists(alive / "meshes" / "crate.png"));
}
