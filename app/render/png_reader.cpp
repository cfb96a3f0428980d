/*
 * Decodes PNG data with libpng's simplified API in two passes. The header is read first, so the
 * size limit is checked before any pixel memory is allocated. Only then is the decode into an
 * 8-bit RGBA buffer done.
 */
#include "app/render/png_reader.h"

#include <png.h>

#include <string>

namespace zarnok::rendering {

util::Result<texture::Image> DecodePng(std::span<const std::uint8_t> png, std::uint32_t maxSide) {
    png_image reader{};
    reader.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&reader, png.data(), png.size())) {
        return util::Fail(util::ErrorKind::Invalid,
                          std::string("a PNG image cannot be read: ") + reader.message);
    }
    // The read has already begun at this point, so it has to be freed here before returning. The
    // later failure path does not free it.
    if (reader.width > maxSide || reader.height > maxSide) {
        png_image_free(&reader);
        return util::Fail(util::ErrorKind::TooLarge,
                          "a " + std::to_string(reader.width) + "x" +
                              std::to_string(reader.height) + " texture is larger than " +
                              std::to_string(maxSide) + " pixels on a side can be drawn");
    }
    reader.format = PNG_FORMAT_RGBA;
    texture::Image image;
    image.width = reader.width;
    image.height = reader.height;
    // The format has been set to RGBA just above, so this is width × height × 4 bytes, the size
    // finish_read fills.
    image.rgba.resize(PNG_IMAGE_SIZE(reader));
    // Rows top first, packed (a stride of 0 means width * 4 bytes).
    if (!png_image_finish_read(&reader, nullptr, image.rgba.data(), 0, nullptr)) {
        return util::Fail(util::ErrorKind::Invalid,
                          std::string("a PNG image cannot be decoded: ") + reader.message);
    }
    return image;
}

}  // namespace zarnok::rendering
