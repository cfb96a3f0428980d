#include "platform/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/paths.h"

namespace platform {

const char* Describe(OpenError error) {
    switch (error) {
        case OpenError::None:
            return "no error";
        case OpenError::NotFound:
            return "no such file";
        case OpenError::NotReadable:
            return "not readable";
        case OpenError::IsDirectory:
            return "a directory, not a file";
        case OpenError::NotRegularFile:
            return "not a regular file";
        case OpenError::Empty:
            return "empty file";
        case OpenError::MapFailed:
            return "cannot be mapped into memory";
    }
    return "unknown error";
}

MappedFile::~MappedFile() {
    Close();
}

void MappedFile::Close() {
    if (data_ != nullptr)
        munmap(const_cast<std::uint8_t*>(data_), size_);
    if (fd_ >= 0)
        close(fd_);
    data_ = nullptr;
    size_ = 0;
    fd_ = -1;
}

OpenError MappedFile::Open(std::string_view hostPath) {
    Close();
    const std::string path = NativePath(hostPath);
    // O_NONBLOCK so that a FIFO given by mistake cannot hang the open.
    fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        if (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG)
            return OpenError::NotFound;
        return OpenError::NotReadable;
    }
    struct stat info {};
    OpenError error = OpenError::None;
    if (fstat(fd_, &info) != 0) {
        error = OpenError::NotReadable;
    } else if (S_ISDIR(info.st_mode)) {
        error = OpenError::IsDirectory;
    } else if (!S_ISREG(info.st_mode)) {
        error = OpenError::NotRegularFile;
    } else {
        // Only the low 32 bits of the size are used, as the format's offsets are 32-bit.
        const auto size = static_cast<std::uint32_t>(static_cast<std::uint64_t>(info.st_size));
        if (size == 0) {
            error = OpenError::Empty;
        } else {
            void* view = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd_, 0);
            if (view == MAP_FAILED) {
                error = OpenError::MapFailed;
            } else {
                data_ = static_cast<const std::uint8_t*>(view);
                size_ = size;
            }
        }
    }
    if (error != OpenError::None)
        Close();
    return error;
}

}  // namespace platform
