/*
 * Imports one model through the plug-in while watching how its options dialog was answered, then
 * serves what the commands take from that import. The model document is read lazily, with the same
 * level-of-detail choice. The run also gives the missing mesh files, the content-root warning, the
 * collected scene for a report, an export or a picture, and output writing that checks no output
 * is one of the run's inputs. Import sets the dialog flags and fills the scene that the other
 * members read. Free functions beside it turn --strict into a failure, print missing and written
 * files, and deliver a command's outputs.
 */
#include "app/core/import_run.h"

#include <cstdio>
#include <iterator>

#include "app/export/texture_report.h"
#include "app/output/output_targets.h"
#include "app/plugin_client/scene_bitmaps.h"
#include "app/system/console_output.h"
#include "format/references.h"
#include "platform/paths.h"

namespace zarnok::core {
namespace {

// Passes dialogs on to another presenter and notes whether "Include lods" was ticked when the
// options dialog ended: the import read level-of-detail files exactly then, whoever answered.
class LodsWatcher : public platform::DialogPresenter {
public:
    explicit LodsWatcher(platform::DialogPresenter& inner) : inner_(inner) {}

    // The inner presenter answers first, then the dialog's state is read as it stands afterwards;
    // if several boxes carry the label, the last one decides. answered_ is set whatever the inner
    // presenter returns.
    bool Run(platform::DialogWindow& dialog) override {
        const bool shown = inner_.Run(dialog);
        answered_ = true;
        for (const platform::DialogControl& control : dialog.Template().controls) {
            if (platform::IsCheckBox(control) && control.text == kIncludeLodsLabel)
                ticked_ = dialog.CheckState(control.id) == platform::kChecked;
        }
        return shown;
    }
    // Message boxes pass straight through; only the options dialog is watched.
    int ShowMessage(HWND owner, std::string_view text, std::string_view caption,
                    UINT flags) override {
        return inner_.ShowMessage(owner, text, caption, flags);
    }
    bool Ticked() const { return ticked_; }
    bool Answered() const { return answered_; }

private:
    platform::DialogPresenter& inner_;
    bool answered_ = false;
    bool ticked_ = false;
};

}  // namespace

ImportRun::ImportRun(const ImportSettings& settings, std::string file)
    : settings_(settings), file_(std::move(file)), path_(file_, settings_.contentRoot) {}

util::Status ImportRun::Import(const plugin_client::ImporterClass& importer,
                               platform::DialogPresenter& presenter) {
    // A model path with no host path fails before anything is read.
    if (!path_.HostPath())
        return path_.HostPath().GetError();
    // Walked before the import: the pages of the file it touches (whole cached folios, up to
    // 2 MiB each) then do not come on top of the scene.
    namesMeshFiles_ = ModelNamesMeshFiles(*path_.HostPath());
    // References count for the warning only when the file also has no content root.
    namesReferences_ = namesMeshFiles_ && ContentRoot(*path_.HostPath()).empty();
    LodsWatcher watcher(presenter);
    util::Status imported;
    {
        // The scope makes the watcher the presenter for the import and ends with this block,
        // before the watcher is destroyed.
        platform::DialogPresenterScope presenting(watcher);
        imported = plugin_client::ImportThroughPlugin(importer, *path_.HostPath(), scene_);
    }
    answered_ = watcher.Answered();
    lodsRead_ = watcher.Ticked();
    // A dialog that cannot be made (Wine with no display) is never answered: the plug-in then
    // imports with its option as it stood, without the level-of-detail files asked for.
    if (imported && settings_.includeLods && !answered_)
        return util::Fail(util::ErrorKind::Unsupported,
                          "the import's options dialog could not be shown (is there a display?), "
                          "so --include-lods could not be ticked");
    return imported;
}

const CZarnokModel& ImportRun::Document() {
    if (!document_) {
        document_.emplace();
        // A file that fails to load leaves an empty document: nothing is traced, and its report
        // says what was read.
        if (path_.HostPath())
            (void)document_->Load(*path_.HostPath(), answered_ ? lodsRead_ : settings_.includeLods);
    }
    return *document_;
}

std::vector<document::MissingMeshFile> ImportRun::MissingMeshFiles() {
    // A file with no chunk of mesh-file references skips the document read entirely.
    if (!namesMeshFiles_)
        return {};
    return zarnok::document::MissingMeshFiles(Document());
}

std::optional<std::string> ImportRun::ContentRootWarning() {
    // Only a model without a content root can get the warning; a path with no host path gets none.
    if (!path_.HostPath() || !ContentRoot(*path_.HostPath()).empty())
        return std::nullopt;
    // Not from the model document, which would be read again only for this.
    return MissingContentRootWarning(namesReferences_,
                                     !plugin_client::SceneBitmapNames(scene_).empty());
}

exporting::CollectedScene ImportRun::Collect(exporting::AlphaChoice alpha, SceneUse use,
                                             exporting::TextureStore* store) {
    exporting::SourceFile source{file_, lodsRead_, settings_.smoothNormals};
    // Only what needs the file's meshes reads it: hard edges or level-of-detail groups.
    if (use != SceneUse::Report && (!settings_.smoothNormals || lodsRead_))
        source.document = &Document();
    if (use == SceneUse::Picture)
        return exporting::CollectSceneForPicture(scene_, alpha, &source);
    // Export and Report both go through CollectScene; the flag tells them apart.
    return exporting::CollectScene(scene_, alpha, use == SceneUse::Export, store, &source);
}

util::Status CheckStrict(const ImportSettings& settings,
                         std::span<const document::MissingMeshFile> missingMeshFiles,
                         const exporting::CollectedScene& exported) {
    const std::size_t textures = exporting::TextureProblemCount(exported);
    // Without --strict, or with nothing missing, the check passes.
    if (!settings.strict || (textures == 0 && missingMeshFiles.empty()))
        return {};
    std::string what;
    if (!missingMeshFiles.empty())
        what = document::MeshFilesMissingCount(missingMeshFiles.size());
    // For example, two missing mesh files and one bad texture give MeshFilesMissingCount's text,
    // then ", 1 texture missing or not decodable", then " (--strict)".
    if (textures != 0)
        what += (what.empty() ? "" : ", ") + std::to_string(textures) +
                (textures == 1 ? " texture" : " textures") + " missing or not decodable";
    return util::Fail(util::ErrorKind::Invalid, what + " (--strict)");
}

void PrintMissingFiles(std::span<const document::MissingMeshFile> missingMeshFiles,
                       const exporting::CollectedScene& exported) {
    for (const std::string& line :
         MissingMeshFileLines(missingMeshFiles, document::kMaxMeshFileLines))
        system::PrintProblem(system::PathForTerminal(line));
    for (const std::string& line :
         exporting::TextureProblemLines(exported, exporting::kMaxTextureLines))
        system::PrintProblem(system::PathForTerminal(line));
}

std::string SizeForPeople(std::uint64_t bytes) {
    // Zero gives "0 bytes". Below 10 000 the exact count is given, so 812 gives "812 bytes".
    if (bytes == 1)
        return "1 byte";
    if (bytes < 10'000)
        return std::to_string(bytes) + " bytes";
    static constexpr const char* kUnits[] = {"kB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes) / 1000;
    std::size_t unit = 0;
    // The loop moves to the next unit while the value would print as 1000.0 or more, and stops at
    // TB. For example, 14 200 bytes give "14.2 kB". 999 950 bytes give 999.95 kB, which would
    // round to "1000.0 kB", so it becomes "1.0 MB".
    while (value >= 999.95 && unit + 1 < std::size(kUnits)) {
        value /= 1000;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    return text;
}

void PrintWritten(std::span<const output::OutputFile> files) {
    for (const output::OutputFile& file : files) {
        const std::string line = "Wrote " + system::PathForTerminal(file.path) + " (" +
                                 SizeForPeople(file.content.size()) + ")\n";
        std::fputs(line.c_str(), stderr);
    }
    // Each line is written whole with one fputs, and standard error is flushed once after the last
    // line.
    std::fflush(stderr);
}

util::Status CheckNamedOutputs(const std::string& file, std::span<const std::string> outputs) {
    output::FileIdentities model;
    // The model itself is listed as an input, so an output naming it is refused.
    model.AddFile(file);
    if (util::Status usable = output::CheckOutputTargets(outputs, model); !usable)
        return usable;
    return output::CheckOutputPlaces(outputs);
}

int DeliverOutputs(const ImportRun& run, std::span<const output::OutputFile> outputs, bool quiet) {
    // Standard output must be finished first; if that fails, nothing is written.
    if (const util::Status printed = system::FinishStandardOutput(); !printed) {
        system::PrintProblem(printed.GetError().message);
        return 1;
    }
    // Write checks again, this time against every file the run read and not only the model.
    if (const util::Status written = run.Write(outputs); !written) {
        system::PrintProblem(written.GetError().message);
        return 1;
    }
    if (!quiet)
        core::PrintWritten(outputs);
    return 0;
}

output::FileIdentities ImportRun::Inputs() const {
    output::FileIdentities inputs;
    inputs.AddFile(file_);
    // Besides the model, the inputs are the files opened during the run and the images the scene's
    // bitmaps name.
    inputs.AddOpened(opened_);
    inputs.AddSceneBitmaps(scene_);
    return inputs;
}

util::Status ImportRun::Write(std::span<const output::OutputFile> files) const {
    std::vector<std::string> paths;
    for (const output::OutputFile& file : files)
        paths.push_back(file.path);
    // All targets are checked before any file is written, so a failed check leaves every output
    // unwritten.
    if (util::Status usable = CheckOutputTargets(paths, Inputs()); !usable)
        return usable;
    return WriteOutputFiles(files);
}

}  // namespace zarnok::core
