#pragma once

#include <optional>
#include <string>

#include "format/model.h"
#include "platform/content_root.h"
#include "util/result.h"

namespace zarnok::core {

// The path a model is given to the importer by: its own, or, with --content-root, a path through
// that folder spelled "content" (see platform::ContentRootScope), valid while this lives.
class ModelPath {
public:
    // `file` is a file-system path; `contentRoot` a folder, or empty for the importer's own rule.
    ModelPath(const std::string& file, const std::string& contentRoot);
    ModelPath(const ModelPath&) = delete;
    ModelPath& operator=(const ModelPath&) = delete;

    // The host path, or why the file cannot be imported from the content root.
    const util::Result<std::string>& HostPath() const { return hostPath_; }

private:
    std::optional<platform::ContentRootScope> scope_;
    util::Result<std::string> hostPath_;
};

// Whether the importer finds no content root in the path of `nativeFile` (a file-system path).
bool LacksContentRoot(const std::string& nativeFile);

// The line for a model without a content root that names other files (`references`, or
// `textures`), which are then looked for from the working folder and likely not found; nothing
// when it names none.
std::optional<std::string> MissingContentRootWarning(bool references, bool textures);
// The same for a loaded model document: nothing when it has a content root.
std::optional<std::string> MissingContentRootWarning(const CZarnokModel& document);

}  // namespace zarnok::core
