// What a run decides before its workers start, and the entries it reports after: without any
// process, on files written in a temporary folder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "app/convert/convert_plan.h"

namespace {

namespace fs = std::filesystem;
using namespace zarnok::convert;

class Plan : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "zarnok-plan-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        base = pattern;
        fs::create_directories(base / "content/meshes");
        fs::create_directories(base / "out/meshes");
    }
    void TearDown() override { fs::remove_all(base); }

    // A model, its output written after it, and the entry an earlier run made of them.
    FileResult Converted(const std::string& name) {
        const fs::path input = base / "content/meshes" / (name + ".model");
        const fs::path output = base / "out/meshes" / (name + ".glb");
        std::ofstream(input) << name;
        std::ofstream(output) << "glb of " << name;
        fs::last_write_time(input, fs::last_write_time(output) - std::chrono::seconds(5));
        FileResult entry;
        entry.input = input.string();
        entry.relative = "meshes/" + name + ".model";
        entry.outputs = {output.string()};
        entry.status = kConverted;
        entry.dependencies = {FileStamp::Of(input.string())};
        return entry;
    }
    ConvertJob Job(const FileResult& entry) const {
        return {entry.input, entry.relative, entry.outputs.front(), ""};
    }

    fs::path base;
};

TEST_F(Plan, UpToDateFilesAreSkippedUnlessForcedAndOthersAreRequested) {
    const FileResult crate = Converted("crate"), wall = Converted("wall");
    const EarlierEntries earlier{{crate.outputs.front(), crate}};
    const std::vector<ConvertJob> jobs = {Job(crate), Job(wall)};

    const ConvertPlan plan = PlanConvert(jobs, earlier, {base / "out", false, false});
    ASSERT_EQ(plan.results.size(), 2u);
    ASSERT_TRUE(plan.results[0]);
    EXPECT_EQ(plan.results[0]->status, kUpToDate);
    EXPECT_FALSE(plan.results[1]);
    ASSERT_EQ(plan.requests.size(), 1u);
    EXPECT_EQ(plan.requests[0].input, wall.input);
    EXPECT_EQ(plan.jobOfRequest, std::vector<std::size_t>{1});
    EXPECT_TRUE(plan.requests[0].thumbnail.empty());

    const ConvertPlan forced = PlanConvert(jobs, earlier, {base / "out", true, true});
    EXPECT_EQ(forced.requests.size(), 2u);
    EXPECT_EQ(forced.requests[0].thumbnail, (base / "out/thumbnails/meshes/crate.png").string());

    // A changed model is converted again.
    std::ofstream(crate.input) << "changed";
    EXPECT_EQ(PlanConvert(jobs, earlier, {base / "out", false, false}).requests.size(), 2u);
}

// Entries of files this run does not select stay while their model is there; a file that fails
// now keeps its earlier outputs without being listed twice.
TEST_F(Plan, UnselectedEntriesStayAndAFailedFileKeepsItsEarlierOutputs) {
    const FileResult crate = Converted("crate"), wall = Converted("wall"), gone = Converted("gone");
    fs::remove(gone.input);
    const EarlierEntries earlier{
        {crate.outputs.front(), crate}, {wall.outputs.front(), wall}, {gone.outputs.front(), gone}};
    ConvertPlan plan = PlanConvert({Job(crate)}, earlier, {base / "out", true, false});
    ASSERT_EQ(plan.unselected.size(), 1u);
    EXPECT_EQ(plan.unselected[0].input, wall.input);

    FileResult failed = crate;
    failed.status = kFailed;
    failed.cause = "import failed";
    plan.results[0] = failed;
    const AssembledResults assembled =
        AssembleResults(std::move(plan.results), std::move(plan.unselected), earlier);
    ASSERT_EQ(assembled.files.size(), 2u);
    EXPECT_EQ(assembled.files[0].status, kFailed);
    EXPECT_EQ(assembled.files[1].input, wall.input);
    ASSERT_EQ(assembled.keptAside.size(), 1u);
    EXPECT_EQ(assembled.keptAside[0].status, kConverted);
    EXPECT_EQ(assembled.failed, 1u);
    EXPECT_EQ(assembled.converted + assembled.upToDate, 0u);
}

}  // namespace
