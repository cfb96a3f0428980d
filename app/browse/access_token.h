#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

// The secret that keeps other pages and other users of this machine out of a browse server:
// made at start, handed to the user in the printed address, then kept by the browser in a
// cookie that only this server's own pages send (HttpOnly, SameSite=Strict).
namespace zarnok::browse {

// The cookie that carries the token.
inline constexpr const char* kTokenCookie = "zarnok_browse";

// 32 random bytes from the system's cryptographic source, as 64 hex digits.
util::Result<std::string> MakeToken();

// Whether `given` is the token, compared in a time that does not depend on where they differ.
bool TokenMatches(std::string_view given, std::string_view token);

// The Set-Cookie value that hands the token to the browser.
std::string TokenCookie(std::string_view token);

}  // namespace zarnok::browse
