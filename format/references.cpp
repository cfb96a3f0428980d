#include "format/references.h"

#include <algorithm>

std::string ContentRoot(std::string_view path) {
    constexpr std::string_view kMarker = "\\content\\";
    const std::size_t at = path.rfind(kMarker);
    if (at == std::string_view::npos)
        return {};
    std::string root(path.substr(0, at + kMarker.size()));
    std::replace(root.begin(), root.end(), '/', '\\');
    return root;
}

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
