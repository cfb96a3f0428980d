/*
 * Answers the host's library queries: one importer class, its descriptor at index 0, a description
 * from the module's string table, and the host SDK version.
 */
#include "plugin/exports.h"

#include "host/sdk_version.h"
#include "plugin/mesh_import_class_desc.h"
#include "plugin/module_state.h"
#include "resources/resource_ids.h"

const char* LibDescription() {
    return GetString(IDS_LIBDESCRIPTION);
}
int LibNumberClasses() {
    return 1;
}
// Any index but 0 gives nullptr, matching the single class that LibNumberClasses reports.
ClassDesc* LibClassDesc(int i) {
    return i == 0 ? GetMeshImportDesc() : nullptr;
}
DWORD LibVersion() {
    return HOST_SDK_VERSION;
}
int LibInitialize() {
    return 1;
}
int LibShutdown() {
    return 1;
}
