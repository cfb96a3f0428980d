/*
 * Prepares names and paths for the terminal, prints problems on standard error, and reports output
 * lost on standard output.
 */
#include "app/system/console_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "util/text_encoding.h"

namespace zarnok::system {

std::string NameForTerminal(std::string_view name) {
    return util::EscapeControls(util::Windows1252ToUtf8(name));
}

std::string PathForTerminal(std::string_view path) {
    return util::EscapeControls(util::PathToUtf8(path));
}

void PrintProblem(std::string_view line) {
    // %.*s prints exactly line.size() bytes, since a string_view need not end in NUL.
    std::fprintf(stderr, "zarnok: %.*s\n", static_cast<int>(line.size()), line.data());
}

util::Status FinishStandardOutput() {
    // errno is cleared first, so a failed flush that sets no errno adds no stale reason to the
    // message.
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int flushErrno = errno;
    if (flushed && !std::ferror(stdout))
        return {};
    std::string message = "cannot write to standard output";
    if (!flushed && flushErrno != 0)
        message += std::string(": ") + std::strerror(flushErrno);
    return util::Fail(util::ErrorKind::WriteFailed, message);
}

}  // namespace zarnok::system
