#include "app/texture/png_writer.h"

// Static, so that another part of the program bundling its own copy of the encoder (as glTF
// libraries do) cannot collide with this one at link time.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <limits>

namespace zarnok::texture {

namespace {

void Append(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

util::Result<std::vector<std::uint8_t>> EncodePng(const Image& image) {
    // The encoder takes int sizes and a row stride of width * 4 in an int.
    constexpr std::uint64_t kIntMax = std::numeric_limits<int>::max();
    const std::uint64_t width = image.width;
    const std::uint64_t height = image.height;
    if (width == 0 || height == 0 || image.rgba.size() != width * height * 4)
        return util::Fail(util::ErrorKind::Invalid, "image without pixels of its size");
    if (width * 4 > kIntMax || height > kIntMax)
        return util::Fail(util::ErrorKind::TooLarge, "image too large for the PNG encoder");
    std::vector<std::uint8_t> png;
    if (!stbi_write_png_to_func(Append, &png, int(width), int(height), 4, image.rgba.data(),
                                int(width * 4)))
        return util::Fail(util::ErrorKind::Internal, "the PNG encoder failed");
    return png;
}

}  // namespace zarnok::texture
