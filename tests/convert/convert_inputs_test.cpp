/*
 * Tests how the convert command picks its inputs. GlobMatches is checked against a table of
 * patterns and relative paths. The Folders fixture builds small trees in a temporary folder, turns
 * named inputs into an InputSelection, and compares what FindConvertJobs returns through
 * Describe's one-line summaries. The cases cover mirrored output paths, include and exclude
 * filters, colliding and device-named outputs, refused inputs and output folders, and the message
 * NothingToConvert gives when no job is found. Every case checks the order of the jobs as well as
 * their content, so a change to how inputs are walked or ordered shows here.
 */
#include "app/convert/convert_inputs.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace zarnok::convert;
namespace fs = std::filesystem;

TEST(GlobMatches, MatchesTheWholeRelativePathWithoutCase) {
    const struct {
        const char* glob;
        const char* relative;
        bool matches;
    } cases[] = {
        {"*.model", "meshes/a.model", true},  // '*' crosses '/'
        {"*.model", "meshes/a.mesh", false},
        {"*.MODEL", "Meshes/A.Model", true},
        {"meshes/*", "meshes/sub/a.model", true},
        {"meshes/*.model", "other/a.model", false},
        {"a.model", "meshes/a.model", false},  // the whole path, not its name
        {"*/lod/*", "meshes/lod/x.model", true},
        {"*/lod/*", "meshes/lodge/x.model", false},
        {"props/?.model", "props/a.model", true},
        {"props/?.model", "props/ab.model", false},
        {"props/?.model", "props/.model", false},
        {"[ab]*", "B/x.model", true},
        {"[!ab]*", "a/x.model", false},
        {"[!ab]*", "c/x.model", true},
        {"*crate*", "meshes/Big_CRATE_2.model", true},
        {"*", ".hidden/x.model", true},
    };
    // The message prints the glob and the path, so a failing row of the table can be told from the
    // others.
    for (const auto& c : cases)
        EXPECT_EQ(GlobMatches(c.glob, c.relative), c.matches) << c.glob << " " << c.relative;
}

// Files in a temporary directory, removed afterwards.
class Folders : public testing::Test {
protected:
    // The temporary folder every case writes in; TearDown removes it whole.
    fs::path base;

    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "zarnok-jobs-XXXXXX").string();
        // mkdtemp fills in the XXXXXX of the pattern in place, which is why base is taken from
        // pattern afterwards; a failure stops the test in SetUp.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        base = pattern;
    }
    void TearDown() override { fs::remove_all(base); }

    // The one byte "x" is enough content, because only a file's existence, name and kind are used
    // to find jobs.
    std::string Put(const std::string& relative) const {
        const fs::path path = base / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "x";
        return path.string();
    }
    std::string Path(const std::string& relative) const { return (base / relative).string(); }

    // Resolves each input below base and sends outputs to base/out with ".glb". meshes, include
    // and exclude are left at their defaults for the cases to set.
    InputSelection Selection(std::vector<std::string> inputs) const {
        InputSelection selection;
        for (std::string& input : inputs)
            selection.inputs.push_back(Path(input));
        selection.outDir = base / "out";
        selection.extension = ".glb";
        return selection;
    }
};

// What each job would say: its relative path, output below the output folder and renamedFrom.
std::vector<std::string> Describe(const std::vector<ConvertJob>& jobs, const fs::path& out) {
    std::vector<std::string> lines;
    for (const ConvertJob& job : jobs) {
        // The output is shown relative to the output folder, so base/out/meshes/b.glb reads
        // "meshes/b.glb"; "(not ...)" is added only when the job was given a name other than its
        // natural one.
        std::string line = job.relative + " -> " + job.output.lexically_relative(out).string();
        if (!job.renamedFrom.empty())
            line += " (not " + fs::path(job.renamedFrom).lexically_relative(out).string() + ")";
        lines.push_back(line);
    }
    return lines;
}

