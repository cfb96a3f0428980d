#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "app/convert/convert_plan.h"
#include "app/convert/convert_report.h"

namespace zarnok::convert {

// What earlier runs with the same options made, by output: the report, or where there is none
// the one an earlier version wrote into OUTDIR, and over it the journal of a run that did not
// write its report (its entries are newer).
struct EarlierRun {
    EarlierEntries entries;
    std::vector<FileResult> journaled;  // the journal's entries, carried into this run's
};

// Reads the earlier run for a run of `files` files with `options`. A report that cannot be
// trusted as a whole is ignored, saying why on standard error; one entry that cannot is left out.
EarlierRun ReadEarlierRun(const std::string& reportPath, const std::filesystem::path& outDir,
                          std::size_t files, const ReportOptions& options);

}  // namespace zarnok::convert
