/*
 * Turns the command-line text for picture size, view and background into rendering settings,
 * returning a failure that carries the option's usage message when the text does not fit. It also
 * builds the settings the gallery draws thumbnails with.
 */
#include "app/render/render_settings.h"

#include <array>
#include <charconv>
#include <string>
#include <utility>

namespace zarnok::rendering {
namespace {

// A whole decimal number from 1 to kMaxPictureSide, digits only.
bool ParseSide(std::string_view text, std::uint32_t& side) {
    // At most five characters, so a side too large for 32 bits never reaches from_chars; a leading
    // zero still passes, as "0512" reads as 512.
    if (text.empty() || text.size() > 5)
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    // Its result is not checked: the digits-only test above means it always parses.
    std::from_chars(text.data(), text.data() + text.size(), side);
    return side >= 1 && side <= kMaxPictureSide;
}

// A hexadecimal digit's value from 0 to 15, either case, or -1 for any other character.
int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

RenderSettings ThumbnailSettings() {
    RenderSettings settings;
    settings.width = settings.height = 256;
    settings.supersample = true;
    settings.mergeWithinPixels = 4.0;
    return settings;
}

util::Result<PictureSize> ParsePictureSize(std::string_view text) {
    // Splits at the first x, so "512x512x3" fails because "512x3" is not digits only.
    const std::size_t x = text.find_first_of("xX");
    PictureSize size;
    if (x == std::string_view::npos || !ParseSide(text.substr(0, x), size.width) ||
        !ParseSide(text.substr(x + 1), size.height)) {
        return util::Fail(util::ErrorKind::Invalid,
                          "--size takes WIDTHxHEIGHT in pixels, each from 1 to " +
                              std::to_string(kMaxPictureSide) + " (such as 512x512)");
    }
    return size;
}

util::Result<View> ParseView(std::string_view text) {
    for (const auto& [name, view] : kViews) {
        if (text == name)
            return view;
    }
    return util::Fail(util::ErrorKind::Invalid,
                      "--view takes iso, front, back, left, right or top");
}

util::Result<Background> ParseBackground(std::string_view text) {
    if (text == "transparent")
        return Background{0, 0, 0, true};
    // Only one '#' is dropped, and "#" alone leaves no text, which fails the six-digit test.
    if (!text.empty() && text.front() == '#')
        text.remove_prefix(1);
    int digits[6];
    bool valid = text.size() == 6;
    for (std::size_t i = 0; valid && i < 6; ++i) {
        digits[i] = HexDigit(text[i]);
        valid = digits[i] >= 0;
    }
    if (!valid) {
        return util::Fail(util::ErrorKind::Invalid,
                          "--background takes a colour as RRGGBB (hexadecimal, such as 50545c) "
                          "or transparent");
    }
    // Pairs two digits into a byte: with "50545c", red is 5*16+0 = 80.
    const auto channel = [&](int i) {
        return static_cast<std::uint8_t>(digits[i] * 16 + digits[i + 1]);
    };
    return Background{channel(0), channel(2), channel(4), false};
}

}  // namespace zarnok::rendering
