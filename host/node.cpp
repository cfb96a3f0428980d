/*
 * Defines INode's out-of-line members: the setters store into the node's own fields, and SetMtl
 * asks the owning scene's fault rules before it stores anything.
 */
#include "host/node.h"

#include <new>

#include "host/host_error.h"
#include "host/scene.h"

HostError::~HostError() = default;

INode::INode(HostScene& owner) : owner_(owner) {}

INode::~INode() = default;

void INode::SetName(const char* name) {
    name_ = name != nullptr ? name : "";
}

void INode::SetNodeTM(int /*time*/, const Matrix3& tm) {
    tm_ = tm;
}

Matrix3 INode::GetNodeTM(int /*time*/) const {
    return tm_;
}

void INode::SetMtl(Mtl* mtl) {
    // Both rules count this call, whichever of them fails it.
    const bool outOfMemory = owner_.SetMtlRunsOutOfMemory();
    const bool refused = owner_.FailsSetMtl();
    // When both rules fire, std::bad_alloc is thrown rather than HostError; in either case mtl_
    // keeps its earlier value.
    if (outOfMemory)
        throw std::bad_alloc();
    if (refused)
        throw HostError("material assignment refused");
    mtl_ = mtl;
}
