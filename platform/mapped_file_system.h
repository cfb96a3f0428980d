#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/mapped_file.h"

// What each system supplies to MappedFile: platform/posix/mapped_file.cpp and
// platform/win32/mapped_file.cpp. A file handle is a descriptor on POSIX and a HANDLE on
// Windows, carried as an integer; kNoHandle is neither.
namespace zarnok::platform::native {

inline constexpr std::intptr_t kNoHandle = -1;

// What Changed() compares: the file's size and its last modification.
struct FileStamp {
    std::int64_t size = 0;
    std::int64_t modified = 0;  // nanoseconds
};

std::uintptr_t PageSize();

// Opens the file at `hostPath` for reading, without waiting on a FIFO or a device, and records it
// in the innermost OpenedFileLog. On success `file` holds it and `stamp` its size and time.
// Fails with NotFound, NotReadable, IsDirectory or NotRegularFile; `file` may then hold a handle
// for CloseFile.
OpenError OpenFile(std::string_view hostPath, std::intptr_t& file, FileStamp& stamp);
bool ReadStamp(std::intptr_t file, FileStamp& stamp);

// A read-only view of the first `size` bytes of `file`, to be read as `reading` says, or null.
// `mapping` receives the mapping object where the system has one apart from the file.
const std::uint8_t* MapView(std::intptr_t file, std::uint32_t size, MapReading reading,
                            std::intptr_t& mapping);
// `zeros`: the fault guard put zero pages where the view was.
void UnmapView(const std::uint8_t* view, std::uint32_t size, bool zeros);
// Closes what OpenFile and MapView left open and sets both to kNoHandle.
void CloseFile(std::intptr_t& file, std::intptr_t& mapping);

// Takes whole pages of a read-only view out of the process's memory; the system reads them from
// the file again if they are touched.
void DropPages(const std::uint8_t* begin, std::size_t bytes);

}  // namespace zarnok::platform::native
