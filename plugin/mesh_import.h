/*
 * Declares the scene importer that the class descriptor creates. Each override either answers one
 * of the host's questions about the file type or runs the import itself.
 */
#pragma once

#include "host/plugin_frame.h"

// The scene importer for Zarnok model and mesh files.
class MeshImport : public SceneImport {
public:
    MeshImport() = default;
    ~MeshImport() override = default;

    int ExtCount() override;
    const char* Ext(int n) override;
    const char* LongDesc() override;
    const char* ShortDesc() override;
    const char* AuthorName() override;
    const char* CopyrightMessage() override;
    const char* OtherMessage1() override;
    const char* OtherMessage2() override;
    unsigned int Version() override;
    void ShowAbout(HWND owner) override;
    int DoImport(const char* name, ImpInterface* importInterface, Interface* hostInterface,
                 BOOL suppressPrompts = FALSE) override;
};
