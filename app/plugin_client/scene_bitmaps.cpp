/*
 * Collects the bitmap file names held by the materials on the scene's nodes.
 */
#include "app/plugin_client/scene_bitmaps.h"

#include "host/materials.h"
#include "host/node.h"

namespace zarnok::plugin_client {

std::vector<std::string> SceneBitmapNames(const HostScene& scene) {
    std::vector<std::string> names;
    for (const INode* node : scene.Nodes()) {
        const Mtl* material = node->GetMtl();
        // The material check sits in the loop condition, so a node without one adds nothing; the
        // dynamic_cast skips sub-maps that are not bitmaps, and a bitmap with an empty name is
        // left out.
        for (int slot = 0; material != nullptr && slot < material->NumSubTexmaps(); ++slot) {
            const auto* bitmap = dynamic_cast<const BitmapTex*>(material->GetSubTexmap(slot));
            if (bitmap != nullptr && bitmap->GetMapName()[0] != '\0')
                names.emplace_back(bitmap->GetMapName());
        }
    }
    return names;
}

}  // namespace zarnok::plugin_client
