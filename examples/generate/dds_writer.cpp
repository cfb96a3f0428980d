/*
 * Builds a DDS file in memory: the signature and a 124-byte header are written word by word in
 * little-endian order. Space is then reserved for the block data and libsquish compresses the RGBA
 * image straight into it. The same flags size the payload and drive compression, so the header's
 * linear size matches the bytes written.
 */
#include "examples/generate/dds_writer.h"

#include <squish.h>

#include <cstring>

namespace sample {
namespace {

constexpr std::uint32_t kHeaderSize = 124;
constexpr std::uint32_t kPixelFormatSize = 32;
// Header flags: caps, height, width, pixel format, mip map count, linear size.
constexpr std::uint32_t kFlags = 0x1 | 0x2 | 0x4 | 0x1000 | 0x20000 | 0x80000;
constexpr std::uint32_t kFourCcFlag = 0x4;
constexpr std::uint32_t kCapsTexture = 0x1000;

// Writes the least significant byte first, whatever the host's order.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

}  // namespace

std::vector<std::uint8_t> EncodeDds(const Image& image, BlockFormat format) {
    // DXT5 also weights colour by alpha when fitting blocks.
    const int flags = format == BlockFormat::kDxt1 ? squish::kDxt1 | squish::kColourClusterFit
                                                   : squish::kDxt5 | squish::kColourClusterFit |
                                                         squish::kWeightColourByAlpha;
    const int blocksSize = squish::GetStorageRequirements(image.width, image.height, flags);

    std::vector<std::uint8_t> out = {'D', 'D', 'S', ' '};
    PutU32(out, kHeaderSize);
    PutU32(out, kFlags);
    PutU32(out, static_cast<std::uint32_t>(image.height));
    PutU32(out, static_cast<std::uint32_t>(image.width));
    PutU32(out, static_cast<std::uint32_t>(blocksSize));  // linear size of the top level
    PutU32(out, 0);                                       // depth
    PutU32(out, 1);                                       // mip map count
    // Seven words before these and five caps words after, with the 32-byte pixel format, keep the
    // header at 124 bytes.
    for (int i = 0; i < 11; ++i) {
        PutU32(out, 0);
    }
    PutU32(out, kPixelFormatSize);
    PutU32(out, kFourCcFlag);
    out.insert(out.end(), {'D', 'X', 'T',
                           format == BlockFormat::kDxt1 ? std::uint8_t{'1'} : std::uint8_t{'5'}});
    for (int i = 0; i < 5; ++i) {
        PutU32(out, 0);  // bit count and the four channel masks
    }
    PutU32(out, kCapsTexture);
    for (int i = 0; i < 4; ++i) {
        PutU32(out, 0);  // caps 2..4, reserved
    }
    const std::size_t headerEnd = out.size();
    // The vector is sized before compression and not touched after, so the pointer passed to
    // squish stays valid.
    out.resize(headerEnd + static_cast<std::size_t>(blocksSize));
    squish::CompressImage(image.rgba.data(), image.width, image.height, out.data() + headerEnd,
                          flags);
    return out;
}

}  // namespace sample
