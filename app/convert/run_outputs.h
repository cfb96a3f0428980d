#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "app/convert/convert_inputs.h"
#include "app/convert/convert_plan.h"
#include "app/output/output_root.h"
#include "util/result.h"

// What a run may write besides its conversions, and what it removes: the report where
// --report puts it, and the outputs that no file of the run writes any more.
namespace zarnok::convert {

// --report may name none of the files the run reads or writes. Before the run: the models,
// their outputs and pictures, the contact sheet and the folders whose files the run names
// itself (OUTDIR/textures, OUTDIR/thumbnails).
[[nodiscard]] util::Status CheckReportBeforeRun(const std::string& report,
                                                const std::filesystem::path& outDir,
                                                const std::vector<ConvertJob>& jobs);

// After the run, with every file it read and wrote known: the meshes and textures too.
[[nodiscard]] util::Status CheckReportAfterRun(const std::string& report,
                                               const std::vector<FileResult>& files);

// Removes the outputs that the earlier report lists and that no file of this run (converted,
// up to date, failed or kept) writes any more: only regular files strictly inside OUTDIR, of
// the kinds this program writes, and never one that is (under another name, as on a file
// system that ignores case) a current output or an input of the run. What lies inside is judged
// by the file's real folder (OutputRoot::RemoveFile), never through a link.
void RemoveStaleOutputs(const output::OutputRoot& root, const EarlierEntries& previous,
                        const std::vector<FileResult>& current,
                        const std::vector<ConvertJob>& jobs);

}  // namespace zarnok::convert
