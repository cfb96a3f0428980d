#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/export/alpha_mode.h"
#include "app/export/texture_set.h"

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
};

// The host scene as the exporters write it: node transforms applied, axes converted, names
// converted from the host's code page to UTF-8, one
// material per host material and every texture file read once (and, for an export, encoded
// as PNG).
struct ExportScene {
    std::vector<ExportNode> nodes;
    std::vector<ExportMaterial> materials;
    TextureSet textures;
};

// `forExport` false leaves every node's mesh empty and the textures measured but not encoded:
// the materials and textures alone serve the texture report, without the cost of collecting
// corners and encoding images that nothing will write.
// A `store` (see TextureStore) supplies the decoded textures instead.
ExportScene CollectScene(const HostScene& scene, AlphaChoice alpha, bool forExport = true,
                         TextureStore* store = nullptr);

}  // namespace zarnok::exporting
