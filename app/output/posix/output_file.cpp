#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "app/output/output_file_system.h"

namespace zarnok::output::native {

int CurrentUmask() {
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<int>(mask);
}

int KeepMode(int fd, const std::string& target, int mask) {
    struct stat info {};
    const bool replaced = stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    return fchmod(fd, replaced ? info.st_mode & 0777 : 0666 & ~static_cast<mode_t>(mask));
}

// A set of files is made durable together, once all are written (SyncFileSystems); a lone
// file is flushed by itself, which waits for less than its whole file system.
int SyncFile(int fd, bool alone) {
    return alone ? fsync(fd) : 0;
}

// One flush of each file system that holds a directory of `directories`: one call makes
// every file written there durable, where one per file would wait for the disk once a file.
int SyncFileSystems(const std::set<std::string>& directories, bool alone) {
    if (alone)
        return 0;
    std::set<dev_t> synced;
    for (const std::string& directory : directories) {
        const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat info {};
        int error = 0;
        if (fd < 0 || fstat(fd, &info) != 0)
            error = errno;
        else if (!synced.contains(info.st_dev) && syncfs(fd) != 0)
            error = errno;
        else
            synced.insert(info.st_dev);
        if (fd >= 0)
            close(fd);
        if (error != 0) {
            errno = error;
            return -1;
        }
    }
    return 0;
}

int Rename(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str());
}

}  // namespace zarnok::output::native
