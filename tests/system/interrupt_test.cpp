/*
 * Checks that BlockedInterrupts blocks SIGTERM through nested blocks until the outermost one ends,
 * and that it then restores the mask in place before it. A death test raises SIGTERM inside nested
 * blocks. It expects the process to keep running after the inner block, exit with code 128+SIGTERM
 * when the outer block ends, and remove the registered temporary file first.
 */
#include "app/system/interrupt.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace zarnok {
namespace {

bool TermBlocked() {
    sigset_t current;
    // A null set only reads the current mask without changing it.
    sigprocmask(SIG_BLOCK, nullptr, &current);
    return sigismember(&current, SIGTERM) == 1;
}

TEST(BlockedInterrupts, NestedBlocksHoldSignalsUntilTheOutermostEnds) {
    ASSERT_FALSE(TermBlocked());
    {
        system::BlockedInterrupts outer;
        EXPECT_TRUE(TermBlocked());
        {
            system::BlockedInterrupts inner;
            EXPECT_TRUE(TermBlocked());
        }
        EXPECT_TRUE(TermBlocked()) << "an inner block's end let signals through";
    }
    EXPECT_FALSE(TermBlocked());
}

// What was blocked before the outermost block stays blocked after it.
TEST(BlockedInterrupts, TheMaskBeforeTheBlockComesBack) {
    sigset_t hup;
    sigemptyset(&hup);
    sigaddset(&hup, SIGHUP);
    sigset_t before;
    // `before` keeps the mask from before SIGHUP was blocked.
    sigprocmask(SIG_BLOCK, &hup, &before);
    { system::BlockedInterrupts blocked; }
    sigset_t after;
    // Restores the original mask and captures the one left after the block in `after`.
    sigprocmask(SIG_SETMASK, &before, &after);
    EXPECT_EQ(sigismember(&after, SIGHUP), 1);
    EXPECT_EQ(sigismember(&after, SIGTERM), 0);
}

// A signal that arrives inside nested blocks ends the program at the outermost block's end, as
// the signal would, and the registered temporaries go with it.
TEST(BlockedInterruptsDeathTest, ASignalInsideABlockEndsTheProgramAtItsEnd) {
    const std::filesystem::path temporary = std::filesystem::temp_directory_path() /
                                            ("zarnok_interrupt_test_" + std::to_string(getpid()));
    std::ofstream(temporary) << "partial";
    // The regex requires standard error to end with the first message, so the process went on
    // after the inner block and ended before printing the second.
    EXPECT_EXIT(
        {
            system::InstallInterruptHandlers();
            system::InterruptibleTemporaries temporaries(1);
            temporaries.Add(temporary.string());
            {
                system::BlockedInterrupts outer;
                {
                    system::BlockedInterrupts inner;
                    raise(SIGTERM);
                }
                std::fputs("still running after the inner block\n", stderr);
            }
            std::fputs("still running after the outer block\n", stderr);
            std::exit(0);
        },
        testing::ExitedWithCode(128 + SIGTERM), "after the inner block\n$");
    // Checked in the parent after the child has exited; the removal below only cleans up if the
    // check fails.
    EXPECT_FALSE(std::filesystem::exists(temporary));
    std::filesystem::remove(temporary);
}

}  // namespace
}  // namespace zarnok
