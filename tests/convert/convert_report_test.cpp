/*
 * Tests how a report of a conversion run is written, read back and checked. Everything builds a
 * FileResult with every field set, and ExpectSame compares two of them field by field; both serve
 * the pipe round trip (WriteFileResult then ParseFileResult, using PathStyle::Exact) and the
 * report file round trip (ReportToJson then ReadReport, against an OUTDIR of "/out"). The
 * ReportFile fixture gives each test a fresh temporary folder, and kOptions is the options value
 * those tests start from. The tests separate a report refused whole from one that keeps its
 * trustworthy entries and drops the rest, and they check that the path is a regular file of
 * bounded size before anything is read. The last test applies the same "strictly below the store"
 * rule to PNGs kept by TextureCoordinator.
 */
#include "app/convert/convert_report.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/convert/texture_coordinator.h"
#include "util/text_encoding.h"

namespace {

using namespace zarnok::convert;
using namespace std::string_literals;
namespace fs = std::filesystem;

// A result with every field set; its paths hold `odd`, bytes of a file name.
FileResult Everything(const std::string& odd) {
    // Every list holds one entry of each kind (read and skipped, found and missing), so both
    // shapes of each element cross the JSON.
    FileResult result;
    result.input = "/game/content/meshes/" + odd + ".model";
    result.relative = "meshes/" + odd + ".model";
    result.outputs = {"/out/meshes/" + odd + ".gltf", "/out/meshes/" + odd + ".bin",
                      "/out/textures/" + odd + ".png"};
    result.status = kFailed;
    result.cause = "grew past 10 MB of memory (--memory-limit)";
    result.renamedFrom = "/out/meshes/" + odd + "~1.gltf";
    result.objects = 3;
    // Four billion is past the signed 32-bit range, so a 32-bit field anywhere on the way would
    // show here.
    result.polygons = 4'000'000'000;
    result.filesRead = {{result.input, "read"},
                        {"/game/content/meshes/" + odd + ".mesh", "skipped: cannot be opened"}};
    result.textures = {{"/game/content/textures/" + odd + ".512.dds", true, true, "",
                        "/out/textures/" + odd + ".png"},
                       {"/game/content/textures/gone.512.dds", false, false, "not found", ""}};
    // 1'700'000'000'123'456'789 is past 2^53, so a double cannot hold it exactly; it only survives
    // if whole numbers stay integers.
    result.dependencies = {{result.input, true, 1'700'000'000'123'456'789, 175},
                           {"/game/content/textures/gone.512.dds", false, 0, 0}};
    result.thumbnail = "/out/thumbnails/" + odd + ".png";
    result.seconds = 0.5;
    return result;
}

// filesRead and textures are compared element by element; ASSERT on their sizes stops the test
// before indexing past the shorter list, and seconds uses EXPECT_DOUBLE_EQ to allow a few units of
// rounding.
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
    // The names cover plain ASCII, a lone Latin-1 byte that is not UTF-8, bytes 0xFF 0xFE next to
    // text shaped like a percent escape, valid two-byte UTF-8, and the characters JSON must escape
    // (tab, quote, backslash).
    for (const std::string& odd :
         {std::string("plain"), std::string("caf\xE9"), std::string("\xFF\xFE%41%"),
          std::string("\xC3\xA9t\xC3\xA9"), std::string("tab\there \"quoted\" back\\slash")}) {
        SCOPED_TRACE(odd);
        const FileResult result = Everything(odd);
        zarnok::util::JsonWriter out;
        WriteFileResult(out, result, PathStyle::Exact);
        const std::string line = out.Take();
        // The written result holds no newline byte, even though the names, the cause and the tab
        // in one case are all inside it.
        EXPECT_EQ(line.find('\n'), std::string::npos);
        const auto parsed = ParseFileResult(line, PathStyle::Exact);
        ASSERT_TRUE(parsed) << parsed.GetError().message;
        ExpectSame(*parsed, result);
    }
}

