#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/convert/convert_inputs.h"
#include "app/gallery/contact_sheet.h"
#include "util/result.h"

// The models a browse shows: the files convert's selection rules find in the tree, each known to
// the page and to every request by its place in this list, never by a path.
namespace zarnok::browse {

struct Model {
    std::filesystem::path input;
    std::string relative;   // below the tree, '/' separated
    std::string output;     // its .glb in the cache
    std::string thumbnail;  // its picture in the cache
    std::uint64_t bytes = 0;
};

// The models `selection` names (its outDir the tree's cache folder), in convert's order.
util::Result<std::vector<Model>> FindModels(const convert::InputSelection& selection);

// The sheet's cards before anything is drawn: name, path and the file's size; a card's
// converted file and picture are the routes of its place in the list.
std::vector<gallery::Card> WaitingCards(const std::vector<Model>& models);

// The routes of model `id`: its .glb, its picture.
std::string ModelRoute(std::size_t id);
std::string PictureRoute(std::size_t id);

}  // namespace zarnok::browse
