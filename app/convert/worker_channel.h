#pragma once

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

    // The next request; nothing once the program has closed its end.
    std::optional<std::string> Receive();
    [[nodiscard]] util::Status Send(std::string_view line);

private:
    int requests_;
    int answers_;
    std::string pending_;
};

}  // namespace zarnok::convert
