#pragma once

#include <string>

#include "host/cstr.h"
#include "platform/export.h"
#include "platform/win_types.h"

// Sub-map slots of the standard material, in the host's numbering.
constexpr int ID_DI = 1;  // diffuse
constexpr int ID_OP = 6;  // opacity
constexpr int STD_MAT_SLOTS = 12;

// Material flag bit: the active map is shown in the viewport.
constexpr int MTL_TEX_DISPLAY_ENABLED = 8;

// Base of materials and texture maps: a name and a flag word. Instances made through the
// factories below are owned by the active HostScene.
class ZARNOK_API MtlBase {
public:
    MtlBase() = default;
    virtual ~MtlBase();
    MtlBase(const MtlBase&) = delete;
    MtlBase& operator=(const MtlBase&) = delete;

    virtual void SetName(const CStr& name);
    const CStr& GetName() const { return name_; }

    // Sets (value != 0) or clears the bits of `flag`.
    void SetMtlFlag(int flag, BOOL value = TRUE);
    // Whether any bit of `flag` is set.
    BOOL TestMtlFlag(int flag) const;

private:
    CStr name_;
    DWORD flags_ = 0;
};

class ZARNOK_API Texmap : public MtlBase {
public:
    ~Texmap() override;
};

// A texture map read from an image file.
class ZARNOK_API BitmapTex : public Texmap {
public:
    ~BitmapTex() override;

    // `isUIAction` is accepted for the host's signature; this host has no user interface to update.
    void SetMapName(const char* name, BOOL isUIAction = FALSE);
    const char* GetMapName() const { return mapName_.c_str(); }
    // Whether the image's alpha channel is read as the map's single (mono) output.
    void SetAlphaAsMono(BOOL onOff) { alphaAsMono_ = onOff != FALSE; }
    BOOL GetAlphaAsMono() const { return alphaAsMono_ ? TRUE : FALSE; }

private:
    std::string mapName_;
    bool alphaAsMono_ = false;
};

// A material: texture-map slots and the map shown in the viewport. The base has no slots.
class ZARNOK_API Mtl : public MtlBase {
public:
    ~Mtl() override;

    void SetActiveTexmap(Texmap* map) { activeTexmap_ = map; }
    Texmap* GetActiveTexmap() const { return activeTexmap_; }

    virtual int NumSubTexmaps() const { return 0; }
    // Slots outside 0..NumSubTexmaps()-1 hold nothing and ignore writes.
    virtual Texmap* GetSubTexmap(int /*slot*/) const { return nullptr; }
    virtual void SetSubTexmap(int /*slot*/, Texmap* /*map*/) {}

private:
    Texmap* activeTexmap_ = nullptr;
};

// The standard material, with STD_MAT_SLOTS sub-map slots (ID_DI, ID_OP, ...).
class ZARNOK_API StdMat2 : public Mtl {
public:
    ~StdMat2() override;

    int NumSubTexmaps() const override { return STD_MAT_SLOTS; }
    Texmap* GetSubTexmap(int slot) const override;
    void SetSubTexmap(int slot, Texmap* map) override;

private:
    Texmap* maps_[STD_MAT_SLOTS] = {};
};

// New, empty instances owned by the active HostScene.
ZARNOK_API BitmapTex* NewDefaultBitmapTex();
ZARNOK_API StdMat2* NewDefaultStdMat();
