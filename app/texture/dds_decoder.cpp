#include "app/texture/dds_decoder.h"

#include <squish.h>

#include <bit>
#include <string>
#include <variant>

#include "app/texture/dds_header.h"

namespace zarnok::texture {

namespace {

// Colour stored multiplied by alpha is divided back out, rounding to nearest.
void Unpremultiply(std::vector<std::uint8_t>& rgba) {
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const unsigned alpha = rgba[i + 3];
        if (alpha == 0 || alpha == 255)
            continue;
        for (std::size_t c = 0; c < 3; ++c) {
            const unsigned value = (rgba[i + c] * 255u + alpha / 2) / alpha;
            rgba[i + c] = std::uint8_t(value > 255 ? 255 : value);
        }
    }
}

void DecodeBlocks(const DdsBlockFormat& format, std::span<const std::uint8_t> blocks,
                  Image& image) {
    // squish writes only the pixels inside the image for the partial blocks at the edges.
    squish::DecompressImage(image.rgba.data(), int(image.width), int(image.height), blocks.data(),
                            format.squishFlags);
    if (format.premultiplied)
        Unpremultiply(image.rgba);
}

// One channel's place in the pixel and the factor that widens its value to 8 bits.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t maximum = 0;  // the channel's largest value, 0 when absent

    explicit Channel(std::uint32_t m) : mask(m) {
        if (mask != 0) {
            shift = std::countr_zero(mask);
            maximum = mask >> shift;
        }
    }
    std::uint8_t Extract(std::uint32_t pixel, std::uint8_t absent) const {
        if (maximum == 0)
            return absent;
        const std::uint64_t value = (pixel & mask) >> shift;
        return std::uint8_t((value * 255 + maximum / 2) / maximum);
    }
};

void DecodeMasked(const DdsMaskedFormat& format, std::span<const std::uint8_t> pixels,
                  Image& image) {
    const Channel red(format.red), green(format.green), blue(format.blue), alpha(format.alpha);
    const std::size_t count = std::size_t(image.width) * image.height;
    const std::uint32_t size = format.bytesPerPixel;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* source = pixels.data() + i * size;
        std::uint32_t pixel = 0;
        for (std::uint32_t b = 0; b < size; ++b)
            pixel |= std::uint32_t(source[b]) << (8 * b);
        std::uint8_t* target = image.rgba.data() + i * 4;
        target[0] = red.Extract(pixel, 0);
        target[1] = green.Extract(pixel, 0);
        target[2] = blue.Extract(pixel, 0);
        target[3] = alpha.Extract(pixel, 255);
    }
}

}  // namespace

util::Result<Image> DecodeDds(std::span<const std::uint8_t> bytes) {
    const util::Result<DdsLayout> header = ParseDdsHeader(bytes);
    if (!header)
        return header.GetError();
    const DdsLayout& layout = *header;

    const std::uint64_t needed = DdsSurfaceBytes(layout);
    const std::uint64_t present = bytes.size() - layout.dataOffset;
    if (present < needed)
        return util::Fail(util::ErrorKind::Invalid, "truncated: pixel data (needs " +
                                                        std::to_string(needed) + " bytes, has " +
                                                        std::to_string(present) + ")");
    const auto surface = bytes.subspan(layout.dataOffset, needed);

    Image image;
    image.width = layout.width;
    image.height = layout.height;
    image.rgba.resize(std::size_t(layout.width) * layout.height * 4);
    if (const auto* block = std::get_if<DdsBlockFormat>(&layout.format))
        DecodeBlocks(*block, surface, image);
    else
        DecodeMasked(std::get<DdsMaskedFormat>(layout.format), surface, image);
    return image;
}

}  // namespace zarnok::texture
