#pragma once

#include <string>
#include <vector>

namespace robustness {

// How one run of a program ended.
struct RunResult {
    bool timedOut = false;  // killed after the time limit
    bool exited = false;
    int exitStatus = -1;
    int signal = 0;           // the signal that ended it, when it did not exit
    std::string errorOutput;  // everything written to standard error
    long peakMemoryKb = 0;    // maximum resident set size
};

struct RunOptions {
    int timeLimitSeconds = 60;
    // Run as the unprivileged user 'nobody' (uid and gid 65534); needs root.
    bool asNobody = false;
};

// Runs `program` with `arguments` in a child process, standard input and output on
// /dev/null, and collects its standard error, exit and peak memory.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const RunOptions& options = {});

}  // namespace robustness
