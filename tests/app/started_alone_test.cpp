// The program started from a file manager: a folder dropped on it is browsed, and a double click
// shows the README's first commands.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/commands/started_alone.h"

namespace zarnok::commands {
namespace {

using Words = std::vector<std::string>;

// A program with the folder command and another, as main builds it.
struct Program {
    CLI::App app{"test", "zarnok"};
    std::string folder;
    bool open = false;
    // withBrowse decides whether the folder command exists; without it WithFolderCommand returns
    // the words unchanged.
    explicit Program(bool withBrowse) {
        // allow_extras keeps the parser from rejecting the words that follow import.
        app.add_subcommand("import", "")->allow_extras();
        if (withBrowse) {
            CLI::App* browse = app.add_subcommand(kFolderCommand, "");
            browse->add_option("FOLDER", folder)->required();
            browse->add_flag("--open", open);
        }
    }
};

// Names exactly four paths as folders; "import" and "-dir" are among them so the cases show that a
// command name or an option is not rewritten even when a folder of that name exists.
bool IsFolder(const std::string& path) {
    static const std::set<std::string> folders = {"Game Folder", "C:\\Games\\Zarnok", "import",
                                                  "-dir"};
    return folders.contains(path);
}

TEST(StartedAlone, ALoneFolderIsBrowsed) {
    const struct {
        Words given;
        Words expected;
    } cases[] = {
        {{"zarnok", "Game Folder"}, {"zarnok", "browse", "Game Folder", "--open"}},
        {{"zarnok", "C:\\Games\\Zarnok"}, {"zarnok", "browse", "C:\\Games\\Zarnok", "--open"}},
        // Not a folder, not alone, a command's name or an option: as given.
        {{"zarnok", "camp.model"}, {"zarnok", "camp.model"}},
        {{"zarnok", "Game Folder", "Game Folder"}, {"zarnok", "Game Folder", "Game Folder"}},
        {{"zarnok", "import"}, {"zarnok", "import"}},
        {{"zarnok", "-dir"}, {"zarnok", "-dir"}},
        {{"zarnok"}, {"zarnok"}},
    };
    Program program(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given.back());
        // A lone word that is a folder becomes the folder command with --open; anything else,
        // including two folders or no argument at all, comes back unchanged.
        EXPECT_EQ(WithFolderCommand(program.app, c.given, IsFolder), c.expected);
    }
}

TEST(StartedAlone, TheRewrittenWordsParseAsTheFolderCommand) {
    Program program(true);
    Words words = WithFolderCommand(program.app, {"zarnok", "Game Folder"}, IsFolder);
    std::vector<char*> argv;
    // argv points into words, which must stay alive and unchanged until parse returns.
    for (std::string& word : words)
        argv.push_back(word.data());
    program.app.parse(static_cast<int>(argv.size()), argv.data());
    EXPECT_TRUE(program.app.got_subcommand(kFolderCommand));
    EXPECT_EQ(program.folder, "Game Folder");
    EXPECT_TRUE(program.open);
}

TEST(StartedAlone, WithoutTheFolderCommandNothingChanges) {
    Program program(false);
    EXPECT_EQ(WithFolderCommand(program.app, {"zarnok", "Game Folder"}, IsFolder),
              (Words{"zarnok", "Game Folder"}));
}

// The README's first commands, as typed at a Windows prompt in the game's folder.
TEST(StartedAlone, TheWelcomeShowsTheReadmesFirstCommands) {
    std::ifstream readme(ZARNOK_SOURCE_DIR "/README.md");
    std::stringstream text;
    text << readme.rdbuf();
    const std::string all = text.str();
    const std::size_t section = all.find("## The first three commands");
    ASSERT_NE(section, std::string::npos);
    // The section runs to the next "## " heading; if none follows, find gives npos and substr
    // takes the rest of the file.
    const std::string first = all.substr(section, all.find("\n## ", section + 1) - section);
    const std::string welcome = WelcomeText();
    // Commands are README lines indented by four spaces; the capture drops the indent.
    const std::regex command("\n    (zarnok [^\n]+)");
    int found = 0;
    for (std::sregex_iterator it(first.begin(), first.end(), command), end; it != end; ++it) {
        std::string line =
            std::regex_replace((*it)[1].str(), std::regex("examples/content"), "content");
        std::replace(line.begin(), line.end(), '/', '\\');
        // In the welcome each command is indented by two spaces and ends its line.
        EXPECT_NE(welcome.find("  " + line + "\n"), std::string::npos) << line;
        ++found;
    }
    // Exactly three commands, so a README section that gains or loses one fails here.
    EXPECT_EQ(found, 3);
    EXPECT_NE(welcome.find("drop the folder on\nzarnok.exe"), std::string::npos);
    EXPECT_NE(welcome.find("Press any key"), std::string::npos);
}

}  // namespace
}  // namespace zarnok::commands
