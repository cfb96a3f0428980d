#include "app/output/file_identities.h"

#include "app/system/system.h"
#include "host/materials.h"
#include "host/node.h"
#include "host/scene.h"
#include "platform/opened_files.h"
#include "platform/paths.h"

namespace zarnok {

void FileIdentities::AddFile(const std::string& nativePath) {
    if (const std::optional<FileStatus> info = StatusOf(nativePath))
        files_.emplace(info->device, info->inode);
}

void FileIdentities::AddOpened(const platform::OpenedFileLog& log) {
    for (const platform::OpenedFileLog::Entry& file : log.Files())
        files_.emplace(file.device, file.inode);
}

void FileIdentities::AddSceneBitmaps(const HostScene& scene) {
    for (const INode* node : scene.Nodes()) {
        const Mtl* material = node->GetMtl();
        for (int slot = 0; material != nullptr && slot < material->NumSubTexmaps(); ++slot) {
            const auto* bitmap = dynamic_cast<const BitmapTex*>(material->GetSubTexmap(slot));
            if (bitmap != nullptr && bitmap->GetMapName()[0] != '\0')
                AddFile(platform::NativePath(bitmap->GetMapName()));
        }
    }
}

bool FileIdentities::Contains(std::uint64_t device, std::uint64_t inode) const {
    return files_.contains({device, inode});
}

}  // namespace zarnok
