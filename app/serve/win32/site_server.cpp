/*
 * On Windows, both ways of binding fail at once with an Unsupported error that points to another
 * way, while OpenInBrowser hands the URL to the shell's "open" verb.
 */
#include <windows.h>

#include "app/serve/site_server.h"

namespace zarnok::serving {

// The server is not built for Windows yet (its library, libmicrohttpd, builds there too): the
// Windows program says so.
util::Result<std::unique_ptr<SiteServer>> SiteServer::Bind(const std::filesystem::path&,
                                                           const std::string&, int, ServerLimits) {
    return util::Error{util::ErrorKind::Unsupported,
                       "serve is not available in the Windows program; any static web server "
                       "can serve the folder"};
}

util::Result<std::unique_ptr<SiteServer>> SiteServer::BindRouted(Router, const std::string&, int,
                                                                 ServerLimits) {
    return util::Error{util::ErrorKind::Unsupported,
                       "browse is not available in the Windows program yet"};
}

util::Status OpenInBrowser(const std::string& url) {
    const auto opened = reinterpret_cast<INT_PTR>(
        ShellExecuteA(nullptr, "open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecuteA reports failure as a value of 32 or less, so only a larger value counts as
    // started.
    if (opened <= 32)
        return util::Error{util::ErrorKind::Unsupported,
                           "cannot start the browser; open " + url + " yourself"};
    return {};
}

}  // namespace zarnok::serving
