#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include "util/result.h"

namespace zarnok::rendering {

// The side of the scene the camera looks from, in the exported files' y-up axes: "front" looks
// along -z (the side a glTF viewer faces first), "top" looks down -y with -z up the picture, and
// "iso" is a three-quarter view from the front right, above.
enum class View { Iso, Front, Back, Left, Right, Top };

// The names --view takes, in the order the help lists them.
inline constexpr std::array<std::pair<std::string_view, View>, 6> kViews = {{
    {"iso", View::Iso},
    {"front", View::Front},
    {"back", View::Back},
    {"left", View::Left},
    {"right", View::Right},
    {"top", View::Top},
}};

// The colour behind the scene (8-bit sRGB), or none: transparent pixels.
struct Background {
    std::uint8_t red = 0x50;
    std::uint8_t green = 0x54;
    std::uint8_t blue = 0x5c;
    bool transparent = false;
};

struct RenderSettings {
    std::uint32_t width = 512;
    std::uint32_t height = 512;
    View view = View::Iso;
    Background background;
    // A scene of many more triangles than the picture has pixels is drawn with its corners
    // merged within cubes this many pixels wide (at the framed scene's middle; see
    // ClusterCorners); 0 draws every triangle as it is.
    double mergeWithinPixels = 2.0;
    // Draws at twice the width and height without multisampling and averages each 2x2 block
    // on the processor (in linear light, alpha too): four samples a pixel as with 4x
    // multisampling, which a software driver pays for per triangle (it shades a block of
    // pixels and every sample of each), so dense meshes draw at about a third of the cost.
    // Where twice the size is past the driver's largest picture, it multisamples instead.
    bool supersample = false;
};

// What `convert --gallery` draws of each model: 256 x 256, supersampled, corners merged within
// four pixels (its pictures are small, and its models often dense: at 256 x 256 that stays
// within the tolerance the pictures are tested to).
RenderSettings ThumbnailSettings();

// The largest side of a picture: at 4096 x 4096 the multisampled colour and depth buffers take
// 512 MiB, and the picture itself 64 MiB.
inline constexpr std::uint32_t kMaxPictureSide = 4096;

struct PictureSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// "WxH" in pixels, each side from 1 to kMaxPictureSide ("512x512", "1920x1080").
util::Result<PictureSize> ParsePictureSize(std::string_view text);

// iso, front, back, left, right or top.
util::Result<View> ParseView(std::string_view text);

// "transparent", or a colour as six hexadecimal digits RRGGBB, with or without a leading '#'.
util::Result<Background> ParseBackground(std::string_view text);

}  // namespace zarnok::rendering
