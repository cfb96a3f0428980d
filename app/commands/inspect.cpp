// The `inspect` command: what a model or mesh file holds, as the importer reads it.

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <string>

#include "app/commands/commands.h"
#include "app/core/import_settings.h"
#include "app/core/model_path.h"
#include "app/document/chunk_tree.h"
#include "app/document/model_json.h"
#include "app/system/console_output.h"
#include "format/chunk_reader.h"
#include "format/model.h"
#include "platform/mapped_file.h"
#include "platform/paths.h"

namespace zarnok::commands {
namespace {

// Filled by the parser. --chunks excludes --json.
struct InspectOptions {
    std::string file;
    bool json = false;
    bool chunks = false;
    bool includeLods = false;
    std::string contentRoot;
};

void PrintBounds(const CModelMesh& mesh) {
    // The bounds start at the extremes, so a mesh with no vertices prints FLT_MAX to -FLT_MAX.
    float low[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
    float high[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (const CModelVertex& v : mesh.vertices) {
        for (int a = 0; a < 3; ++a) {
            low[a] = std::min(low[a], v.position[a]);
            high[a] = std::max(high[a], v.position[a]);
        }
    }
    std::printf("    bounds     (%g, %g, %g) to (%g, %g, %g)\n", low[0], low[1], low[2], high[0],
                high[1], high[2]);
}

void PrintSummary(const CZarnokModel& model) {
    const std::string& root = model.BasePath();
    // Paths are shown as this system spells them, not in the importer's '\\' form.
    std::printf(
        "content root: %s\n",
        root.empty() ? "(none)" : system::PathForTerminal(platform::NativePath(root)).c_str());
    std::printf("files:\n");
    for (const CFileRecord& file : model.Report().files) {
        // `%*s` with an empty string pads depth*2 spaces, so a file at depth 2 is indented four
        // spaces more.
        std::printf("  %*s%s  %s", file.depth * 2, "",
                    system::PathForTerminal(platform::NativePath(file.path)).c_str(),
                    Describe(file.outcome));
        // The open error only means something when the file was not opened.
        if (file.outcome == CFileOutcome::NotOpened) {
            std::printf(" (%s)", platform::Describe(file.openError));
        }
        std::printf("\n");
    }
    std::printf("meshes: %d\n", model.MeshCount());
    for (int i = 0; i < model.MeshCount(); ++i) {
        const CModelMesh& mesh = model.MeshAt(i);
        // Integer division drops any leftover indices: 10 indices show as 3 triangles.
        std::printf("  [%d] %u vertices, %u triangles\n", i, mesh.vertexCount, mesh.indexCount / 3);
        // The three name slots are printed in fixed order as texture, material and auxiliary.
        std::printf("    texture    %s\n    material   %s\n    auxiliary  %s\n",
                    system::NameForTerminal(mesh.names[0]).c_str(),
                    system::NameForTerminal(mesh.names[1]).c_str(),
                    system::NameForTerminal(mesh.names[2]).c_str());
        PrintBounds(mesh);
        if (mesh.invalidTriangles != 0) {
            std::printf("    %u triangles use vertices past the end and will be skipped\n",
                        mesh.invalidTriangles);
        }
    }
    const CLoadReport& report = model.Report();
    if (!report.discarded.empty()) {
        std::printf("discarded mesh chunks: %zu\n", report.discarded.size());
        for (const CMeshDiscard& d : report.discarded) {
            std::printf("  %s at byte %llu: %s\n",
                        system::PathForTerminal(platform::NativePath(d.file)).c_str(),
                        static_cast<unsigned long long>(d.offset),
                        system::PathForTerminal(d.reason).c_str());
        }
    }
    // The number of events that happened but were not kept in the report's lists.
    if (report.unrecorded != 0) {
        std::printf("(%llu further file and mesh events not listed)\n",
                    static_cast<unsigned long long>(report.unrecorded));
    }
}

// Exit codes: 2 when the path cannot be resolved, 1 when a file fails to open or no meshes are
// kept, 0 otherwise.
int RunInspect(const InspectOptions& options) {
    const std::string shownFile = system::PathForTerminal(options.file);
    const std::string path = platform::HostPath(options.file);
    // --chunks reads the file directly and returns. The content root and --include-lods do not
    // apply to it.
    if (options.chunks) {
        CChunkReader reader;
        if (!reader.Open(path)) {
            system::PrintProblem(shownFile + ": " +
                                 platform::ToError(reader.LastOpenError()).message);
            return 1;
        }
        std::fputs(document::ChunkTree(reader).c_str(), stdout);
        return 0;
    }

    const core::ModelPath modelPath(options.file, options.contentRoot);
    // A model path that cannot be resolved is a usage error (exit 2) and nothing is opened.
    if (!modelPath.HostPath()) {
        system::PrintProblem(shownFile + ": " + modelPath.HostPath().GetError().message);
        return 2;
    }
    // Directory listings are kept for the load's case-insensitive lookups.
    platform::DirectoryListingScope listings;
    CZarnokModel model;
    // A false result is not reported yet. An open error is checked first and ends the run with no
    // output. Otherwise the model is still printed before the missing meshes are reported.
    const bool loaded = model.Load(*modelPath.HostPath(), options.includeLods);
    if (model.OpenError() != platform::OpenError::None) {
        system::PrintProblem(shownFile + ": " + platform::ToError(model.OpenError()).message);
        return 1;
    }
    if (options.json) {
        const std::string json = document::ModelToJson(model);
        std::fwrite(json.data(), 1, json.size(), stdout);
        std::fputc('\n', stdout);
    } else {
        PrintSummary(model);
    }
    // The warning comes after the output, so the JSON on stdout stays whole.
    if (const std::optional<std::string> warning = core::MissingContentRootWarning(model))
        system::PrintProblem(shownFile + ": " + *warning);
    if (!loaded) {
        system::PrintProblem(shownFile + ": " + kNoMeshesRetained);
        return 1;
    }
    return 0;
}

}  // namespace

Command AddInspectCommand(CLI::App& program) {
    auto options = std::make_shared<InspectOptions>();
    CLI::App* app = core::AddModelCommand(
        program, "inspect", "Show what a model or mesh file holds, as the importer reads it.",
        options->file);
    app->add_flag("--json", options->json, "print the whole model document as JSON");
    app->add_flag("--chunks", options->chunks, "print the raw chunk tree of the file");
    app->add_flag("--include-lods", options->includeLods,
                  "also read level-of-detail mesh references (names containing \"_lod\")");
    core::AddContentRootOption(*app, options->contentRoot);
    // The exclusion is set through the named options after both exist.
    app->get_option("--chunks")->excludes("--json");
    return {app, [options] { return RunInspect(*options); }};
}

}  // namespace zarnok::commands
