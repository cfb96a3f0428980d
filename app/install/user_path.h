#pragma once

#include <string>
#include <string_view>

// The user's PATH as the installer edits it: a list of folders separated by ';'. Only the
// installed folder is added or taken out; every other entry stays as it was, however long the
// list, whatever its spelling, empty entries included.
namespace zarnok::install {

// Whether two entries name the same folder: letters in any case, a trailing backslash or not.
bool SameEntry(std::string_view a, std::string_view b);

// The list with `folder` at its end, unless it holds it already.
std::string WithEntry(std::string_view list, std::string_view folder);

// The list without any entry naming `folder`.
std::string WithoutEntry(std::string_view list, std::string_view folder);

}  // namespace zarnok::install
