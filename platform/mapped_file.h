#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/export.h"

namespace platform {

// Why a file could not be mapped, in terms a user understands.
enum class OpenError {
    None,
    NotFound,
    NotReadable,
    IsDirectory,
    NotRegularFile,
    Empty,
    MapFailed,
};

ZARNOK_API const char* Describe(OpenError error);

// A read-only view of a whole file. Paths are in the host's convention ('\' separators);
// see NativePath for how they reach the file system.
class ZARNOK_API MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    OpenError Open(std::string_view hostPath);
    std::span<const std::uint8_t> Bytes() const { return {data_, size_}; }

private:
    void Close();

    int fd_ = -1;
    const std::uint8_t* data_ = nullptr;
    std::uint32_t size_ = 0;
};

}  // namespace platform
