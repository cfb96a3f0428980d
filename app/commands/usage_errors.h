#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

// How the program speaks about its command line: one "zarnok: " line for each usage error that
// says what to do, and help texts as a person writes them.
namespace zarnok::commands {

// The line (without "zarnok: ") for a command line the parser refused with `error`: what is
// wrong, the likely fix ("did you mean --content-root?") and the help that lists the command's
// options. `args` are the words after the program's name.
std::string UsageErrorLine(const CLI::App& program, const std::vector<std::string>& args,
                           const CLI::ParseError& error);

// The option names of `command` nearest to `typed` (a misspelling or an abbreviation), or an
// empty string when none is near enough to suggest.
std::string NearestOption(const CLI::App& command, const std::string& typed);

// Gives `program` (and the commands added after) help that names each option's value as a
// word (`--port N`) and says its default in its description, without the parser's notation.
void UseReadableHelp(CLI::App& program);

}  // namespace zarnok::commands
