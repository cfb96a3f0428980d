#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/convert/convert_report.h"

// A run's journal, beside its report (report_place.h): a line for each file as it finishes, so
// that a run that is killed (SIGKILL, the OOM killer, a power cut) keeps what it finished. The
// next run merges it over the report it read and removes it once its own report is in place.
// Its first line holds the format, version and options of the run; each other line one report
// entry (convert_report.h).
namespace zarnok::convert {

// The entries of a journal's text written by a run of `options` into `outDir`, in the order
// written. The journal is as untrusted as the report: each line is checked by the report's own
// rules and one that breaks them (a line torn by the kill, an edited one) is left out; a journal
// of other options or of another format gives nothing.
std::vector<FileResult> JournalFromText(std::string_view text, const std::filesystem::path& outDir,
                                        const ReportOptions& options);

// The same for the journal at `path`; nothing when there is none, or it is not a regular file
// or larger than `sizeLimit`.
std::vector<FileResult> ReadJournal(const std::string& path, const std::filesystem::path& outDir,
                                    const ReportOptions& options, std::uint64_t sizeLimit);

}  // namespace zarnok::convert
