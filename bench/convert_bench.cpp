// Times `zarnok convert` over a generated content tree, in fresh processes, side by side in one
// run:
//   j1, j2  the whole tree at -j1 and at -j2 into empty output directories; then the -j2 run
//           again over its own output, where every file is up to date;
//   loop    a bash loop of `zarnok import --yes FILE -o OUT` over the same models;
//   tiny    --tiny one-triangle models at -j1 and -j2, against one import of such a model in
//           a process of its own (the median of --single-runs);
//   gallery the whole tree at -j2 with --gallery (a picture of every model), beside j2.
// With --other PROGRAM (another build of zarnok, such as the one before a change) the j1, j2 and
// gallery legs run with that program too, right after ours in each round, into outputs of their
// own; the ratios of files per second and the bytes each wrote are printed side by side.
// With --rounds N every leg runs N times, in turn, and the run of median wall time counts.
// Wall time is from spawn to reaped; CPU time is that of the leg's processes; "others" is the
// CPU time the rest of the machine took meanwhile, in cores (on a shared machine it takes
// from -j2 first); peak memory is the largest process's ru_maxrss. Files per second count
// models; MB per second count what importing them reads (each model, the mesh files it
// references and the textures it finds, once per model).

#include <sys/resource.h>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/child_process.h"
#include "bench/content_tree.h"

namespace {

namespace fs = std::filesystem;
using bench_support::ChildRun;
using bench_support::ContentTree;

std::string LastLine(std::string text) {
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text.substr(text.find_last_of('\n') + 1);
}

// The last line convert writes to standard error: "N converted, N up to date, N failed; ...".
struct Summary {
    int converted = -1, upToDate = -1, failed = -1;
    std::string line;
};

Summary ParseSummary(const std::string& errors) {
    Summary summary;
    summary.line = LastLine(errors);
    std::sscanf(summary.line.c_str(), "%d converted, %d up to date, %d failed", &summary.converted,
                &summary.upToDate, &summary.failed);
    return summary;
}

// CPU time so far: the legs' own (their processes once reaped, with all they waited for) and
// the whole machine's.
struct CpuTimes {
    double ours = 0;
    double machine = 0;
};

CpuTimes CpuNow() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    CpuTimes now{seconds(usage.ru_utime) + seconds(usage.ru_stime), 0};
    // The first line of /proc/stat: "cpu", then the ticks of all CPUs in user, nice, system,
    // idle, iowait, irq, softirq and steal time.
    std::ifstream stat("/proc/stat");
    std::string cpu;
    double user, nice, system, idle, iowait, irq, softirq, steal;
    if (stat >> cpu >> user >> nice >> system >> idle >> iowait >> irq >> softirq >> steal)
        now.machine = (user + nice + system + irq + softirq + steal) / sysconf(_SC_CLK_TCK);
    return now;
}

struct Leg {
    std::string name;
    ChildRun run;
    double cpu = 0;     // CPU seconds of its processes
    double others = 0;  // CPU seconds the rest of the machine took meanwhile
    std::string note;   // the summary line, or what went wrong
    bool ok = false;    // it did all its work, so its figures count
};

Leg Measure(const std::string& name, const std::vector<std::string>& argv) {
    const CpuTimes before = CpuNow();
    Leg leg;
    leg.name = name;
    leg.run = bench_support::RunChild(argv);
    const CpuTimes after = CpuNow();
    leg.cpu = after.ours - before.ours;
    leg.others = std::max(0.0, after.machine - before.machine - leg.cpu);
    return leg;
}

ContentTree WriteTree(const fs::path& dir, int tiny) {
    fs::remove_all(dir);
    zarnok::util::Result<ContentTree> tree =
        tiny > 0 ? bench_support::WriteTinyTree(dir, tiny) : bench_support::WriteContentTree(dir);
    if (!tree)
        throw std::runtime_error(tree.GetError().message);
    return std::move(tree).Value();
}

class Bench {
public:
    Bench(std::string program, fs::path dir, std::string format)
        : program_(std::move(program)), dir_(std::move(dir)), format_(std::move(format)) {}

    const fs::path& Dir() const { return dir_; }

