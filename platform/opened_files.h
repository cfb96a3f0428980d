#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/export.h"

namespace zarnok::platform {

// The files MappedFile opened while a log was alive, each once: the program learns from it which
// files an import read (the model and every referenced mesh, through the plug-in) and which
// textures its export read. Logs nest; a file is recorded in the innermost one.
class ZARNOK_API OpenedFileLog {
public:
    struct Entry {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::string path;  // as the file system was asked for it
    };

    OpenedFileLog();
    ~OpenedFileLog();
    OpenedFileLog(const OpenedFileLog&) = delete;
    OpenedFileLog& operator=(const OpenedFileLog&) = delete;

    const std::vector<Entry>& Files() const { return files_; }

    // Called by MappedFile for each file it opens.
    static void Record(std::uint64_t device, std::uint64_t inode, std::string_view path);

private:
    OpenedFileLog* outer_ = nullptr;
    std::vector<Entry> files_;
    std::set<std::pair<std::uint64_t, std::uint64_t>> seen_;
};

}  // namespace zarnok::platform
