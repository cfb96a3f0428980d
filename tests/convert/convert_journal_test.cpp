/*
 * Tests the convert journal. The journal is an options line followed by one JSON entry per line.
 * JournalFromText and ReadJournal keep only whole entries written under the same ReportOptions,
 * while JournalWriter writes that form: first the entries carried from an earlier run, then new
 * ones in batches of kBatch. Entry builds one converted model's FileResult, and Inputs reduces
 * what was read to input paths so that cases compare content and order together.
 */
#include "app/convert/convert_journal.h"
#include "app/convert/journal_writer.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace zarnok::convert;
namespace fs = std::filesystem;

// The options every line in these tests is written and read under; changing only the format, as
// other does below, is enough to make a whole journal unreadable.
const ReportOptions kOptions{"glb",
                             {false, "blend", false, false, "/usr/lib/zarnok/plugins", ""},
                             {"/usr/bin/zarnok", true, 1'700'000'000'000'000'001, 4096},
                             {}};

// The dependency time and size are fixed, so the same name always gives the same line. The default
// "/out" is the folder the reads are given, so any other outDir puts the outputs outside OUTDIR.
FileResult Entry(const std::string& name, const std::string& outDir = "/out") {
    FileResult result;
    result.input = "/game/content/meshes/" + name + ".model";
    result.relative = "meshes/" + name + ".model";
    result.outputs = {outDir + "/meshes/" + name + ".glb"};
    result.status = kConverted;
    result.dependencies = {{result.input, true, 1'700'000'000'123'456'789, 175}};
    result.seconds = 0.25;
    return result;
}

std::vector<std::string> Inputs(const std::vector<FileResult>& entries) {
    std::vector<std::string> inputs;
    for (const FileResult& entry : entries)
        inputs.push_back(entry.input);
    return inputs;
}

// The journal is as untrusted as the report: a line torn by a kill, an edited line and an entry
// that breaks the report's rules are left out, and a journal of other options gives nothing.
TEST(ConvertJournal, OnlyWholeEntriesOfTheSameOptionsAreRead) {
    ReportOptions other = kOptions;
    other.format = "obj";
    // An entry counts only once its line end is written: the half line and the line missing its
    // '\n' are both dropped. A line that is no entry is skipped and reading goes on to b, whereas
    // a missing or different options line rejects every entry, a's included.
    const std::string header = OptionsLine(kOptions) + "\n";
    const std::string a = EntryLine(Entry("a")) + "\n";
    const std::string b = EntryLine(Entry("b")) + "\n";
    const std::string inputA = Entry("a").input;
    const std::string inputB = Entry("b").input;
    const struct {
        std::string name;
        std::string text;
        std::vector<std::string> inputs;
    } cases[] = {
        {"whole", header + a + b, {inputA, inputB}},
        {"torn last line", header + a + b.substr(0, b.size() / 2), {inputA}},
        {"last line without its end", header + a + b.substr(0, b.size() - 1), {inputA}},
        {"a line that is no entry",
         header + a + "{\"input\": 1}\nnot json\n" + b,
         {inputA, inputB}},
        {"an output outside OUTDIR",
         header + EntryLine(Entry("x", "/elsewhere")) + "\n" + b,
         {inputB}},
        {"another run's options", OptionsLine(other) + "\n" + a + b, {}},
        {"no options line", a + b, {}},
        {"nothing", "", {}},
        {"a torn options line", header.substr(0, 10), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Inputs(JournalFromText(c.text, "/out", kOptions)), c.inputs);
    }
}

class JournalFile : public testing::Test {
protected:
    fs::path folder;
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "zarnok-journal-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override { fs::remove_all(folder); }
    // Counts only line ends, so a line still waiting in the writer or torn in the middle is not
    // counted.
    std::size_t Lines(const fs::path& path) const {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        const std::string all = text.str();
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), '\n'));
    }
};

// What a run carries from an earlier journal is there from the start; the entries it adds reach
// the file in batches, and all of them once it ends.
TEST_F(JournalFile, EntriesAreCarriedThenAddedInBatches) {
    const auto root = zarnok::output::OutputRoot::Open(folder);
    ASSERT_TRUE(root);
    const std::string path = (folder / "report.json.journal").string();
    const std::string out = (folder / "out").string();
    {
        // The options line and the carried entry c are written at once, making 2 lines. d plus e1
        // to e(kBatch-1) fill one batch of kBatch, which reaches the file. f waits in the next
        // batch and is written when journal leaves this block, so the read below sees c, d, the
        // e's and f: kBatch + 2 entries.
        auto started = JournalWriter::Start(*root, path, kOptions, std::vector{Entry("c", out)});
        ASSERT_TRUE(started) << started.GetError().message;
        JournalWriter journal = std::move(started).Value();
        EXPECT_EQ(Lines(path), 2u);
        journal.Add(Entry("d", out));
        EXPECT_EQ(Lines(path), 2u);  // waits for its batch
        for (std::size_t i = 1; i < JournalWriter::kBatch; ++i)
            journal.Add(Entry("e" + std::to_string(i), out));
        EXPECT_EQ(Lines(path), 2u + JournalWriter::kBatch);
        journal.Add(Entry("f", out));
    }
    const std::vector<FileResult> read = ReadJournal(path, out, kOptions, 1 << 20);
    ASSERT_EQ(read.size(), JournalWriter::kBatch + 2);
    EXPECT_EQ(read.front().input, Entry("c").input);
    EXPECT_EQ(read.back().input, Entry("f").input);
}

}  // namespace
