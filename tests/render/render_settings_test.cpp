/*
 * Tests that the render settings parsers read picture sizes, background colours and view names,
 * and refuse malformed or out-of-range text. Each parse returns a result checked with Ok() before
 * its fields are read, so a refused case shows up as a failed assertion rather than a read of a
 * missing value.
 */
#include "app/render/render_settings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace zarnok::rendering;

TEST(RenderSettings, PictureSizesWithinLimitsAreRead) {
    const auto size = ParsePictureSize("1920x1080");
    ASSERT_TRUE(size.Ok());
    EXPECT_EQ(size->width, 1920u);
    EXPECT_EQ(size->height, 1080u);
    // The separator may be upper-case, and a side equal to kMaxPictureSide is still accepted.
    const auto largest = ParsePictureSize(std::to_string(kMaxPictureSide) + "X1");
    ASSERT_TRUE(largest.Ok());
    EXPECT_EQ(largest->width, kMaxPictureSide);
}

TEST(RenderSettings, MalformedOrOutOfRangeSizesAreRefused) {
    for (const char* text : {"", "512", "x512", "512x", "0x10", "10x0", "-5x10", "10x10x10",
                             "99999999999x1", "1 x1", "0x1p3x4", "+5x5"}) {
        EXPECT_FALSE(ParsePictureSize(text).Ok()) << text;
    }
    // One past kMaxPictureSide is refused on either side.
    EXPECT_FALSE(ParsePictureSize(std::to_string(kMaxPictureSide + 1) + "x8").Ok());
    EXPECT_FALSE(ParsePictureSize("8x" + std::to_string(kMaxPictureSide + 1)).Ok());
}

// Hex digits are read in either case, with or without a leading '#', but only as exactly six;
// "transparent" matches only in lower case.
TEST(RenderSettings, BackgroundsAreHexColoursOrTransparent) {
    const auto hex = ParseBackground("#1a2B3c");
    ASSERT_TRUE(hex.Ok());
    EXPECT_EQ(hex->red, 0x1a);
    EXPECT_EQ(hex->green, 0x2b);
    EXPECT_EQ(hex->blue, 0x3c);
    EXPECT_FALSE(hex->transparent);
    const auto bare = ParseBackground("ffffff");
    ASSERT_TRUE(bare.Ok());
    EXPECT_EQ(bare->blue, 0xff);
    const auto none = ParseBackground("transparent");
    ASSERT_TRUE(none.Ok());
    EXPECT_TRUE(none->transparent);
    for (const char* text : {"", "#", "fffff", "fffffff", "gggggg", "##ffffff", "Transparent"})
        EXPECT_FALSE(ParseBackground(text).Ok()) << text;
}

TEST(RenderSettings, ViewsAreNamedInLowerCase) {
    EXPECT_EQ(ParseView("top").Value(), View::Top);
    EXPECT_EQ(ParseView("left").Value(), View::Left);
    // A capitalised name is refused, as are unknown views.
    for (const char* text : {"", "Front", "isometric", "bottom"})
        EXPECT_FALSE(ParseView(text).Ok()) << text;
}

}  // namespace
