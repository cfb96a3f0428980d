// Each node's material and the texture file it shows.

#include <iterator>
#include <new>

#include "format/references.h"
#include "host/cstr.h"
#include "host/import_interface.h"
#include "host/materials.h"
#include "host/node.h"
#include "import/scene_builder.h"
#include "platform/paths.h"

// A texture resolves to the largest of its resolutions present (see kTextureSuffixes). A name
// that would lead out of the content tree (absolute, or climbing with "..") resolves to no file,
// and nothing is probed for it.
std::string CSceneBuilder::ResolveTexturePath(const std::string& textureName) const {
    if (LeavesContentTree(textureName))
        return {};
    if (contentRoot.empty())
        return textureName;
    const std::string base = contentRoot + "textures\\" + textureName;
    const std::size_t last = std::size(kTextureSuffixes) - 1;
    for (std::size_t i = 0; i < last; ++i) {
        if (zarnok::platform::PathExists(base + kTextureSuffixes[i]))
            return base + kTextureSuffixes[i];
    }
    return base + kTextureSuffixes[last];
}

// Every node gets its own standard material whose diffuse and opacity slots hold the same
// bitmap; nothing is shared between nodes.
bool CSceneBuilder::MakeMaterial(const CModelMesh& mesh, ImpNode* importNode) {
    BitmapTex* bitmap = NewDefaultBitmapTex();
    const std::string path = ResolveTexturePath(mesh.TextureName());
    const CStr mapName(path);
    bitmap->SetMapName(mapName.data(), FALSE);
    bitmap->SetAlphaAsMono(TRUE);
    // A refused name leaves the bitmap without a file, named as the mesh wrote it, so that what
    // was refused can still be reported.
    const bool refused = path.empty() && !mesh.TextureName().empty();
    bitmap->SetName(refused ? CStr(mesh.TextureName()) : mapName);

    StdMat2* material = NewDefaultStdMat();
    material->SetName(CStr(mesh.MaterialName()));
    material->SetSubTexmap(ID_DI, bitmap);
    material->SetSubTexmap(ID_OP, bitmap);
    material->SetActiveTexmap(bitmap);
    material->SetMtlFlag(MTL_TEX_DISPLAY_ENABLED, TRUE);

    // A node that cannot take the material keeps none; the import goes on. Running out of
    // memory is not the assignment failing: it ends the import, as it does anywhere else in it.
    try {
        if (INode* node = importNode->GetINode())
            node->SetMtl(material);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
    }
    return true;
}
