#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/mapped_file_system.h"
#include "platform/opened_files.h"
#include "platform/paths.h"

namespace zarnok::platform::native {
namespace {

// Files up to this size are read into memory when they are mapped.
constexpr std::uint32_t kPopulateLimit = 256u << 20;

// Read once, before any view exists: the fault handler needs it without calling anything.
const std::uintptr_t gPageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));

std::int64_t Nanoseconds(const struct timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

FileStamp StampOf(const struct stat& info) {
    return {static_cast<std::int64_t>(info.st_size), Nanoseconds(info.st_mtim)};
}

}  // namespace

std::uintptr_t PageSize() {
    return gPageSize;
}

OpenError OpenFile(std::string_view hostPath, std::intptr_t& file, FileStamp& stamp) {
    const std::string path = NativePath(hostPath);
    // O_NONBLOCK so that a FIFO given by mistake cannot hang the open.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG)
            return OpenError::NotFound;
        return OpenError::NotReadable;
    }
    file = fd;
    struct stat info {};
    if (fstat(fd, &info) != 0)
        return OpenError::NotReadable;
    if (S_ISDIR(info.st_mode))
        return OpenError::IsDirectory;
    if (!S_ISREG(info.st_mode))
        return OpenError::NotRegularFile;
    OpenedFileLog::Record(info.st_dev, info.st_ino, path);
    stamp = StampOf(info);
    return OpenError::None;
}

bool ReadStamp(std::intptr_t file, FileStamp& stamp) {
    struct stat info {};
    if (fstat(static_cast<int>(file), &info) != 0)
        return false;
    stamp = StampOf(info);
    return true;
}

const std::uint8_t* MapView(std::intptr_t file, std::uint32_t size, MapReading reading,
                            std::intptr_t&) {
    // Populating at once saves a fault per page on a model read front to back; a larger file is
    // mostly skipped through (or is no model at all), and populating it would make all of it
    // resident, holes of a sparse file included.
    const bool whole = reading == MapReading::Whole && size <= kPopulateLimit;
    const int populate = whole ? MAP_POPULATE : 0;
    void* view = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | populate, static_cast<int>(file), 0);
    return view != MAP_FAILED ? static_cast<const std::uint8_t*>(view) : nullptr;
}

// Zero pages the guard put over the view are anonymous mappings at the same addresses: one
// munmap takes both.
void UnmapView(const std::uint8_t* view, std::uint32_t size, bool) {
    munmap(const_cast<std::uint8_t*>(view), size);
}

void CloseFile(std::intptr_t& file, std::intptr_t& mapping) {
    if (file != kNoHandle)
        close(static_cast<int>(file));
    file = kNoHandle;
    mapping = kNoHandle;
}

void DropPages(const std::uint8_t* begin, std::size_t bytes) {
    // The view is private and read-only: dropped pages are read again from the file if touched.
    madvise(const_cast<std::uint8_t*>(begin), bytes, MADV_DONTNEED);
}

}  // namespace zarnok::platform::native
