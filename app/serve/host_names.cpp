#include "app/serve/host_names.h"

#include <algorithm>

#include "util/text_encoding.h"

namespace zarnok::serving {
namespace {

std::string Bracketed(std::string_view address) {
    std::string name = util::AsciiLower(address);
    if (name.find(':') != std::string::npos && name.front() != '[')
        name = "[" + name + "]";
    return name;
}

// An address literal: dotted digits, or an IPv6 address in brackets. No DNS name is one (no
// top-level domain is all digits), so a rebinding page cannot send one.
bool IsAddressLiteral(std::string_view name) {
    if (name.size() > 2 && name.front() == '[' && name.back() == ']')
        return name.substr(1, name.size() - 2).find_first_not_of("0123456789abcdef:.") ==
               std::string_view::npos;
    return !name.empty() && name.find_first_not_of("0123456789.") == std::string_view::npos;
}

}  // namespace

ServedNames NamesOf(std::string_view address, std::string_view given, bool loopback,
                    bool anyAddress, int port) {
    ServedNames served{{Bracketed(address)}, anyAddress, port};
    if (!given.empty())
        served.names.push_back(Bracketed(given));
    if (loopback || anyAddress)
        for (const char* name : {"localhost", "127.0.0.1", "[::1]"})
            served.names.emplace_back(name);
    return served;
}

bool NamesThisServer(std::string_view host, const ServedNames& served) {
    // The name ends at the colon before the port; an IPv6 address's colons are in brackets.
    const std::size_t bracket = host.rfind(']');
    const std::size_t colon = host.rfind(':');
    std::string_view name = host;
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
        name = host.substr(0, colon);
        const std::string_view port = host.substr(colon + 1);
        if (port != std::to_string(served.port))
            return false;
    } else if (served.port != 80) {
        return false;
    }
    const std::string lower = util::AsciiLower(name);
    if (lower.empty())
        return false;
    if (served.anyAddress && IsAddressLiteral(lower))
        return true;
    return std::find(served.names.begin(), served.names.end(), lower) != served.names.end();
}

}  // namespace zarnok::serving
