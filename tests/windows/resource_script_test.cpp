// The Windows library's resources are compiled from resources/import.rc; the POSIX library
// carries the same dialog and strings as data. These tests read the script as the resource
// compiler does and hold the two equal.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "resources/import_resources.h"
#include "tests/windows/resource_script.h"

namespace {

using testing_support::ParseResourceScript;
using testing_support::ResourceScript;
namespace platform = zarnok::platform;

// Scripts and headers are read from the source tree named by ZARNOK_SOURCE_DIR, so the tests check
// the files the library is built from.
const std::filesystem::path kResources = std::filesystem::path(ZARNOK_SOURCE_DIR) / "resources";

// Reads the whole file in binary mode, so line endings stay as written. A file that cannot be
// opened gives an empty string rather than an exception.
std::string ReadText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The names of the platform's headers that the script uses, with their Windows values.
std::map<std::string, std::int64_t> Symbols() {
    // Ids come from the header the script #includes. The Windows constants are added after them.
    auto symbols = testing_support::ParseDefines(ReadText(kResources / "resource_ids.h"));
    const std::map<std::string, std::int64_t> platformNames = {
        {"WS_POPUP", 0x80000000},   {"WS_VISIBLE", platform::kStyleVisible},
        {"WS_CAPTION", 0x00C00000}, {"WS_SYSMENU", 0x00080000},
        {"DS_MODALFRAME", 0x80},    {"DS_SETFONT", 0x40},
        {"WS_EX_TOOLWINDOW", 0x80}, {"RT_MANIFEST", 24},
    };
    // std::map::insert leaves existing keys alone, so a name that resource_ids.h also #defines
    // keeps the header's value.
    symbols.insert(platformNames.begin(), platformNames.end());
    return symbols;
}

ResourceScript ReadScript() {
    // Each test reads and parses the script afresh. Anything the parser cannot read throws
    // std::runtime_error, which fails that test.
    return ParseResourceScript(ReadText(kResources / "import.rc"), Symbols());
}

// What the resource compiler makes of each control statement: its window class and style
// (every control is also a visible child).
struct StatementMeaning {
    const char* windowClass;
    DWORD style;
};
StatementMeaning Meaning(const std::string& statement) {
    // Only the four statements the parser accepts are listed. at() throws std::out_of_range for
    // any other statement, which fails the test.
    const std::map<std::string, StatementMeaning> meanings = {
        {"CTEXT", {"STATIC", platform::kStaticCentre | platform::kStyleGroup}},
        {"GROUPBOX", {"BUTTON", platform::kGroupBox}},
        {"AUTOCHECKBOX", {"BUTTON", platform::kAutoCheckBox | platform::kStyleTabStop}},
        {"PUSHBUTTON", {"BUTTON", platform::kPushButton | platform::kStyleTabStop}},
    };
    StatementMeaning meaning = meanings.at(statement);
    // For example, PUSHBUTTON becomes kPushButton | kStyleTabStop | kStyleChild | kStyleVisible,
    // which is then compared with the style in the POSIX data.
    meaning.style |= platform::kStyleChild | platform::kStyleVisible;
    return meaning;
}

// Each char is cast to unsigned char before std::toupper, because a negative value other than EOF
// is undefined behaviour there.
std::string Upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

TEST(ResourceScript, DialogsAreThoseOfThePosixLibrary) {
    const ResourceScript script = ReadScript();
    // Counts are compared first, then each expected dialog is looked up by id, so the script may
    // declare the dialogs in any order.
    ASSERT_EQ(script.dialogs.size(), kImportResources.dialogs.size());
    for (const platform::DialogTemplate& expected : kImportResources.dialogs) {
        SCOPED_TRACE(expected.id);
        const auto found = std::find_if(script.dialogs.begin(), script.dialogs.end(),
                                        [&](const auto& d) { return d.id == expected.id; });
        ASSERT_NE(found, script.dialogs.end());
        EXPECT_EQ(found->style, expected.style);
        EXPECT_EQ(found->exStyle, expected.exStyle);
        EXPECT_EQ(found->x, expected.x);
        EXPECT_EQ(found->y, expected.y);
        EXPECT_EQ(found->width, expected.width);
        EXPECT_EQ(found->height, expected.height);
        EXPECT_EQ(found->caption, expected.caption);
        EXPECT_EQ(found->fontName, expected.fontName);
        EXPECT_EQ(found->fontPointSize, expected.fontPointSize);
        // Default weight, not italic, the default character set (DEFAULT_CHARSET is 1).
        EXPECT_EQ(found->fontWeight, 0);
        EXPECT_EQ(found->fontItalic, 0);
        EXPECT_EQ(found->fontCharset, 1);

        // Controls are matched by position, so the script must list them in the same order as the
        // data.
        ASSERT_EQ(found->controls.size(), expected.controls.size());
        for (std::size_t i = 0; i < expected.controls.size(); ++i) {
            const platform::DialogControl& want = expected.controls[i];
            const auto& got = found->controls[i];
            SCOPED_TRACE(want.text);
            // The style compared is the one the statement implies. The parser refuses extra style
            // flags on a control (see RefusesWhatItCannotRead), so the statement alone fixes it.
            const StatementMeaning meaning = Meaning(got.statement);
            // Window class names are matched without regard to case.
            EXPECT_EQ(Upper(meaning.windowClass), Upper(want.windowClass));
            EXPECT_EQ(meaning.style, want.style);
            EXPECT_EQ(got.id, want.id);
            EXPECT_EQ(got.text, want.text);
            EXPECT_EQ(got.x, want.x);
            EXPECT_EQ(got.y, want.y);
            EXPECT_EQ(got.width, want.width);
            EXPECT_EQ(got.height, want.height);
        }
    }
}

TEST(ResourceScript, StringTableIsThatOfThePosixLibrary) {
    const ResourceScript script = ReadScript();
    std::map<std::int64_t, std::string> expected;
    // A repeated id keeps its last text. Comparing the two maps checks ids and texts together,
    // whatever the order of the entries.
    for (const platform::StringResource& entry : kImportResources.strings)
        expected[entry.id] = entry.text;
    EXPECT_EQ(script.strings, expected);
}

TEST(ResourceScript, IsUsEnglishWithTheActivationContextsManifest) {
    const ResourceScript script = ReadScript();
    // The LANGUAGE names are compared as written; they are not resolved through the symbols.
    EXPECT_EQ(script.language, (std::vector<std::string>{"LANG_ENGLISH", "SUBLANG_ENGLISH_US"}));
    ASSERT_EQ(script.files.size(), 1u);
    EXPECT_EQ(script.files[0].id, 2);
    // 24 is the RT_MANIFEST value given in Symbols().
    EXPECT_EQ(script.files[0].type, 24);
    // The resource's file name is taken relative to the resources directory, the same directory as
    // import.rc.
    const std::string manifest = ReadText(kResources / script.files[0].file);
    EXPECT_NE(manifest.find("Microsoft.Windows.Common-Controls"), std::string::npos);
}

// The comparison above holds only if the reading misses nothing: what it does not understand
// must be refused, not skipped.
TEST(ResourceScript, RefusesWhatItCannotRead) {
    // Only WS_POPUP is known here, so any other name in a script cannot be resolved.
    const std::map<std::string, std::int64_t> symbols = {{"WS_POPUP", 0x80000000}};
    // Each script breaks one rule: a MENU statement, a generic CONTROL statement, a style on a
    // PUSHBUTTON, the unknown name WS_CHILD, an unterminated string, and a dialog with no END.
    const char* const scripts[] = {
        "1 DIALOGEX 0, 0, 1, 1\nMENU 5\nBEGIN\nEND\n",
        "1 DIALOGEX 0, 0, 1, 1\nBEGIN\n CONTROL \"a\", 1, \"Button\", 0, 1, 1, 1, 1\nEND\n",
        "1 DIALOGEX 0, 0, 1, 1\nBEGIN\n PUSHBUTTON \"a\", 1, 0, 0, 1, 1, WS_POPUP\nEND\n",
        "1 DIALOGEX 0, 0, 1, 1\nSTYLE WS_CHILD\nBEGIN\nEND\n",
        "STRINGTABLE\nBEGIN\n 1 \"open\n",
        "1 DIALOGEX 0, 0, 1, 1\nBEGIN\n",
    };
    for (const char* text : scripts) {
        SCOPED_TRACE(text);
        // EXPECT_THROW passes only for std::runtime_error or a type derived from it, so a crash or
        // a different exception still fails.
        EXPECT_THROW(ParseResourceScript(text, symbols), std::runtime_error);
    }
}

}  // namespace
