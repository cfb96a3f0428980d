/*
 * DecodeDds reads the headers, checks that the file holds the whole first surface, allocates one
 * Image and fills it from DecodeDdsRows. DecodeDdsRows walks the surface one strip of up to four
 * rows at a time and reuses a single strip buffer for every strip. Block formats are decoded one
 * 4x4 block at a time through squish, and DXT2 and DXT4 colour is then divided back out by alpha.
 * Mask-described pixels are unpacked channel by channel through Channel. Each strip goes to the
 * sink before the next one overwrites the buffer.
 */
#include "app/texture/dds_decoder.h"

#include <squish.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <variant>

namespace zarnok::texture {

namespace {

// Rows are decoded in strips of one row of 4x4 blocks.
constexpr std::uint32_t kStripRows = 4;

// Colour stored multiplied by alpha is divided back out, rounding to nearest.
void Unpremultiply(std::span<std::uint8_t> rgba) {
    // The loop stops short of a trailing partial pixel. Texels at alpha 0 or 255 are left as
    // stored: 0 has nothing to divide by, and 255 would give back the same value.
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const unsigned alpha = rgba[i + 3];
        if (alpha == 0 || alpha == 255)
            continue;
        for (std::size_t c = 0; c < 3; ++c) {
            // Example: colour 100 at alpha 128 gives (25500 + 64) / 128 = 199. A stored colour
            // above its alpha, such as 200 at alpha 100, gives 510 and is held to 255.
            const unsigned value = (rgba[i + c] * 255u + alpha / 2) / alpha;
            rgba[i + c] = std::uint8_t(value > 255 ? 255 : value);
        }
    }
}

// The strip of `rows` rows whose first block row starts at `blocks`: each block's pixels that
// lie inside the image (partial blocks at the right and bottom edges are cut).
void DecodeBlockStrip(const DdsBlockFormat& format, const std::uint8_t* blocks, std::uint32_t width,
                      std::uint32_t rows, std::span<std::uint8_t> strip) {
    // One decompressed block is 16 pixels of 4 bytes each, four pixels a row, with the top row
    // first.
    std::uint8_t pixels[16 * 4];
    const std::size_t stride = std::size_t(width) * 4;
    // A block row holds ceil(width / 4) blocks from left to right. For width 6 the second block
    // starts at x = 4, and only its first two columns are copied.
    for (std::uint32_t x = 0; x < width; x += 4, blocks += format.blockBytes) {
        squish::Decompress(pixels, blocks, format.squishFlags);
        const std::uint32_t columns = std::min(4u, width - x);
        // Only the first `rows` rows of each block are kept, so for an image 5 high the last strip
        // copies one row of each block.
        for (std::uint32_t row = 0; row < rows; ++row)
            std::memcpy(strip.data() + row * stride + std::size_t(x) * 4, pixels + row * 16,
                        columns * 4);
    }
    // Unpremultiply runs once over the whole strip after every block in it has been placed.
    if (format.premultiplied)
        Unpremultiply(strip.first(stride * rows));
}

// One channel's place in the pixel and the factor that widens its value to 8 bits.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t maximum = 0;  // the channel's largest value, 0 when absent

    // Shift and maximum come from the mask. For 0xF800, the red of a 16-bit pixel, the shift is 11
    // and the maximum is 31.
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
        // The value is scaled to 0..255 with rounding. With maximum 31, value 31 gives 255 and
        // value 16 gives (4080 + 15) / 31 = 132.
        return std::uint8_t((value * 255 + maximum / 2) / maximum);
    }
};

