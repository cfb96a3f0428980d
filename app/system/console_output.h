#pragma once

#include <string>
#include <string_view>

#include "util/result.h"

// What the program prints on the terminal: text made UTF-8 with its control bytes escaped, so
// that a crafted name cannot move the cursor or retitle the window, and a check that standard
// output took everything.
namespace zarnok::system {

// A name read from a model file (8-bit text in the host's code page).
std::string NameForTerminal(std::string_view name);

// A path: the user's own folders, joined to names from the files.
std::string PathForTerminal(std::string_view path);

// Prints "zarnok: " and `line` on standard error.
void PrintProblem(std::string_view line);

// Flushes standard output; fails when anything printed on it was lost (a full disk, a closed
// pipe).
[[nodiscard]] util::Status FinishStandardOutput();

}  // namespace zarnok::system
