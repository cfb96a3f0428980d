#include "platform/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <limits>
#include <mutex>
#include <string>

#include "platform/opened_files.h"
#include "platform/paths.h"

namespace zarnok::platform {
namespace {

// Views the SIGBUS handler may repair. The handler reads this table without locks, so a slot
// is published by storing its begin address last and retired by clearing it first.
struct GuardedRange {
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};  // rounded up to whole pages
    std::atomic<bool> faulted{false};
};

// Files up to this size are read into memory when they are mapped.
constexpr std::uint32_t kPopulateLimit = 256u << 20;

// Nested references keep a few dozen files open at once at most.
constexpr int kGuardSlots = 256;
GuardedRange gGuarded[kGuardSlots];
std::uintptr_t gPageSize = 4096;
struct sigaction gPreviousBus {};
std::once_flag gInstallOnce;

void PassOn(int signal, siginfo_t* info, void* context) {
    if ((gPreviousBus.sa_flags & SA_SIGINFO) != 0 && gPreviousBus.sa_sigaction != nullptr) {
        gPreviousBus.sa_sigaction(signal, info, context);
    } else if (gPreviousBus.sa_handler != SIG_DFL && gPreviousBus.sa_handler != SIG_IGN) {
        gPreviousBus.sa_handler(signal);
    } else {
        // Restore the default action; returning repeats the faulting access, which then ends
        // the process as if no handler had been installed.
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        sigaction(SIGBUS, &fallback, nullptr);
    }
}

// A read past the end of a file that shrank under its mapping. Only async-signal-safe calls:
// mmap replaces the faulting page and the rest of the view with zero pages.
void OnBusError(int signal, siginfo_t* info, void* context) {
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (GuardedRange& range : gGuarded) {
        const std::uintptr_t begin = range.begin.load(std::memory_order_acquire);
        const std::uintptr_t end = range.end.load(std::memory_order_acquire);
        if (begin == 0 || address < begin || address >= end)
            continue;
        const std::uintptr_t page = address & ~(gPageSize - 1);
        void* zeros = mmap(reinterpret_cast<void*>(page), end - page, PROT_READ,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (zeros != MAP_FAILED) {
            range.faulted.store(true, std::memory_order_release);
            return;
        }
        break;
    }
    PassOn(signal, info, context);
}

void InstallGuard() {
    gPageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &gPreviousBus);
}

int GuardRange(const void* data, std::size_t size) {
    std::call_once(gInstallOnce, InstallGuard);
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t end = begin + (size + gPageSize - 1) / gPageSize * gPageSize;
    for (int i = 0; i < kGuardSlots; ++i) {
        GuardedRange& range = gGuarded[i];
        std::uintptr_t free = 0;
        // Claim the slot with a placeholder so that no other thread takes it meanwhile.
        if (!range.end.compare_exchange_strong(free, 1, std::memory_order_acq_rel))
            continue;
        range.faulted.store(false, std::memory_order_relaxed);
        range.end.store(end, std::memory_order_release);
        range.begin.store(begin, std::memory_order_release);
        return i;
    }
    return -1;
}

void ReleaseRange(int slot) {
    GuardedRange& range = gGuarded[slot];
    range.begin.store(0, std::memory_order_release);
    range.end.store(0, std::memory_order_release);
}

std::int64_t Nanoseconds(const struct timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

}  // namespace

MappedFile::~MappedFile() {
    Close();
}

bool MappedFile::Changed() const {
    if (data_ == nullptr)
        return false;
    if (guard_ >= 0 && gGuarded[guard_].faulted.load(std::memory_order_acquire))
        return true;
    // A file cut short inside the last page, or rewritten in place, faults nowhere.
    struct stat info {};
    return fstat(fd_, &info) != 0 || info.st_size != mappedFileSize_ ||
           Nanoseconds(info.st_mtim) != mappedModified_;
}

void MappedFile::ReleaseBefore(const std::uint8_t* end) {
    // Released in steps of at least this much, so a file of many small chunks makes few calls.
    constexpr std::uint32_t kStep = 1u << 20;
    if (data_ == nullptr || end <= data_ + released_ || end > data_ + size_)
        return;
    const auto offset = static_cast<std::uint32_t>(end - data_);
    const auto pageEnd = static_cast<std::uint32_t>(offset / gPageSize * gPageSize);
    if (pageEnd < released_ + kStep)
        return;
    // The view is private and read-only: dropped pages are read again from the file if touched.
    madvise(const_cast<std::uint8_t*>(data_) + released_, pageEnd - released_, MADV_DONTNEED);
    released_ = pageEnd;
}

void MappedFile::Close() {
    if (data_ != nullptr)
        munmap(const_cast<std::uint8_t*>(data_), size_);
    if (guard_ >= 0)
        ReleaseRange(guard_);
    guard_ = -1;
    if (fd_ >= 0)
        close(fd_);
    data_ = nullptr;
    size_ = 0;
    released_ = 0;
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
        OpenedFileLog::Record(info.st_dev, info.st_ino, path);
        // The format's sizes and offsets are 32-bit: a larger file cannot be a model, and
        // reading only the low 32 bits of its size would take a piece of it for the whole.
        const auto fullSize = static_cast<std::uint64_t>(info.st_size);
        const auto size = static_cast<std::uint32_t>(fullSize);
        if (fullSize > std::numeric_limits<std::uint32_t>::max()) {
            error = OpenError::TooLarge;
        } else if (size == 0) {
            error = OpenError::Empty;
        } else {
            // Populating at once saves a fault per page on a model read front to back; a larger
            // file is mostly skipped through (or is no model at all), and populating it would
            // make all of it resident, holes of a sparse file included.
            const int populate = size <= kPopulateLimit ? MAP_POPULATE : 0;
            void* view = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | populate, fd_, 0);
            if (view == MAP_FAILED) {
                error = OpenError::MapFailed;
            } else {
                data_ = static_cast<const std::uint8_t*>(view);
                size_ = size;
                mappedFileSize_ = static_cast<std::int64_t>(info.st_size);
                mappedModified_ = Nanoseconds(info.st_mtim);
                guard_ = GuardRange(data_, size_);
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
