/*
 * Lets a program started from a file manager do something useful: a lone folder argument is
 * rewritten into the browse command, and a start with no command can show a welcome text and wait.
 * WithFolderCommand only acts on exactly one word after the program name and leaves options,
 * command names and words that isFolder rejects unchanged. WelcomeAndWait prints the fixed text
 * and blocks on a key.
 */
#include "app/commands/started_alone.h"

#include <cstdio>

#include "app/system/system.h"

namespace zarnok::commands {
namespace {

// check_name applies the command's own name matching, so whatever CLI11 accepts for that command
// counts here.
bool HasCommand(const CLI::App& program, const std::string& name) {
    for (const CLI::App* command : program.get_subcommands({}))
        if (command->check_name(name))
            return true;
    return false;
}

}  // namespace

std::vector<std::string> WithFolderCommand(
    const CLI::App& program, std::vector<std::string> arguments,
    const std::function<bool(const std::string&)>& isFolder) {
    // Size 2 means the program name plus one word: {zarnok, D:\games} qualifies, while {zarnok, a,
    // b} and a program without a browse command are returned as they are.
    if (arguments.size() != 2 || !HasCommand(program, kFolderCommand))
        return arguments;
    const std::string& word = arguments[1];
    // A command's name stays a command (a folder of that name is named as ./browse), and an
    // option an option.
    if (word.empty() || word.front() == '-' || HasCommand(program, word) || !isFolder(word))
        return arguments;
    // For example {zarnok, D:\games} becomes {zarnok, browse, D:\games, --open}.
    return {arguments[0], kFolderCommand, word, "--open"};
}

std::string WelcomeText() {
    return "zarnok reads the model files of the game Zarnok (.model, .mesh) from the game's\n"
           "extracted content tree: it converts them to glTF or OBJ, draws their pictures and\n"
           "shows them in a 3D viewer in your web browser.\n"
           "\n"
           "It is a command-line program. To look through a game folder, drop the folder on\n"
           "zarnok.exe. For everything else open a command prompt (cmd or PowerShell) and type\n"
           "commands such as these:\n"
           "\n"
           "  zarnok import --yes content\\meshes\\camp.model -o camp.glb\n"
           "  zarnok convert --gallery content -o converted\n"
           "  zarnok serve converted --open\n"
           "\n"
           "zarnok --help lists every command, zarnok COMMAND --help its options.\n"
           "\n"
           "Press any key to close this window.\n";
}

int WelcomeAndWait() {
    std::fputs(WelcomeText().c_str(), stdout);
    std::fflush(stdout);
    // The wait keeps a console opened only for the program from closing before the text can be
    // read.
    system::WaitForKey();
    return 0;
}

}  // namespace zarnok::commands
