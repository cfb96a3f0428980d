/*
 * Maps images to uploaded GL textures so later pictures reuse them. A lookup by pixel pointer,
 * then by a hash of the RGBA or PNG bytes confirmed by a full compare, falls back to Add, which
 * reduces, uploads and mipmaps the image and records its cost. Each hit and upload stamps the
 * entry with a rising use count, and Trim evicts the lowest stamps until the bytes fit the budget.
 */
#include "app/render/texture_cache.h"

#include <algorithm>
#include <functional>
#include <string_view>

#include "app/render/png_reader.h"
#include "app/render/texture_reduction.h"

namespace zarnok::rendering {

namespace {

std::size_t HashOf(std::span<const std::uint8_t> bytes) {
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace

util::Result<GLuint> TextureCache::Get(std::shared_ptr<const texture::Image> pixels,
                                       std::uint32_t fitSide) {
    // Rejects an empty image, or one whose buffer is not exactly width × height × 4 bytes, before
    // anything reads it.
    const texture::Image& image = *pixels;
    if (image.width == 0 || image.height == 0 ||
        image.rgba.size() != std::size_t(image.width) * image.height * 4)
        return util::Fail(util::ErrorKind::Internal, "a texture without pixels of its size");
    // The same pixels handed in again are found without reading them.
    for (Entry& entry : entries_) {
        if (entry.pixels == pixels && entry.fitSide == fitSide) {
            entry.lastUse = ++uses_;
            return entry.texture.Get();
        }
    }
    // Hashing reads every byte, so it runs only after the pointer search misses; a matching hash
    // is then confirmed by size and a full compare, since different pixels can share a hash.
    // PNG-keyed entries have no pixels and are skipped.
    const std::size_t hash = HashOf(image.rgba);
    for (Entry& entry : entries_) {
        if (entry.hash == hash && entry.fitSide == fitSide && entry.pixels != nullptr &&
            (entry.pixels == pixels ||
             (entry.pixels->width == image.width && entry.pixels->height == image.height &&
              entry.pixels->rgba == image.rgba))) {
            entry.lastUse = ++uses_;
            return entry.texture.Get();
        }
    }
    return Add(image, fitSide, hash, std::move(pixels), {});
}

util::Result<GLuint> TextureCache::Get(std::span<const std::uint8_t> png, std::uint32_t fitSide,
                                       std::uint32_t maxSide) {
    const std::size_t hash = HashOf(png);
    for (Entry& entry : entries_) {
        if (entry.hash == hash && entry.fitSide == fitSide && entry.pixels == nullptr &&
            std::ranges::equal(entry.png, png)) {
            entry.lastUse = ++uses_;
            return entry.texture.Get();
        }
    }
    util::Result<texture::Image> image = DecodePng(png, maxSide);
    if (!image)
        return image.GetError();
    // Keys the entry by the PNG's bytes, not the decoded pixels, so the same image given once as
    // pixels and once as PNG is uploaded twice.
    return Add(*image, fitSide, hash, nullptr, png);
}

GLuint TextureCache::Add(const texture::Image& full, std::uint32_t fitSide, std::size_t hash,
                         std::shared_ptr<const texture::Image> pixels,
                         std::span<const std::uint8_t> png) {
    texture::Image reduced;
    const bool reduce = full.width > fitSide || full.height > fitSide;
    if (reduce)
        reduced = ReduceToFit(full, fitSide);
    const texture::Image& image = reduce ? reduced : full;
    Entry entry;
    entry.hash = hash;
    entry.fitSide = fitSide;
    entry.png.assign(png.begin(), png.end());
    // Four bytes a texel, and a third more for the smaller mipmap levels; and the pixels kept
    // as the key.
    entry.bytes = image.rgba.size() / 3 * 4 + (pixels ? pixels->rgba.size() : png.size());
    entry.pixels = std::move(pixels);
    entry.texture = GlTexture(NewTexture());
    entry.lastUse = ++uses_;
    glBindTexture(GL_TEXTURE_2D, entry.texture.Get());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The texels are sRGB colours, decoded to linear light when sampled, as viewers do.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, GLsizei(image.width), GLsizei(image.height), 0,
                 GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    const GLuint name = entry.texture.Get();
    // Add never evicts: kept_ may pass the budget until Trim is called.
    kept_ += entry.bytes;
    entries_.push_back(std::move(entry));
    return name;
}

void TextureCache::Trim() {
    // Each pass scans every entry for the lowest lastUse; the emptiness check ends the loop once
    // nothing is left.
    while (kept_ > budget_ && !entries_.empty()) {
        const auto oldest =
            std::min_element(entries_.begin(), entries_.end(),
                             [](const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; });
        kept_ -= oldest->bytes;
        entries_.erase(oldest);
    }
}

}  // namespace zarnok::rendering
