#pragma once

#include "host/heap_operators.h"
#include "host/import_interface.h"
#include "platform/export.h"
#include "platform/win_types.h"

using SClass_ID = DWORD;

// Super class of scene importers.
constexpr SClass_ID SCENE_IMPORT_CLASS_ID = 0xA10;

// A plug-in class's identity: two words that no other plug-in class uses.
class Class_ID {
public:
    constexpr Class_ID() = default;
    constexpr Class_ID(DWORD a, DWORD b) : a_(a), b_(b) {}
    constexpr DWORD PartA() const { return a_; }
    constexpr DWORD PartB() const { return b_; }
    constexpr bool operator==(const Class_ID&) const = default;

private:
    DWORD a_ = 0;
    DWORD b_ = 0;
};

// Base of scene importers: the host lists ExtCount() extensions (Ext(i), without a dot) in its
// import dialog and calls DoImport with the chosen file. Importers are deleted by the host
// through this base.
class ZARNOK_API SceneImport : public MaxHeapOperators {
public:
    SceneImport() = default;
    virtual ~SceneImport();
    SceneImport(const SceneImport&) = delete;
    SceneImport& operator=(const SceneImport&) = delete;

    virtual int ExtCount() = 0;
    virtual const char* Ext(int n) = 0;
    virtual const char* LongDesc() = 0;
    virtual const char* ShortDesc() = 0;
    virtual const char* AuthorName() = 0;
    virtual const char* CopyrightMessage() = 0;
    virtual const char* OtherMessage1() = 0;
    virtual const char* OtherMessage2() = 0;
    virtual unsigned int Version() = 0;
    virtual void ShowAbout(HWND owner) = 0;
    // Nonzero on success.
    virtual int DoImport(const char* name, ImpInterface* ii, Interface* i,
                         BOOL suppressPrompts = FALSE) = 0;
    // Whether the host should zoom to the imported content; -1 leaves it to the host.
    virtual int ZoomExtents() { return -1; }
};

// Describes one plug-in class to the host and creates its instances (on the host heap).
class ZARNOK_API ClassDesc : public MaxHeapOperators {
public:
    ClassDesc() = default;
    virtual ~ClassDesc();
    ClassDesc(const ClassDesc&) = delete;
    ClassDesc& operator=(const ClassDesc&) = delete;

    virtual int IsPublic() = 0;
    virtual void* Create(BOOL loading = FALSE) = 0;
    virtual const char* ClassName() = 0;
    virtual SClass_ID SuperClassID() = 0;
    virtual Class_ID ClassID() = 0;
    virtual const char* Category() = 0;
    virtual const char* InternalName() { return nullptr; }
    virtual HINSTANCE HInstance() { return nullptr; }
};

// Class descriptor base for classes with parameter blocks; this host keeps none, so it adds
// nothing to ClassDesc.
class ZARNOK_API ClassDesc2 : public ClassDesc {
public:
    ~ClassDesc2() override;
};
