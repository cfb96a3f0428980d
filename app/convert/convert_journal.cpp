/*
 * Turns a journal into report entries: ReadJournal opens the path only if it is a regular file
 * within the size limit, reads it whole and passes the text to JournalFromText. That function
 * splits the text into complete lines, drops everything when the first line's options differ from
 * this run's, and keeps each later line that EntryFromLine accepts.
 */
#include "app/convert/convert_journal.h"

#include <fstream>

#include "util/utf8_path.h"

namespace zarnok::convert {

namespace fs = std::filesystem;

std::vector<FileResult> JournalFromText(std::string_view text, const fs::path& outDir,
                                        const ReportOptions& options) {
    std::vector<FileResult> entries;
    bool first = true;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // A last line without its end is one the writer did not finish.
        if (end == std::string_view::npos)
            break;
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        // The first complete line is the header; if it does not parse, or names other options, the
        // journal gives no entries at all.
        if (first) {
            const std::optional<ReportOptions> written = OptionsFromLine(line);
            if (!written || *written != options)
                return {};
            first = false;
        } else if (std::optional<FileResult> entry = EntryFromLine(line, outDir)) {
            entries.push_back(std::move(*entry));
        }
    }
    return entries;
}

std::vector<FileResult> ReadJournal(const std::string& path, const fs::path& outDir,
                                    const ReportOptions& options, std::uint64_t sizeLimit) {
    // Only a regular file is opened, as for the report: a FIFO would hang, a device never end.
    std::error_code error;
    const fs::path file = util::PathFromUtf8(path);
    if (!fs::is_regular_file(fs::status(file, error)))
        return {};
    const std::uintmax_t size = fs::file_size(file, error);
    if (error || size > sizeLimit)
        return {};
    try {
        std::ifstream in(file, std::ios::binary);
        std::string text(static_cast<std::size_t>(size), '\0');
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        // The file can shrink between file_size and the read, so the text is cut to the bytes
        // actually read.
        text.resize(static_cast<std::size_t>(in.gcount()));
        return JournalFromText(text, outDir, options);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

}  // namespace zarnok::convert
