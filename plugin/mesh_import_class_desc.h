#pragma once

#include "host/plugin_frame.h"

// The class descriptor through which the host creates MeshImport objects.
class MeshImportClassDesc : public ClassDesc2 {
public:
    int IsPublic() override;
    void* Create(BOOL loading = FALSE) override;
    const char* ClassName() override;
    SClass_ID SuperClassID() override;
    Class_ID ClassID() override;
    const char* Category() override;
    const char* InternalName() override;
    HINSTANCE HInstance() override;
};

// The single descriptor, made on first use.
ClassDesc2* GetMeshImportDesc();
