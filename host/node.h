#pragma once

#include <string>

#include "host/matrix3.h"
#include "platform/export.h"

class HostScene;
class Mtl;
class Object;

// A scene node: a name, a transform, the object it shows and its material. Nodes are made and
// owned by a HostScene. The scene has a single frame, so the time arguments are accepted and
// the one transform is used.
class ZARNOK_API INode {
public:
    explicit INode(HostScene& owner);
    virtual ~INode();
    INode(const INode&) = delete;
    INode& operator=(const INode&) = delete;

    virtual void SetName(const char* name);
    virtual const char* GetName() const { return name_.c_str(); }

    virtual void SetNodeTM(int time, const Matrix3& tm);
    virtual Matrix3 GetNodeTM(int time) const;

    virtual void SetObjectRef(Object* object) { object_ = object; }
    virtual Object* GetObjectRef() const { return object_; }

    // Throws HostError or std::bad_alloc when the scene's faults say this assignment fails; the
    // material is then left as it was.
    virtual void SetMtl(Mtl* mtl);
    virtual Mtl* GetMtl() const { return mtl_; }

    HostScene& Owner() const { return owner_; }

private:
    friend class HostScene;

    HostScene& owner_;
    bool inScene_ = false;
    std::string name_;
    Matrix3 tm_ = Matrix3::Identity();
    Object* object_ = nullptr;
    Mtl* mtl_ = nullptr;
};
