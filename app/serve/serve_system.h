#pragma once

#include <microhttpd.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "util/result.h"

// What each system supplies to the server (site_server.cpp): its sockets, its files and the
// opening of a browser. POSIX in posix/serve_system.cpp, Windows in win32/serve_system.cpp.
namespace zarnok::serving::native {

// Readies the process to serve: a client that goes away mid-answer must not end it (SIGPIPE
// ignored), and Windows sockets need their library started.
void PrepareToServe();

void CloseSocket(MHD_socket socket);
// Ends both directions of a client's connection; the library notices and closes it.
void ShutDownSocket(MHD_socket socket);

// A socket closed with its owner, unless released to the library.
class Socket {
public:
    explicit Socket(MHD_socket socket = MHD_INVALID_SOCKET) : socket_(socket) {}
    Socket(Socket&& other) noexcept : socket_(other.Release()) {}
    Socket& operator=(Socket&& other) noexcept {
        Socket old(std::exchange(socket_, other.Release()));
        return *this;
    }
    ~Socket() {
        if (socket_ != MHD_INVALID_SOCKET)
            CloseSocket(socket_);
    }
    MHD_socket Get() const { return socket_; }
    MHD_socket Release() { return std::exchange(socket_, MHD_INVALID_SOCKET); }

private:
    MHD_socket socket_;
};

// The listening socket, bound by us so that a port in use is refused (two servers never share
// a port) and named in the error.
struct Listener {
    Socket socket;
    std::string address;  // numeric, as the socket has it
    int port = 0;
    bool loopback = false;
    bool anyAddress = false;
};

// Listens on `host` (an address without brackets, or "localhost") at `port`; `given` is the
// user's spelling of it, for the errors. No name service is asked.
util::Result<Listener> Listen(const std::string& host, const std::string& given, int port);

// A listed file opened for an answer: `fd` is what the library reads from and closes (a C
// runtime descriptor on Windows).
struct OpenedFile {
    int fd = -1;
    std::uint64_t size = 0;
    std::int64_t modifiedNanoseconds = 0;  // since the Unix epoch
};

// The file itself, if it is still a regular file with a single link: a link or a second name
// put in its place since it was listed is not followed.
std::optional<OpenedFile> OpenListedFile(const std::filesystem::path& file);
void CloseFile(int fd);

}  // namespace zarnok::serving::native
