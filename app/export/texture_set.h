#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/texture/image.h"

namespace zarnok::exporting {

// One texture file a material asked for, with what became of it.
struct TextureFile {
    std::string requested;   // the bitmap's map name, as the material holds it (host path)
    std::string nativePath;  // the file that name maps to
    bool found = false;
    bool decoded = false;
    std::string reason;  // why it was not found or not decoded; empty otherwise
    std::optional<texture::Image> image;
    bool hasTransparency = false;   // some texel has alpha below 255
    std::vector<std::uint8_t> png;  // filled by EncodePngs
};

// The texture files of a scene, each read and decoded once however many materials use it.
class TextureSet {
public:
    // Index of the file that `mapName` names, reading and decoding it on first use. Names that
    // differ only in case and lead to the same file share an entry.
    int Add(std::string_view mapName);

    // Encodes every decoded image as PNG; one the encoder refuses counts as not decoded.
    void EncodePngs();

    const std::vector<TextureFile>& Files() const { return files_; }
    const TextureFile& At(int index) const { return files_.at(static_cast<std::size_t>(index)); }

private:
    std::vector<TextureFile> files_;
};

}  // namespace zarnok::exporting
