/*
 * Implements the worker's line-based traffic on its two pipe descriptors. Bytes read from the
 * request pipe collect in pending_ until a newline completes a line, and lines set aside earlier
 * are handed out before any new one. WriteLine keeps writing until the line and its newline are
 * fully sent.
 */
#include "app/convert/worker_channel.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zarnok::convert {

std::optional<std::string> WorkerChannel::Receive() {
    if (!setAside_.empty()) {
        std::string line = std::move(setAside_.front());
        setAside_.pop_front();
        return line;
    }
    return ReceiveNew();
}

std::optional<std::string> WorkerChannel::ReceiveNew() {
    for (;;) {
        // Lines already buffered are returned before another read; one read may bring several
        // lines, and the rest stay in pending_.
        if (const std::size_t end = pending_.find('\n'); end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        char buffer[65536];
        const ssize_t n = read(requests_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the program closed its end, and any error other than an interruption also
        // ends the stream; a partial line still in pending_ is then never returned.
        if (n <= 0)
            return std::nullopt;
        pending_.append(buffer, static_cast<std::size_t>(n));
    }
}

util::Status WorkerChannel::Send(std::string_view line) {
    return WriteLine(answers_, line);
}

util::Status WriteLine(int fd, std::string_view line) {
    std::string data(line);
    data += '\n';
    // A pipe write may take fewer bytes than asked, so each pass resumes from `written`.
    for (std::size_t written = 0; written < data.size();) {
        const ssize_t n = write(fd, data.data() + written, data.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return util::Fail(util::ErrorKind::WriteFailed,
                              std::string("a worker's pipe: ") + std::strerror(errno));
        written += static_cast<std::size_t>(n);
    }
    return {};
}

}  // namespace zarnok::convert