// Exact escapes '%' and every byte that is not plain ASCII, UTF-8 included; Text keeps valid UTF-8
// and adds a leading '%' only when something had to be escaped. For example "/a/caf\xE9" becomes
// "/a/caf%E9" in Exact, and in Text the same with a '%' in front.
TEST(ConvertReport, ExactAndTextPaths) {
    const struct {
        std::string path, exact, text;
    } cases[] = {
        {"/a/b.model", "/a/b.model", "/a/b.model"},
        {"/a/100%.model", "/a/100%25.model", "/a/100%.model"},
        // Not UTF-8: the report marks the path with a leading '%' and escapes what is not.
        {"/a/caf\xE9", "/a/caf%E9", "%/a/caf%E9"},
        {"/a/\xC3\xA9", "/a/%C3%A9", "/a/\xC3\xA9"},  // UTF-8 stays as it is
        {"/\xC3\xA9/caf\xE9 100%", "/%C3%A9/caf%E9 100%25", "%/\xC3\xA9/caf%E9 100%25"},
        {"%41.model", "%2541.model", "%%2541.model"},  // a leading '%' is escaped too
        {"/a/\xED\xA0\x80\xC0\xAF\xF4\x90\x80\x80", "/a/%ED%A0%80%C0%AF%F4%90%80%80",
         "%/a/%ED%A0%80%C0%AF%F4%90%80%80"},  // surrogates, overlong, past U+10FFFF
    };
    // Each case is checked in both directions and in both styles, and Text output must always be
    // valid UTF-8 whatever the input bytes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(EncodePath(c.path, PathStyle::Exact), c.exact);
        EXPECT_EQ(DecodePath(c.exact, PathStyle::Exact), c.path);
        EXPECT_EQ(EncodePath(c.path, PathStyle::Text), c.text);
        EXPECT_EQ(DecodePath(c.text, PathStyle::Text), c.path);
        EXPECT_TRUE(zarnok::util::IsValidUtf8(c.text));
    }
    // What is not an escape is kept as it is.
    EXPECT_EQ(DecodePath("%zz%4", PathStyle::Exact), "%zz%4");
    // In Text the leading '%' is only the marker: it is dropped, and the rest decodes as in Exact.
    EXPECT_EQ(DecodePath("%/a/%zz%4", PathStyle::Text), "/a/%zz%4");
}

// Each test gets its own folder from mkdtemp; path names report.json inside it, but the file does
// not exist until a test writes it.
class ReportFile : public testing::Test {
protected:
    std::string path;
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "zarnok-report-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        path = pattern + "/report.json";
    }
    // remove_all clears the whole folder, including the FIFO, links and sparse file that some
    // tests make there.
    void TearDown() override { fs::remove_all(fs::path(path).parent_path()); }
    // std::ofstream truncates, so each Write replaces the previous text completely.
    void Write(const std::string& text) const { std::ofstream(path) << text; }
};

// The plug-in's file name holds a byte that is not UTF-8, so the options' paths also have to
// survive path encoding.
const ReportOptions kOptions{"gltf",
                             {true, "blend", true, false, "/usr/lib/zarnok/plugins", ""},
                             {"/usr/bin/zarnok", true, 1'700'000'000'000'000'001, 4096},
                             {{"/usr/lib/zarnok/plugins/caf\xE9.dli", true, 12, 34}}};

