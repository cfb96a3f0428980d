#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

#include "util/result.h"

// A web server for one converted tree: GET and HEAD of the files SiteFile allows, with their
// content types, lengths and validators (a revisit costs a 304), on a bounded number of
// threads. The HTTP itself is the library's; built on POSIX systems (posix/site_server.cpp),
// and on Windows it says it is not there (win32/site_server.cpp).
namespace zarnok::serving {

struct ServerLimits {
    // Threads that answer connections; connections accepted beyond them wait in a queue of
    // `waiting`, and past that the server accepts no more until one is answered.
    std::size_t threads = 16;
    std::size_t waiting = 64;
};

class SiteServer {
public:
    // Listens on `address` at `port` (0: any free port) for the tree at `root` (SiteRoot's).
    static util::Result<std::unique_ptr<SiteServer>> Bind(const std::filesystem::path& root,
                                                          const std::string& address, int port,
                                                          ServerLimits limits);
    virtual ~SiteServer() = default;

    virtual int Port() const = 0;
    // Answers requests until Stop; fails when the listening stopped for another reason.
    virtual util::Status Run() = 0;
    // Ends Run from another thread: the connections being answered are finished first.
    virtual void Stop() = 0;
};

// Starts the desktop's web browser at `url`, without waiting for it.
util::Status OpenInBrowser(const std::string& url);

}  // namespace zarnok::serving
