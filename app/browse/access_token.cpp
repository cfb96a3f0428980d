/*
 * Makes the browse server's access token from 32 secure random bytes written as lowercase hex,
 * compares a presented value with it without stopping at the first difference, and builds the
 * Set-Cookie value that hands it to the browser.
 */
#include "app/browse/access_token.h"

#include <array>
#include <cstdint>

#include "app/system/system.h"

namespace zarnok::browse {

util::Result<std::string> MakeToken() {
    std::array<std::uint8_t, 32> bytes{};
    // Fails as Unsupported when the system cannot fill the bytes; no token is made from any other
    // source.
    if (!system::SecureRandomBytes(bytes))
        return util::Error{util::ErrorKind::Unsupported,
                           "the system's random source cannot be read, so no secret address can "
                           "be made"};
    constexpr char kHex[] = "0123456789abcdef";
    std::string token;
    for (const std::uint8_t byte : bytes) {
        // High nibble first, so byte 0xA7 gives "a7" and every token is 64 characters long.
        token += kHex[byte >> 4];
        token += kHex[byte & 15];
    }
    return token;
}

bool TokenMatches(std::string_view given, std::string_view token) {
    // An empty token matches nothing, so an empty cookie value is never accepted.
    if (token.empty() || given.size() != token.size())
        return false;
    // ORs every byte difference instead of returning early, so the loop always covers the whole
    // length.
    unsigned char differs = 0;
    for (std::size_t i = 0; i < token.size(); ++i)
        differs |= static_cast<unsigned char>(given[i] ^ token[i]);
    return differs == 0;
}

std::string TokenCookie(std::string_view token) {
    return std::string(kTokenCookie) + "=" + std::string(token) +
           "; Path=/; HttpOnly; SameSite=Strict";
}

}  // namespace zarnok::browse
