/*
 * Keeps live logs as a stack through outer_: each log pushes itself when made and pops when
 * destroyed, so logs end in reverse order.
 */
#include "platform/opened_files.h"

namespace zarnok::platform {
namespace {

OpenedFileLog* gInnermost = nullptr;

}  // namespace

OpenedFileLog::OpenedFileLog() : outer_(gInnermost) {
    gInnermost = this;
}

OpenedFileLog::~OpenedFileLog() {
    gInnermost = outer_;
}

void OpenedFileLog::Record(std::uint64_t device, std::uint64_t inode, std::string_view path) {
    OpenedFileLog* log = gInnermost;
    // Keyed by device and inode, so another spelling of a file already recorded is dropped.
    if (log == nullptr || !log->seen_.emplace(device, inode).second)
        return;
    log->files_.push_back({device, inode, std::string(path)});
}

}  // namespace zarnok::platform
