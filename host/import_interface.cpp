#include "host/import_interface.h"

#include <memory>

#include "host/scene.h"

namespace {

// Carries its scene node even when it hides it from GetINode (HostFaults::noSceneNode), so the
// rest of the import still names, transforms and adds it.
class HostImpNode final : public ImpNode {
public:
    HostImpNode(INode* node, bool hidden) : node_(node), hidden_(hidden) {}

    void Reference(Object* object) override { node_->SetObjectRef(object); }
    void SetTransform(int time, const Matrix3& tm) override { node_->SetNodeTM(time, tm); }
    void SetName(const char* name) override { node_->SetName(name); }
    INode* GetINode() override { return hidden_ ? nullptr : node_; }

    INode* Node() const { return node_; }

private:
    INode* node_;
    bool hidden_;
};

}  // namespace

ImpNode::~ImpNode() = default;
ImpInterface::~ImpInterface() = default;
Interface::~Interface() = default;
HostImportInterface::~HostImportInterface() = default;

ImpNode* HostImportInterface::CreateNode() {
    const bool hidden = scene_.FailsSceneNode();
    return scene_.Adopt(std::make_unique<HostImpNode>(scene_.CreateNode(), hidden));
}

int HostImportInterface::AddNodeToScene(ImpNode* node) {
    const auto* ours = dynamic_cast<const HostImpNode*>(node);
    return ours != nullptr && scene_.AddToScene(ours->Node()) ? 1 : 0;
}

void HostImportInterface::RedrawViews() {
    scene_.RedrawViews();
}
