#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace zarnok::convert {

// Writes `line` and a newline to the pipe `fd`, whole.
[[nodiscard]] util::Status WriteLine(int fd, std::string_view line);

// The worker's end of its pipes to the program: requests come in on one descriptor, answers go
// out on the other, a line each.
class WorkerChannel {
public:
    WorkerChannel(int requests, int answers) : requests_(requests), answers_(answers) {}

    // The next request: the oldest line set aside, else the next from the pipe; nothing once
    // the program has closed its end.
    std::optional<std::string> Receive();
    // The next line from the pipe, passing over lines set aside.
    std::optional<std::string> ReceiveNew();
    // Keeps `line` for a later Receive (a request that came while the worker awaited an answer).
    void SetAside(std::string line) { setAside_.push_back(std::move(line)); }
    [[nodiscard]] util::Status Send(std::string_view line);

private:
    int requests_;
    int answers_;
    std::string pending_;
    std::deque<std::string> setAside_;
};

}  // namespace zarnok::convert
