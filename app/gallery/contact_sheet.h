#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zarnok::gallery {

// One converted file as its card on the contact sheet shows it. Paths are relative to the
// sheet's folder, '/' separated; names and `relative` are UTF-8, `output` and `picture` hold
// the file names' own bytes (their URIs escape what is not UTF-8).
struct Card {
    std::string name;      // the file's name
    std::string relative;  // its path below its INPUT folder
    std::string output;    // the converted file; empty when it failed
    std::string picture;   // its thumbnail; empty when there is none
    std::int64_t objects = 0;
    std::int64_t polygons = 0;
    std::size_t texturesMissing = 0;
    bool failed = false;
    std::string cause;                 // why it failed
    std::string partly;                // why it converted without some of its meshes
    std::size_t meshFilesMissing = 0;  // referenced mesh files that could not be opened
    // Not converted yet (a browse draws it when asked): the card shows the file's size instead
    // of its counts, and a placeholder for its picture.
    bool waiting = false;
    std::uint64_t fileBytes = 0;
};

// What a card's frame and its last line say of it: its classes ("card failed", "card missing")
// and its mark ("failed: CAUSE", "2 textures missing"; empty for a whole conversion).
struct CardLabel {
    std::string classes;
    std::string mark;
};
CardLabel LabelOf(const Card& card);

// A page that shows every card in a grid, with a search box that filters by path as one types
// and sorting by name, polygons or folder. It stands alone: styles and script are inline, and
// nothing is fetched from elsewhere, so it works opened straight from disk. Pictures load
// lazily, as they scroll into view. `moreScript`, when given, runs after the sheet's own.
std::string ContactSheetHtml(std::span<const Card> cards, const std::string& title,
                             std::string_view moreScript = {});

}  // namespace zarnok::gallery
