#pragma once

#include <string>
#include <string_view>
#include <vector>

// The content-tree root of a path: the prefix up to and including the last "\content\"
// (matched case-sensitively on the path as given, then returned with '/' turned into '\'),
// or empty when there is none.
std::string ContentRoot(std::string_view path);

// Splits a comma-separated list. Empty items between commas are kept; the text after the last
// comma is kept only when it is at least two characters long, as the game's own reader does.
std::vector<std::string> SplitList(std::string_view text);

// Whether a name read from a model file (a reference item or a texture name), once joined to
// the content root, could name something outside the content tree: it is absolute (starts with
// '\' or '/', or with a drive letter and ':'), or one of its components, split at '\' and '/',
// is two or more dots with nothing else but spaces (Windows trims trailing dots and spaces, so
// any such component may end up as "..").
bool LeavesContentTree(std::string_view name);

// Textures live at <content root>textures\<name><suffix>, in these resolutions: the largest
// present wins, and the smallest (the last) is used whether or not it exists.
inline constexpr const char* kTextureSuffixes[] = {".2048.dds", ".1024.dds", ".512.dds"};
