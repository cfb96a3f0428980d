#pragma once

#include <string>
#include <string_view>
#include <vector>

// Which Host header values name this server. A page of another site whose name was made to
// resolve to this machine (DNS rebinding) sends its own name as Host; answering only the names
// that reach the server keeps such a page from reading the folder.
namespace zarnok::serving {

struct ServedNames {
    // Host names without the port, lower case, IPv6 addresses in brackets ("[::1]").
    std::vector<std::string> names;
    // Listening on every address (0.0.0.0 or ::): any address literal reaches the server, a
    // name still has to be one of `names`.
    bool anyAddress = false;
    int port = 0;
};

// The names of a server listening on `address` (numeric, as the socket has it): the address
// itself and, on loopback, localhost, 127.0.0.1 and [::1]; `given` is the user's spelling of it.
ServedNames NamesOf(std::string_view address, std::string_view given, bool loopback,
                    bool anyAddress, int port);

// Whether a request's Host value (name, then ":PORT" unless the port is 80) is one of them.
bool NamesThisServer(std::string_view host, const ServedNames& served);

}  // namespace zarnok::serving
