#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>

class HostScene;

namespace zarnok::platform {
class OpenedFileLog;
}

namespace zarnok::output {

// Files by identity (device and inode): the files a run read, so that no output replaces one of
// them, or the outputs it wrote.
class FileIdentities {
public:
    // The file at a file-system path; nothing when there is none.
    void AddFile(const std::string& nativePath);
    // Every file opened while the log was alive: the model and its referenced meshes, read by
    // the plug-in, and the textures the export decoded.
    void AddOpened(const platform::OpenedFileLog& log);
    // The image files the scene's bitmaps name, whether or not anything read them.
    void AddSceneBitmaps(const HostScene& scene);

    bool Contains(std::uint64_t device, std::uint64_t inode) const;

private:
    std::set<std::pair<std::uint64_t, std::uint64_t>> files_;
};

}  // namespace zarnok::output
