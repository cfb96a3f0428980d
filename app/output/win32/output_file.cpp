#include <io.h>

#include <cerrno>

#include "app/output/output_file_system.h"
#include "platform/win_types.h"

namespace zarnok::output::native {

// Files there have no permission bits to keep (and mkstemp opens them in binary mode).
int CurrentUmask() {
    return 0;
}

int KeepMode(int, const std::string&, int) {
    return 0;
}

// Each file is flushed as it is written: the system has no call that flushes one volume
// without administrator rights.
int SyncFile(int fd, bool) {
    return _commit(fd);
}

int SyncFileSystems(const std::set<std::string>&, bool) {
    return 0;
}

// The system's rename does not replace an existing file.
int Rename(const std::string& from, const std::string& to) {
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING))
        return 0;
    errno = EACCES;
    return -1;
}

}  // namespace zarnok::output::native
