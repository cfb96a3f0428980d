#include "app/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>

#include "platform/win_types.h"
#endif

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "app/console_output.h"
#include "app/interrupt.h"
#include "app/system.h"

namespace zarnok {
namespace {

namespace fs = std::filesystem;

// A temporary is named ".<target name>.zarnok-<process id>-<6 random characters>": hidden, beside
// its target so that the rename stays inside one file system, and recognisable afterwards.
constexpr std::string_view kTemporaryTag = ".zarnok-";

std::string DirectoryOf(const std::string& path) {
    const fs::path target(path);
    return target.has_parent_path() ? target.parent_path().string() : std::string(".");
}

std::string FileNameOf(const std::string& path) {
    return fs::path(path).filename().string();
}

// The target name of a temporary whose process no longer runs; empty for any other entry.
std::string StaleTarget(std::string_view entry) {
    const std::size_t tag = entry.rfind(kTemporaryTag);
    if (entry.size() < 2 || entry[0] != '.' || tag == std::string_view::npos || tag < 2)
        return "";
    std::string_view rest = entry.substr(tag + kTemporaryTag.size());
    const std::size_t dash = rest.find('-');
    if (dash == std::string_view::npos || rest.size() - dash - 1 != 6)
        return "";
    long process = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + dash, process);
    if (error != std::errc() || end != rest.data() + dash || process <= 0 ||
        process == CurrentProcessId())
        return "";
    if (!ProcessEnded(process))
        return "";
    return std::string(entry.substr(1, tag - 1));
}

// One pass over each target directory, however many targets it holds.
void RemoveStaleTemporaries(std::span<const OutputFile> files) {
    std::map<std::string, std::set<std::string>> targets;
    for (const OutputFile& file : files)
        targets[DirectoryOf(file.path)].insert(FileNameOf(file.path));
    for (const auto& [directory, names] : targets) {
        std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(directory.c_str()), closedir);
        if (!dir)
            continue;
        while (const dirent* entry = readdir(dir.get())) {
            if (names.contains(StaleTarget(entry->d_name)))
                unlink((directory + "/" + entry->d_name).c_str());
        }
    }
}

}  // namespace

void RemoveStaleTemporariesIn(const std::string& directory) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(directory.c_str()), closedir);
    if (!dir)
        return;
    while (const dirent* entry = readdir(dir.get())) {
        if (!StaleTarget(entry->d_name).empty())
            unlink((directory + "/" + entry->d_name).c_str());
    }
}

namespace {

#ifdef _WIN32
// Files there have no permission bits to keep (and mkstemp opens them in binary mode).
int KeepMode(int, const std::string&) {
    return 0;
}

int Sync(int fd) {
    return _commit(fd);
}

// The system's rename does not replace an existing file.
int Rename(const std::string& from, const std::string& to) {
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING))
        return 0;
    errno = EACCES;
    return -1;
}
#else
mode_t ModeFor(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        return info.st_mode & 0777;
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

int KeepMode(int fd, const std::string& target) {
    return fchmod(fd, ModeFor(target));
}

int Sync(int fd) {
    return fsync(fd);
}

int Rename(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str());
}
#endif

util::Error WriteError(const std::string& path, std::string_view what, int error) {
    return util::Fail(
        util::ErrorKind::WriteFailed,
        PathForTerminal(path) + ": " + std::string(what) + ": " + std::strerror(error));
}

// Writes one file to a new temporary beside it, registered for removal.
util::Status WriteTemporary(const OutputFile& file, InterruptibleTemporaries& temporaries) {
    const std::string directory = DirectoryOf(file.path);
    std::string name = directory + "/." + FileNameOf(file.path) + std::string(kTemporaryTag) +
                       std::to_string(CurrentProcessId()) + "-XXXXXX";
    int fd = -1;
    int error = 0;
    {
        // A signal between creating the file and registering it would leave it behind.
        BlockedInterrupts blocked;
        fd = mkstemp(name.data());
        if (fd >= 0)
            temporaries.Add(name);
        else
            error = errno;
    }
    if (fd < 0)
        return WriteError(file.path, "cannot create a file in " + PathForTerminal(directory),
                          error);
    for (std::size_t done = 0; error == 0 && done < file.content.size();) {
        const ssize_t n = write(fd, file.content.data() + done, file.content.size() - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n == 0 || errno != EINTR)
            error = n == 0 ? EIO : errno;
    }
    if (error == 0 && (KeepMode(fd, file.path) != 0 || Sync(fd) != 0))
        error = errno;
    if (close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0)
        return WriteError(file.path, "cannot write", error);
    return {};
}

}  // namespace

util::Status WriteOutputFiles(std::span<const OutputFile> files) {
    RemoveStaleTemporaries(files);
    InterruptibleTemporaries temporaries(files.size());
    for (const OutputFile& file : files) {
        util::Status written = WriteTemporary(file, temporaries);
        if (!written.Ok()) {
            temporaries.RemoveAllNow();
            temporaries.Clear();
            return written;
        }
    }
    // The renames happen together: a signal waits until the set is in place.
    BlockedInterrupts blocked;
    const std::vector<std::string>& paths = temporaries.Paths();
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (Rename(paths[i], files[i].path) != 0) {
            const int error = errno;
            // Renames inside one directory fail only on the rarest faults; the files already
            // renamed stay, the rest are dropped.
            for (std::size_t j = i; j < files.size(); ++j)
                unlink(paths[j].c_str());
            temporaries.Clear();
            return WriteError(files[i].path, "cannot put in place", error);
        }
    }
    temporaries.Clear();
    return {};
}

}  // namespace zarnok
