/*
 * Implements HostScene's ownership and fault counting. Each Create call appends a unique_ptr to
 * the matching vector and hands back its raw pointer, which stays valid until the scene is
 * destroyed, since nothing is removed. A file-scope pointer records the active scene;
 * ActiveSceneScope saves and restores it.
 */
#include "host/scene.h"

#include "host/import_interface.h"

namespace {

HostScene* activeScene = nullptr;

// Passes the rule the zero-based index of this call of its kind, so the third call passes 2. The
// counter advances even when no rule is set, so a rule installed later still counts the calls made
// before it.
bool Fails(const std::function<bool(int)>& rule, int& calls) {
    const int call = calls++;
    return rule && rule(call);
}

}  // namespace

HostScene::HostScene() = default;

HostScene::~HostScene() {
    // Clearing the pointer makes Active fall back to the default scene instead of returning a
    // destroyed one.
    if (activeScene == this)
        activeScene = nullptr;
}

HostScene& HostScene::Active() {
    if (activeScene != nullptr)
        return *activeScene;
    // Created on first use, only when no scene is active.
    static HostScene defaultScene;
    return defaultScene;
}

TriObject* HostScene::CreateTriObject() {
    if (Fails(faults_.noTriObject, triObjectCalls_))
        return nullptr;
    objects_.push_back(std::make_unique<TriObject>());
    return static_cast<TriObject*>(objects_.back().get());
}

BitmapTex* HostScene::CreateBitmapTex() {
    materials_.push_back(std::make_unique<BitmapTex>());
    return static_cast<BitmapTex*>(materials_.back().get());
}

StdMat2* HostScene::CreateStdMat() {
    materials_.push_back(std::make_unique<StdMat2>());
    return static_cast<StdMat2*>(materials_.back().get());
}

INode* HostScene::CreateNode() {
    nodes_.push_back(std::make_unique<INode>(*this));
    return nodes_.back().get();
}

ImpNode* HostScene::Adopt(std::unique_ptr<ImpNode> node) {
    importNodes_.push_back(std::move(node));
    return importNodes_.back().get();
}

BOOL HostScene::AddToScene(INode* node) {
    // The owner check stops a node of another scene from being listed here; inScene_ keeps each
    // node in the list at most once.
    if (node == nullptr || &node->owner_ != this || node->inScene_)
        return FALSE;
    node->inScene_ = true;
    sceneNodes_.push_back(node);
    return TRUE;
}

bool HostScene::FailsSceneNode() {
    return Fails(faults_.noSceneNode, sceneNodeCalls_);
}

bool HostScene::FailsSetMtl() {
    return Fails(faults_.failSetMtl, setMtlCalls_);
}

bool HostScene::SetMtlRunsOutOfMemory() {
    return Fails(faults_.setMtlOutOfMemory, setMtlMemoryCalls_);
}

ActiveSceneScope::ActiveSceneScope(HostScene& scene) : previous_(activeScene) {
    activeScene = &scene;
}

ActiveSceneScope::~ActiveSceneScope() {
    activeScene = previous_;
}
