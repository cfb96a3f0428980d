#pragma once

#include <filesystem>
#include <string_view>

namespace zarnok::util {

// The program keeps paths as UTF-8 strings, and path::string() gives them back so on every
// system. A path is made from one here, never by path's own constructor from a string, which
// on Windows reads each byte as a character of its own. Bytes that are not UTF-8 (names from
// model files, in the host's code page) are taken as that constructor takes them: as they are
// on POSIX.
std::filesystem::path PathFromUtf8(std::string_view utf8);

}  // namespace zarnok::util
