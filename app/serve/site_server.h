#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/result.h"

// A web server for one converted tree: GET and HEAD of the files it listed (SiteListing), with
// their content types, lengths, validators (a revisit costs a 304) and single byte ranges, to
// requests whose Host names this server. Every client is bounded: in connections, in the bytes
// of its request head, in idle time and in the time its request head may take. The same server
// on every system (site_server.cpp); sockets, files and the browser per system (serve_system.h).
namespace zarnok::serving {

struct ServerLimits {
    // Connections open at once; past them new ones are closed at once.
    unsigned connections = 500;
    // Memory of one connection, which holds its request head: a longer head is refused (431).
    std::size_t connectionBytes = 32 * 1024;
    // A connection silent this long is closed.
    unsigned idleSeconds = 10;
    // A request head still incomplete this long after the connection opened (or its previous
    // answer was sent) is dropped, however slowly its bytes keep coming.
    unsigned headSeconds = 10;
};

// A request to a server that answers by a program's routes rather than from a listed tree.
struct RoutedRequest {
    std::string_view method;  // GET or HEAD: the server refuses the others itself
    std::string_view path;    // percent-decoded, starting with '/'
    // A query argument's value, and a cookie's; nothing when the request has none.
    std::function<std::optional<std::string>(const char* name)> query;
    std::function<std::optional<std::string>(const char* name)> cookie;
};

struct RoutedAnswer {
    unsigned status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::string body;
    // When not empty, the answer is this file's bytes instead of `body` (opened without
    // following a link in its place).
    std::filesystem::path file;
    std::vector<std::pair<std::string, std::string>> headers;
};

// Answers one request; called on the request's own thread, so it may wait.
using Router = std::function<RoutedAnswer(const RoutedRequest&)>;

class SiteServer {
public:
    // Listens on `address` (a numeric address or a name of this machine; IPv6 in brackets or
    // not) at `port` (0: any free port) for the tree at `root` (SiteRoot's).
    static util::Result<std::unique_ptr<SiteServer>> Bind(const std::filesystem::path& root,
                                                          const std::string& address, int port,
                                                          ServerLimits limits);
    // The same server answering by `router`, each connection on a thread of its own (a route
    // may wait for work to be done); the Host check and every limit are the same.
    static util::Result<std::unique_ptr<SiteServer>> BindRouted(Router router,
                                                                const std::string& address,
                                                                int port, ServerLimits limits);
    virtual ~SiteServer() = default;

    virtual int Port() const = 0;
    // The address listened on as an address's host part ("127.0.0.1", "[::1]").
    virtual std::string UrlHost() const = 0;
    // Whether only this machine can reach it.
    virtual bool Loopback() const = 0;
    // Answers requests until Stop.
    virtual util::Status Run() = 0;
    // Ends Run from another thread; open connections are closed.
    virtual void Stop() = 0;
};

// Starts the desktop's web browser at `url`, without waiting for it; the opener's failure is
// reported later, in a line of its own.
util::Status OpenInBrowser(const std::string& url);

}  // namespace zarnok::serving
