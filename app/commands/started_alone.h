#pragma once

#include <functional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

// The program started without a command, as a file manager starts it: a double click (no
// arguments, in a console of its own) or a folder dropped on it (the folder its one argument).
namespace zarnok::commands {

// The command a folder given alone is run with: it is browsed, in the desktop's browser.
inline constexpr const char* kFolderCommand = "browse";

// The arguments (the program's name first) with a lone existing folder, not a command's name,
// put as `browse FOLDER --open`; unchanged otherwise, and while the program has no such command.
std::vector<std::string> WithFolderCommand(const CLI::App& program,
                                           std::vector<std::string> arguments,
                                           const std::function<bool(const std::string&)>& isFolder);

// What the program is and how to use it, for someone who opened it from a file manager.
std::string WelcomeText();

// Shows WelcomeText and waits for a key, so that the console does not close at once; 0.
int WelcomeAndWait();

}  // namespace zarnok::commands
