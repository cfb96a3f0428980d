// Our whole import beside assimp's glTF and OBJ imports of the same grid, each in fresh
// processes taken in turn (A B C W, round after round), so that load from other work on the
// machine falls on all of them alike. Timing and peak memory come from the parent: wall time
// from spawn to reaped, and the child's ru_maxrss.
//
//   A  zarnok import --yes grid.model: plug-in loading, options dialog, load, conversion, weld,
//      clean-up, normals, materials, scene collection; stdout and stderr to temporary files
//   B  assimp ReadFile(grid.glb) with JoinIdenticalVertices | Triangulate | GenSmoothNormals
//   C  the same of grid.obj
//   W  one process importing grid.model several times through the import library, each time
//      followed by the scene collection the program does after the plug-in (warm repeats)
//
// A child's ru_maxrss starts from the peak of the process image it replaced at exec, so the
// parent stays small: the files are written by a child of their own.
//
// Then each of A, B and C runs --rounds times in a row (repeated): the cold figures (taken in
// turn, where each process meets memory the others left) and the warm ones (after itself) are
// printed side by side, with the ratios of each.
//
// With --callgrind each of A, B and C runs once under valgrind instead, for instruction counts.

#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <sys/resource.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <assimp/Importer.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/export/collected_scene.h"
#include "bench/child_process.h"
#include "bench/synthetic_model.h"
#include "host/import_interface.h"
#include "host/object.h"
#include "host/scene.h"
#include "import/scene_builder.h"
#include "platform/paths.h"

namespace {

namespace fs = std::filesystem;
using bench_support::ChildRun;
using bench_support::GridSpec;

constexpr unsigned kAssimpFlags =
    aiProcess_JoinIdenticalVertices | aiProcess_Triangulate | aiProcess_GenSmoothNormals;

int AssimpChild(const std::string& file) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(file, kAssimpFlags);
    if (scene == nullptr) {
        std::fprintf(stderr, "assimp: %s\n", importer.GetErrorString());
        return 1;
    }
    std::size_t vertices = 0, faces = 0;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        vertices += scene->mMeshes[m]->mNumVertices;
        faces += scene->mMeshes[m]->mNumFaces;
    }
    std::printf("meshes %u vertices %zu faces %zu\n", scene->mNumMeshes, vertices, faces);
    return 0;
}

// Imports `file` `repeats` times into a fresh scene each time, as the plug-in does after its
// dialog, and prints each import's milliseconds (scene teardown included).
int WarmChild(const std::string& file, int repeats) {
    const std::string hostPath = zarnok::platform::HostPath(file);
    std::size_t vertices = 0, faces = 0, meshes = 0;
    std::printf("ms");
    for (int r = 0; r < repeats; ++r) {
        const auto start = std::chrono::steady_clock::now();
        {
            HostScene scene;
            ActiveSceneScope active(scene);
            HostImportInterface importInterface(scene);
            CSceneBuilder builder;
            if (!builder.Load(hostPath, false))
                return 1;
            builder.BuildScene(&importInterface, CSceneBuilder::Records::Released);
            importInterface.RedrawViews();
            // The texture report the program makes after an import without an output file.
            const auto exported =
                zarnok::exporting::CollectScene(scene, zarnok::exporting::AlphaChoice::Auto, false);
            if (exported.nodes.size() != scene.Nodes().size())
                return 1;
            vertices = faces = meshes = 0;
            for (INode* node : scene.Nodes()) {
                const auto* object = dynamic_cast<const TriObject*>(node->GetObjectRef());
                if (object == nullptr)
                    continue;
                ++meshes;
                vertices += static_cast<std::size_t>(object->GetMesh().getNumVerts());
                faces += static_cast<std::size_t>(object->GetMesh().getNumFaces());
            }
        }
        std::printf(" %.3f", std::chrono::duration<double, std::milli>(
                                 std::chrono::steady_clock::now() - start)
                                 .count());
    }
    std::printf("\nmeshes %zu vertices %zu faces %zu\n", meshes, vertices, faces);
    return 0;
}

