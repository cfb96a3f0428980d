// What the program prints: names as UTF-8 with their control bytes escaped, and one line on
// standard error for every failure, output lost on the way included.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/app/program_fixture.h"

namespace {

using namespace program_test;

// One triangle whose texture, material and auxiliary names are given as raw bytes.
std::vector<std::uint8_t> Named(const std::string& texture, const std::string& material,
                                const std::string& auxiliary) {
    ChunkWriter w;
    w.Begin(CHUNK_MESH_LIST);
    WriteTriangle(w, texture, material, auxiliary);
    w.End();
    return w.Take();
}

bool HasControlBytes(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\n') || byte == 0x7F;
    });
}

// Names in model files are Windows-1252: the bytes C3 A4 are two characters ("Ã¤"), even though
// they would also read as UTF-8.
TEST(ProgramMessages, NamesFromModelFilesArePrintedAsUtf8) {
    TempContent content;
    const std::string file =
        content.Write("meshes/names.model", Named("t\xE4", "\xC3\xA4", "\x80"));
    const auto listing = Zarnok({"inspect", file});
    ASSERT_EQ(listing.exitStatus, 0) << listing.err;
    EXPECT_NE(listing.out.find("texture    t\u00e4\n"), std::string::npos) << listing.out;
    EXPECT_NE(listing.out.find("material   \u00c3\u00a4\n"), std::string::npos) << listing.out;
    EXPECT_NE(listing.out.find("auxiliary  \u20ac\n"), std::string::npos) << listing.out;

    const auto json = Zarnok({"inspect", "--json", file});
    ASSERT_EQ(json.exitStatus, 0) << json.err;
    const auto names = nlohmann::json::parse(json.out)["meshes"][0]["names"];
    EXPECT_EQ(names, nlohmann::json::parse("[\"t\u00e4\", \"\u00c3\u00a4\", \"\u20ac\"]"));
}

TEST(ProgramMessages, ControlBytesFromNamesAreEscaped) {
    TempContent content;
    const std::string file = content.Write("meshes/controls.model", Named("red\x1b[31m", "bell\x07",
                                                                          "\x81"
                                                                          "2J"));
    const auto listing = Zarnok({"inspect", file});
    ASSERT_EQ(listing.exitStatus, 0) << listing.err;
    EXPECT_FALSE(HasControlBytes(listing.out)) << listing.out;
    EXPECT_NE(listing.out.find("texture    red\\x1b[31m\n"), std::string::npos) << listing.out;
    EXPECT_NE(listing.out.find("material   bell\\x07\n"), std::string::npos);
    EXPECT_NE(listing.out.find("auxiliary  \\x812J\n"),
              std::string::npos);  // unassigned in Windows-1252: a C1 control

    // The texture is missing: the import says so, naming it.
    const auto imported = Zarnok({"import", "--yes", file});
    ASSERT_EQ(imported.exitStatus, 0) << imported.err;
    EXPECT_FALSE(HasControlBytes(imported.err)) << imported.err;
    EXPECT_NE(imported.err.find("red\\x1b[31m"), std::string::npos) << imported.err;

    // A file name of the user's own with a line break stays one line.
    const auto missing = Zarnok({"inspect", (content.root / "two\nlines.model").string()});
    EXPECT_EQ(missing.exitStatus, 1);
    EXPECT_EQ(Lines(missing.err), 1) << missing.err;
    EXPECT_NE(missing.err.find("two\\x0alines.model: no such file"), std::string::npos);
}

// Every command that prints a document fails when standard output does not take it all.
TEST(ProgramMessages, OutputThatCannotBeWrittenFailsTheRun) {
    TempContent content;
    const std::string file = content.Write("meshes/two.model", Triangles({"a", "b"}));
    const std::vector<std::vector<std::string>> commands = {
        {"inspect", "--json", file}, {"inspect", file}, {"inspect", "--chunks", file}, {"plugins"},
        {"import", "--yes", file},
    };
    for (const std::vector<std::string>& command : commands) {
        SCOPED_TRACE(command.front() + " " + command.back());
        const auto result = ZarnokAfter("exec >/dev/full", command);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(LastLine(result.err).rfind("zarnok: cannot write to standard output", 0), 0u)
            << result.err;
    }
}

// An exception that nothing else catches, out-of-memory included, ends the run with one line
// instead of an abort. AddressSanitizer's reservations do not fit under an address-space limit.
TEST(ProgramMessages, RunningOutOfMemoryEndsWithOneLine) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "an address-space limit does not work under AddressSanitizer";
#endif
    TempContent content;
    const std::string file = content.Write("meshes/heavy.model", Heavy(8));
    const auto result = ZarnokAfter("ulimit -v 60000", {"import", "--yes", file});
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "zarnok: out of memory\n");
}

}  // namespace