TEST_F(ReportFile, AReportReadsBackAsWritten) {
    ConvertReport report;
    report.options = kOptions;
    // Raw bytes of names that are not UTF-8 come back as they were.
    report.files = {Everything("one"), Everything("caf\xE9"), Everything("\xFF%41")};
    // The cause is cleared because an up-to-date entry that carries a cause is dropped on reading
    // (see the test of untrusted entries below).
    report.files[1].status = kUpToDate;
    report.files[1].cause.clear();
    report.texturesMissing = 1;
    const std::string text = ReportToJson(report);
    // Even with raw non-UTF-8 bytes in the names, the report text itself has to be valid UTF-8.
    EXPECT_TRUE(zarnok::util::IsValidUtf8(text));
    Write(text);
    // "/out" is the OUTDIR the entries are checked against; every output Everything makes lies
    // below it, so no entry is dropped.
    const auto read = ReadReport(path, "/out");
    ASSERT_TRUE(read) << read.GetError().message;
    EXPECT_EQ(read->options, report.options);
    ASSERT_EQ(read->files.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        ExpectSame(read->files[i], report.files[i]);
}

// A UTF-8 name stands in the report as it is, for other readers.
TEST_F(ReportFile, UtfEightPathsAreWrittenAsTheyAre) {
    ConvertReport report;
    report.options = kOptions;
    // A valid UTF-8 name that contains '%' needs no marker in Text style, so the JSON shows the
    // raw bytes and "100%" rather than "%25".
    report.files = {Everything("\xC3\xA9t\xC3\xA9 100%")};
    const nlohmann::json j = nlohmann::json::parse(ReportToJson(report));
    EXPECT_EQ(j["files"][0]["input"], "/game/content/meshes/\xC3\xA9t\xC3\xA9 100%.model");
    EXPECT_EQ(j["files"][0]["outputs"][0], "/out/meshes/\xC3\xA9t\xC3\xA9 100%.gltf");
}

// The program and each plug-in library are part of the options: another build, another
// library or another folder makes them differ.
TEST_F(ReportFile, TheProgramAndPluginsAreAmongTheOptions) {
    const fs::path folder = fs::path(path).parent_path() / "plugins";
    fs::create_directories(folder);
    std::ofstream(folder / "b.dli") << "bb";
    std::ofstream(folder / "a.dli") << "a";
    std::ofstream(folder / "readme.txt") << "not a library";
    // Only the ".dli" files count. They come back ordered by name, "a" before "b", even though "b"
    // was created first; readme.txt is skipped.
    const std::vector<FileStamp> stamps = PluginStamps(folder.string());
    ASSERT_EQ(stamps.size(), 2u);
    EXPECT_EQ(stamps[0], FileStamp::Of((folder / "a.dli").string()));
    EXPECT_EQ(stamps[1], FileStamp::Of((folder / "b.dli").string()));
    // The size comes from the file's content: "bb" is two bytes.
    EXPECT_EQ(stamps[1].size, 2u);

    const struct {
        const char* what;
        std::function<void(ReportOptions&)> change;
    } changes[] = {
        {"a rebuilt program", [](ReportOptions& o) { o.program.modified += 1; }},
        {"another program", [](ReportOptions& o) { o.program.path = "/opt/zarnok"; }},
        {"another plug-in folder", [](ReportOptions& o) { o.import.pluginDir = "/opt/plugins"; }},
        {"a changed library", [](ReportOptions& o) { o.plugins[0].size += 1; }},
        {"a library more", [](ReportOptions& o) { o.plugins.push_back(o.plugins[0]); }},
        {"a library fewer", [](ReportOptions& o) { o.plugins.clear(); }},
    };
    // Each change must round-trip unchanged and still compare unequal to kOptions, which proves
    // that this field takes part in the options' equality.
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        ConvertReport report;
        report.options = kOptions;
        c.change(report.options);
        Write(ReportToJson(report));
        const auto read = ReadReport(path, "/out");
        ASSERT_TRUE(read) << read.GetError().message;
        EXPECT_EQ(read->options, report.options);
        EXPECT_NE(read->options, kOptions);
    }
}

TEST_F(ReportFile, AReportThatCannotBeTrustedIsRefused) {
    ConvertReport report;
    report.options = kOptions;
    report.files = {Everything("one")};
    const std::string good = ReportToJson(report);
    // Replaces the first place where from occurs in the good text, so each case differs from a
    // valid report in one spot only.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"another version", replaced("\"version\":" + std::to_string(kReportVersion),
                                     "\"version\":" + std::to_string(kReportVersion + 1))},
        {"an earlier version",
         replaced("\"version\":" + std::to_string(kReportVersion), "\"version\":1")},
        {"options missing the program", replaced("\"program\":", "\"programme\":")},
        {"files that are not entries", replaced("\"files\":[", "\"files\":[1,")},
        {"another format", replaced("zarnok-convert-report", "something-else")},
        {"cut short", good.substr(0, good.size() / 2)},
        {"a field of the wrong type", replaced("\"objects\":3", "\"objects\":\"3\"")},
        {"a field missing", replaced("\"status\":\"failed\",", "")},
        {"not JSON", "not json"},
    };
    // A wrong type or a missing "status" refuses the whole report, whereas the next test shows
    // that a bad value only drops its entry.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Write(c.text);
        const auto read = ReadReport(path, "/out");
        ASSERT_FALSE(read);
        EXPECT_FALSE(read.GetError().message.empty());
        // The reason must be a single line, even when the parser's own message would span several.
        EXPECT_EQ(read.GetError().message.find('\n'), std::string::npos);
    }
    // A report that is simply absent is told apart by ErrorKind::NotFound rather than by its
    // message.
    const auto missing = ReadReport(path + ".missing", "/out");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.GetError().kind, zarnok::util::ErrorKind::NotFound);
}

