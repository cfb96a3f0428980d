#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace zarnok::exporting {

// What --alpha asks for; Auto decides from the texture.
enum class AlphaChoice { Auto, Blend, Mask, Opaque };

enum class AlphaMode { Opaque, Mask, Blend };

// The cutoff written with Mask: the texel is kept when its alpha is at least this.
inline constexpr float kAlphaCutoff = 0.5f;

// The names --alpha takes, in the order the help lists them.
inline constexpr std::array<std::pair<std::string_view, AlphaChoice>, 4> kAlphaChoices = {{
    {"blend", AlphaChoice::Blend},
    {"mask", AlphaChoice::Mask},
    {"opaque", AlphaChoice::Opaque},
    {"auto", AlphaChoice::Auto},
}};

std::optional<AlphaChoice> ParseAlphaChoice(std::string_view text);

// A material's alpha mode. Without an opacity map, or when its texture gave no pixels, the
// material is opaque whatever was asked. Auto picks Mask when some texel is not fully opaque:
// the game's textures are cut-outs (BC1's one-bit alpha, BC3 edges of foliage and cloth), which a
// cutoff shows crisply and without the sorting artefacts of blending; fully opaque textures stay
// Opaque so that viewers skip alpha handling altogether.
AlphaMode ChooseAlphaMode(AlphaChoice choice, bool hasOpacityMap, bool textureDecoded,
                          bool textureHasTransparency);

// "OPAQUE", "MASK" or "BLEND", as glTF spells them.
const char* GltfAlphaModeName(AlphaMode mode);

}  // namespace zarnok::exporting
