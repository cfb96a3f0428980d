#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/export.h"
#include "util/result.h"

namespace zarnok::platform {

// Why a file could not be mapped, in terms a user understands.
enum class OpenError {
    None,
    NotFound,
    NotReadable,
    IsDirectory,
    NotRegularFile,
    Empty,
    MapFailed,
    Changed,   // the file was truncated or rewritten while it was being read
    TooLarge,  // 4 GiB or more: beyond the format's 32-bit sizes
};

ZARNOK_API const char* Describe(OpenError error);

// The program's form of an open failure: its kind, and Describe's words. The importer keeps the
// reason itself in its load report.
ZARNOK_API util::Error ToError(OpenError error);

// How a view will be read: all of it, front to back (its pages are read in when it is mapped,
// which saves a fault a page), or in a few places, such as a walk over chunk headers (each page
// read in when touched, so that the file does not become resident for a few headers).
enum class MapReading { Whole, Sparse };

// A read-only view of a whole file. Paths are in the host's convention ('\' separators);
// see NativePath for how they reach the file system.
//
// A file that shrinks while it is mapped would make reads past its new end fault (SIGBUS; on
// Windows an in-page error). Mapped ranges are therefore guarded: such a fault maps zero pages
// over the rest of the view, the read goes on with zeros, and Changed() reports it, so the
// caller drops what it read.
class ZARNOK_API MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    OpenError Open(std::string_view hostPath, MapReading reading = MapReading::Whole);
    std::span<const std::uint8_t> Bytes() const { return {data_, size_}; }
    // Whether the file was cut short under the view, or no longer has the size and
    // modification time it had when it was mapped. Ask after reading.
    bool Changed() const;
    // The bytes before `end` will not be read again: the whole pages before it leave the
    // process's memory (the system keeps them cached), so a large file read once does not
    // stay resident beside what was made of it.
    void ReleaseBefore(const std::uint8_t* end);

private:
    void Close();

    // The open file (a descriptor, or a Windows HANDLE) and, where the system has one apart from
    // the file, its read-only mapping object; -1 for none.
    std::intptr_t file_ = -1;
    std::intptr_t mapping_ = -1;
    const std::uint8_t* data_ = nullptr;
    std::uint32_t size_ = 0;
    std::uint32_t released_ = 0;  // bytes from the start already released
    int guard_ = -1;              // slot of this view in the fault guard's table
    std::int64_t mappedFileSize_ = 0;
    std::int64_t mappedModified_ = 0;  // nanoseconds
};

}  // namespace zarnok::platform
