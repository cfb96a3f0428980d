/*
 * Splits a ';'-separated PATH list into its entries and adds or removes one folder while leaving
 * every other entry, empty ones included, in its place. Entries are compared after dropping
 * trailing '\' or '/' and lowering ASCII letters. WithEntry returns the list unchanged when any
 * entry already matches; otherwise it appends the folder.
 */
#include "app/install/user_path.h"

#include <vector>

#include "util/text_encoding.h"

namespace zarnok::install {
namespace {

std::string_view WithoutTrailingSeparators(std::string_view entry) {
    // The size > 1 test keeps a lone "\" or "/" as it is, so "C:\bin\\" compares as "C:\bin" but
    // "\" stays "\".
    while (entry.size() > 1 && (entry.back() == '\\' || entry.back() == '/'))
        entry.remove_suffix(1);
    return entry;
}

std::vector<std::string_view> Entries(std::string_view list) {
    std::vector<std::string_view> entries;
    for (std::size_t start = 0;;) {
        const std::size_t end = list.find(';', start);
        // Every separator yields an entry: "" gives one empty entry and "a;;b" gives "a", "", "b".
        entries.push_back(list.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos)
            return entries;
        start = end + 1;
    }
}

}  // namespace

bool SameEntry(std::string_view a, std::string_view b) {
    return util::AsciiLower(WithoutTrailingSeparators(a)) ==
           util::AsciiLower(WithoutTrailingSeparators(b));
}

std::string WithEntry(std::string_view list, std::string_view folder) {
    for (const std::string_view entry : Entries(list))
        if (SameEntry(entry, folder))
            return std::string(list);
    std::string result(list);
    // No separator is added after an empty list or one already ending in ';'.
    if (!result.empty() && result.back() != ';')
        result += ';';
    result += folder;
    return result;
}

std::string WithoutEntry(std::string_view list, std::string_view folder) {
    std::string result;
    bool first = true;
    for (const std::string_view entry : Entries(list)) {
        // Only matching entries are dropped, so "a;;b" without "a" becomes ";b".
        if (SameEntry(entry, folder))
            continue;
        if (!first)
            result += ';';
        result += entry;
        first = false;
    }
    return result;
}

}  // namespace zarnok::install
