/*
 * Supplies the descriptor the host uses to list and create the importer. It is a public
 * scene-import class under a fixed class ID, its name and category come from the module's string
 * table, and each Create returns a new MeshImport.
 */
#include "plugin/mesh_import_class_desc.h"

#include "plugin/mesh_import.h"
#include "plugin/module_state.h"
#include "resources/resource_ids.h"

namespace {
// "ZRKM", "MIMP": fixed, and used by no other plug-in of the host.
const Class_ID kMeshImportClassId(0x5A524B4D, 0x4D494D50);
}  // namespace

int MeshImportClassDesc::IsPublic() {
    return 1;
}
void* MeshImportClassDesc::Create(BOOL) {
    return new MeshImport;
}
const char* MeshImportClassDesc::ClassName() {
    return GetString(IDS_CLASS_NAME);
}
SClass_ID MeshImportClassDesc::SuperClassID() {
    return SCENE_IMPORT_CLASS_ID;
}
Class_ID MeshImportClassDesc::ClassID() {
    return kMeshImportClassId;
}
const char* MeshImportClassDesc::Category() {
    return GetString(IDS_CATEGORY);
}
const char* MeshImportClassDesc::InternalName() {
    return "MeshImport";
}
HINSTANCE MeshImportClassDesc::HInstance() {
    return hInstance;
}

// A function-local static, so the descriptor is built on the first call and every later call
// returns the same address.
ClassDesc2* GetMeshImportDesc() {
    static MeshImportClassDesc descriptor;
    return &descriptor;
}