// Only .model files are taken unless meshes is set, so .dds and .txt files never become jobs. An
// upper-case ".MODEL" is accepted, and only the last extension is replaced ("x.tar.model" gives
// "x.tar.glb"). Within a folder, jobs come in byte order, so "meshes/Sub/C.MODEL" comes before
// "meshes/b.model". Relative paths start below the named folder, so "A/meshes" gives "b.model".
TEST_F(Folders, OutputsMirrorTheLayoutBelowEachInput) {
    for (const char* file : {"A/meshes/b.model", "A/meshes/Sub/C.MODEL", "A/meshes/part.mesh",
                             "A/textures/t.512.dds", "A/notes.txt", "A/x.tar.model"})
        Put(file);
    // A .mesh file outside A that the third case names directly; it is taken even with meshes off.
    Put("loose/part.mesh");

    const struct {
        std::vector<std::string> inputs;
        bool meshes;
        std::vector<std::string> jobs;
    } cases[] = {
        {{"A"},
         false,
         {"meshes/Sub/C.MODEL -> meshes/Sub/C.glb", "meshes/b.model -> meshes/b.glb",
          "x.tar.model -> x.tar.glb"}},
        {{"A"},
         true,
         {"meshes/Sub/C.MODEL -> meshes/Sub/C.glb", "meshes/b.model -> meshes/b.glb",
          "meshes/part.mesh -> meshes/part.glb", "x.tar.model -> x.tar.glb"}},
        // A file named as an INPUT goes to its name alone, whatever its kind.
        {{"loose/part.mesh", "A/meshes"},
         false,
         {"part.mesh -> part.glb", "Sub/C.MODEL -> Sub/C.glb", "b.model -> b.glb"}},
        // A file reached twice is converted once, where it was reached first.
        {{"A/meshes", "A/meshes/", "A/meshes/b.model", "A/./meshes/b.model"},
         false,
         {"Sub/C.MODEL -> Sub/C.glb", "b.model -> b.glb"}},
        {{"A/meshes/b.model", "A/meshes"}, false, {"b.model -> b.glb", "Sub/C.MODEL -> Sub/C.glb"}},
    };
    for (const auto& c : cases) {
        InputSelection selection = Selection(c.inputs);
        selection.meshes = c.meshes;
        const auto jobs = FindConvertJobs(selection);
        ASSERT_TRUE(jobs) << jobs.GetError().message;
        EXPECT_EQ(Describe(*jobs, selection.outDir), c.jobs);
        // Every job must point at an existing file, not at a folder or a normalised path that is
        // not there.
        for (const ConvertJob& job : *jobs)
            EXPECT_TRUE(fs::is_regular_file(job.input)) << job.input;
    }
}

// An empty include keeps every file, and exclude then drops the matches; "*CRATE*" selects
// "crate.model" because case is ignored. When filters select nothing, the call still succeeds with
// an empty list rather than an error, as the "*.mesh" case shows.
TEST_F(Folders, IncludeAndExcludeFilterTheFilesOfFolders) {
    for (const char* file : {"A/meshes/rock.model", "A/meshes/lod/rock.model",
                             "A/meshes/props/crate.model", "A/meshes/props/Crate_lod1.model"})
        Put(file);
    const struct {
        std::vector<std::string> include, exclude;
        std::vector<std::string> relatives;
    } cases[] = {
        {{},
         {},
         {"meshes/lod/rock.model", "meshes/props/Crate_lod1.model", "meshes/props/crate.model",
          "meshes/rock.model"}},
        {{"meshes/props/*"}, {}, {"meshes/props/Crate_lod1.model", "meshes/props/crate.model"}},
        {{}, {"*lod*"}, {"meshes/props/crate.model", "meshes/rock.model"}},
        {{"*rock*", "*CRATE*"},
         {"*/lod/*", "*_lod1.model"},
         {"meshes/props/crate.model", "meshes/rock.model"}},
        {{"*.mesh"}, {}, {}},
    };
    for (const auto& c : cases) {
        InputSelection selection = Selection({"A"});
        selection.include = c.include;
        selection.exclude = c.exclude;
        const auto jobs = FindConvertJobs(selection);
        ASSERT_TRUE(jobs) << jobs.GetError().message;
        std::vector<std::string> relatives;
        for (const ConvertJob& job : *jobs)
            relatives.push_back(job.relative);
        EXPECT_EQ(relatives, c.relatives);
    }
    // A file named on the command line is the user's choice: filters do not apply to it.
    InputSelection selection = Selection({"A/meshes/rock.model"});
    // Excluding "*" would drop every file of a folder input, yet the one file named directly is
    // still converted.
    selection.exclude = {"*"};
    const auto named = FindConvertJobs(selection);
    ASSERT_TRUE(named);
    EXPECT_EQ(named->size(), 1u);
}