void DecodeMaskedPixels(const DdsMaskedFormat& format, const std::uint8_t* pixels,
                        std::size_t count, std::span<std::uint8_t> out) {
    const Channel red(format.red), green(format.green), blue(format.blue), alpha(format.alpha);
    const std::uint32_t size = format.bytesPerPixel;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* source = pixels + i * size;
        std::uint32_t pixel = 0;
        // The pixel's bytes are read little-endian, so for 2- and 3-byte pixels the upper bytes of
        // `pixel` stay 0.
        for (std::uint32_t b = 0; b < size; ++b)
            pixel |= std::uint32_t(source[b]) << (8 * b);
        std::uint8_t* target = out.data() + i * 4;
        target[0] = red.Extract(pixel, 0);
        target[1] = green.Extract(pixel, 0);
        target[2] = blue.Extract(pixel, 0);
        // A surface with no alpha mask comes out opaque, and a missing colour channel comes out as
        // 0.
        target[3] = alpha.Extract(pixel, 255);
    }
}

// Whether the file holds the whole surface the header describes.
util::Status CheckSurfacePresent(std::span<const std::uint8_t> bytes, const DdsLayout& layout) {
    const std::uint64_t needed = DdsSurfaceBytes(layout);
    // These are the bytes after the headers. The surface must fit in them, and any bytes past it
    // are ignored.
    const std::uint64_t present = bytes.size() - layout.dataOffset;
    if (present < needed)
        return util::Fail(util::ErrorKind::Invalid, "truncated: pixel data (needs " +
                                                        std::to_string(needed) + " bytes, has " +
                                                        std::to_string(present) + ")");
    return {};
}

}  // namespace

util::Status DecodeDdsRows(std::span<const std::uint8_t> bytes, const DdsLayout& layout,
                           const DdsRowSink& sink) {
    if (util::Status present = CheckSurfacePresent(bytes, layout); !present)
        return present;
    const std::uint8_t* source = bytes.data() + layout.dataOffset;
    const std::size_t stride = std::size_t(layout.width) * 4;
    // The buffer is at most four rows, and fewer for an image less than four rows high.
    std::vector<std::uint8_t> strip(stride * std::min(kStripRows, layout.height));
    const auto* block = std::get_if<DdsBlockFormat>(&layout.format);
    for (std::uint32_t y = 0; y < layout.height; y += kStripRows) {
        const std::uint32_t rows = std::min(kStripRows, layout.height - y);
        if (block) {
            DecodeBlockStrip(*block, source, layout.width, rows, strip);
            // The next block row starts ceil(width / 4) blocks further on. For width 6 in BC1 that
            // is 2 * 8 = 16 bytes.
            source += std::size_t((layout.width + 3) / 4) * block->blockBytes;
        } else {
            const auto& masked = std::get<DdsMaskedFormat>(layout.format);
            const std::size_t count = std::size_t(layout.width) * rows;
            DecodeMaskedPixels(masked, source, count, strip);
            source += count * masked.bytesPerPixel;
        }
        // The sink sees only the rows filled for this strip. The next strip overwrites the buffer,
        // so a sink must copy whatever it keeps.
        if (util::Status taken = sink(std::span(strip).first(stride * rows), rows); !taken)
            return taken;
    }
    return {};
}

util::Result<Image> DecodeDds(std::span<const std::uint8_t> bytes) {
    const util::Result<DdsLayout> layout = ParseDdsHeader(bytes);
    if (!layout)
        return layout.GetError();
    // The header is read once here and its layout passed on, so it is not parsed again.
    return DecodeDds(bytes, *layout);
}

util::Result<Image> DecodeDds(std::span<const std::uint8_t> bytes, const DdsLayout& layout) {
    // The surface's size is checked before the image is allocated.
    if (const util::Status present = CheckSurfacePresent(bytes, layout); !present)
        return present.GetError();

    Image image;
    image.width = layout.width;
    image.height = layout.height;
    image.rgba.resize(std::size_t(layout.width) * layout.height * 4);
    // Strips arrive top first and in order, so appending at `filled` produces the packed rows
    // Image expects. The row count the sink receives is not needed here.
    std::size_t filled = 0;
    const util::Status decoded =
        DecodeDdsRows(bytes, layout, [&](std::span<const std::uint8_t> rows, std::uint32_t) {
            std::memcpy(image.rgba.data() + filled, rows.data(), rows.size());
            filled += rows.size();
            return util::Status();
        });
    if (!decoded)
        return decoded.GetError();
    return image;
}

}  // namespace zarnok::texture
