#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/export/alpha_mode.h"
#include "app/export/texture_set.h"

class CZarnokModel;
class HostScene;

namespace zarnok::exporting {

// One distinct corner of a mesh, already in the y-up axes of the exported files. The texture
// coordinates keep the host's convention (v up from the bottom of the image).
struct ExportVertex {
    float position[3] = {0, 0, 0};
    float normal[3] = {0, 0, 0};
    float uv[2] = {0, 0};
};

// Deduplicated corners and the triangles over them, three indices each, front faces
// counter-clockwise.
struct ExportMesh {
    std::vector<ExportVertex> vertices;
    std::vector<std::uint32_t> indices;
};

struct ExportMaterial {
    std::string name;
    int diffuse = -1;  // index into the scene's textures, or -1 without a diffuse bitmap
    int opacity = -1;  // the same for the opacity slot
    AlphaMode alphaMode = AlphaMode::Opaque;

    // The texture to bind as the base colour: the diffuse one, when it gave pixels.
    int BoundTexture(const TextureSet& textures) const {
        return diffuse >= 0 && textures.At(diffuse).decoded ? diffuse : -1;
    }
};

struct ExportNode {
    std::string name;  // UTF-8, like every name here
    ExportMesh mesh;
    int material = -1;  // index into the scene's materials
    int group = -1;     // index into the scene's groups, or -1 for a node of the scene's own
};

// The collected scene: the host scene as the exporters write it and the pictures draw it, node
// transforms applied, axes converted, names converted from the host's code page to UTF-8, one
// material per host material and every texture file read once (and, for an export, encoded
// as PNG; for a picture, kept decoded).
struct CollectedScene {
    std::vector<ExportNode> nodes;
    // Parent nodes, one for each file read, named after it, when level-of-detail files were
    // read: a viewer then lists each file's meshes apart.
    std::vector<std::string> groups;
    std::vector<ExportMaterial> materials;
    TextureSet textures;
};

// The file a host scene was imported from. The exports read it again beside the scene, which
// keeps neither the file's own normals nor which file each mesh came from.
struct SourceFile {
    std::string path;            // as given to the import: a file-system path
    bool includeLods = false;    // whether the import read level-of-detail files
    bool smoothNormals = false;  // export the host's normals, smooth across each whole mesh
    // The file already read with the import's options; when absent, it is read from `path`.
    const CZarnokModel* document = nullptr;
};

// `forExport` false leaves every node's mesh empty and the textures measured but not encoded:
// the materials and textures alone serve the texture report, without the cost of collecting
// corners and encoding images that nothing will write.
// A `store` (see TextureStore) supplies the decoded textures instead.
// With a `source`, normals are split where the file splits them: corners that the file gives
// different normals at one place meet at a hard edge, those that share a normal stay smooth
// (unless `smoothNormals`); and, with `includeLods`, nodes are grouped by the file they came
// from. Without one, or for a node whose mesh is not found in the file, the host's normals
// are exported and the node has no group.
CollectedScene CollectScene(const HostScene& scene, AlphaChoice alpha, bool forExport = true,
                            TextureStore* store = nullptr, const SourceFile* source = nullptr);

// The scene as a picture of it is drawn (see rendering::SceneRenderer), without what only the
// files need: each texture's decoded pixels instead of its PNG (the same pixels), and corners
// merged per host vertex (CollectCornersForDrawing) instead of bit for bit. The normals are the
// ones an export with the same `source` writes, so that a picture shows the file's hard edges.
CollectedScene CollectSceneForPicture(const HostScene& scene, AlphaChoice alpha,
                                      const SourceFile* source = nullptr);

}  // namespace zarnok::exporting
