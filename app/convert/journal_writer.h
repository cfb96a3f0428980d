#pragma once

#include <chrono>
#include <cstdio>
#include <memory>
#include <span>
#include <string>

#include "app/convert/convert_report.h"
#include "app/output/output_root.h"
#include "util/result.h"

// Writes a run's journal (convert_journal.h).
namespace zarnok::convert {

// Appends the entries of files as they finish, flushed in batches: every kBatch entries or
// kInterval after the first one not yet flushed, whichever comes first, and at the end.
class JournalWriter {
public:
    static constexpr std::size_t kBatch = 32;
    static constexpr std::chrono::milliseconds kInterval{1000};

    // Starts the journal at `path` (written through `root` when it lies in OUTDIR): the options
    // line, then `carried`, the entries of an earlier journal that the run merged, so that a run
    // killed again keeps them.
    static util::Result<JournalWriter> Start(const output::OutputRoot& root,
                                             const std::string& path, const ReportOptions& options,
                                             std::span<const FileResult> carried);

    void Add(const FileResult& file);
    // Flushes when the interval has passed; called as the run ticks.
    void FlushIfDue();
    void Flush();

    JournalWriter(JournalWriter&&) = default;
    JournalWriter& operator=(JournalWriter&&) = default;
    ~JournalWriter();

private:
    using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;
    explicit JournalWriter(File file) : file_(std::move(file)) {}

    File file_;
    std::string pending_;
    std::size_t pendingCount_ = 0;
    std::chrono::steady_clock::time_point firstPending_;
};

}  // namespace zarnok::convert
