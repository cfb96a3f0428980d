#include "app/export/collected_scene.h"

#include <unordered_map>

#include "app/export/corner_normals.h"
#include "app/export/mesh_corners.h"
#include "app/export/node_origins.h"
#include "format/model.h"
#include "host/materials.h"
#include "host/node.h"
#include "host/object.h"
#include "host/scene.h"
#include "platform/paths.h"
#include "util/text_encoding.h"

namespace zarnok::exporting {
namespace {

// The texture index of the bitmap in a material slot, or -1 for an empty slot, a map of
// another kind or a bitmap without any name. A bitmap with a name but no file name holds a
// texture name the import refused to look up, as the model wrote it.
int SlotTexture(const Mtl& material, int slot, TextureSet& textures) {
    const auto* bitmap = dynamic_cast<const BitmapTex*>(material.GetSubTexmap(slot));
    if (bitmap == nullptr)
        return -1;
    if (bitmap->GetMapName()[0] != '\0')
        return textures.Add(bitmap->GetMapName());
    const std::string name = bitmap->GetName().data();
    if (name.empty())
        return -1;
    return textures.AddRefused(name, "refused: names a file outside the content tree");
}

// A group's name: the file's name without its folders and extension.
std::string GroupName(const std::string& hostPath) {
    std::string name = hostPath.substr(hostPath.find_last_of("\\/") + 1);
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0)
        name.resize(dot);
    return util::PathToUtf8(name);
}

std::vector<NodeOrigin> TraceSource(const HostScene& scene, const SourceFile& source) {
    if (source.document != nullptr)
        return TraceNodes(scene, *source.document);
    CZarnokModel model;
    (void)model.Load(platform::HostPath(source.path), source.includeLods);
    return TraceNodes(scene, model);
}

// What a scene is collected for.
enum class Purpose {
    Report,   // materials and measured textures only
    Export,   // corners deduplicated bit for bit, textures encoded as PNG
    Picture,  // corners merged per vertex, textures' pixels kept
};

CollectedScene Collect(const HostScene& scene, AlphaChoice alpha, Purpose purpose,
                       TextureStore* store, const SourceFile* source) {
    const bool forExport = purpose == Purpose::Export;
    CollectedScene out;
    out.textures = TextureSet(forExport, store, purpose == Purpose::Picture);
    const bool splitNormals = source != nullptr && !source->smoothNormals;
    const bool grouped = source != nullptr && source->includeLods;
    const bool meshes = purpose != Purpose::Report;
    const std::vector<NodeOrigin> origins = meshes && (splitNormals || grouped)
                                                ? TraceSource(scene, *source)
                                                : std::vector<NodeOrigin>();
    std::unordered_map<std::string, int> groupOf;  // by the file's host path
    std::unordered_map<const Mtl*, int> seen;      // host material -> index in out.materials
    for (std::size_t n = 0; n < scene.Nodes().size(); ++n) {
        const INode* node = scene.Nodes()[n];
        const NodeOrigin* origin = n < origins.size() && origins[n].traced ? &origins[n] : nullptr;
        ExportNode exported;
        exported.name = util::Windows1252ToUtf8(node->GetName());
        if (grouped && origin != nullptr) {
            const auto [known, added] =
                groupOf.try_emplace(origin->file, static_cast<int>(out.groups.size()));
            if (added)
                out.groups.push_back(GroupName(origin->file));
            exported.group = known->second;
        }
        const auto* object = dynamic_cast<const TriObject*>(node->GetObjectRef());
        if (meshes && object != nullptr) {
            const std::vector<Point3> normals =
                splitNormals && origin != nullptr
                    ? SplitCornerNormals(object->GetMesh(), origin->cornerKeys)
                    : std::vector<Point3>();
            exported.mesh =
                forExport
                    ? CollectCorners(object->GetMesh(), node->GetNodeTM(0), normals)
                    : CollectCornersForDrawing(object->GetMesh(), node->GetNodeTM(0), normals);
        }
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

}  // namespace

CollectedScene CollectScene(const HostScene& scene, AlphaChoice alpha, bool forExport,
                            TextureStore* store, const SourceFile* source) {
    return Collect(scene, alpha, forExport ? Purpose::Export : Purpose::Report, store, source);
}

CollectedScene CollectSceneForPicture(const HostScene& scene, AlphaChoice alpha,
                                      const SourceFile* source) {
    return Collect(scene, alpha, Purpose::Picture, nullptr, source);
}

}  // namespace zarnok::exporting
