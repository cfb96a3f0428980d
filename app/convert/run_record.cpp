/*
 * Writes a run's closing files in one OutputRoot::Write call: the report and, when a contact sheet
 * is due, the 3D viewer's files followed by index.html. A report path the user named is first
 * checked again against everything the run read and wrote. The viewer is optional: if its files
 * cannot be found or placed, the problem is printed and the sheet goes out without them.
 */
#include "app/convert/run_record.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "app/convert/contact_cards.h"
#include "app/convert/run_outputs.h"
#include "app/gallery/contact_sheet.h"
#include "app/gallery/viewer_files.h"
#include "app/output/output_file.h"
#include "app/system/console_output.h"
#include "app/system/install_layout.h"
#include "util/utf8_path.h"

namespace zarnok::convert {
namespace {

namespace fs = std::filesystem;

// The 3D viewer's files, each checked to go where it is named inside OUTDIR; a failure is said
// and the sheet is written without them.
std::vector<output::OutputFile> ViewerFilesFor(const output::OutputRoot& root) {
    const fs::path& outDir = root.Named();
    // A missing data directory is carried into `viewer` as its error, so one branch below reports
    // both kinds of failure.
    const util::Result<std::string> data = system::ProgramDataDirectory();
    const util::Result<std::vector<output::OutputFile>> viewer =
        data ? gallery::ViewerFiles(util::PathFromUtf8(*data), outDir)
             : util::Result<std::vector<output::OutputFile>>(data.GetError());
    util::Status placed = viewer ? util::Status() : util::Status(viewer.GetError());
    // The loop stops at the first folder or place check that fails, and then every viewer file is
    // dropped, not only the failing one.
    for (std::size_t i = 0; placed && viewer && i < viewer->size(); ++i) {
        const std::string& path = (*viewer)[i].path;
        placed = root.MakeFolders(util::PathFromUtf8(path).parent_path());
        if (placed)
            placed = root.CheckPlace(path);
    }
    if (placed)
        return *viewer;
    if (viewer)
        system::PrintProblem(placed.GetError().message +
                             " (the sheet is written without the 3D viewer)");
    else
        system::PrintProblem(system::PathForTerminal(viewer.GetError().message));
    return {};
}

}  // namespace

util::Status WriteRunRecord(const RecordSettings& settings, const output::OutputRoot& root,
                            const std::string& reportPath, const ConvertReport& report,
                            const EarlierEntries& previous) {
    const fs::path& outDir = root.Named();
    if (settings.reportNamed) {
        if (util::Status usable = CheckReportAfterRun(reportPath, report.files); !usable) {
            system::PrintProblem("--report " + usable.GetError().message);
            return usable;
        }
    }
    std::error_code error;
    // A sheet is written on --gallery, or to keep an existing sheet current when an earlier entry
    // had a thumbnail and OUTDIR/index.html is still a regular file. An error from is_regular_file
    // counts as no sheet.
    const bool sheet =
        settings.gallery ||
        (std::any_of(previous.begin(), previous.end(),
                     [](const auto& entry) { return !entry.second.thumbnail.empty(); }) &&
         fs::is_regular_file(outDir / "index.html", error));
    // The report is always in the batch; any sheet files are appended after it.
    std::vector<output::OutputFile> outputs{{reportPath, ReportToJson(report)}};
    if (sheet) {
        // The 3D viewer's files go before the sheet that loads them; without them the sheet
        // still shows its pictures.
        std::vector<output::OutputFile> viewer = ViewerFilesFor(root);
        outputs.insert(outputs.end(), std::make_move_iterator(viewer.begin()),
                       std::make_move_iterator(viewer.end()));
        // Cards are built from this run's files, and the page title uses OUTDIR's last path
        // element.
        outputs.push_back(
            {(outDir / "index.html").string(),
             gallery::ContactSheetHtml(ContactCards(outDir, report.files),
                                       "zarnok: " + util::PathToUtf8(outDir.filename().string()))});
    }
    // A failure is printed here as well as returned, so callers need not print it again.
    util::Status written = root.Write(outputs);
    if (!written)
        system::PrintProblem(written.GetError().message);
    return written;
}

}  // namespace zarnok::convert
