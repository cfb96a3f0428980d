#pragma once

#include <epoxy/gl.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "app/render/gl_names.h"
#include "util/result.h"

namespace zarnok::rendering {

// The textures a renderer has decoded and uploaded, kept for the pictures after: the models of
// one content tree share their textures, and decoding a large PNG takes longer than drawing a
// small model. Textures are known by their PNG bytes, whatever file they came from. The
// context the textures belong to must be current whenever the cache is used or destroyed.
class TextureCache {
public:
    // Keeps at most about `budgetBytes` of texels (mipmaps included) between pictures.
    explicit TextureCache(std::size_t budgetBytes) : budget_(budgetBytes) {}

    // The texture of the PNG: sRGB texels, mipmapped, with the sampling the export writes
    // (linear, mipmapped, repeating). Fails as DecodePng does; a side past `maxSide` is
    // TooLarge.
    util::Result<GLuint> Get(std::span<const std::uint8_t> png, std::uint32_t maxSide);

    // Drops the least recently used textures until what is kept fits the budget.
    void Trim();

    std::size_t KeptBytes() const { return kept_; }

private:
    struct Entry {
        std::size_t hash = 0;
        std::vector<std::uint8_t> png;
        GlTexture texture;
        std::size_t bytes = 0;
        std::uint64_t lastUse = 0;
    };
    std::size_t budget_;
    std::size_t kept_ = 0;
    std::uint64_t uses_ = 0;
    std::vector<Entry> entries_;
};

}  // namespace zarnok::rendering
