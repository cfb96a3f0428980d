/*
 * Checks the browse access token. MakeToken must give 64 lowercase hex characters that differ on
 * each call, TokenMatches must accept only the exact whole token, and TokenCookie must set it as
 * an HttpOnly, SameSite=Strict cookie on the root path.
 */
#include "app/browse/access_token.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using namespace zarnok::browse;

TEST(AccessToken, IsLongHexAndNewEachTime) {
    std::set<std::string> made;
    // Eight tokens go into the set, so any repeat would leave its size below 8.
    for (int i = 0; i < 8; ++i) {
        const auto token = MakeToken();
        ASSERT_TRUE(token);
        EXPECT_EQ(token->size(), 64u);
        EXPECT_EQ(token->find_first_not_of("0123456789abcdef"), std::string::npos);
        made.insert(*token);
    }
    EXPECT_EQ(made.size(), 8u);
}

TEST(AccessToken, MatchesOnlyItselfWhole) {
    const std::string token(64, 'a');
    struct Case {
        std::string given;
        bool matches;
    };
    // Too short, too long, a changed last or first character, and uppercase all fail, so the match
    // is case-sensitive and covers the full length.
    const Case cases[] = {
        {token, true},
        {"", false},
        {token.substr(0, 63), false},
        {token + "a", false},
        {std::string(63, 'a') + "b", false},
        {"b" + std::string(63, 'a'), false},
        {std::string(64, 'A'), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TokenMatches(c.given, token), c.matches) << c.given;
    // No token matches nothing, not even an empty cookie.
    EXPECT_FALSE(TokenMatches("", ""));
}

TEST(AccessToken, CookieIsHttpOnlyAndStrict) {
    const std::string cookie = TokenCookie("abc");
    // An rfind starting at position 0 tests that the cookie begins with name=value followed by a
    // semicolon.
    EXPECT_EQ(cookie.rfind(std::string(kTokenCookie) + "=abc;", 0), 0u);
    EXPECT_NE(cookie.find("; HttpOnly"), std::string::npos);
    EXPECT_NE(cookie.find("; SameSite=Strict"), std::string::npos);
    EXPECT_NE(cookie.find("; Path=/"), std::string::npos);
}

}  // namespace
