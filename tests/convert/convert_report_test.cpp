#include "app/convert/convert_report.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace zarnok::convert;
namespace fs = std::filesystem;

// A result with every field set; its paths hold `odd`, bytes of a file name.
FileResult Everything(const std::string& odd) {
    FileResult result;
    result.input = "/game/content/meshes/" + odd + ".model";
    result.relative = "meshes/" + odd + ".model";
    result.outputs = {"/out/meshes/" + odd + ".gltf", "/out/meshes/" + odd + ".bin",
                      "/out/textures/" + odd + ".png"};
    result.status = kFailed;
    result.cause = "grew past 10 MB of memory (--memory-limit)";
    result.renamedFrom = "/out/meshes/" + odd + "~1.gltf";
    result.objects = 3;
    result.polygons = 4'000'000'000;
    result.filesRead = {{result.input, "read"},
                        {"/game/content/meshes/" + odd + ".mesh", "skipped: cannot be opened"}};
    result.textures = {{"/game/content/textures/" + odd + ".512.dds", true, true, "", "/out/t.png"},
                       {"/game/content/textures/gone.512.dds", false, false, "not found", ""}};
    result.dependencies = {{result.input, true, 1'700'000'000'123'456'789, 175},
                           {"/game/content/textures/gone.512.dds", false, 0, 0}};
    result.thumbnail = "/out/thumbnails/" + odd + ".png";
    result.seconds = 0.5;
    return result;
}

void ExpectSame(const FileResult& a, const FileResult& b) {
    EXPECT_EQ(a.input, b.input);
    EXPECT_EQ(a.relative, b.relative);
    EXPECT_EQ(a.outputs, b.outputs);
    EXPECT_EQ(a.status, b.status);
    EXPECT_EQ(a.cause, b.cause);
    EXPECT_EQ(a.renamedFrom, b.renamedFrom);
    EXPECT_EQ(a.objects, b.objects);
    EXPECT_EQ(a.polygons, b.polygons);
    ASSERT_EQ(a.filesRead.size(), b.filesRead.size());
    for (std::size_t i = 0; i < a.filesRead.size(); ++i) {
        EXPECT_EQ(a.filesRead[i].path, b.filesRead[i].path);
        EXPECT_EQ(a.filesRead[i].outcome, b.filesRead[i].outcome);
    }
    ASSERT_EQ(a.textures.size(), b.textures.size());
    for (std::size_t i = 0; i < a.textures.size(); ++i) {
        EXPECT_EQ(a.textures[i].file, b.textures[i].file);
        EXPECT_EQ(a.textures[i].found, b.textures[i].found);
        EXPECT_EQ(a.textures[i].decoded, b.textures[i].decoded);
        EXPECT_EQ(a.textures[i].reason, b.textures[i].reason);
        EXPECT_EQ(a.textures[i].png, b.textures[i].png);
    }
    EXPECT_EQ(a.dependencies, b.dependencies);
    EXPECT_EQ(a.thumbnail, b.thumbnail);
    EXPECT_DOUBLE_EQ(a.seconds, b.seconds);
}

// Between the program and its workers a path goes through exactly, whatever its bytes.
TEST(ConvertReport, AResultCrossesThePipeExactly) {
    for (const std::string& odd :
         {std::string("plain"), std::string("caf\xE9"), std::string("\xFF\xFE%41%"),
          std::string("\xC3\xA9t\xC3\xA9"), std::string("tab\there \"quoted\" back\\slash")}) {
        SCOPED_TRACE(odd);
        const FileResult result = Everything(odd);
        zarnok::util::JsonWriter out;
        WriteFileResult(out, result, PathStyle::Exact);
        const std::string line = out.Take();
        EXPECT_EQ(line.find('\n'), std::string::npos);
        const auto parsed = ParseFileResult(line, PathStyle::Exact);
        ASSERT_TRUE(parsed) << parsed.GetError().message;
        ExpectSame(*parsed, result);
    }
}

TEST(ConvertReport, ExactAndTextPaths) {
    const struct {
        std::string path, exact, text;
    } cases[] = {
        {"/a/b.model", "/a/b.model", "/a/b.model"},
        {"/a/100%.model", "/a/100%25.model", "/a/100%.model"},
        {"/a/caf\xE9", "/a/caf%E9", "/a/caf\xC3\xA9"},  // not UTF-8: read as Windows-1252
        {"/a/\xC3\xA9", "/a/%C3%A9", "/a/\xC3\xA9"},    // UTF-8 stays
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodePath(c.path, PathStyle::Exact), c.exact);
        EXPECT_EQ(DecodePath(c.exact, PathStyle::Exact), c.path);
        EXPECT_EQ(EncodePath(c.path, PathStyle::Text), c.text);
    }
    // What is not an escape is kept as it is.
    EXPECT_EQ(DecodePath("%zz%4", PathStyle::Exact), "%zz%4");
}

class ReportFile : public testing::Test {
protected:
    std::string path;
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "zarnok-report-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        path = pattern + "/report.json";
    }
    void TearDown() override { fs::remove_all(fs::path(path).parent_path()); }
    void Write(const std::string& text) const { std::ofstream(path) << text; }
};

TEST_F(ReportFile, AReportReadsBackAsWritten) {
    ConvertReport report;
    report.options = {"gltf", true, "blend", true};
    report.files = {Everything("one"), Everything("two")};
    report.files[1].status = kUpToDate;
    report.files[1].cause.clear();
    report.texturesMissing = 1;
    Write(ReportToJson(report));
    const auto read = ReadReport(path);
    ASSERT_TRUE(read) << read.GetError().message;
    EXPECT_EQ(read->options, report.options);
    ASSERT_EQ(read->files.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i)
        ExpectSame(read->files[i], report.files[i]);
}

TEST_F(ReportFile, AReportThatCannotBeTrustedIsRefused) {
    ConvertReport report;
    report.options = {"glb", false, "auto", false};
    report.files = {Everything("one")};
    const std::string good = ReportToJson(report);
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"another version", replaced("\"version\":1", "\"version\":2")},
        {"another format", replaced("zarnok-convert-report", "something-else")},
        {"cut short", good.substr(0, good.size() / 2)},
        {"a field of the wrong type", replaced("\"objects\":3", "\"objects\":\"3\"")},
        {"a field missing", replaced("\"status\":\"failed\",", "")},
        {"not JSON", "not json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Write(c.text);
        EXPECT_FALSE(ReadReport(path));
    }
    EXPECT_FALSE(ReadReport(path + ".missing"));
}

}  // namespace
