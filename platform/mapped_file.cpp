#include "platform/mapped_file.h"

#include <cstdint>
#include <limits>

#include "platform/fault_guard.h"
#include "platform/mapped_file_system.h"

namespace zarnok::platform {

MappedFile::~MappedFile() {
    Close();
}

bool MappedFile::Changed() const {
    if (data_ == nullptr)
        return false;
    if (guard_ >= 0 && GuardedRangeFaulted(guard_))
        return true;
    // A file cut short inside its last page, or rewritten in place, faults nowhere.
    native::FileStamp now;
    return !native::ReadStamp(file_, now) || now.size != mappedFileSize_ ||
           now.modified != mappedModified_;
}

void MappedFile::ReleaseBefore(const std::uint8_t* end) {
    // Released in steps of at least this much, so a file of many small chunks makes few calls.
    constexpr std::uint32_t kStep = 1u << 20;
    if (data_ == nullptr || end <= data_ + released_ || end > data_ + size_)
        return;
    const auto offset = static_cast<std::uint32_t>(end - data_);
    const std::uintptr_t page = native::PageSize();
    const auto pageEnd = static_cast<std::uint32_t>(offset / page * page);
    if (pageEnd < released_ + kStep)
        return;
    native::DropPages(data_ + released_, pageEnd - released_);
    released_ = pageEnd;
}

void MappedFile::Close() {
    if (data_ != nullptr) {
        // The slot is retired before the view goes, so that no fault in a view mapped later at
        // the same addresses is taken for this one's.
        const bool faulted = guard_ >= 0 && GuardedRangeFaulted(guard_);
        if (guard_ >= 0)
            ReleaseGuardedRange(guard_);
        native::UnmapView(data_, size_, faulted);
    }
    guard_ = -1;
    native::CloseFile(file_, mapping_);
    data_ = nullptr;
    size_ = 0;
    released_ = 0;
}

OpenError MappedFile::Open(std::string_view hostPath, MapReading reading) {
    Close();
    native::FileStamp stamp;
    OpenError error = native::OpenFile(hostPath, file_, stamp);
    if (error == OpenError::None) {
        // The format's sizes and offsets are 32-bit: a larger file cannot be a model, and
        // mapping only the low 32 bits of its size would take a piece of it for the whole.
        const auto fullSize = static_cast<std::uint64_t>(stamp.size);
        const auto size = static_cast<std::uint32_t>(fullSize);
        if (fullSize > std::numeric_limits<std::uint32_t>::max()) {
            error = OpenError::TooLarge;
        } else if (size == 0) {
            error = OpenError::Empty;
        } else if (const std::uint8_t* view = native::MapView(file_, size, reading, mapping_)) {
            data_ = view;
            size_ = size;
            mappedFileSize_ = stamp.size;
            mappedModified_ = stamp.modified;
            guard_ = GuardRange(data_, size_);
            // An unguarded view could bring the process down, so it is not handed out.
            if (guard_ < 0)
                error = OpenError::MapFailed;
        } else {
            error = OpenError::MapFailed;
        }
    }
    if (error != OpenError::None)
        Close();
    return error;
}

}  // namespace zarnok::platform
