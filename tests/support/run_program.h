#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "util/result.h"

// Starting a program in a child process, for the tests and the benchmarks.
namespace testing_support {

struct RunOptions {
    // Past this the child, and every process in its process group, is killed.
    std::chrono::milliseconds timeLimit = std::chrono::seconds(60);
    // Standard input; without it, /dev/null.
    std::optional<std::string> input;
    // Variables set (a value) or removed (no value) for the child; the rest are inherited.
    std::map<std::string, std::optional<std::string>> environment;
    // Where the child starts; empty: the caller's working directory.
    std::filesystem::path workingDirectory;
    // Run as the unprivileged user 'nobody' (uid and gid 65534); needs root.
    bool asNobody = false;
};

// How one run ended and what it wrote.
struct ProgramResult {
    int exitStatus = -1;  // -1 when the program did not exit normally
    int signal = 0;       // the signal that ended it, when one did
    bool timedOut = false;
    std::string out;        // standard output
    std::string err;        // standard error
    double seconds = 0;     // wall time from start to reaped
    long peakMemoryKb = 0;  // ru_maxrss, which counts from the peak of the image replaced at exec
};

// Runs args[0] (a path; PATH is not searched) with the arguments that follow, in a process group
// of its own, and waits for it to end or for the time limit. Fails only when the program cannot
// be started.
zarnok::util::Result<ProgramResult> RunProgram(const std::vector<std::string>& args,
                                               const RunOptions& options = {});

// For a child the caller forked itself: replaces the process with args[0], or exits with 127.
[[noreturn]] void ExecProgram(const std::vector<std::string>& args);

}  // namespace testing_support
