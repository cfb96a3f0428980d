#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "host/host_faults.h"
#include "host/materials.h"
#include "host/node.h"
#include "host/object.h"
#include "platform/export.h"

class ImpNode;

// The host's scene and the owner of everything created in it.
//
// Every node, object, material and texture map a plug-in creates belongs to a HostScene and is
// freed with it, whether or not it ended up in the scene. The global factories
// (CreateNewTriObject, NewDefaultBitmapTex, NewDefaultStdMat) create into the active scene: the
// program activates its scene around an import with ActiveSceneScope. With no scene active they
// create into a process-wide default scene that lives until the program exits.
class ZARNOK_API HostScene {
public:
    HostScene();
    ~HostScene();
    HostScene(const HostScene&) = delete;
    HostScene& operator=(const HostScene&) = delete;

    // The scene the global factories create into: the innermost active one, else the default.
    static HostScene& Active();

    HostFaults& Faults() { return faults_; }

    TriObject* CreateTriObject();  // nullptr when HostFaults::noTriObject says so
    BitmapTex* CreateBitmapTex();
    StdMat2* CreateStdMat();
    INode* CreateNode();
    // Takes ownership of an import node made for this scene.
    ImpNode* Adopt(std::unique_ptr<ImpNode> node);

    // Makes `node` (one of this scene's) part of the scene, after those added before. FALSE
    // for nullptr, a node of another scene, or a node already added.
    BOOL AddToScene(INode* node);
    // The nodes added to the scene, in the order they were added.
    std::span<INode* const> Nodes() const { return sceneNodes_; }

    void RedrawViews() { ++redraws_; }
    int RedrawCount() const { return redraws_; }

    // Counts of what the scene owns (nodes include those never added).
    std::size_t OwnedObjects() const { return objects_.size(); }
    std::size_t OwnedMaterials() const { return materials_.size(); }
    std::size_t OwnedNodes() const { return nodes_.size(); }

    // Fault rules, asked once per call of their kind (see HostFaults).
    bool FailsSceneNode();
    bool FailsSetMtl();
    bool SetMtlRunsOutOfMemory();

private:
    std::vector<std::unique_ptr<Object>> objects_;
    std::vector<std::unique_ptr<MtlBase>> materials_;
    std::vector<std::unique_ptr<INode>> nodes_;
    std::vector<std::unique_ptr<ImpNode>> importNodes_;
    std::vector<INode*> sceneNodes_;
    HostFaults faults_;
    int triObjectCalls_ = 0;
    int sceneNodeCalls_ = 0;
    int setMtlCalls_ = 0;
    int setMtlMemoryCalls_ = 0;
    int redraws_ = 0;
};

// Makes a scene the active one for the scope's lifetime, then restores the one before. The
// scene must outlive the scope.
class ZARNOK_API ActiveSceneScope {
public:
    explicit ActiveSceneScope(HostScene& scene);
    ~ActiveSceneScope();
    ActiveSceneScope(const ActiveSceneScope&) = delete;
    ActiveSceneScope& operator=(const ActiveSceneScope&) = delete;

private:
    HostScene* previous_;
};
