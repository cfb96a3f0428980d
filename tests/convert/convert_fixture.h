#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/convert/report_place.h"
#include "tests/app/program_fixture.h"
#include "tests/texture/dds_writer.h"

// `zarnok convert` run as a user runs it, on content trees written in a temporary directory.
namespace convert_test {

namespace fs = std::filesystem;
using nlohmann::json;
using program_test::ChunkWriter;
using testing_support::ProgramResult;

// A temporary directory for content trees ("<base>/<tree>/content/..."), the outputs
// ("<base>/out") and the user's state folder where reports are kept ("<base>/state", made the
// test's XDG_STATE_HOME, which the programs it runs inherit), removed with the object.
class Workspace {
public:
    Workspace() {
        std::string pattern = (fs::temp_directory_path() / "zarnok-convert-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        base_ = pattern;
        setenv("XDG_STATE_HOME", (base_ / "state").c_str(), 1);
    }
    ~Workspace() {
        std::error_code ignored;
        fs::remove_all(base_, ignored);
    }
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    const fs::path& Base() const { return base_; }
    // The INPUT folder of a tree: the folder holding its "content" directory.
    std::string Tree(const std::string& tree) const { return (base_ / tree).string(); }
    std::string Out() const { return (base_ / "out").string(); }
    // The report of runs into Out() when --report names none.
    std::string Report() const { return zarnok::convert::DefaultReportPath(base_ / "out"); }
    std::string Journal() const { return zarnok::convert::JournalPath(Report()); }

    // Writes `bytes` at `relative` below the tree's content directory; returns its path.
    std::string Put(const std::string& tree, const std::string& relative,
                    const std::vector<std::uint8_t>& bytes) const {
        const fs::path path = base_ / tree / "content" / relative;
        fs::create_directories(path.parent_path());
        testing_support::WriteFile(path, bytes);
        return path.string();
    }

private:
    fs::path base_;
};

// A model of one triangle whose material asks for content\textures\<texture>.<size>.dds.
inline std::vector<std::uint8_t> TexturedModel(const std::string& texture) {
    ChunkWriter w;
    w.Begin(CHUNK_MESH_LIST);
    program_test::WriteTriangle(w, texture, texture + "_mat", "");
    w.End();
    return w.Take();
}

// A model of no meshes of its own that references content\meshes\<name>.mesh for each name of
// the comma-separated list.
inline std::vector<std::uint8_t> ReferencingModel(const std::string& names) {
    ChunkWriter w;
    w.Begin(CHUNK_MESH_REFS).U32(1).Str(names).End();
    return w.Take();
}

// A 4 x 4 texture of one colour (RGB565), one DXT1 block.
inline std::vector<std::uint8_t> Texture(std::uint16_t color = 0xF800) {
    return texture_testing::WriteDds(
        {}, texture_testing::Bc1Block(color, color, texture_testing::AllIndices(0)));
}

// Runs `zarnok convert` with `args`.
inline ProgramResult Convert(std::vector<std::string> args) {
    args.insert(args.begin(), {ZARNOK_PROGRAM, "convert"});
    return program_test::RunChecked(args);
}

inline std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline json ReadJson(const fs::path& path) {
    const json parsed = json::parse(ReadText(path), nullptr, false);
    EXPECT_FALSE(parsed.is_discarded()) << path << " is not JSON";
    return parsed;
}

// The report's entry for the input at `input` (an absolute path), or null.
inline json FileEntry(const json& report, const std::string& input) {
    for (const json& file : report.value("files", json::array()))
        if (file.value("input", "") == fs::path(input).lexically_normal().string())
            return file;
    ADD_FAILURE() << "no report entry for " << input;
    return json();
}

// Each reported input's status, by input path.
inline std::map<std::string, std::string> Statuses(const json& report) {
    std::map<std::string, std::string> statuses;
    for (const json& file : report.value("files", json::array()))
        statuses[file.value("input", "")] = file.value("status", "");
    return statuses;
}

// The files below `directory` by path, with their modification times.
inline std::map<std::string, fs::file_time_type> Files(const fs::path& directory) {
    std::map<std::string, fs::file_time_type> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(directory))
        if (entry.is_regular_file())
            files[entry.path().string()] = entry.last_write_time();
    return files;
}

// The temporaries left below `directory`, with the name every temporary of the program has.
inline std::vector<std::string> Temporaries(const fs::path& directory) {
    std::vector<std::string> left;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(directory))
        if (entry.path().filename().string().find(".zarnok-") != std::string::npos)
            left.push_back(entry.path().string());
    return left;
}

// A relative URI as a path: %XX decoded.
inline std::string UriPath(const std::string& uri) {
    std::string path;
    for (std::size_t i = 0; i < uri.size(); ++i) {
        if (uri[i] == '%' && i + 2 < uri.size()) {
            path += static_cast<char>(std::stoi(uri.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            path += uri[i];
        }
    }
    return path;
}

// The path of an installed program, found through PATH; empty when there is none.
inline std::string InstalledProgram(const std::string& name) {
    const ProgramResult found =
        program_test::RunChecked({"/bin/sh", "-c", "command -v \"$0\"", name});
    std::string path = found.out;
    while (!path.empty() && path.back() == '\n')
        path.pop_back();
    return found.exitStatus == 0 ? path : "";
}

// Runs `node PACKAGE/validate.js ARGS...`, the script of an npm package directory whose
// node_modules scripts/test.sh installs; nothing when node is not installed.
inline std::optional<ProgramResult> RunValidator(const std::string& package,
                                                 const std::vector<std::string>& args) {
    const std::string node = InstalledProgram("node");
    if (node.empty())
        return std::nullopt;
    EXPECT_TRUE(fs::exists(fs::path(package) / "node_modules"))
        << "run: npm install --prefix " << package;
    std::vector<std::string> command = {node, package + "/validate.js"};
    command.insert(command.end(), args.begin(), args.end());
    return program_test::RunChecked(command);
}

}  // namespace convert_test
