/*
 * Describes the importer to the host: two file extensions, its descriptive texts and version, and
 * no About box. An import passes the file name, the host's import interface and this importer,
 * along with the module's instance handle, to RunImport.
 */
#include "plugin/mesh_import.h"

#include "import/mesh_import_command.h"
#include "plugin/module_state.h"

namespace {
constexpr const char* kExtensions[] = {"model", "mesh"};
}

// Must match the length of kExtensions, since Ext checks its index against this count.
int MeshImport::ExtCount() {
    return 2;
}

const char* MeshImport::Ext(int n) {
    // Any index outside the two entries answers with an empty extension.
    return n >= 0 && n < ExtCount() ? kExtensions[n] : "";
}

const char* MeshImport::LongDesc() {
    return "Zarnok Model File";
}
const char* MeshImport::ShortDesc() {
    return "Zarnok Model";
}
const char* MeshImport::AuthorName() {
    return "Pelmor";
}
const char* MeshImport::CopyrightMessage() {
    return "No copyright claimed.";
}
const char* MeshImport::OtherMessage1() {
    return "";
}
const char* MeshImport::OtherMessage2() {
    return "";
}
unsigned int MeshImport::Version() {
    return 110;
}
void MeshImport::ShowAbout(HWND) {}

int MeshImport::DoImport(const char* name, ImpInterface* importInterface, Interface*, BOOL) {
    return RunImport(hInstance, name, importInterface, this);
}
