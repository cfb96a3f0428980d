/*
 * Gathers files by identity, as (device, inode) pairs in a set, so that Contains can recognise a
 * file by whatever path it is reached through. A repeated file is stored once. Pairs come from a
 * path's status, from an opened-file log, and from the image files a scene's bitmaps name.
 */
#include "app/output/file_identities.h"

#include "app/plugin_client/scene_bitmaps.h"
#include "app/system/system.h"
#include "platform/opened_files.h"
#include "platform/paths.h"

namespace zarnok::output {

void FileIdentities::AddFile(const std::string& nativePath) {
    // A path whose status cannot be read adds nothing.
    if (const std::optional<system::FileStatus> info = system::StatusOf(nativePath))
        files_.emplace(info->device, info->inode);
}

void FileIdentities::AddOpened(const platform::OpenedFileLog& log) {
    for (const platform::OpenedFileLog::Entry& file : log.Files())
        files_.emplace(file.device, file.inode);
}

void FileIdentities::AddSceneBitmaps(const HostScene& scene) {
    // Each bitmap name goes through NativePath before its status is taken.
    for (const std::string& name : plugin_client::SceneBitmapNames(scene))
        AddFile(platform::NativePath(name));
}

bool FileIdentities::Contains(std::uint64_t device, std::uint64_t inode) const {
    return files_.contains({device, inode});
}

}  // namespace zarnok::output
