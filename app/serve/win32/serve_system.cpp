#include "app/serve/serve_system.h"

// Winsock before the rest of the system's headers, which would bring its first version.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <windows.h>

#include <cstdlib>
#include <memory>
#include <mutex>

#include "app/serve/site_server.h"

namespace zarnok::serving {
namespace native {
namespace {

// Connections the system accepts for us before the server takes them: a browser opens many at
// once for a sheet's thumbnails.
constexpr int kBacklog = 256;

// FILETIME counts 100 ns from 1601; this many of them lie before the Unix epoch.
constexpr std::int64_t kTicksBeforeUnixEpoch = 116'444'736'000'000'000;

util::Error SocketError(const std::string& what) {
    return util::Error{util::ErrorKind::Unsupported,
                       what + " (socket error " + std::to_string(WSAGetLastError()) + ")"};
}

}  // namespace

void PrepareToServe() {
    static std::once_flag started;
    std::call_once(started, [] {
        WSADATA data{};
        WSAStartup(MAKEWORD(2, 2), &data);
    });
}

void CloseSocket(MHD_socket socket) {
    ::closesocket(socket);
}

void ShutDownSocket(MHD_socket socket) {
    ::shutdown(socket, SD_BOTH);
}

util::Result<Listener> Listen(const std::string& host, const std::string& given, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV | AI_NUMERICHOST;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found)
        return util::Error{util::ErrorKind::Invalid,
                           "--bind " + given + ": not an address of this machine"};
    const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owned(found, freeaddrinfo);
    Listener listener;
    // Not inherited by the conversion workers the program may start.
    listener.socket =
        Socket(WSASocketW(found->ai_family, found->ai_socktype, found->ai_protocol, nullptr, 0,
                          WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT));
    const SOCKET socket = listener.socket.Get();
    // On Windows SO_REUSEADDR would let another program take the port from under us; exclusive
    // use refuses a port that is in use instead.
    const BOOL on = TRUE;
    u_long nonBlocking = 1;
    if (socket == INVALID_SOCKET ||
        ::setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on),
                     sizeof on) != 0 ||
        ::ioctlsocket(socket, FIONBIO, &nonBlocking) != 0)
        return SocketError("cannot open a socket");
    if (::bind(socket, found->ai_addr, static_cast<int>(found->ai_addrlen)) != 0) {
        const int error = WSAGetLastError();
        if (error == WSAEADDRINUSE || error == WSAEACCES)
            return util::Error{util::ErrorKind::Unsupported,
                               "port " + std::to_string(port) +
                                   " is in use: choose another with --port, or --port 0 for any "
                                   "free one"};
        return SocketError("cannot listen on " + given + " port " + std::to_string(port));
    }
    if (::listen(socket, kBacklog) != 0)
        return SocketError("cannot listen");
    sockaddr_storage bound{};
    int length = sizeof bound;
    char numeric[NI_MAXHOST] = {};
    char service[NI_MAXSERV] = {};
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&bound), &length) != 0 ||
        getnameinfo(reinterpret_cast<sockaddr*>(&bound), length, numeric, sizeof numeric, service,
                    sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return util::Error{util::ErrorKind::Unsupported, "cannot read the address listened on"};
    listener.address = numeric;
    listener.port = std::atoi(service);
    if (bound.ss_family == AF_INET) {
        const u_long ip = ntohl(reinterpret_cast<const sockaddr_in&>(bound).sin_addr.s_addr);
        listener.loopback = (ip >> 24) == 127;
        listener.anyAddress = ip == INADDR_ANY;
    } else {
        const in6_addr& ip = reinterpret_cast<const sockaddr_in6&>(bound).sin6_addr;
        listener.loopback = IN6_IS_ADDR_LOOPBACK(&ip);
        listener.anyAddress = IN6_IS_ADDR_UNSPECIFIED(&ip);
    }
    return listener;
}

std::optional<OpenedFile> OpenListedFile(const std::filesystem::path& file) {
    // The link itself, if one was put in the file's place: it is then refused below.
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info) || GetFileType(handle) != FILE_TYPE_DISK ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
        info.nNumberOfLinks != 1) {
        CloseHandle(handle);
        return std::nullopt;
    }
    // The library reads and closes a C runtime descriptor; it owns the handle from here.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return std::nullopt;
    }
    const std::int64_t ticks = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
        info.ftLastWriteTime.dwLowDateTime);
    OpenedFile opened;
    opened.fd = fd;
    opened.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    opened.modifiedNanoseconds = (ticks - kTicksBeforeUnixEpoch) * 100;
    return opened;
}

void CloseFile(int fd) {
    _close(fd);
}

}  // namespace native

util::Status OpenInBrowser(const std::string& url) {
    const auto opened = reinterpret_cast<INT_PTR>(
        ShellExecuteA(nullptr, "open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (opened <= 32)
        return util::Error{util::ErrorKind::Unsupported,
                           "cannot start the browser; open " + url + " yourself"};
    return {};
}

}  // namespace zarnok::serving