// An entry that breaks the schema's rules, or names a path the run writes outside OUTDIR, is
// left out (its file converts again); the others are kept.
TEST_F(ReportFile, AnEntryThatCannotBeTrustedIsLeftOut) {
    using nlohmann::json;
    ConvertReport report;
    report.options = kOptions;
    report.files = {Everything("kept"), Everything("edited")};
    // Both entries are converted and have no cause, so in each case the edit below is the only
    // thing wrong with the second entry.
    report.files[0].status = report.files[1].status = kConverted;
    report.files[0].cause.clear();
    report.files[1].cause.clear();
    const json good = json::parse(ReportToJson(report));
    const struct {
        const char* what;
        std::function<void(json&)> edit;
    } cases[] = {
        {"a PNG climbing out",
         [](json& e) { e["textures"][0]["png"] = "/out/textures/x/../../../victim.png"; }},
        {"a PNG outside the textures",
         [](json& e) { e["textures"][0]["png"] = "/out/meshes/a.png"; }},
        {"a PNG elsewhere", [](json& e) { e["textures"][0]["png"] = "/home/user/notes.png"; }},
        {"a relative PNG", [](json& e) { e["textures"][0]["png"] = "textures/a.png"; }},
        {"the textures folder itself", [](json& e) { e["textures"][0]["png"] = "/out/textures/"; }},
        {"a thumbnail climbing out",
         [](json& e) { e["thumbnail"] = "/out/thumbnails/../../secret.png"; }},
        {"a relative thumbnail", [](json& e) { e["thumbnail"] = "../secret.png"; }},
        {"a main output elsewhere", [](json& e) { e["outputs"][0] = "/etc/passwd"; }},
        {"a side output climbing out",
         [](json& e) { e["outputs"][1] = "/out/meshes/../../victim"; }},
        {"OUTDIR as an output", [](json& e) { e["outputs"][1] = "/out/meshes/.."; }},
        {"an escaped output climbing out",
         [](json& e) { e["outputs"][1] = "%/out/%2E%2E/victim"; }},
        {"a NUL cutting an output short",
         [](json& e) { e["outputs"][1] = "/out/../v\0/../out/a"s; }},
        {"no outputs", [](json& e) { e["outputs"] = json::array(); }},
        {"negative objects", [](json& e) { e["objects"] = -5; }},
        {"negative polygons", [](json& e) { e["polygons"] = -1; }},
        {"a negative dependency size", [](json& e) { e["dependencies"][0]["size"] = -175; }},
        {"negative seconds", [](json& e) { e["seconds"] = -0.5; }},
        {"seconds past single precision", [](json& e) { e["seconds"] = 1e300; }},
        // Numbers that are not whole, or past 64 bits, where whole numbers stand.
        {"a dependency time past 64 bits",
         [](json& e) { e["dependencies"][0]["modified"] = 1.7e117; }},
        {"a fraction of a size", [](json& e) { e["dependencies"][0]["size"] = 2.5; }},
        {"objects past 64 bits", [](json& e) { e["objects"] = 1e30; }},
        {"a cause on a converted file", [](json& e) { e["cause"] = "<img src=x>"; }},
        {"a cause on an up-to-date file",
         [](json& e) {
             e["status"] = "up-to-date";
             e["cause"] = "x";
         }},
        {"an unknown status", [](json& e) { e["status"] = "done"; }},
    };
    // Only files[1] is edited; the report must still be read and only the untouched first entry
    // kept. In the NUL case, "/out/../v\0/../out/a" normalizes lexically to "/out/a", but cut at
    // the NUL it would be "/v", so it is dropped. The escaped case is judged after decoding,
    // "%/out/%2E%2E/victim" giving "/out/../victim".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        json edited = good;
        c.edit(edited["files"][1]);
        Write(edited.dump());
        const auto read = ReadReport(path, "/out");
        ASSERT_TRUE(read) << read.GetError().message;
        ASSERT_EQ(read->files.size(), 1u);
        ExpectSame(read->files[0], report.files[0]);
    }

    // Paths inside OUTDIR are kept, lexically normal.
    json edited = good;
    // "/out/meshes/./x/../edited.gltf" drops "." and "x/.." and becomes "/out/meshes/edited.gltf";
    // the double slash in the PNG collapses the same way.
    edited["files"][1]["outputs"][0] = "/out/meshes/./x/../edited.gltf";
    edited["files"][1]["textures"][0]["png"] = "/out/textures//props/../edited.png";
    edited["files"][1]["thumbnail"] = "/out/thumbnails/a/../edited.png";
    Write(edited.dump());
    // The trailing slash on OUTDIR makes no difference to which paths count as inside it.
    const auto read = ReadReport(path, "/out/");
    ASSERT_TRUE(read) << read.GetError().message;
    ASSERT_EQ(read->files.size(), 2u);
    EXPECT_EQ(read->files[1].outputs[0], "/out/meshes/edited.gltf");
    EXPECT_EQ(read->files[1].textures[0].png, "/out/textures/edited.png");
    EXPECT_EQ(read->files[1].thumbnail, "/out/thumbnails/edited.png");
}