    // One convert run over `tree` into `out`, emptied first unless `keep`.
    Leg Convert(const std::string& name, const ContentTree& tree, int jobs, const fs::path& out,
                bool keep, int expectConverted, int expectUpToDate, bool gallery = false) const {
        if (!keep)
            fs::remove_all(out);
        std::vector<std::string> argv = {program_,
                                         "convert",
                                         "--format",
                                         format_,
                                         "-j",
                                         std::to_string(jobs),
                                         (tree.content / "meshes").string(),
                                         "-o",
                                         out.string()};
        if (gallery)
            argv.push_back("--gallery");
        Leg leg = Measure(name, argv);
        const Summary summary = ParseSummary(leg.run.errors);
        leg.note = summary.line;
        leg.ok = leg.run.exitCode == 0 && summary.converted == expectConverted &&
                 summary.upToDate == expectUpToDate && summary.failed == 0;
        if (!leg.ok)
            leg.note += "  [expected " + std::to_string(expectConverted) + " converted, " +
                        std::to_string(expectUpToDate) + " up to date, none failed]";
        return leg;
    }

    // `zarnok import --yes` once per model, from a bash loop as users write one.
    Leg ShellLoop(const ContentTree& tree) const {
        const fs::path out = dir_ / "out-loop";
        fs::remove_all(out);
        fs::create_directories(out);
        const fs::path script = dir_ / "import_loop.sh";
        std::ofstream(script) << "z=$1; out=$2; ext=$3; shift 3\n"
                                 "i=0; failed=0\n"
                                 "for f in \"$@\"; do\n"
                                 "  i=$((i + 1))\n"
                                 "  \"$z\" import --yes \"$f\" -o \"$out/$i.$ext\" >/dev/null "
                                 "2>>\"$out/errors.log\" || failed=$((failed + 1))\n"
                                 "done\n"
                                 "echo \"$failed failed\"\n";
        std::vector<std::string> argv = {"/bin/bash", script.string(), program_, out.string(),
                                         format_};
        for (const fs::path& model : tree.models)
            argv.push_back(model.string());
        Leg leg = Measure("shell loop of import", argv);
        leg.note = LastLine(leg.run.output);
        leg.ok = leg.run.exitCode == 0 && leg.note == "0 failed";
        return leg;
    }

    // One import of `model` in a process of its own.
    Leg SingleImport(const fs::path& model) const {
        const fs::path out = dir_ / "out-single" / ("one." + format_);
        fs::create_directories(out.parent_path());
        fs::remove(out);
        Leg leg = Measure("import of one tiny model",
                          {program_, "import", "--yes", model.string(), "-o", out.string()});
        leg.ok = leg.run.exitCode == 0;
        return leg;
    }

private:
    std::string program_;
    fs::path dir_;
    std::string format_;
};

// The runs of one leg: the one of median wall time counts, and only when every run did all
// its work.
struct Runs {
    std::vector<Leg> all;
    std::size_t files = 0;
    std::uint64_t bytesRead = 0;

    bool Ok() const {
        return !all.empty() &&
               std::all_of(all.begin(), all.end(), [](const Leg& leg) { return leg.ok; });
    }
    const Leg& Median() const {
        std::vector<const Leg*> sorted;
        for (const Leg& leg : all)
            sorted.push_back(&leg);
        std::sort(sorted.begin(), sorted.end(),
                  [](const Leg* a, const Leg* b) { return a->run.seconds < b->run.seconds; });
        return *sorted[sorted.size() / 2];
    }
    double Seconds() const { return Median().run.seconds; }
};

void PrintLeg(const Leg& leg, const Runs& runs) {
    const double seconds = leg.run.seconds;
    std::printf("%-30s %8.2f %8.1f %7.1f %7.1f %7.2f %9.1f %4d  %s\n", leg.name.c_str(), seconds,
                double(runs.files) / seconds, double(runs.bytesRead) / 1e6 / seconds, leg.cpu,
                leg.others / seconds, double(leg.run.peakKiB) / 1024, leg.run.exitCode,
                leg.note.c_str());
    std::fflush(stdout);
}

// Bytes of every file under `dir`.
std::uint64_t TreeBytes(const fs::path& dir) {
    std::uint64_t bytes = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator it(dir, error), end; !error && it != end;
         it.increment(error)) {
        if (it->is_regular_file(error))
            bytes += it->file_size(error);
    }
    return bytes;
}