struct Options {
    std::uint32_t quadsX = 1000;
    std::uint32_t quadsY = 500;
    int rounds = 5;
    int repeats = 6;
    std::string dir;
    std::string zarnok;
    bool callgrind = false;
};

struct Files {
    std::string model, glb, obj;
};

void WriteFile(const std::string& path, const void* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

Files GridFiles(const GridSpec& grid, const std::string& dir) {
    const std::string stem =
        dir + "/grid_" + std::to_string(grid.quadsX) + "x" + std::to_string(grid.quadsY);
    return {stem + ".model", stem + ".glb", stem + ".obj"};
}

int WriteGrid(const GridSpec& grid, const std::string& dir) {
    fs::create_directories(dir);
    const Files files = GridFiles(grid, dir);
    const auto model = bench_support::MakeGridModel(grid);
    WriteFile(files.model, model.data(), model.size());
    const auto glb = bench_support::MakeGridGlb(grid);
    WriteFile(files.glb, glb.data(), glb.size());
    const auto obj = bench_support::MakeGridObj(grid);
    WriteFile(files.obj, obj.data(), obj.size());
    return 0;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Mib(std::uintmax_t bytes) {
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

struct Series {
    Series(const char* label, std::vector<std::string> argv)
        : label(label), argv(std::move(argv)) {}
    const char* label;
    std::vector<std::string> argv;
    std::vector<double> ms;
    std::vector<double> peakMib;
    std::string check;  // the child's own account of what it imported, from the last run
};

// The child must have succeeded; its report is kept to show that the work was done.
void Record(Series& series, const ChildRun& run) {
    if (run.exitCode != 0) {
        throw std::runtime_error(std::string(series.label) + " failed (exit " +
                                 std::to_string(run.exitCode) + "): " + run.errors);
    }
    series.ms.push_back(run.seconds * 1000.0);
    series.peakMib.push_back(static_cast<double>(run.peakKiB) / 1024.0);
    series.check = run.output;
}

// The last line of our program's summary that names a count.
std::string SummaryOf(const std::string& output) {
    const std::size_t at = output.find("Total polygons count");
    return at == std::string::npos ? "no summary" : output.substr(at, output.find('\n', at) - at);
}

std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

void PrintSeries(const Series& s) {
    const auto [lo, hi] = std::minmax_element(s.ms.begin(), s.ms.end());
    std::printf("  %-34s %9.1f   %8.1f - %-8.1f %9.1f\n", s.label, Median(s.ms), *lo, *hi,
                Median(s.peakMib));
}

const char* Verdict(bool met) {
    return met ? "met" : "MISSED";
}

std::vector<std::string> GridArguments(const Options& options) {
    return {"--quads-x", std::to_string(options.quadsX),
            "--quads-y", std::to_string(options.quadsY),
            "--dir",     options.dir};
}

int Compare(const Options& options, const std::string& self) {
    const GridSpec grid{options.quadsX, options.quadsY, false};
    const Files files = GridFiles(grid, options.dir);
    std::vector<std::string> writer{self, "--write-files"};
    const auto gridArguments = GridArguments(options);
    writer.insert(writer.end(), gridArguments.begin(), gridArguments.end());
    if (const ChildRun run = bench_support::RunChild(writer); run.exitCode != 0)
        throw std::runtime_error("cannot write the grid files: " + run.errors);
    const std::uint64_t triangles = 2ull * grid.quadsX * grid.quadsY;
    std::printf("Grid of %u x %u quads: %llu triangles, %llu corners (duplicated per triangle)\n",
                grid.quadsX, grid.quadsY, static_cast<unsigned long long>(triangles),
                static_cast<unsigned long long>(3 * triangles));
    for (const std::string& f : {files.model, files.glb, files.obj})
        std::printf("  %-40s %8.1f MiB\n", f.c_str(), Mib(fs::file_size(f)));

    Series ours{"A  zarnok import (plug-in)", {options.zarnok, "import", "--yes", files.model}};
    Series gltf{"B  assimp glTF", {self, "--assimp-child", files.glb}};
    Series obj{"C  assimp OBJ", {self, "--assimp-child", files.obj}};
    Series warm{"W  warm process (whole)",
                {self, "--warm-child", files.model, "--repeats", std::to_string(options.repeats)}};

    if (options.callgrind) {
        std::printf("\nInstructions executed (valgrind --tool=callgrind), whole process:\n");
        for (Series* s : {&ours, &gltf, &obj}) {
            const std::string out = options.dir + "/callgrind.out";
            std::vector<std::string> argv{"/usr/bin/valgrind", "--tool=callgrind",
                                          "--callgrind-out-file=" + out};
            argv.insert(argv.end(), s->argv.begin(), s->argv.end());
            const ChildRun run = bench_support::RunChild(argv);
            if (run.exitCode != 0)
                throw std::runtime_error(std::string(s->label) + " failed under valgrind");
            std::ifstream in(out);
            std::string line, total = "?";
            while (std::getline(in, line)) {
                if (line.rfind("summary:", 0) == 0 || line.rfind("totals:", 0) == 0)
                    total = line.substr(line.find(':') + 2);
            }
            s->check = FirstLine(run.output);
            std::printf("  %-34s %15s Ir\n", s->label, total.c_str());
        }
        return 0;
    }

    // The first run of each reads its file into the page cache; it is not counted.
    for (Series* s : {&ours, &gltf, &obj})
        bench_support::RunChild(s->argv);

    std::vector<double> warmFirst, warmRepeat;
    for (int round = 0; round < options.rounds; ++round) {
        Record(ours, bench_support::RunChild(ours.argv));
        Record(gltf, bench_support::RunChild(gltf.argv));
        Record(obj, bench_support::RunChild(obj.argv));
        Record(warm, bench_support::RunChild(warm.argv));
        // "ms t1 t2 ...": the first import of the process, then the repeats.
        std::istringstream times(warm.check.substr(3));
        std::vector<double> ms;
        for (double t; times >> t;)
            ms.push_back(t);
        if (ms.size() >= 2) {
            warmFirst.push_back(ms.front());
            warmRepeat.push_back(Median(std::vector<double>(ms.begin() + 1, ms.end())));
        }
        std::fprintf(stderr, "round %d of %d\n", round + 1, options.rounds);
    }

    // Warm: each program's processes one after another, as a user repeating one import sees.
    Series oursWarm{"A  zarnok import (repeated)", ours.argv};
    Series gltfWarm{"B  assimp glTF (repeated)", gltf.argv};
    Series objWarm{"C  assimp OBJ (repeated)", obj.argv};
    for (Series* s : {&oursWarm, &gltfWarm, &objWarm}) {
        for (int round = 0; round < options.rounds; ++round)
            Record(*s, bench_support::RunChild(s->argv));
        std::fprintf(stderr, "%s done\n", s->label);
    }

    std::printf("\n%d rounds, fresh processes in turn A B C W\n", options.rounds);
    std::printf("  %-34s %9s   %-19s %9s\n", "", "median ms", "min - max ms", "peak MiB");
    for (const Series* s : {&ours, &gltf, &obj, &warm})
        PrintSeries(*s);
    std::printf("  what A imported: %s\n", SummaryOf(ours.check).c_str());
    std::printf("  what B imported: %s\n", FirstLine(gltf.check).c_str());
    std::printf("  what C imported: %s\n", FirstLine(obj.check).c_str());
    std::printf("  what W imported: %s\n",
                FirstLine(warm.check.substr(warm.check.find('\n') + 1)).c_str());

    const double a = Median(ours.ms), b = Median(gltf.ms), c = Median(obj.ms);
    const double ma = Median(ours.peakMib), mb = Median(gltf.peakMib), mc = Median(obj.peakMib);
    std::printf("\nSpeed, ratio of medians (goal: at least 10x)\n");
    std::printf("  B/A  %6.1fx  %s\n", b / a, Verdict(b / a >= 10));
    std::printf("  C/A  %6.1fx  %s\n", c / a, Verdict(c / a >= 10));
    std::printf("Peak memory, ours over theirs (goal: at most 0.3)\n");
    std::printf("  A/B  %6.2f   %s\n", ma / mb, Verdict(ma / mb <= 0.3));
    std::printf("  A/C  %6.2f   %s\n", ma / mc, Verdict(ma / mc <= 0.3));

    std::printf(
        "\nCold (in turn A B C W) and warm (each repeated %d times in a row), side by side\n",
        options.rounds);
    std::printf("  %-22s %10s %10s %10s %10s\n", "", "cold ms", "warm ms", "cold MiB", "warm MiB");
    const struct {
        const char* name;
        const Series* cold;
        const Series* warm;
    } pairs[] = {{"A  zarnok import", &ours, &oursWarm},
                 {"B  assimp glTF", &gltf, &gltfWarm},
                 {"C  assimp OBJ", &obj, &objWarm}};
    for (const auto& p : pairs)
        std::printf("  %-22s %10.1f %10.1f %10.1f %10.1f\n", p.name, Median(p.cold->ms),
                    Median(p.warm->ms), Median(p.cold->peakMib), Median(p.warm->peakMib));
    const double aw = Median(oursWarm.ms), bw = Median(gltfWarm.ms), cw = Median(objWarm.ms);
    std::printf("  B/A speed  %6.1fx cold  %6.1fx warm\n", b / a, bw / aw);
    std::printf("  C/A speed  %6.1fx cold  %6.1fx warm\n", c / a, cw / aw);
    std::printf("  A/B memory %6.2f cold  %6.2f warm\n", ma / mb,
                Median(oursWarm.peakMib) / Median(gltfWarm.peakMib));

    const double first = Median(warmFirst), repeat = Median(warmRepeat);
    rusage own{};
    getrusage(RUSAGE_SELF, &own);
    std::printf("  (this program's own peak, %.1f MiB, is a floor under every child's figure)\n",
                static_cast<double>(own.ru_maxrss) / 1024.0);
    std::printf("Fresh process against a warm repeat (goal: at most 2x)\n");
    std::printf("  fresh process (A, whole)       %9.1f ms\n", a);
    std::printf("  first import inside a process  %9.1f ms\n", first);
    std::printf("  warm repeat (median of %d)      %9.1f ms\n", options.repeats - 1, repeat);
    std::printf("  fresh/warm  %6.2fx  %s\n", a / repeat, Verdict(a / repeat <= 2));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Times our import against assimp's glTF and OBJ imports of one generated grid.",
                 "compare_assimp"};
    Options options;
    std::string assimpChild, warmChild;
    bool writeFiles = false;
    app.add_option("--quads-x", options.quadsX, "grid quads along x")->capture_default_str();
    app.add_option("--quads-y", options.quadsY, "grid quads along z")->capture_default_str();
    app.add_option("--rounds", options.rounds, "rounds of A B C W")->capture_default_str();
    app.add_option("--repeats", options.repeats, "imports in the warm process")
        ->capture_default_str();
    app.add_option("--dir", options.dir, "where the generated files go (default: a temp dir)");
    app.add_option("--zarnok", options.zarnok, "the zarnok program (default: beside this one)");
    app.add_flag("--callgrind", options.callgrind,
                 "count instructions of one run of A, B and C under valgrind instead of timing");
    app.add_option("--assimp-child", assimpChild)->group("");
    app.add_option("--warm-child", warmChild)->group("");
    app.add_flag("--write-files", writeFiles)->group("");
    CLI11_PARSE(app, argc, argv);
    options.rounds = std::max(options.rounds, 1);
    options.repeats = std::max(options.repeats, 2);

    try {
        if (!assimpChild.empty())
            return AssimpChild(assimpChild);
        if (!warmChild.empty())
            return WarmChild(warmChild, options.repeats);
        if (options.dir.empty())
            options.dir = (fs::temp_directory_path() / "zarnok_compare").string();
        if (writeFiles)
            return WriteGrid({options.quadsX, options.quadsY, false}, options.dir);
        const std::string self = fs::canonical("/proc/self/exe").string();
        if (options.zarnok.empty())
            options.zarnok = (fs::path(self).parent_path() / "zarnok").string();
        return Compare(options, self);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "compare_assimp: %s\n", e.what());
        return 1;
    }
}
