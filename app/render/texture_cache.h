#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "app/render/gl_functions.h"
#include "app/render/gl_names.h"
#include "app/texture/image.h"
#include "util/result.h"

namespace zarnok::rendering {

// The textures a renderer has uploaded, kept for the pictures after: the models of one content
// tree share their textures, and uploading a large one and making its mipmaps takes longer
// than drawing a small model. Textures are known by their pixels (or, given as PNG, by its
// bytes), whatever file they came from. The context the textures belong to must be current
// whenever the cache is used or destroyed.
class TextureCache {
public:
    // Keeps at most about `budgetBytes` of texels (mipmaps included) between pictures.
    explicit TextureCache(std::size_t budgetBytes) : budget_(budgetBytes) {}

    // The texture of the pixels: sRGB texels, mipmapped, with the sampling the export writes
    // (linear, mipmapped, repeating), halved until no side is past `fitSide` (ReduceToFit).
    util::Result<GLuint> Get(std::shared_ptr<const texture::Image> pixels, std::uint32_t fitSide);
    // The same of a PNG file's image; fails as DecodePng does, for an image of more than
    // `maxSide` pixels a side among others.
    util::Result<GLuint> Get(std::span<const std::uint8_t> png, std::uint32_t fitSide,
                             std::uint32_t maxSide);

    // Drops the least recently used textures until what is kept fits the budget.
    void Trim();

    std::size_t KeptBytes() const { return kept_; }

private:
    GLuint Add(const texture::Image& image, std::uint32_t fitSide, std::size_t hash,
               std::shared_ptr<const texture::Image> pixels, std::span<const std::uint8_t> png);

    struct Entry {
        std::size_t hash = 0;                          // of the key below
        std::shared_ptr<const texture::Image> pixels;  // the key of pixels given as such
        std::vector<std::uint8_t> png;                 // or of a PNG
        std::uint32_t fitSide = 0;                     // what it was reduced to fit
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
