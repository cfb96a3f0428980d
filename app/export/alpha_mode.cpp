/*
 * Maps --alpha text to a choice, then maps that choice and a texture's facts to the alpha mode a
 * material is written with.
 */
#include "app/export/alpha_mode.h"

namespace zarnok::exporting {

std::optional<AlphaChoice> ParseAlphaChoice(std::string_view text) {
    // Matching is exact and case-sensitive; the text from --alpha arrives already lower-cased.
    for (const auto& [name, choice] : kAlphaChoices) {
        if (text == name)
            return choice;
    }
    return std::nullopt;
}

AlphaMode ChooseAlphaMode(AlphaChoice choice, bool hasOpacityMap, bool textureDecoded,
                          bool textureHasTransparency) {
    // A missing opacity map or an undecoded texture overrides any choice: Blend without an opacity
    // map still gives Opaque.
    if (!hasOpacityMap || !textureDecoded)
        return AlphaMode::Opaque;
    switch (choice) {
        case AlphaChoice::Blend:
            return AlphaMode::Blend;
        case AlphaChoice::Mask:
            return AlphaMode::Mask;
        case AlphaChoice::Opaque:
            return AlphaMode::Opaque;
        case AlphaChoice::Auto:
            break;
    }
    // Only Auto reaches here: a texture with transparent texels gives Mask, otherwise Opaque.
    return textureHasTransparency ? AlphaMode::Mask : AlphaMode::Opaque;
}

const char* GltfAlphaModeName(AlphaMode mode) {
    switch (mode) {
        case AlphaMode::Mask:
            return "MASK";
        case AlphaMode::Blend:
            return "BLEND";
        case AlphaMode::Opaque:
            break;
    }
    return "OPAQUE";
}

}  // namespace zarnok::exporting
