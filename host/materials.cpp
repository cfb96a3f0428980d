/*
 * Defines the material classes' out-of-line destructors, name and flag storage, bitmap map names
 * and the standard material's bounds-checked slots. The factories hand creation to the active
 * HostScene, which owns what they return.
 */
#include "host/materials.h"

#include "host/scene.h"

MtlBase::~MtlBase() = default;
Texmap::~Texmap() = default;
BitmapTex::~BitmapTex() = default;
Mtl::~Mtl() = default;
StdMat2::~StdMat2() = default;

void MtlBase::SetName(const CStr& name) {
    name_ = name;
}

void MtlBase::SetMtlFlag(int flag, BOOL value) {
    const auto bits = static_cast<DWORD>(flag);
    // Example: flags_ 10 with SetMtlFlag(8, FALSE) leaves 2; a multi-bit flag sets or clears all
    // its bits at once.
    flags_ = value ? (flags_ | bits) : (flags_ & ~bits);
}

BOOL MtlBase::TestMtlFlag(int flag) const {
    return (flags_ & static_cast<DWORD>(flag)) != 0 ? TRUE : FALSE;
}

void BitmapTex::SetMapName(const char* name, BOOL /*isUIAction*/) {
    mapName_ = name != nullptr ? name : "";
}

Texmap* StdMat2::GetSubTexmap(int slot) const {
    return slot >= 0 && slot < STD_MAT_SLOTS ? maps_[slot] : nullptr;
}

void StdMat2::SetSubTexmap(int slot, Texmap* map) {
    if (slot >= 0 && slot < STD_MAT_SLOTS)
        maps_[slot] = map;
}

BitmapTex* NewDefaultBitmapTex() {
    return HostScene::Active().CreateBitmapTex();
}

StdMat2* NewDefaultStdMat() {
    return HostScene::Active().CreateStdMat();
}
