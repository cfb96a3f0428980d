#pragma once

#include <string>

#include "app/convert/convert_plan.h"
#include "app/convert/convert_report.h"
#include "app/output/output_root.h"
#include "util/result.h"

namespace zarnok::convert {

// How a run records itself.
struct RecordSettings {
    bool reportNamed = false;  // --report named the report's file: it is checked again
    bool gallery = false;      // --gallery: the contact sheet is written
};

// Writes the report and, with --gallery or over an OUTDIR whose earlier run drew pictures, the
// contact sheet (the files this run converted then lose their old pictures). A failure is also
// said on standard error.
[[nodiscard]] util::Status WriteRunRecord(const RecordSettings& settings,
                                          const output::OutputRoot& root,
                                          const std::string& reportPath,
                                          const ConvertReport& report,
                                          const EarlierEntries& previous);

}  // namespace zarnok::convert
