/*
 * Runs the built program as a child process and checks what it prints and the status it exits
 * with, for version flags, misspelled commands and help requests. RunZarnok puts the program path
 * in front of the arguments and hands them to RunProgram. Lines splits the captured output so
 * tests can count lines and check each one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace {

using testing_support::ProgramResult;
using testing_support::RunProgram;

// If the launch fails, a test failure is recorded and an empty result is returned, so the calling
// test goes on and fails on its own checks rather than crashing.
ProgramResult RunZarnok(const std::vector<std::string>& arguments) {
    std::vector<std::string> command{ZARNOK_PROGRAM};
    command.insert(command.end(), arguments.begin(), arguments.end());
    auto result = RunProgram(command);
    EXPECT_TRUE(result) << result.GetError().message;
    return result ? *result : ProgramResult{};
}

// Splits on '\n' with no empty piece after a final newline: "a\n" gives ["a"], "a\n\nb" gives
// ["a", "", "b"], and "" gives nothing.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

// rfind(prefix, 0) == 0 is a starts-with test; the version line may go on past the version, and
// the pictures line must hold more than its label. The plug-in line must match exactly, built from
// the plugin folder macro.
TEST(ProgramIdentity, VersionNamesTheProgramItsPluginAndWhatDraws) {
    for (const char* flag : {"--version", "-V"}) {
        SCOPED_TRACE(flag);
        const ProgramResult run = RunZarnok({flag});
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        const std::vector<std::string> lines = Lines(run.out);
        ASSERT_EQ(lines.size(), 3u) << run.out;
        // "zarnok 0.1.0", then " (git <commit>)" when built from a checkout.
        EXPECT_EQ(lines[0].rfind(std::string("zarnok ") + ZARNOK_VERSION, 0), 0u) << lines[0];
        EXPECT_EQ(lines[1], std::string("plug-in: ") + ZARNOK_PLUGINS +
                                "/ZarnokMeshImport.dli, LibVersion 0x23281500 (release 9000, "
                                "interface 21, revision 0)");
        EXPECT_EQ(lines[2].rfind("pictures: ", 0), 0u) << lines[2];
        EXPECT_GT(lines[2].size(), std::string("pictures: ").size());
    }
}

// The misspelled command is tried alone, after "--help" and after "help". Each must exit with
// status 2 and a one-line error naming it, and print nothing to standard output.
TEST(ProgramIdentity, UnknownCommandIsNamed) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"imprt", "a.model"}, {"--help", "imprt"}, {"help", "imprt"}}) {
        SCOPED_TRACE(arguments[0] + " " + arguments[1]);
        const ProgramResult run = RunZarnok(arguments);
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_NE(run.err.find("unknown command 'imprt'"), std::string::npos) << run.err;
        EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

// For every command, "help X" and "X --help" must print the same text, which names the program
// followed by the command. Plain "help" must match "--help".
TEST(ProgramIdentity, HelpOfACommandIsThatCommandsHelp) {
    for (const char* command : {"import", "convert", "render", "plugins"}) {
        SCOPED_TRACE(command);
        const ProgramResult asked = RunZarnok({"help", command});
        const ProgramResult direct = RunZarnok({command, "--help"});
        EXPECT_EQ(asked.exitStatus, 0) << asked.err;
        EXPECT_EQ(asked.out, direct.out);
        EXPECT_NE(asked.out.find(std::string("zarnok ") + command), std::string::npos) << asked.out;
    }
    const ProgramResult program = RunZarnok({"help"});
    EXPECT_EQ(program.exitStatus, 0);
    EXPECT_EQ(program.out, RunZarnok({"--help"}).out);
}

}  // namespace
