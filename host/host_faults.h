#pragma once

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <vector>

// Test seams: host calls that fail on request. Each rule is asked with the 0-based number of the
// call within its HostScene (counted per kind of call, failing calls included) and makes that
// call fail when it answers true. An empty rule never fails.
struct HostFaults {
    // CreateNewTriObject returns nullptr.
    std::function<bool(int call)> noTriObject;
    // The import node made by HostImportInterface::CreateNode answers GetINode() with nullptr;
    // it still carries a node, which it names, transforms and adds to the scene as usual.
    std::function<bool(int call)> noSceneNode;
    // INode::SetMtl throws HostError and leaves the node's material as it was.
    std::function<bool(int call)> failSetMtl;
    // INode::SetMtl throws std::bad_alloc, as a host out of memory does.
    std::function<bool(int call)> setMtlOutOfMemory;
};

// A rule failing exactly the listed calls.
inline std::function<bool(int)> FailCalls(std::initializer_list<int> calls) {
    return [list = std::vector<int>(calls)](int call) {
        return std::find(list.begin(), list.end(), call) != list.end();
    };
}

// A rule failing every call.
inline std::function<bool(int)> FailAllCalls() {
    return [](int) { return true; };
}
