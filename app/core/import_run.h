#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/core/import_settings.h"
#include "app/core/model_path.h"
#include "app/document/missing_mesh_files.h"
#include "app/export/collected_scene.h"
#include "app/output/file_identities.h"
#include "app/output/output_file.h"
#include "app/plugin_client/plugin_import.h"
#include "format/model.h"
#include "host/scene.h"
#include "platform/dialogs.h"
#include "platform/opened_files.h"
#include "platform/paths.h"

namespace zarnok::core {

// What a collected scene is for: the texture report alone, the exported files, or a picture.
enum class SceneUse { Report, Export, Picture };

// One model through the plug-in as the desktop host imports it, and everything the commands take
// from it afterwards: the host scene, the model document read once beside the plug-in (for the
// file's hard edges, its level-of-detail groups and the list of files read), the collected scene,
// and the files the run read. While it lives, the files opened are logged and folder listings
// are shared, so that the export's texture lookups reuse the import's.
class ImportRun {
public:
    // `file` is a file-system path.
    ImportRun(const ImportSettings& settings, std::string file);
    ImportRun(const ImportRun&) = delete;
    ImportRun& operator=(const ImportRun&) = delete;

    // Imports the file through a new importer of `importer`, `presenter` answering the options
    // dialog. An import that returns failure fails with its likely cause.
    [[nodiscard]] util::Status Import(const plugin_client::ImporterClass& importer,
                                      platform::DialogPresenter& presenter);

    const std::string& File() const { return file_; }
    // The line that says the model has no content root while it names other files (see
    // MissingContentRootWarning), from the scene's textures and the file's top-level chunks.
    std::optional<std::string> ContentRootWarning();
    const HostScene& Scene() const { return scene_; }
    // Nothing imported: the options dialog was closed.
    bool Empty() const { return scene_.Nodes().empty(); }
    // Whether "Include lods" was ticked when the options dialog ended, whoever answered it.
    bool LodsRead() const { return lodsRead_; }

    // The referenced mesh files the import could not open, which the plug-in skips without a
    // word (from the model document, read only when the model references any).
    std::vector<document::MissingMeshFile> MissingMeshFiles();

    // The model document, read once with the options the import had (the settings' when the
    // options dialog never ran).
    const CZarnokModel& Document();
    // The scene as the exporters, pictures or the texture report take it, with the normals the
    // settings ask for. `store` supplies decoded textures (see exporting::TextureStore).
    exporting::CollectedScene Collect(exporting::AlphaChoice alpha, SceneUse use,
                                      exporting::TextureStore* store = nullptr);
    // Every file the run read, by identity: the model, what the plug-in and the export opened,
    // and the images the scene's bitmaps name.
    output::FileIdentities Inputs() const;
    // Writes `files` (each to a temporary renamed into place), after checking that none is a
    // file the run read or another of them.
    [[nodiscard]] util::Status Write(std::span<const output::OutputFile> files) const;

private:
    const ImportSettings& settings_;
    std::string file_;
    ModelPath path_;  // first made, last gone: the importer's paths go through it
    platform::OpenedFileLog opened_;
    platform::DirectoryListingScope listings_;
    HostScene scene_;
    bool answered_ = false;  // the options dialog ran
    bool lodsRead_ = false;
    bool namesMeshFiles_ = false;   // the file has a chunk of references to mesh files
    bool namesReferences_ = false;  // the file has no content root and names other files
    std::optional<CZarnokModel> document_;
};

// Checks the outputs named on a command line before any import: none is the model itself or
// another of them, and each can be made where it is named.
[[nodiscard]] util::Status CheckNamedOutputs(const std::string& file,
                                             std::span<const std::string> outputs);

// Says on standard error what was written, a line a file: "Wrote PATH (SIZE)".
void PrintWritten(std::span<const output::OutputFile> files);

// Ends a command that imported with `run`: what it printed must have reached the user whole,
// then `outputs` are written (see ImportRun::Write) and, unless `quiet`, named. The exit status:
// 0, or 1 with the problem's line printed (and nothing written).
int DeliverOutputs(const ImportRun& run, std::span<const output::OutputFile> outputs, bool quiet);

// A size in bytes as people read it: "812 bytes", "14.2 kB", "3.1 MB" (powers of 1000).
std::string SizeForPeople(std::uint64_t bytes);

// Fails, saying how many of each, when --strict is given and some referenced mesh file is
// missing, or some texture of `exported` is missing or could not be decoded.
[[nodiscard]] util::Status CheckStrict(const ImportSettings& settings,
                                       std::span<const document::MissingMeshFile> missingMeshFiles,
                                       const exporting::CollectedScene& exported);

// Prints the lines that name the missing mesh files, then those of the texture problems.
void PrintMissingFiles(std::span<const document::MissingMeshFile> missingMeshFiles,
                       const exporting::CollectedScene& exported);

}  // namespace zarnok::core
