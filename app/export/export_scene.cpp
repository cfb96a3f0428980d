#include "app/export/export_scene.h"

#include <unordered_map>

#include "app/export/mesh_corners.h"
#include "host/materials.h"
#include "host/node.h"
#include "host/object.h"
#include "host/scene.h"
#include "util/text_encoding.h"

namespace zarnok::exporting {
namespace {

// The texture index of the bitmap in a material slot, or -1 for an empty slot, a map of
// another kind or a bitmap without a file name.
int SlotTexture(const Mtl& material, int slot, TextureSet& textures) {
    const auto* bitmap = dynamic_cast<const BitmapTex*>(material.GetSubTexmap(slot));
    if (bitmap == nullptr || bitmap->GetMapName()[0] == '\0')
        return -1;
    return textures.Add(bitmap->GetMapName());
}

}  // namespace

ExportScene CollectScene(const HostScene& scene, AlphaChoice alpha, bool forExport,
                         TextureStore* store) {
    ExportScene out;
    out.textures = TextureSet(forExport, store);
    std::unordered_map<const Mtl*, int> seen;  // host material -> index in out.materials
    for (const INode* node : scene.Nodes()) {
        ExportNode exported;
        exported.name = util::Windows1252ToUtf8(node->GetName());
        const auto* object = dynamic_cast<const TriObject*>(node->GetObjectRef());
        if (forExport && object != nullptr)
            exported.mesh = CollectCorners(object->GetMesh(), node->GetNodeTM(0));
        if (const Mtl* material = node->GetMtl()) {
            const auto [known, added] =
                seen.try_emplace(material, static_cast<int>(out.materials.size()));
            exported.material = known->second;
            if (added) {
                ExportMaterial m;
                m.name = util::Windows1252ToUtf8(material->GetName().data());
                m.diffuse = SlotTexture(*material, ID_DI, out.textures);
                m.opacity = SlotTexture(*material, ID_OP, out.textures);
                // The opacity slot is read as the alpha of the base colour texture, which is
                // where the importer's opacity map (the diffuse bitmap itself) puts it.
                const int bound = m.BoundTexture(out.textures);
                m.alphaMode = ChooseAlphaMode(alpha, m.opacity >= 0, bound >= 0,
                                              bound >= 0 && out.textures.At(bound).hasTransparency);
                out.materials.push_back(std::move(m));
            }
        }
        out.nodes.push_back(std::move(exported));
    }
    return out;
}

}  // namespace zarnok::exporting
