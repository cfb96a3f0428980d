#pragma once

#include <string>
#include <vector>

#include "app/browse/model_list.h"

namespace zarnok::browse {

// The contact sheet of a browse: convert --gallery's sheet of the models as they wait to be
// drawn, and a script that asks the server for the cards in view as the page scrolls, shows
// their pictures as they arrive, opens a card not converted yet once it is, and offers the
// opened model's .glb for download.
std::string BrowsePage(const std::vector<Model>& models, const std::string& title);

}  // namespace zarnok::browse
