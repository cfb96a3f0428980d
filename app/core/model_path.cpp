/*
 * Gives a model file the path the importer should open, and builds the warning for a model whose
 * referenced files have no content root to be found from. ModelPath holds either the host path or
 * the reason none could be formed. With a content root it also keeps a ContentRootScope alive,
 * which is why it cannot be copied. The warning functions reduce a model to two facts, whether it
 * has references and whether it has textures, and build one line from them.
 */
#include "app/core/model_path.h"

#include <algorithm>

#include "app/system/console_output.h"
#include "format/references.h"
#include "platform/paths.h"

namespace zarnok::core {

ModelPath::ModelPath(const std::string& file, const std::string& contentRoot)
    : hostPath_(util::Error{util::ErrorKind::Invalid, ""}) {
    if (contentRoot.empty()) {
        hostPath_ = platform::HostPath(file);
        return;
    }
    // The scope is created before Present is asked and stays in scope_ for this object's life,
    // because the presented path is valid only while the scope lives.
    scope_.emplace(contentRoot);
    if (std::optional<std::string> presented = scope_->Present(file))
        hostPath_ = std::move(*presented);
    else
        hostPath_ = util::Error{util::ErrorKind::Invalid, "not inside the content root " +
                                                              system::PathForTerminal(contentRoot) +
                                                              " (--content-root)"};
}

bool LacksContentRoot(const std::string& nativeFile) {
    return ContentRoot(platform::HostPath(nativeFile)).empty();
}

std::optional<std::string> MissingContentRootWarning(bool references, bool textures) {
    if (!references && !textures)
        return std::nullopt;
    // With references but no textures the line reads "...so its references are looked for from the
    // working folder..."; with both false, nothing is returned.
    return std::string(
               "no content root: no folder of the model's path is named exactly "
               "\"content\", so its ") +
           (references && textures ? "references and textures are"
            : references           ? "references are"
                                   : "textures are") +
           " looked for from the working folder; name the tree's root with --content-root DIR";
}

std::optional<std::string> MissingContentRootWarning(const CZarnokModel& document) {
    if (!document.BasePath().empty())
        return std::nullopt;
    const auto& files = document.Report().files;
    // Any file record deeper than 0 was referenced by the model, so a single one counts as having
    // references.
    const bool references = std::any_of(files.begin(), files.end(),
                                        [](const CFileRecord& file) { return file.depth > 0; });
    bool textures = false;
    for (int i = 0; i < document.MeshCount() && !textures; ++i)
        textures = !document.MeshAt(i).TextureName().empty();
    return MissingContentRootWarning(references, textures);
}

}  // namespace zarnok::core
