#pragma once

#include <string>
#include <vector>

namespace bench_support {

// One finished child process: wall time from start to reaped, its peak resident set, how it
// ended, and what it wrote.
struct ChildRun {
    double seconds = 0;
    long peakKiB = 0;    // ru_maxrss of the child and what it waited for
    int exitCode = -1;   // -1 when it did not exit normally
    std::string output;  // standard output
    std::string errors;  // standard error
};

// Runs argv[0] (a path) with the arguments that follow, in a fresh process, and waits for it.
// Throws when it cannot be started or has not ended after half an hour.
ChildRun RunChild(const std::vector<std::string>& argv);

}  // namespace bench_support
