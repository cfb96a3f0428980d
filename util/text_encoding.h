#pragma once

#include <string>
#include <string_view>

// Text leaves the program in formats that are UTF-8 (glTF, JSON, OBJ and MTL, the terminal);
// it arrives in two encodings.
namespace zarnok::util {

// Names read from model files (mesh, material and texture names) are 8-bit text in the host's
// code page, Windows-1252 for this game. Its five unassigned bytes map to the C1 controls of
// the same value, as the system's own conversion does.
std::string Windows1252ToUtf8(std::string_view text);

// Paths hold both: the user's own folders, which on this platform are UTF-8 already, joined to
// names from the files. Text that is valid UTF-8 is kept as it is, anything else is read as
// Windows-1252.
std::string PathToUtf8(std::string_view text);

bool IsValidUtf8(std::string_view text);
// The length of the well-formed UTF-8 sequence at the start of `text` (no overlong forms, no
// surrogates, nothing past U+10FFFF), or 0.
std::size_t Utf8SequenceLength(std::string_view text);

// ASCII letters in lower case, every other byte as it is: how file names and extensions are
// compared where the game's case-insensitive file system is assumed.
std::string AsciiLower(std::string_view text);

// For a terminal line: control bytes (and DEL, and C1 controls once decoded) shown as \xNN
// so that a crafted name cannot move the cursor or retitle the window. Expects UTF-8.
std::string EscapeControls(std::string_view utf8);

}  // namespace zarnok::util
