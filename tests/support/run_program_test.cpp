/*
 * Tests RunProgram through /bin/sh scripts and direct programs. They cover separate standard
 * output and error larger than a pipe, given standard input with a NUL and the /dev/null default,
 * environment changes seen only by the child, the working directory, and timeouts that kill
 * background grandchildren. They also cover signal reporting, peak memory, and the exact kind and
 * message of each start failure. Shell turns a start failure into a test failure and an empty
 * result.
 */
#include "tests/support/run_program.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <thread>

namespace {

using namespace std::chrono_literals;
using testing_support::ProgramResult;
using testing_support::RunOptions;
using testing_support::RunProgram;

// A shell script's run, which must have started.
ProgramResult Shell(const std::string& script, const RunOptions& options = {}) {
    zarnok::util::Result<ProgramResult> run = RunProgram({"/bin/sh", "-c", script}, options);
    EXPECT_TRUE(run.Ok()) << run.GetError().message;
    // An empty result lets the caller's expectations fail instead of reading a missing value.
    return run.Ok() ? std::move(run).Value() : ProgramResult{};
}

RunOptions WithTimeLimit(std::chrono::milliseconds limit) {
    RunOptions options;
    options.timeLimit = limit;
    return options;
}

// Whether the process has ended (gone, or a zombie waiting for its new parent), waiting a few
// seconds for it to go.
bool Ended(pid_t pid) {
    // Polls /proc/pid/stat up to 100 times, 50 ms apart, about five seconds in all; a file that
    // cannot be read means the process is gone.
    const std::string stat = "/proc/" + std::to_string(pid) + "/stat";
    for (int tries = 0; tries < 100; ++tries) {
        std::ifstream in(stat);
        std::string line;
        if (!std::getline(in, line))
            return true;
        // "pid (command) state ...": the state follows the command's closing parenthesis.
        const std::size_t close = line.rfind(')');
        // rfind is used because the command name itself may contain ')'.
        if (close != std::string::npos && line.compare(close + 1, 3, " Z ") == 0)
            return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

TEST(RunProgram, KeepsStandardOutputAndErrorApartWithTheExitStatus) {
    const ProgramResult run = Shell("printf out; printf err >&2; exit 3");
    EXPECT_EQ(run.out, "out");
    EXPECT_EQ(run.err, "err");
    EXPECT_EQ(run.exitStatus, 3);
    EXPECT_EQ(run.signal, 0);
    EXPECT_FALSE(run.timedOut);

    // More than a pipe holds, with nobody reading while the child runs.
    const ProgramResult large = Shell("head -c 1000000 /dev/zero; head -c 300000 /dev/zero >&2");
    EXPECT_EQ(large.out.size(), 1000000u);
    EXPECT_EQ(large.err.size(), 300000u);
    EXPECT_EQ(large.exitStatus, 0);
}

TEST(RunProgram, GivesTheInputOrNothingOnStandardInput) {
    RunOptions options;
    // The length 19 keeps the embedded NUL and the text after it, which the const char*
    // constructor would cut off.
    options.input = std::string("two\nlines\0and a nul", 19);
    EXPECT_EQ(Shell("cat", options).out, *options.input);
    // cat reads /dev/null, sees end-of-file at once and prints nothing.
    EXPECT_EQ(Shell("cat; echo end").out, "end\n");
}

TEST(RunProgram, ChangesTheEnvironmentOfTheChildOnly) {
    ASSERT_EQ(setenv("ZARNOK_RUN_KEPT", "kept", 1), 0);
    ASSERT_EQ(setenv("ZARNOK_RUN_REMOVED", "here", 1), 0);
    RunOptions options;
    options.environment = {{"ZARNOK_RUN_SET", "set"}, {"ZARNOK_RUN_REMOVED", std::nullopt}};
    // ${VAR-gone} expands to "gone" only when the variable is unset, not when it is empty.
    const ProgramResult run = Shell(
        R"(printf '%s %s %s' "$ZARNOK_RUN_KEPT" "$ZARNOK_RUN_SET" "${ZARNOK_RUN_REMOVED-gone}")",
        options);
    EXPECT_EQ(run.out, "kept set gone");
    // The test process's own environment must be unchanged.
    EXPECT_STREQ(getenv("ZARNOK_RUN_REMOVED"), "here");
    EXPECT_EQ(getenv("ZARNOK_RUN_SET"), nullptr);
}

TEST(RunProgram, StartsInTheWorkingDirectoryGiven) {
    RunOptions options;
    options.workingDirectory = "/";
    EXPECT_EQ(Shell("pwd -P", options).out, "/\n");
}

TEST(RunProgram, KillsAChildThatRunsPastItsTimeLimit) {
    const zarnok::util::Result<ProgramResult> run =
        RunProgram({"/bin/sleep", "30"}, WithTimeLimit(200ms));
    ASSERT_TRUE(run.Ok()) << run.GetError().message;
    EXPECT_TRUE(run->timedOut);
    EXPECT_EQ(run->signal, SIGKILL);
    EXPECT_EQ(run->exitStatus, -1);
    // The kill comes only after the 200 ms deadline.
    EXPECT_GE(run->seconds, 0.2);
}

TEST(RunProgram, KillsWhatTheChildStartedWhenTheTimeLimitComes) {
    // The shell prints the id of the process it starts in the background, then waits for it.
    const ProgramResult run = Shell("sleep 30 & echo $!; wait", WithTimeLimit(200ms));
    EXPECT_TRUE(run.timedOut);
    ASSERT_NE(run.out, "");
    EXPECT_TRUE(Ended(std::stoi(run.out))) << run.out;
}

TEST(RunProgram, ReportsTheSignalThatEndedTheChild) {
    // The shell sends SIGTERM to itself, so it ends by a signal with no exit status.
    const ProgramResult run = Shell("kill -TERM $$");
    EXPECT_EQ(run.signal, SIGTERM);
    EXPECT_EQ(run.exitStatus, -1);
    EXPECT_FALSE(run.timedOut);
}

TEST(RunProgram, PeakMemoryCountsWhatTheChildWaitedFor) {
    // tail keeps the last 100 MB of its input resident until it has read all of it.
    const ProgramResult large = Shell("head -c 100000000 /dev/zero | tail -c 100000000 >/dev/null");
    const ProgramResult small = Shell("true");
    // 100,000,000 bytes are about 97,656 KB, so more than 95,000 shows tail's memory was counted.
    EXPECT_GT(large.peakMemoryKb, 95000);
    EXPECT_LT(small.peakMemoryKb, large.peakMemoryKb - 50000);
}

TEST(RunProgram, FailsWhenTheProgramCannotBeStarted) {
    RunOptions nowhere;
    nowhere.workingDirectory = "/no/such/directory";
    const struct {
        std::vector<std::string> args;
        RunOptions options;
        zarnok::util::ErrorKind kind;
        std::string message;
    } cases[] = {
        {{"/no/such/program"},
         {},
         zarnok::util::ErrorKind::NotFound,
         "cannot start /no/such/program: No such file or directory"},
        {{"/bin/sh", "-c", "true"},
         nowhere,
         zarnok::util::ErrorKind::NotFound,
         "cannot start /bin/sh in /no/such/directory: No such file or directory"},
        {{"/"}, {}, zarnok::util::ErrorKind::NotReadable, "cannot start /: Permission denied"},
        {{}, {}, zarnok::util::ErrorKind::Internal, "no program to run"},
    };
    for (const auto& c : cases) {
        const zarnok::util::Result<ProgramResult> run = RunProgram(c.args, c.options);
        ASSERT_FALSE(run.Ok()) << c.message;
        EXPECT_EQ(run.GetError().kind, c.kind) << c.message;
        EXPECT_EQ(run.GetError().message, c.message);
    }
}

}  // namespace
