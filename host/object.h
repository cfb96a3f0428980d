#pragma once

#include "host/mesh.h"
#include "platform/export.h"

// Anything a scene node can show. Objects are owned by a HostScene (see scene.h).
class ZARNOK_API Object {
public:
    Object() = default;
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
};

// An editable-mesh object: it embeds the Mesh that plug-ins fill in.
class ZARNOK_API TriObject : public Object {
public:
    TriObject();
    ~TriObject() override;

    Mesh mesh;
    Mesh& GetMesh() { return mesh; }
    const Mesh& GetMesh() const { return mesh; }
};

// A new mesh object owned by the active HostScene, or nullptr when that scene's faults say this
// call yields none (HostFaults::noTriObject).
ZARNOK_API TriObject* CreateNewTriObject();
