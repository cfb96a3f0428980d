#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "format/chunk_reader.h"

// Where the model loader gets the bytes of a named file: the file system by default, or a
// content tree held in memory (tests and fuzzing).
class CFileSource {
public:
    virtual ~CFileSource() = default;
    // Opens `reader` on the file named by the host path, or says why it cannot be read.
    virtual zarnok::platform::OpenError Open(std::string_view path, CChunkReader& reader) const = 0;
};

class CMappedFileSource final : public CFileSource {
public:
    zarnok::platform::OpenError Open(std::string_view path, CChunkReader& reader) const override {
        reader.Open(path);
        return reader.LastOpenError();
    }
};

// Files held in memory under their exact host paths.
class CMemoryFileSource final : public CFileSource {
public:
    void Add(std::string path, std::vector<std::uint8_t> bytes) {
        files_[std::move(path)] = std::move(bytes);
    }
    zarnok::platform::OpenError Open(std::string_view path, CChunkReader& reader) const override {
        const auto found = files_.find(path);
        if (found == files_.end())
            return zarnok::platform::OpenError::NotFound;
        reader.OpenBytes(found->second);
        return reader.LastOpenError();
    }

private:
    std::map<std::string, std::vector<std::uint8_t>, std::less<>> files_;
};
