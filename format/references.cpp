/*
 * Path helpers for reference items: finding the content root of a path, splitting comma-separated
 * lists, and deciding whether a listed name could reach outside the content tree.
 */
#include "format/references.h"

#include <algorithm>

std::string ContentRoot(std::string_view path) {
    constexpr std::string_view kMarker = "\\content\\";
    // rfind makes the last marker win: "C:\content\mods\content\a.mdl" gives
    // "C:\content\mods\content\". The marker is matched with backslashes only, so the replacement
    // only affects '/' characters before it.
    const std::size_t at = path.rfind(kMarker);
    if (at == std::string_view::npos)
        return {};
    std::string root(path.substr(0, at + kMarker.size()));
    std::replace(root.begin(), root.end(), '/', '\\');
    return root;
}

// Example: "a,,bc,d" gives "a", "" and "bc", and the final "d" is dropped for being shorter than
// two characters.
std::vector<std::string> SplitList(std::string_view text) {
    std::vector<std::string> items;
    for (std::size_t comma = text.find(','); comma != std::string_view::npos;
         comma = text.find(',')) {
        items.emplace_back(text.substr(0, comma));
        text.remove_prefix(comma + 1);
    }
    if (text.size() >= 2)
        items.emplace_back(text);
    return items;
}

namespace {

// "..", "..." and ". ." count as parent components. "." has no "..", and "a.." has a character
// other than dot or space, so neither counts.
bool IsParentComponent(std::string_view component) {
    return component.find("..") != std::string_view::npos &&
           component.find_first_not_of(". ") == std::string_view::npos;
}

}  // namespace

bool LeavesContentTree(std::string_view name) {
    if (!name.empty() && (name[0] == '\\' || name[0] == '/'))
        return true;
    const bool driveLetter =
        name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
    if (driveLetter)
        return true;
    while (true) {
        const std::size_t separator = name.find_first_of("\\/");
        if (IsParentComponent(name.substr(0, separator)))
            return true;
        if (separator == std::string_view::npos)
            return false;
        name.remove_prefix(separator + 1);
    }
}
