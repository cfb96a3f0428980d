/*
 * Supplies the POSIX side of the server: its listening socket, the files it answers with, and the
 * opening of a browser. Listen turns a numeric host into one address without asking a name
 * service, binds and listens on it itself so that a port in use gets its own message, then reads
 * back the address and port the system chose and marks them as loopback or any-address. The Socket
 * wrapper closes the descriptor on each early error return. OpenListedFile opens a listed file
 * again, refusing links, and returns its size and modification time. OpenInBrowser starts xdg-open
 * with its output discarded and waits for it on a detached thread.
 */
#include "app/serve/serve_system.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "app/serve/site_server.h"
#include "app/system/console_output.h"

extern char** environ;

namespace zarnok::serving {
namespace native {
namespace {

// Connections the system accepts for us before the server takes them: a browser opens many at
// once for a sheet's thumbnails.
constexpr int kBacklog = 256;

}  // namespace

// Writes to a client that has gone then fail with EPIPE, which the server can handle, instead of
// ending the process.
void PrepareToServe() {
    ::signal(SIGPIPE, SIG_IGN);
}

void CloseSocket(MHD_socket socket) {
    ::close(socket);
}

void ShutDownSocket(MHD_socket socket) {
    ::shutdown(socket, SHUT_RDWR);
}

util::Result<Listener> Listen(const std::string& host, const std::string& given, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // Addresses only (127.1 is 127.0.0.1, as inet_aton reads it).
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV | AI_NUMERICHOST;
    addrinfo* found = nullptr;
    // Only the first address found is used; with AI_NUMERICHOST a host that is not written as an
    // address fails here.
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found)
        return util::Error{util::ErrorKind::Invalid,
                           "--bind " + given + ": not an address of this machine"};
    // found->ai_addr is still needed by bind below, so the list is freed only when the function
    // returns, on every path.
    const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owned(found, freeaddrinfo);
    Listener listener;
    listener.socket = Socket(::socket(
        found->ai_family, found->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, found->ai_protocol));
    const int fd = listener.socket.Get();
    // SO_REUSEADDR only lets a restarted server bind while old connections linger; on Linux it
    // does not let two listen on one port.
    const int on = 1;
    // A failed ::socket gives -1, caught here together with a failed setsockopt.
    if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0)
        return util::Error{util::ErrorKind::Unsupported,
                           std::string("cannot open a socket: ") + std::strerror(errno)};
    if (::bind(fd, found->ai_addr, found->ai_addrlen) != 0) {
        // A port in use gets its own message, pointing to --port 0.
        if (errno == EADDRINUSE)
            return util::Error{util::ErrorKind::Unsupported,
                               "port " + std::to_string(port) +
                                   " is in use: choose another with --port, or --port 0 for any "
                                   "free one"};
        return util::Error{util::ErrorKind::Unsupported, "cannot listen on " + given + " port " +
                                                             std::to_string(port) + ": " +
                                                             std::strerror(errno)};
    }
    if (::listen(fd, kBacklog) != 0)
        return util::Error{util::ErrorKind::Unsupported,
                           std::string("cannot listen: ") + std::strerror(errno)};
    // The port is read back because with port 0 the system picks a free one, such as 41237, which
    // the caller then needs to report.
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    char numeric[NI_MAXHOST] = {};
    char service[NI_MAXSERV] = {};
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0 ||
        getnameinfo(reinterpret_cast<sockaddr*>(&bound), length, numeric, sizeof numeric, service,
                    sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return util::Error{util::ErrorKind::Unsupported, "cannot read the address listened on"};
    listener.address = numeric;
    listener.port = std::atoi(service);
    if (bound.ss_family == AF_INET) {
        const in_addr_t ip = ntohl(reinterpret_cast<const sockaddr_in&>(bound).sin_addr.s_addr);
        listener.loopback = (ip >> 24) == 127;
        listener.anyAddress = ip == INADDR_ANY;
    } else {
        // Any family other than AF_INET is read as IPv6 here.
        const in6_addr& ip = reinterpret_cast<const sockaddr_in6&>(bound).sin6_addr;
        listener.loopback = IN6_IS_ADDR_LOOPBACK(&ip);
        listener.anyAddress = IN6_IS_ADDR_UNSPECIFIED(&ip);
    }
    return listener;
}

std::optional<OpenedFile> OpenListedFile(const std::filesystem::path& file) {
    // O_NOFOLLOW makes the open fail when the last component is a symbolic link.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return std::nullopt;
    struct stat status {};
    // A directory or other special file, or a file with a second hard link, is refused, and the
    // descriptor is closed because no OpenedFile carries it out.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_nlink != 1) {
        ::close(fd);
        return std::nullopt;
    }
    OpenedFile opened;
    opened.fd = fd;
    opened.size = static_cast<std::uint64_t>(status.st_size);
    // Seconds and nanoseconds join into one count: 2 s and 500 ns give 2000000500.
    opened.modifiedNanoseconds =
        static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
    return opened;
}

void CloseFile(int fd) {
    ::close(fd);
}

}  // namespace native

util::Status OpenInBrowser(const std::string& url) {
    const char* program = "xdg-open";
    std::vector<std::string> words = {program, url};
    // argv points into the strings of words, so words must stay alive until the spawn has copied
    // them.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    // The opener's own messages are not ours to pass on: its failure is said once, below.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout and stderr go to /dev/null.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    // posix_spawnp searches PATH for the program and returns an error number rather than setting
    // errno.
    const int spawned = posix_spawnp(&child, program, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return util::Error{util::ErrorKind::Unsupported,
                           "cannot start the browser (no xdg-open); open " + url + " yourself"};
    // xdg-open hands the address to the browser and ends; it is reaped on a thread of its own.
    std::thread([child, url] {
        int status = 0;
        // A nonzero exit or a death by signal is reported; if waitpid itself fails, nothing is
        // printed.
        if (waitpid(child, &status, 0) == child && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
            system::PrintProblem("the desktop could not open a browser (xdg-open failed); open " + url +
                         " yourself");
    }).detach();
    return {};
}

}  // namespace zarnok::serving
