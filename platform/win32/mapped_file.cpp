#include <cstdint>
#include <string>

#include "platform/content_root.h"
#include "platform/mapped_file_system.h"
#include "platform/opened_files.h"
#include "platform/win_types.h"

namespace zarnok::platform::native {
namespace {

std::int64_t Nanoseconds(const FILETIME& time) {
    const auto ticks = (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return static_cast<std::int64_t>(ticks) * 100;
}

HANDLE Handle(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

std::intptr_t Carried(HANDLE handle) {
    return reinterpret_cast<std::intptr_t>(handle);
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

std::uintptr_t PageSize() {
    static const std::uintptr_t size = [] {
        SYSTEM_INFO info{};
        GetSystemInfo(&info);
        return static_cast<std::uintptr_t>(info.dwPageSize);
    }();
    return size;
}

OpenError OpenFile(std::string_view hostPath, std::intptr_t& file, FileStamp& stamp) {
    // Host paths are Windows paths already.
    const std::string path = UnaliasedHostPath(hostPath);
    // Others may keep reading and writing the file meanwhile.
    HANDLE opened = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE)
        return OpenFailure(path);
    file = Carried(opened);
    // A console, a pipe or a device opens too, but has no bytes to map.
    if (GetFileType(opened) != FILE_TYPE_DISK)
        return OpenError::NotRegularFile;
    BY_HANDLE_FILE_INFORMATION identity{};
    if (!GetFileInformationByHandle(opened, &identity) || !ReadStamp(file, stamp))
        return OpenError::NotReadable;
    OpenedFileLog::Record(
        identity.dwVolumeSerialNumber,
        (static_cast<std::uint64_t>(identity.nFileIndexHigh) << 32) | identity.nFileIndexLow, path);
    return OpenError::None;
}

bool ReadStamp(std::intptr_t file, FileStamp& stamp) {
    LARGE_INTEGER length{};
    FILETIME written{};
    if (!GetFileSizeEx(Handle(file), &length) ||
        !GetFileTime(Handle(file), nullptr, nullptr, &written))
        return false;
    stamp = {length.QuadPart, Nanoseconds(written)};
    return true;
}

// Windows reads a view's pages in as they are touched, whatever the reading.
const std::uint8_t* MapView(std::intptr_t file, std::uint32_t size, MapReading,
                            std::intptr_t& mapping) {
    HANDLE object = CreateFileMappingA(Handle(file), nullptr, PAGE_READONLY, 0, size, nullptr);
    if (object == nullptr)
        return nullptr;
    mapping = Carried(object);
    return static_cast<const std::uint8_t*>(MapViewOfFile(object, FILE_MAP_READ, 0, 0, size));
}

void UnmapView(const std::uint8_t* view, std::uint32_t, bool zeros) {
    // After an in-page error the guard put private zero pages where the view was.
    void* address = const_cast<std::uint8_t*>(view);
    if (zeros)
        VirtualFree(address, 0, MEM_RELEASE);
    else
        UnmapViewOfFile(address);
}

void CloseFile(std::intptr_t& file, std::intptr_t& mapping) {
    if (mapping != kNoHandle)
        CloseHandle(Handle(mapping));
    if (file != kNoHandle)
        CloseHandle(Handle(file));
    mapping = kNoHandle;
    file = kNoHandle;
}

void DropPages(const std::uint8_t* begin, std::size_t bytes) {
    // Unlocking pages that are not locked takes them out of the working set; the view is
    // read-only, so a page touched again is read back from the file. The call reports
    // ERROR_NOT_LOCKED for that, which is the expected outcome.
    VirtualUnlock(const_cast<std::uint8_t*>(begin), bytes);
}

}  // namespace zarnok::platform::native