// Inputs that would write one output keep theirs in the order found: the later ones get "~2",
// "~3", ... skipping a name that another input has anyway; outputs differing only in case
// collide too.
TEST_F(Folders, CollidingOutputsGetDistinctNamesInOrder) {
    // A and B both hold m/a.model, which wants m/a.glb. B's m/a~2.model already owns m/a~2.glb, so
    // B's a.model skips to ~3. C/M/A.model differs only in case and goes on to ~4, and its "(not
    // ...)" keeps its own spelling.
    for (const char* file : {"A/m/a.model", "B/m/a.model", "B/m/a~2.model", "C/M/A.model"})
        Put(file);
    InputSelection selection = Selection({"A", "B", "C", "A/m/a.model"});
    const auto jobs = FindConvertJobs(selection);
    ASSERT_TRUE(jobs) << jobs.GetError().message;
    const std::vector<std::string> expected = {
        "m/a.model -> m/a.glb", "m/a.model -> m/a~3.glb (not m/a.glb)", "m/a~2.model -> m/a~2.glb",
        "M/A.model -> M/A~4.glb (not M/A.glb)",
        // A/m/a.model named again is A's first file, already taken.
    };
    EXPECT_EQ(Describe(*jobs, selection.outDir), expected);
    // A second call on the same selection must give the same names, so renaming depends only on
    // the inputs and their order.
    const auto again = FindConvertJobs(selection);
    ASSERT_TRUE(again);
    EXPECT_EQ(Describe(*again, selection.outDir), expected);
}

// Folders and files named for Windows' devices get escaped outputs on every system, so that
// the converted tree copies to Windows; one that then meets another input's output is told
// apart as any other.
TEST_F(Folders, OutputsNamedForDevicesAreEscaped) {
    // "con", "Aux" (any case), the "nul" folder, "com1" and "lpt1.tar" get escaped outputs; the
    // part of a name before its first dot decides. "console" and "prn_1" are not device names and
    // stay as they are. Once escaped, con.model meets the output of the file literally named
    // "%63on.model", which was found first, so con.model takes "~2".
    for (const char* file : {"A/con.model", "A/%63on.model", "A/Aux/lpt1.tar.model",
                             "A/nul/x.model", "A/console/com1.model", "A/prn_1.model"})
        Put(file);
    const auto jobs = FindConvertJobs(Selection({"A"}));
    ASSERT_TRUE(jobs) << jobs.GetError().message;
    const std::vector<std::string> expected = {
        "%63on.model -> %63on.glb",
        "Aux/lpt1.tar.model -> %41ux/%6Cpt1.tar.glb",
        "con.model -> %63on~2.glb (not %63on.glb)",
        "console/com1.model -> console/%63om1.glb",
        "nul/x.model -> %6Eul/x.glb",
        "prn_1.model -> prn_1.glb",
    };
    EXPECT_EQ(Describe(*jobs, base / "out"), expected);
}

