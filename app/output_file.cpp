#include "app/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/paths.h"

namespace zarnok {

bool IsSameFile(const std::string& path, const std::string& inputHostPath) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path input = platform::NativePath(inputHostPath);
    if (fs::equivalent(path, input, error))
        return true;
    return fs::weakly_canonical(path, error) == fs::weakly_canonical(input, error);
}

bool WriteOutputFile(const std::string& path, std::string_view content,
                     const std::string& inputHostPath, std::string& error) {
    namespace fs = std::filesystem;
    if (IsSameFile(path, inputHostPath)) {
        error = "refusing to overwrite the input file";
        return false;
    }
    const fs::path target(path);
    const fs::path directory = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // A hidden name beside the target, so the final rename stays inside one file system.
    std::string hidden = target.filename().string();
    hidden.insert(0, 1, '.');
    hidden.append(".XXXXXX");
    const std::string temporary = (directory / hidden).string();
    std::vector<char> name(temporary.begin(), temporary.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        error = std::string("cannot create a file in ") + directory.string() + ": " +
                std::strerror(errno);
        return false;
    }
    // mkstemp makes the file private; an output is an ordinary file like any other.
    bool ok = fchmod(fd, 0644) == 0;
    for (std::size_t written = 0; ok && written < content.size();) {
        const ssize_t n = write(fd, content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ok = false;
        else
            written += static_cast<std::size_t>(n);
    }
    ok = ok && fsync(fd) == 0;
    const int writeErrno = ok ? 0 : errno;
    ok = (close(fd) == 0) && ok;
    ok = ok && std::rename(name.data(), path.c_str()) == 0;
    if (!ok) {
        error = std::string("cannot write: ") + std::strerror(writeErrno ? writeErrno : errno);
        unlink(name.data());
        return false;
    }
    return true;
}

}  // namespace zarnok
