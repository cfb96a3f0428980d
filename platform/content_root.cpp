#include "platform/content_root.h"

#include "platform/paths.h"

namespace zarnok::platform {
namespace {

// The live scope's two spellings of the root; both empty when none is alive or the root is
// already spelled "content".
std::string gAlias;
std::string gRoot;

std::string WithSeparator(std::string path) {
    if (path.empty() || path.back() != '\\')
        path += '\\';
    return path;
}

}  // namespace

ContentRootScope::ContentRootScope(std::string_view nativeRoot)
    : root_(WithSeparator(HostPath(nativeRoot))) {
    // A root already named "content" needs no alias; any other is seen through a "content"
    // folder of its own, which no real folder below it can shadow (a real `content` below the
    // root is reached as `<root>\content\content\`).
    static constexpr std::string_view kContent = "\\content\\";
    alias_ = root_.ends_with(kContent) ? root_ : root_ + "content\\";
    if (alias_ != root_) {
        gAlias = alias_;
        gRoot = root_;
    }
}

ContentRootScope::~ContentRootScope() {
    gAlias.clear();
    gRoot.clear();
}

std::optional<std::string> ContentRootScope::Present(std::string_view nativeFile) const {
    const std::string file = HostPath(nativeFile);
    if (!file.starts_with(root_) || file.size() == root_.size())
        return std::nullopt;
    return alias_ + file.substr(root_.size());
}

std::string UnaliasedHostPath(std::string_view hostPath) {
    if (gAlias.empty() || !hostPath.starts_with(gAlias))
        return std::string(hostPath);
    return gRoot + std::string(hostPath.substr(gAlias.size()));
}

}  // namespace zarnok::platform
