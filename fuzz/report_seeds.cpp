// Writes the report target's seed corpus into the folder given: reports as the program writes
// them (every kind of entry, names that are not UTF-8, paths that climb out of OUTDIR) and a
// journal a killed run left, so that
// the fuzzer starts from the reader's accepted shape.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/convert/convert_report.h"

namespace {

using namespace zarnok::convert;
namespace fs = std::filesystem;

FileResult Entry(const std::string& name, const char* status) {
    const std::string out = "/zarnok-fuzz/out";
    FileResult file;
    file.input = "/game/content/meshes/" + name + ".model";
    file.relative = "meshes/" + name + ".model";
    file.outputs = {out + "/meshes/" + name + ".gltf", out + "/meshes/" + name + ".bin",
                    out + "/textures/props/crate.512.png"};
    file.status = status;
    if (file.status == kFailed)
        file.cause = "crashed (signal 11, SIGSEGV)";
    file.objects = 2;
    file.polygons = 12;
    file.filesRead = {{file.input, "read"}, {"/game/content/meshes/part.mesh", "missing"}};
    file.textures = {{"/game/content/textures/props/crate.512.dds", true, true, "",
                      out + "/textures/props/crate.512.png"},
                     {"/game/content/textures/ghost.dds", false, false, "not found", ""}};
    file.dependencies = {{file.input, true, 1'700'000'000'000'000'000, 175},
                         {"/game/content/textures/ghost.dds", false, 0, 0}};
    file.thumbnail = out + "/thumbnails/meshes/" + name + ".png";
    file.seconds = 0.25;
    return file;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_report_seeds FOLDER\n");
        return 2;
    }
    const fs::path folder = argv[1];
    fs::create_directories(folder);
    ConvertReport report;
    report.options = {"gltf",
                      {true, "blend", false, true, "/usr/lib/zarnok/plugins"},
                      {"/usr/bin/zarnok", true, 1, 2},
                      {{"/usr/lib/zarnok/plugins/a.dli", true, 3, 4}}};
    const auto write = [&](const std::string& name) {
        std::ofstream(folder / name, std::ios::binary) << ReportToJson(report);
    };
    write("empty.json");
    report.files = {Entry("a", kConverted), Entry("b", kUpToDate), Entry("c", kFailed)};
    write("kinds.json");
    report.files = {Entry("caf\xE9", kConverted), Entry("%41 \xC3\xA9t\xC3\xA9", kConverted)};
    write("names.json");
    FileResult climbing = Entry("x", kConverted);
    climbing.textures[0].png = "/zarnok-fuzz/out/textures/x/../../../victim.png";
    report.files = {climbing};
    write("climbing.json");
    // A journal as a killed run leaves it: the options line, entries, and a torn last line.
    std::string journal = OptionsLine(report.options) + "\n";
    for (const FileResult& file : {Entry("a", kConverted), Entry("c", kFailed), climbing})
        journal += EntryLine(file) + "\n";
    const std::string torn = EntryLine(Entry("b", kConverted));
    journal += torn.substr(0, torn.size() / 2);
    std::ofstream(folder / "journal.jsonl", std::ios::binary) << journal;
    return 0;
}
