/*
 * Gathers what earlier runs made, keyed by each entry's first output. It reads the report at
 * `reportPath`, or the old-named report in OUTDIR when that one is not found, and keeps its
 * entries only when its options match. The journal's entries are then laid over them.
 */
#include "app/convert/earlier_run.h"

#include <algorithm>

#include "app/convert/convert_journal.h"
#include "app/convert/report_place.h"
#include "app/system/console_output.h"

namespace zarnok::convert {

EarlierRun ReadEarlierRun(const std::string& reportPath, const std::filesystem::path& outDir,
                          std::size_t files, const ReportOptions& options) {
    EarlierRun previous;
    // The size cap grows with the number of files, so a large run's report is not rejected for
    // size alone.
    const std::uint64_t limit =
        std::max<std::uint64_t>(kReportSizeLimit, files * kReportBytesPerFile);
    std::string read = reportPath;
    util::Result<ConvertReport> earlier = ReadReport(read, outDir, limit);
    // Only a missing report falls back to the old name; any other error is reported below.
    if (!earlier && earlier.GetError().kind == util::ErrorKind::NotFound) {
        read = (outDir / kOldReportName).string();
        earlier = ReadReport(read, outDir, limit);
    }
    // `read` names whichever file was read last. A report missing under both names is silent.
    if (!earlier && earlier.GetError().kind != util::ErrorKind::NotFound)
        system::PrintProblem(system::PathForTerminal(read) +
                             ": ignored: " + earlier.GetError().message);
    if (earlier && earlier->options == options) {
        // `emplace` keeps the first entry for a repeated output. The moves are done because
        // `earlier` is not used afterwards.
        for (FileResult& file : earlier->files)
            previous.entries.emplace(file.outputs.front(), std::move(file));
    }
    previous.journaled = ReadJournal(JournalPath(reportPath), outDir, options, limit);
    // `insert_or_assign` lets a journal entry replace the report's entry for the same output.
    for (const FileResult& file : previous.journaled)
        previous.entries.insert_or_assign(file.outputs.front(), file);
    return previous;
}

}  // namespace zarnok::convert
