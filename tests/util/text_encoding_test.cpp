/*
 * Tests the text helpers: Windows-1252 to UTF-8 conversion, UTF-8 validation, path conversion that
 * keeps valid UTF-8 and decodes other bytes as Windows-1252, escaping of control characters for
 * display, and the JSON writer's strings, which come out as valid UTF-8 whatever bytes go in.
 */
#include "util/text_encoding.h"

#include <gtest/gtest.h>

#include <string>

#include "util/json_writer.h"

namespace {

TEST(Windows1252, EveryByteBecomesItsCharacterInUtf8) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"crate", "crate"},
        {"\x80", "\xE2\x82\xAC"},                                              // euro sign
        {"\x9F", "\xC5\xB8"},                                                  // Y with diaeresis
        {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},  // unassigned
        {"mat\xE9", "mat\xC3\xA9"},  // Latin-1 range as its code point
        {"\xFF", "\xC3\xBF"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zarnok::util::Windows1252ToUtf8(c.in), c.out) << c.in;
}

TEST(Windows1252, AllHighBytesGiveValidUtf8) {
    std::string all;
    for (int b = 0x80; b <= 0xFF; ++b)
        all += static_cast<char>(b);
    // The raw bytes 0x80 to 0xFF are not valid UTF-8 on their own, since 0x80 is a lone
    // continuation byte, so the second check shows that the conversion made them valid.
    ASSERT_FALSE(zarnok::util::IsValidUtf8(all));
    EXPECT_TRUE(zarnok::util::IsValidUtf8(zarnok::util::Windows1252ToUtf8(all)));
}

TEST(Utf8, ValidityFollowsTheStandard) {
    struct Case {
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"\xC3\xA4", true},
        {"\xF0\x9F\x98\x80", true},
        {"\xC3", false},              // cut short
        {"\xC0\xAF", false},          // overlong
        {"\xED\xA0\x80", false},      // surrogate
        {"\xF4\x90\x80\x80", false},  // past U+10FFFF
        {"\xE4\xF6", false},          // Windows-1252 text
    };
    for (const Case& c : cases)
        EXPECT_EQ(zarnok::util::IsValidUtf8(c.text), c.valid) << c.text;
}

TEST(PathToUtf8, KeepsUtf8AndDecodesTheRest) {
    // The first path is already valid UTF-8 and is kept as it is; in the second, 0xF6 before "bel"
    // is not valid UTF-8 and becomes the two-byte form of the same character. The literal is split
    // because b and e are hex digits and would otherwise extend the \x escape.
    EXPECT_EQ(zarnok::util::PathToUtf8("/home/j\xC3\xB6rg/content"), "/home/j\xC3\xB6rg/content");
    EXPECT_EQ(zarnok::util::PathToUtf8("textures\\m\xF6"
                                       "bel"),
              "textures\\m\xC3\xB6"
              "bel");
}

TEST(EscapeControls, ShowsControlBytesAsHex) {
    EXPECT_EQ(zarnok::util::EscapeControls("a\x1B]0;title\x07z"), "a\\x1b]0;title\\x07z");
    EXPECT_EQ(zarnok::util::EscapeControls("del\x7F"), "del\\x7f");
    // The C1 control U+009B arrives as two UTF-8 bytes and is shown as one \x9b, its code point;
    // valid non-control UTF-8, as in the next check, passes through unchanged.
    EXPECT_EQ(zarnok::util::EscapeControls("c1\xC2\x9B"
                                           "2J"),
              "c1\\x9b2J");  // CSI
    EXPECT_EQ(zarnok::util::EscapeControls("\xC3\xA4 \xE2\x82\xAC"), "\xC3\xA4 \xE2\x82\xAC");
}

TEST(JsonWriter, WritesValidUtf8WhateverTheBytes) {
    zarnok::util::JsonWriter writer;
    writer.BeginArray().String("m\xF6").String("m\xC3\xB6").String("\x01\x7F").EndArray();
    EXPECT_EQ(writer.Take(), "[\"m\xC3\xB6\",\"m\xC3\xB6\",\"\\u0001\\u007f\"]");
}

}  // namespace
