#pragma once

#include <string>
#include <vector>

#include "host/scene.h"

namespace zarnok::plugin_client {

// The file names (host paths) of every bitmap the scene's materials hold, in node and slot
// order, repeats included.
std::vector<std::string> SceneBitmapNames(const HostScene& scene);

}  // namespace zarnok::plugin_client
