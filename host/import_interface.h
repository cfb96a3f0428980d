#pragma once

#include "host/matrix3.h"
#include "host/node.h"
#include "host/object.h"
#include "platform/export.h"

class HostScene;

// A node under construction during an import. The scene node behind it comes from GetINode.
class ZARNOK_API ImpNode {
public:
    ImpNode() = default;
    virtual ~ImpNode();
    ImpNode(const ImpNode&) = delete;
    ImpNode& operator=(const ImpNode&) = delete;

    // Makes the node show `object`.
    virtual void Reference(Object* object) = 0;
    virtual void SetTransform(int time, const Matrix3& tm) = 0;
    virtual void SetName(const char* name) = 0;
    // The scene node, or nullptr when the host yields none.
    virtual INode* GetINode() = 0;
};

// What the host hands an importer: node creation, scene insertion and a viewport refresh.
class ZARNOK_API ImpInterface {
public:
    virtual ~ImpInterface();

    virtual ImpNode* CreateNode() = 0;
    // 1 when the node became part of the scene, 0 otherwise.
    virtual int AddNodeToScene(ImpNode* node) = 0;
    virtual void RedrawViews() = 0;
};

// The host's general interface, handed to plug-ins alongside ImpInterface. Importers here need
// nothing from it.
class ZARNOK_API Interface {
public:
    virtual ~Interface();
};

// The import interface over a HostScene: nodes it creates are owned by that scene, and
// AddNodeToScene appends them to the scene's node list.
class ZARNOK_API HostImportInterface : public ImpInterface {
public:
    explicit HostImportInterface(HostScene& scene) : scene_(scene) {}
    ~HostImportInterface() override;

    ImpNode* CreateNode() override;
    int AddNodeToScene(ImpNode* node) override;
    void RedrawViews() override;

private:
    HostScene& scene_;
};
