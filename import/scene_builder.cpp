/*
 * Load replaces any earlier model and clears the released flag, and it records the content root
 * only when loading succeeds. BuildScene turns each mesh record into a mesh object and a named
 * node with a material, and it can free each record's geometry right after that record's mesh is
 * built.
 */
#include "import/scene_builder.h"

#include <cstdio>

#include "format/references.h"
#include "host/import_interface.h"
#include "host/matrix3.h"
#include "host/object.h"

bool CSceneBuilder::Load(std::string_view path, bool includeLods, const CFileSource* source,
                         const CLoadLimits& limits) {
    // Each Load makes a fresh model, so a builder whose records were released can load and build
    // again.
    model = std::make_unique<CZarnokModel>();
    recordsReleased = false;
    model->SetFileSource(source);
    model->SetLoadLimits(limits);
    if (!model->Load(path, includeLods))
        return false;
    contentRoot = ContentRoot(path);
    return true;
}

bool CSceneBuilder::BuildScene(ImpInterface* importInterface, Records records) {
    if (recordsReleased)
        return false;
    // Set before the loop, so any later call is refused once Released has been used; with Kept the
    // scene can be rebuilt.
    recordsReleased = records == Records::Released;
    for (int i = 0; i < ObjectCount(); ++i) {
        const CModelMesh& record = model->MeshAt(i);

        // Nodes are named after the material's last path component, or "object_NN".
        char name[256];
        // For example, i = 3 gives "object_03"; from 100 upward the name has three or more digits.
        std::snprintf(name, sizeof name, "object_%02d", i);
        const std::string& material = record.MaterialName();
        // For example, "mats\\rock" gives "rock". A name with no backslash falls back to the
        // numbered name.
        const std::size_t slash = material.rfind('\\');
        const std::string nodeName =
            slash != std::string::npos ? material.substr(slash + 1) : std::string(name);

        TriObject* object = CreateNewTriObject();
        if (object != nullptr)
            BuildMesh(record, object->GetMesh(), i);
        // The record is released even when no object could be made, so none is left holding
        // geometry.
        if (records == Records::Released)
            model->ReleaseMeshData(i);
        if (object == nullptr)
            continue;

        // A host that cannot make a node gets no node for this record; the rest still import.
        ImpNode* node = importInterface->CreateNode();
        if (node == nullptr)
            continue;
        Matrix3 transform;
        transform.IdentityMatrix();
        node->Reference(object);
        node->SetTransform(0, transform);
        node->SetName(nodeName.c_str());
        // Runs after the release, and reads only the record's texture and material names, not its
        // geometry.
        MakeMaterial(record, node);
        importInterface->AddNodeToScene(node);
    }
    return true;
}

int CSceneBuilder::ObjectCount() const {
    // Zero before any Load, so loops bounded by it run no times.
    return model ? model->MeshCount() : 0;
}

int CSceneBuilder::PolygonCount(int i) const {
    // i must be below ObjectCount(); it is not checked here.
    return static_cast<int>(model->MeshAt(i).indexCount / 3);
}