// The check works on resolved paths. OUTDIR inside the input, equal to it, or reached through a
// link into it, and an input that is itself a link whose target holds OUTDIR, are all refused.
// "A/../out" resolves outside and is accepted, and so is "A-out", which shares only a string
// prefix. A file input has no tree, so OUTDIR may sit beside it.
TEST_F(Folders, AMissingInputOrAnOutputInsideAnInputIsRefused) {
    Put("A/meshes/a.model");
    fs::create_directory_symlink(base / "A", base / "link");
    const struct {
        std::string input;
        fs::path out;
        const char* says;  // empty: accepted
    } cases[] = {
        {"missing", base / "out", "no such file"},
        {"A", base / "A" / "out", "inside"},
        {"A", base / "A", "inside"},
        {"A", base / "link" / "out", "inside"},
        {"link", base / "A" / "meshes" / "out", "inside"},
        {"A", base / "A" / ".." / "out", ""},
        {"A", base / "A-out", ""},
        {"A/meshes/a.model", base / "A" / "meshes", ""},  // a file INPUT has no tree
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input + " -> " + c.out.string());
        InputSelection selection = Selection({c.input});
        selection.outDir = c.out;
        const auto jobs = FindConvertJobs(selection);
        // An empty expected message means the selection must be accepted.
        if (*c.says == '\0') {
            EXPECT_TRUE(jobs) << jobs.GetError().message;
        } else {
            ASSERT_FALSE(jobs);
            EXPECT_NE(jobs.GetError().message.find(c.says), std::string::npos)
                << jobs.GetError().message;
        }
    }
}

}  // namespace

// A run that finds nothing says what was looked for and where; with filters, what a pattern is
// matched against and the paths nearest to the patterns.
TEST_F(Folders, NothingToConvertSaysWhatWasLookedForAndWhatTheFiltersSaw) {
    // The trees give each kind of empty result: "empty" holds only a stray file, "textures" only a
    // .dds, "meshes" two .mesh files (counted in the message when --meshes is off), and "tree"
    // three models for the filters to reject.
    Put("empty/.keep");
    Put("textures/textures/t.512.dds");
    Put("meshes/meshes/part.mesh");
    Put("meshes/meshes/other.mesh");
    Put("tree/meshes/camp.model");
    Put("tree/meshes/props/crate.model");
    Put("tree/meshes/rock.model");
    const struct {
        std::string input;
        bool meshes;
        std::vector<std::string> include, exclude;
        std::string said;  // after "no file to convert: ", with {} for the input's path
    } cases[] = {
        {"empty", false, {}, {}, "no .model files below {}; .mesh files are taken with --meshes"},
        {"textures",
         false,
         {},
         {},
         "no .model files below {}; .mesh files are taken with --meshes"},
        {"textures", true, {}, {}, "no .model or .mesh files below {}"},
        {"meshes",
         false,
         {},
         {},
         "no .model files below {}; 2 .mesh files are there, taken with --meshes"},
        // The pattern names the file but not its folder: the file comes first.
        {"tree",
         false,
         {"rock.model"},
         {},
         "--include and --exclude select none of the 3 .model files below {}; a pattern is matched "
         "against the path below its INPUT, such as meshes/rock.model; nearest not selected: "
         "meshes/rock.model, meshes/props/crate.model, meshes/camp.model"},
        {"tree",
         false,
         {},
         {"*"},
         "--include and --exclude select none of the 3 .model files below {}; a pattern is matched "
         "against the path below its INPUT, such as meshes/camp.model; nearest not selected: "
         "meshes/camp.model, meshes/props/crate.model, meshes/rock.model"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        InputSelection selection = Selection({c.input});
        selection.meshes = c.meshes;
        selection.include = c.include;
        selection.exclude = c.exclude;
        const auto jobs = FindConvertJobs(selection);
        ASSERT_TRUE(jobs) << jobs.GetError().message;
        // Finding nothing is a success with no jobs; NothingToConvert is asked separately, with
        // the same selection, to explain why.
        ASSERT_TRUE(jobs->empty());
        std::string said = c.said;
        // The placeholder becomes the input's absolute path as Path builds it; each expected
        // message holds "{}" exactly once.
        said.replace(said.find("{}"), 2, Path(c.input));
        EXPECT_EQ(NothingToConvert(selection), "no file to convert: " + said);
    }
}
