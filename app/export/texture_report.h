#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "app/export/collected_scene.h"

class HostScene;

namespace zarnok::exporting {

// One texture a material asked for: in which of its slots, and the file's entry in the scene's
// texture set.
struct TextureRequest {
    std::string material;
    std::vector<std::string> slots;  // "diffuse", "opacity"
    int texture = -1;
};

// Every texture request, material by material in scene order; a bitmap file shared by the two
// slots of a material is one request.
std::vector<TextureRequest> TextureRequests(const CollectedScene& scene);

// Number of texture files that were missing or could not be decoded.
std::size_t TextureProblemCount(const CollectedScene& scene);

// How many texture problems a command lists before it counts the rest.
inline constexpr std::size_t kMaxTextureLines = 10;

// One line per texture file that is missing or could not be decoded, naming a material that
// asked for it; past `maxLines` files, a last line counts the rest. Lines are UTF-8.
std::vector<std::string> TextureProblemLines(const CollectedScene& scene, std::size_t maxLines);

// The scene JSON of `scene` (see SceneToJson) with a "textures" member after the nodes: the
// requests of `exported`, each {"material", "slots", "requested", "file", "found", "decoded",
// "reason" (null when decoded), and when decoded "width", "height", "transparent"}.
std::string SceneJsonWithTextures(const HostScene& scene, const CollectedScene& exported);

}  // namespace zarnok::exporting
