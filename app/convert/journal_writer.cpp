/*
 * Builds the journal by first writing the whole file with the options line and the carried
 * entries, then reopening it for appending. `Add` queues entry lines in memory, and `Flush` writes
 * them in one go. A flush happens when a batch fills, when `FlushIfDue` finds the interval passed,
 * or when the writer is destroyed.
 */
#include "app/convert/journal_writer.h"

#include <filesystem>

#include "util/utf8_path.h"

namespace zarnok::convert {

namespace fs = std::filesystem;

util::Result<JournalWriter> JournalWriter::Start(const output::OutputRoot& root,
                                                 const std::string& path,
                                                 const ReportOptions& options,
                                                 std::span<const FileResult> carried) {
    std::string start = OptionsLine(options) + "\n";
    for (const FileResult& file : carried)
        start += EntryLine(file) + "\n";
    std::error_code error;
    // The error is not checked here.
    fs::create_directories(util::PathFromUtf8(path).parent_path(), error);
    const output::OutputFile first{path, std::move(start)};
    if (util::Status written = root.Write({&first, 1}); !written)
        return written.GetError();
    // Append mode makes later entries follow the start just written.
    File file(std::fopen(util::PathFromUtf8(path).string().c_str(), "ab"), std::fclose);
    if (!file)
        return util::Fail(util::ErrorKind::WriteFailed, path + ": cannot be opened to add to");
    return JournalWriter(std::move(file));
}

void JournalWriter::Add(const FileResult& file) {
    // The interval counts from the oldest entry not yet flushed.
    if (pendingCount_ == 0)
        firstPending_ = std::chrono::steady_clock::now();
    pending_ += EntryLine(file);
    pending_ += '\n';
    // With kBatch 32, the 32nd queued entry flushes at once.
    if (++pendingCount_ >= kBatch)
        Flush();
    else
        FlushIfDue();
}

void JournalWriter::FlushIfDue() {
    if (pendingCount_ > 0 && std::chrono::steady_clock::now() - firstPending_ >= kInterval)
        Flush();
}

void JournalWriter::Flush() {
    // A moved-from writer has a null file, so its destructor writes nothing.
    if (!file_ || pending_.empty())
        return;
    // A failed write leaves the journal short: the next run converts those files again.
    std::fwrite(pending_.data(), 1, pending_.size(), file_.get());
    // `fflush` hands the lines to the system, so they survive the process being killed.
    std::fflush(file_.get());
    pending_.clear();
    pendingCount_ = 0;
}

JournalWriter::~JournalWriter() {
    Flush();
}

}  // namespace zarnok::convert
