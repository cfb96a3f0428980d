/*
 * Decodes PNG bytes with stb_image into the project's Image, always asking for four channels so
 * that RGB and RGBA files both come back as RGBA.
 */
#include "tests/texture/png_reading.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#include <memory>

namespace texture_testing {

zarnok::texture::Image ReadPng(const std::vector<std::uint8_t>& png) {
    int width = 0, height = 0, channels = 0;
    std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
        stbi_load_from_memory(png.data(), int(png.size()), &width, &height, &channels, 4),
        stbi_image_free);
    zarnok::texture::Image image;
    if (!pixels)
        return image;
    image.width = std::uint32_t(width);
    image.height = std::uint32_t(height);
    // The byte count uses 4 per texel because four channels were requested, whatever the file
    // itself stores.
    image.rgba.assign(pixels.get(), pixels.get() + std::size_t(width) * height * 4);
    return image;
}

}  // namespace texture_testing
