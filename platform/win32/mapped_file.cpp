#include "platform/mapped_file.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <mutex>
#include <string>

#include "platform/opened_files.h"
#include "platform/win32/fault_guard.h"
#include "platform/win_types.h"

namespace zarnok::platform {
namespace {

std::uintptr_t PageSize() {
    static const std::uintptr_t size = [] {
        SYSTEM_INFO info{};
        GetSystemInfo(&info);
        return static_cast<std::uintptr_t>(info.dwPageSize);
    }();
    return size;
}

std::int64_t Nanoseconds(const FILETIME& time) {
    const auto ticks = (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return static_cast<std::int64_t>(ticks) * 100;
}

// The size and last write time of an open file, as Changed() compares them.
bool ReadStamp(HANDLE file, std::int64_t& size, std::int64_t& modified) {
    LARGE_INTEGER length{};
    FILETIME written{};
    if (!GetFileSizeEx(file, &length) || !GetFileTime(file, nullptr, nullptr, &written))
        return false;
    size = length.QuadPart;
    modified = Nanoseconds(written);
    return true;
}

OpenError OpenFailure(const std::string& path) {
    switch (GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_FILENAME_EXCED_RANGE:
            return OpenError::NotFound;
        default:
            break;
    }
    // A directory cannot be opened as a file at all; its attributes tell it apart.
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return OpenError::IsDirectory;
    return OpenError::NotReadable;
}

}  // namespace

MappedFile::~MappedFile() {
    Close();
}

bool MappedFile::Changed() const {
    if (data_ == nullptr)
        return false;
    if (guard_ >= 0 && GuardedRangeFaulted(guard_))
        return true;
    // A file rewritten in place faults nowhere: its mapping shows the new bytes.
    std::int64_t size = 0;
    std::int64_t modified = 0;
    return !ReadStamp(static_cast<HANDLE>(file_), size, modified) || size != mappedFileSize_ ||
           modified != mappedModified_;
}

void MappedFile::ReleaseBefore(const std::uint8_t* end) {
    // Released in steps of at least this much, so a file of many small chunks makes few calls.
    constexpr std::uint32_t kStep = 1u << 20;
    if (data_ == nullptr || end <= data_ + released_ || end > data_ + size_)
        return;
    const auto offset = static_cast<std::uint32_t>(end - data_);
    const auto pageEnd = static_cast<std::uint32_t>(offset / PageSize() * PageSize());
    if (pageEnd < released_ + kStep)
        return;
    // Unlocking pages that are not locked takes them out of the working set; the view is
    // read-only, so a page touched again is read back from the file. The call reports
    // ERROR_NOT_LOCKED for that, which is the expected outcome.
    VirtualUnlock(const_cast<std::uint8_t*>(data_) + released_, pageEnd - released_);
    released_ = pageEnd;
}

void MappedFile::Close() {
    if (data_ != nullptr) {
        // After an in-page error the guard put private zero pages where the view was.
        const bool replaced = guard_ >= 0 && GuardedRangeFaulted(guard_);
        if (guard_ >= 0)
            ReleaseGuardedRange(guard_);
        void* view = const_cast<std::uint8_t*>(data_);
        if (replaced)
            VirtualFree(view, 0, MEM_RELEASE);
        else
            UnmapViewOfFile(view);
    }
    guard_ = -1;
    if (mapping_ != nullptr)
        CloseHandle(static_cast<HANDLE>(mapping_));
    if (file_ != nullptr)
        CloseHandle(static_cast<HANDLE>(file_));
    mapping_ = nullptr;
    file_ = nullptr;
    data_ = nullptr;
    size_ = 0;
    released_ = 0;
}

OpenError MappedFile::Open(std::string_view hostPath) {
    Close();
    // Host paths are Windows paths already.
    const std::string path(hostPath);
    // Others may keep reading and writing the file meanwhile.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return OpenFailure(path);
    file_ = file;

    OpenError error = OpenError::None;
    BY_HANDLE_FILE_INFORMATION identity{};
    LARGE_INTEGER length{};
    // A console, a pipe or a device opens too, but has no bytes to map.
    if (GetFileType(file) != FILE_TYPE_DISK) {
        error = OpenError::NotRegularFile;
    } else if (!GetFileInformationByHandle(file, &identity) || !GetFileSizeEx(file, &length)) {
        error = OpenError::NotReadable;
    } else {
        OpenedFileLog::Record(
            identity.dwVolumeSerialNumber,
            (static_cast<std::uint64_t>(identity.nFileIndexHigh) << 32) | identity.nFileIndexLow,
            path);
        // The format's sizes and offsets are 32-bit: a larger file cannot be a model, and
        // mapping only the low 32 bits of its size would take a piece of it for the whole.
        const auto fullSize = static_cast<std::uint64_t>(length.QuadPart);
        const auto size = static_cast<std::uint32_t>(fullSize);
        if (fullSize > std::numeric_limits<std::uint32_t>::max()) {
            error = OpenError::TooLarge;
        } else if (size == 0) {
            error = OpenError::Empty;
        } else if (!ReadStamp(file, mappedFileSize_, mappedModified_)) {
            error = OpenError::NotReadable;
        } else {
            HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, size, nullptr);
            void* view =
                mapping != nullptr ? MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, size) : nullptr;
            mapping_ = mapping;
            if (view == nullptr) {
                error = OpenError::MapFailed;
            } else {
                data_ = static_cast<const std::uint8_t*>(view);
                size_ = size;
                const std::uintptr_t pages = (size + PageSize() - 1) / PageSize() * PageSize();
                guard_ = GuardRange(data_, pages);
                // An unguarded view could bring the process down, so it is not handed out.
                if (guard_ < 0)
                    error = OpenError::MapFailed;
            }
        }
    }
    if (error != OpenError::None)
        Close();
    return error;
}

}  // namespace zarnok::platform