// What stands in the report's place and is no regular file, or is too large, is refused at
// once with its reason: it is never read, so it cannot hang the run or fill its memory.
TEST_F(ReportFile, OnlyARegularFileOfBoundedSizeIsRead) {
    const fs::path folder = fs::path(path).parent_path();
    ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
    // The link is followed to /dev/zero, a device that never ends; reading it would never stop, so
    // the type has to be checked before any read.
    fs::create_symlink("/dev/zero", folder / "zero");
    fs::create_directories(folder / "folder");
    {
        std::ofstream(folder / "large") << "x";
        // resize_file makes the file one byte past the limit without writing the data, so the size
        // check must come from the file's metadata, not from reading it.
        fs::resize_file(folder / "large", kReportSizeLimit + 1);  // sparse
        ConvertReport report;
        report.options = kOptions;
        report.files = {Everything("one")};
        // The block closes both streams, so the small report is complete on disk before anything
        // reads it.
        std::ofstream(folder / "small") << ReportToJson(report);
    }
    const struct {
        const char* file;
        std::uint64_t limit;
        const char* reason;
    } cases[] = {
        {"fifo", kReportSizeLimit, "not a regular file"},
        {"zero", kReportSizeLimit, "not a regular file"},
        {"folder", kReportSizeLimit, "not a regular file"},
        {"large", kReportSizeLimit, "larger than 64 MiB"},
        {"small", 1 << 10, "larger than 1024 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // On its own thread, so that a read that hangs fails the test instead of hanging it.
        auto done = std::make_shared<std::promise<std::string>>();
        std::thread([done, file = (folder / c.file).string(), limit = c.limit] {
            const auto read = ReadReport(file, "/out", limit);
            done->set_value(read ? "read" : read.GetError().message);
        }).detach();
        auto answer = done->get_future();
        // Ten seconds is the bound: a read that hangs fails the assertion here instead of stopping
        // the whole test binary.
        ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(answer.get(), c.reason);
    }
    // With the default limit the small file reads, so its refusal above came only from the smaller
    // limit.
    EXPECT_TRUE(ReadReport((folder / "small").string(), "/out"));
}

// A PNG an earlier run wrote is taken again only strictly below the store.
TEST(TextureCoordinatorKeep, OnlyAPngBelowTheStoreIsKept) {
    const std::string texture = "/game/content/textures/props/crate.512.dds";
    // A fresh name keeps the texture's path below "textures/" and replaces ".dds" with ".png".
    const std::string fresh = "/out/textures/props/crate.512.png";  // the name it gets anew
    const struct {
        std::string png, kept;
    } cases[] = {
        {"/out/textures/old/crate.png", "/out/textures/old/crate.png"},
        {"/out/textures/./old//x/../crate.png", "/out/textures/old/crate.png"},
        {"/out/textures/x/../../../victim.png", fresh},
        {"/out/textures/../secret.png", fresh},
        {"/out/textures", fresh},
        {"/out/textures/x/..", fresh},
        {"old/crate.png", fresh},
        {"/elsewhere/crate.png", fresh},
        {"/out/textures/a\0/../../../victim.png"s, fresh},
    };
    // Each kept PNG is normalized lexically and must lie strictly below "/out/textures"; the store
    // itself, a path that climbs out, a relative path or one cut by a NUL gets the fresh name
    // instead. For example "/out/textures/./old//x/../crate.png" is kept as
    // "/out/textures/old/crate.png".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.png);
        TextureCoordinator textures("/out/textures");
        textures.Keep(texture, c.png);
        const auto answer = textures.Ask(1, texture);
        ASSERT_TRUE(answer);
        EXPECT_TRUE(answer->decode);
        EXPECT_EQ(answer->png, c.kept);
    }
}

}  // namespace
