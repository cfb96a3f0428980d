#include "app/render/texture_cache.h"

#include <algorithm>
#include <functional>
#include <string_view>

#include "app/render/png_reader.h"

namespace zarnok::rendering {

util::Result<GLuint> TextureCache::Get(std::span<const std::uint8_t> png, std::uint32_t maxSide) {
    const std::size_t hash = std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
    for (Entry& entry : entries_) {
        if (entry.hash == hash && std::ranges::equal(entry.png, png)) {
            entry.lastUse = ++uses_;
            return entry.texture.Get();
        }
    }
    util::Result<texture::Image> image = DecodePng(png, maxSide);
    if (!image)
        return image.GetError();

    Entry entry;
    entry.hash = hash;
    entry.png.assign(png.begin(), png.end());
    entry.texture = GlTexture(NewTexture());
    // Four bytes a texel, and a third more for the smaller mipmap levels.
    entry.bytes = image->rgba.size() / 3 * 4;
    entry.lastUse = ++uses_;
    glBindTexture(GL_TEXTURE_2D, entry.texture.Get());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The texels are sRGB colours, decoded to linear light when sampled, as viewers do.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, GLsizei(image->width), GLsizei(image->height),
                 0, GL_RGBA, GL_UNSIGNED_BYTE, image->rgba.data());
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    const GLuint name = entry.texture.Get();
    kept_ += entry.bytes;
    entries_.push_back(std::move(entry));
    return name;
}

void TextureCache::Trim() {
    while (kept_ > budget_ && !entries_.empty()) {
        const auto oldest =
            std::min_element(entries_.begin(), entries_.end(),
                             [](const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; });
        kept_ -= oldest->bytes;
        entries_.erase(oldest);
    }
}

}  // namespace zarnok::rendering
