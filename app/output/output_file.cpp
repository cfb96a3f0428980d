#include "app/output/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "app/output/output_file_system.h"
#include "app/system/console_output.h"
#include "app/system/interrupt.h"
#include "app/system/system.h"
#include "util/utf8_path.h"

namespace zarnok::output {
namespace {

namespace fs = std::filesystem;

// A temporary is named ".<target name>.zarnok-<process id>-<6 random characters>": hidden, beside
// its target so that the rename stays inside one file system, and recognisable afterwards.
constexpr std::string_view kTemporaryTag = ".zarnok-";

std::string DirectoryOf(const std::string& path) {
    const fs::path target = util::PathFromUtf8(path);
    return target.has_parent_path() ? target.parent_path().string() : std::string(".");
}

std::string FileNameOf(const std::string& path) {
    return util::PathFromUtf8(path).filename().string();
}

// The part of a target's name that its temporaries carry (see TemporaryStem in the header).
constexpr std::size_t kLongestFileName = 255;  // bytes, on the file systems in use
constexpr std::size_t kLongestProcessId = 10;  // digits of a 32-bit process id
constexpr std::size_t kLongestStem =
    kLongestFileName - 1 - kTemporaryTag.size() - kLongestProcessId - 1 - 6;

// The parts of a temporary's name; nothing for any other entry.
struct TemporaryName {
    std::string_view stem;  // see TemporaryStem
    long process = 0;
};

std::optional<TemporaryName> ParseTemporary(std::string_view entry) {
    const std::size_t tag = entry.rfind(kTemporaryTag);
    if (entry.size() < 2 || entry[0] != '.' || tag == std::string_view::npos || tag < 2)
        return std::nullopt;
    std::string_view rest = entry.substr(tag + kTemporaryTag.size());
    const std::size_t dash = rest.find('-');
    if (dash == std::string_view::npos || rest.size() - dash - 1 != 6)
        return std::nullopt;
    long process = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + dash, process);
    if (error != std::errc() || end != rest.data() + dash || process <= 0)
        return std::nullopt;
    return TemporaryName{entry.substr(1, tag - 1), process};
}

// The target name (its stem, see TemporaryStem) of a temporary whose process no longer runs;
// empty for any other entry.
std::string StaleTarget(std::string_view entry) {
    const std::optional<TemporaryName> name = ParseTemporary(entry);
    if (!name || name->process == system::CurrentProcessId() ||
        !system::ProcessEnded(name->process))
        return "";
    return std::string(name->stem);
}

// One pass over each target directory, however many targets it holds.
void RemoveStaleTemporaries(std::span<const OutputFile> files) {
    std::map<std::string, std::set<std::string>> targets;
    for (const OutputFile& file : files)
        targets[DirectoryOf(file.path)].insert(TemporaryStem(FileNameOf(file.path)));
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

std::string TemporaryStem(std::string_view targetName) {
    if (targetName.size() <= kLongestStem)
        return std::string(targetName);
    std::size_t cut = kLongestStem;
    // Not inside a UTF-8 sequence: continuation bytes are 10xxxxxx.
    while (cut > 0 && (static_cast<unsigned char>(targetName[cut]) & 0xC0) == 0x80)
        --cut;
    return std::string(targetName.substr(0, cut));
}

bool IsTemporaryOf(std::string_view entry, long processId) {
    const std::optional<TemporaryName> name = ParseTemporary(entry);
    return name && name->process == processId;
}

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

util::Error WriteError(const std::string& path, std::string_view what, int error) {
    return util::Fail(
        util::ErrorKind::WriteFailed,
        system::PathForTerminal(path) + ": " + std::string(what) + ": " + std::strerror(error));
}

// Writes one file to a new temporary beside it, registered for removal.
util::Status WriteTemporary(const OutputFile& file, int mask, bool alone,
                            system::InterruptibleTemporaries& temporaries) {
    const std::string directory = DirectoryOf(file.path);
    std::string name = directory + "/." + TemporaryStem(FileNameOf(file.path)) +
                       std::string(kTemporaryTag) + std::to_string(system::CurrentProcessId()) +
                       "-XXXXXX";
    int fd = -1;
    int error = 0;
    {
        // A signal between creating the file and registering it would leave it behind.
        system::BlockedInterrupts blocked;
        fd = mkstemp(name.data());
        if (fd >= 0)
            temporaries.Add(name);
        else
            error = errno;
    }
    if (fd < 0)
        return WriteError(file.path,
                          "cannot create a file in " + system::PathForTerminal(directory), error);
    for (std::size_t done = 0; error == 0 && done < file.content.size();) {
        const ssize_t n = write(fd, file.content.data() + done, file.content.size() - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n == 0 || errno != EINTR)
            error = n == 0 ? EIO : errno;
    }
    if (error == 0 &&
        (native::KeepMode(fd, file.path, mask) != 0 || native::SyncFile(fd, alone) != 0))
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
    system::InterruptibleTemporaries temporaries(files.size());
    const int mask = native::CurrentUmask();
    std::set<std::string> directories;
    for (const OutputFile& file : files) {
        util::Status written = WriteTemporary(file, mask, files.size() == 1, temporaries);
        if (!written.Ok()) {
            temporaries.RemoveAllNow();
            temporaries.Clear();
            return written;
        }
        directories.insert(DirectoryOf(file.path));
    }
    // Every temporary is on disk before any of them replaces its target.
    if (native::SyncFileSystems(directories, files.size() == 1) != 0) {
        const int error = errno;
        temporaries.RemoveAllNow();
        temporaries.Clear();
        return WriteError(files.front().path, "cannot write", error);
    }
    // The renames happen together: a signal waits until the set is in place.
    system::BlockedInterrupts blocked;
    const std::vector<std::string>& paths = temporaries.Paths();
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (native::Rename(paths[i], files[i].path) != 0) {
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

}  // namespace zarnok::output