const char* Verdict(bool met) {
    return met ? "met" : "NOT met";
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Times zarnok convert over a generated content tree.", "convert_bench"};
    std::string program = (fs::canonical("/proc/self/exe").parent_path() / "zarnok").string();
    std::string other;
    std::string dir = (fs::temp_directory_path() / "zarnok_convert_bench").string();
    std::string format = "glb";
    int tiny = 1000;
    int singleRuns = 11;
    int rounds = 1;
    std::vector<std::string> legs = {"j1", "j2", "loop", "tiny", "gallery"};
    app.add_option("--program", program, "the zarnok to time")->capture_default_str();
    app.add_option("--other", other,
                   "another zarnok, run turn by turn with ours in the j1, j2 and gallery legs");
    app.add_option("--dir", dir, "where the trees and outputs go")->capture_default_str();
    app.add_option("--format", format, "convert's --format")
        ->check(CLI::IsMember({"glb", "gltf", "obj"}))
        ->capture_default_str();
    app.add_option("--tiny", tiny, "one-triangle models of the tiny leg")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    app.add_option("--single-runs", singleRuns, "imports of one tiny model a round")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    app.add_option("--rounds", rounds, "runs of every leg, in turn")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    app.add_option("--leg", legs,
                   "legs to run: j1, j2 (with the up-to-date run), loop, tiny, gallery")
        ->check(CLI::IsMember({"j1", "j2", "loop", "tiny", "gallery"}))
        ->capture_default_str();
    CLI11_PARSE(app, argc, argv);
    const auto wanted = [&](const char* leg) {
        return std::find(legs.begin(), legs.end(), leg) != legs.end();
    };

    try {
        const Bench bench(program, dir, format);
        const Bench otherBench(other, dir, format);
        const bool compare = !other.empty();
        const ContentTree tree = WriteTree(bench.Dir() / "tree", 0);
        const ContentTree small = WriteTree(bench.Dir() / "tiny", wanted("tiny") ? tiny : 1);
        std::printf(
            "tree: %zu models, %d mesh files (+%d lod1), %d textures (%d names missing), "
            "%.1f MB; importing every model reads %.1f MB\n",
            tree.models.size(), tree.meshFiles, tree.lodFiles, tree.textures, tree.missingTextures,
            double(tree.bytes) / 1e6, double(tree.bytesRead) / 1e6);
        std::printf("format %s, program %s, %d round(s)\n", format.c_str(), program.c_str(),
                    rounds);
        if (compare)
            std::printf("other program %s, its legs marked (other)\n", other.c_str());
        std::printf("\n");
        std::printf("%-30s %8s %8s %7s %7s %7s %9s %4s  %s\n", "leg", "seconds", "files/s", "MB/s",
                    "cpu s", "others", "peak MiB", "exit", "last line on standard error");

        const int models = int(tree.models.size());
        std::map<std::string, Runs> done;
        const auto run = [&](const std::string& key, const ContentTree& of, Leg leg) {
            Runs& runs = done[key];
            runs.files = of.models.size();
            runs.bytesRead = of.bytesRead;
            PrintLeg(leg, runs);
            runs.all.push_back(std::move(leg));
        };
        const std::string count = std::to_string(tiny);
        for (int round = 0; round < rounds; ++round) {
            // Ours, then the other build at once, so that both meet the same machine.
            for (const bool theirs : {false, true}) {
                if (theirs && !compare)
                    continue;
                const Bench& with = theirs ? otherBench : bench;
                const std::string tag = theirs ? " other" : "";
                const std::string label = theirs ? " (other)" : "";
                if (wanted("j1"))
                    run("j1" + tag, tree,
                        with.Convert("convert -j1" + label, tree, 1, bench.Dir() / ("out-j1" + tag),
                                     false, models, 0));
                if (wanted("j2")) {
                    run("j2" + tag, tree,
                        with.Convert("convert -j2" + label, tree, 2, bench.Dir() / ("out-j2" + tag),
                                     false, models, 0));
                    run("again" + tag, tree,
                        with.Convert("convert -j2, all up to date" + label, tree, 2,
                                     bench.Dir() / ("out-j2" + tag), true, 0, models));
                }
            }
            for (const bool theirs : {false, true}) {
                if ((theirs && !compare) || !wanted("gallery"))
                    continue;
                const std::string tag = theirs ? " other" : "";
                run("gallery" + tag, tree,
                    (theirs ? otherBench : bench)
                        .Convert(std::string("convert -j2 --gallery") + (theirs ? " (other)" : ""),
                                 tree, 2, bench.Dir() / ("out-gallery" + tag), false, models, 0,
                                 true));
            }
            if (wanted("loop"))
                run("loop", tree, bench.ShellLoop(tree));
            if (wanted("tiny")) {
                run("tiny1", small,
                    bench.Convert("convert -j1, " + count + " tiny", small, 1,
                                  bench.Dir() / "out-tiny", false, tiny, 0));
                run("tiny2", small,
                    bench.Convert("convert -j2, " + count + " tiny", small, 2,
                                  bench.Dir() / "out-tiny", false, tiny, 0));
                for (int i = 0; i < singleRuns; ++i) {
                    Leg one = bench.SingleImport(small.models.front());
                    Runs& runs = done["single"];
                    runs.files = 1;
                    runs.all.push_back(std::move(one));
                }
                Leg median = done["single"].Median();
                median.note = "the median of " + std::to_string(done["single"].all.size());
                PrintLeg(median, done["single"]);
            }
        }

        std::printf("\n");
        // Figures only from legs whose every run did all its work.
        const auto has = [&](const std::string& key) {
            return done.count(key) > 0 && done[key].Ok();
        };
        const auto seconds = [&](const std::string& key) { return done[key].Seconds(); };
        for (const char* key : {"j1", "j2", "gallery"}) {
            const std::string theirs = std::string(key) + " other";
            if (!has(key) || !has(theirs))
                continue;
            const fs::path ours = bench.Dir() / ("out-" + std::string(key));
            const fs::path others = bench.Dir() / ("out-" + theirs);
            const double ratio = seconds(theirs) / seconds(key);
            const std::uint64_t ourBytes = TreeBytes(ours), theirBytes = TreeBytes(others);
            std::printf(
                "%s against the other build: %.2fx its files per second (%.2f s against %.2f s); "
                "output %.1f MB against %.1f MB (%+.2f%%)\n",
                key, ratio, seconds(key), seconds(theirs), double(ourBytes) / 1e6,
                double(theirBytes) / 1e6,
                (double(ourBytes) / double(std::max<std::uint64_t>(theirBytes, 1)) - 1) * 100);
        }
        if (has("j1") && has("j2")) {
            const double speedUp = seconds("j1") / seconds("j2");
            std::printf("-j2/-j1 speed-up: %.2f (goal at least 1.8: %s)\n", speedUp,
                        Verdict(speedUp >= 1.8));
        }
        if (has("tiny1") && has("tiny2") && has("single")) {
            const double perFile = seconds("tiny1") / tiny * 1000;
            std::printf(
                "per-file overhead: %.2f ms a file at -j1 (%.2f ms at -j2) against %.1f ms "
                "for one import in its own process (goal at most 5 ms: %s)\n",
                perFile, seconds("tiny2") / tiny * 1000, seconds("single") * 1000,
                Verdict(perFile <= 5));
        }
        if (has("j2") && has("again")) {
            const double share = seconds("again") / seconds("j2") * 100;
            std::printf("up-to-date run: %.2f%% of the first (goal at most 2%%: %s)\n", share,
                        Verdict(share <= 2));
        }
        if (has("gallery") && has("j2")) {
            const Leg& plain = done["j2"].Median();
            const Leg& pictures = done["gallery"].Median();
            const double wall = (pictures.run.seconds / plain.run.seconds - 1) * 100;
            const double cpu = (pictures.cpu / plain.cpu - 1) * 100;
            std::printf(
                "--gallery at -j2: %+.0f%% wall time, %+.0f%% CPU time (%.1f s more; goal at most "
                "+30%%: %s)\n",
                wall, cpu, pictures.cpu - plain.cpu, Verdict(wall <= 30));
        }
        if (has("loop") && has("j2")) {
            const double slower = seconds("loop") / seconds("j2");
            std::printf("shell loop against -j2: %.2fx the time (goal at least 3x: %s)", slower,
                        Verdict(slower >= 3));
            if (has("j1"))
                std::printf("; against -j1: %.2fx", seconds("loop") / seconds("j1"));
            std::printf("\n");
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "convert_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
