// A command line the program cannot take gets one line that says what is wrong and how to put
// it right, and exit status 2; the help reads as a person writes it.

#include <gtest/gtest.h>

#include "tests/app/program_fixture.h"

namespace {

using namespace program_test;
using testing_support::ProgramResult;

// Each case pairs an argument list with the exact message expected after the program's name
// prefix. A misspelt option gets the nearest real name as a suggestion, an unrelated one
// (--frobnicate) gets none, and every line ends with the help command for the subcommand that was
// typed, or the top-level help when none was.
TEST(UsageErrors, OneLineWithTheFixAndTheHelpToRead) {
    TempContent content;
    const std::string model = content.Write("meshes/m.model", Triangles({"m"}));
    const std::string folder = content.root.string();
    const struct {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{"import", "--yes", model, "--content-rot", folder},
         "unknown option --content-rot; did you mean --content-root? (zarnok import --help)"},
        {{"convert", folder, "-o", "out", "--incldue", "*.model"},
         "unknown option --incldue; did you mean --include? (zarnok convert --help)"},
        {{"render", model, "-o", "x.png", "--vew=top"},
         "unknown option --vew; did you mean --view? (zarnok render --help)"},
        {{"import", model, "--frobnicate"}, "unknown option --frobnicate (zarnok import --help)"},
        {{"--verison"}, "unknown option --verison; did you mean --version? (zarnok --help)"},
        {{"import"}, "import needs FILE (the .model or .mesh file) (zarnok import --help)"},
        {{"convert", folder},
         "convert needs --output OUTDIR (the folder the conversions go to) (zarnok convert "
         "--help)"},
        {{"import", model, "--output"},
         "--output needs a value: --output OUT (zarnok import --help)"},
        {{"render", model, "-o", "x.png", "--view"},
         "--view needs a value: --view iso|front|back|left|right|top (zarnok render --help)"},
        {{"import", model, model},
         "too many arguments; not expected: " + model + " (zarnok import --help)"},
        {{}, "a command is needed (zarnok --help)"},
    };
    for (const auto& c : cases) {
        // The arguments are joined with spaces so that a failing case names its command line in
        // the trace; the empty case shows as an empty trace.
        std::string shown;
        for (const std::string& arg : c.args)
            shown += arg + " ";
        SCOPED_TRACE(shown);
        const ProgramResult run = Zarnok(c.args);
        // Exit status 2 marks a usage error. The error output must equal one line exactly, so any
        // extra text on stderr fails the comparison.
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_EQ(run.err, "zarnok: " + c.line + "\n");
    }
}

// No parser notation: value words, defaults in words, no validator names.
TEST(UsageErrors, HelpNamesValuesAsWords) {
    // Each subcommand's help is searched for parser-style fragments: type tags, range brackets,
    // "=value" defaults, REQUIRED markers and exclusion lists.
    for (const char* command : {"import", "convert", "render", "inspect", "serve"}) {
        SCOPED_TRACE(command);
        const ProgramResult help = Zarnok({command, "--help"});
        ASSERT_EQ(help.exitStatus, 0) << help.err;
        for (const char* notation : {"DIR:DIR", " TEXT", ":INT", "INT in [", "=300", "=8080",
                                     " REQUIRED", "Excludes:", ":{"}) {
            EXPECT_EQ(help.out.find(notation), std::string::npos) << notation << "\n" << help.out;
        }
    }
    // Besides what must be absent, the render and import help must spell choices as pipe-separated
    // words and give defaults in parentheses.
    const ProgramResult render = Zarnok({"render", "--help"});
    EXPECT_NE(render.out.find("--view iso|front|back|left|right|top"), std::string::npos)
        << render.out;
    EXPECT_NE(render.out.find("(default iso)"), std::string::npos) << render.out;
    const ProgramResult import = Zarnok({"import", "--help"});
    // The trailing space checks that DIR is followed by plain text, not by notation such as ":DIR"
    // attached to it.
    EXPECT_NE(import.out.find("--content-root DIR "), std::string::npos) << import.out;
    EXPECT_NE(import.out.find("--alpha blend|mask|opaque|auto"), std::string::npos) << import.out;
}

}  // namespace
