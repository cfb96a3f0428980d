/*
 * Summarises the mesh chunks a model load discarded as one line that names only the first.
 */
#include "app/document/meshes_left_out.h"

#include "platform/paths.h"

namespace zarnok::document {

std::string MeshesLeftOut(const CZarnokModel& model) {
    const auto& discarded = model.Report().discarded;
    if (discarded.empty())
        return "";
    const CMeshDiscard& first = discarded.front();
    std::string text = std::to_string(discarded.size()) +
                       (discarded.size() == 1 ? " mesh chunk" : " mesh chunks") + " left out";
    // One discard gives "1 mesh chunk left out: PATH at byte N: REASON"; three give "3 mesh chunks
    // left out, the first: ...".
    text += discarded.size() == 1 ? ": " : ", the first: ";
    return text + platform::NativePath(first.file) + " at byte " + std::to_string(first.offset) +
           ": " + first.reason;
}

}  // namespace zarnok::document
