/*
 * ParseDdsHeader turns a DDS file's leading bytes into a DdsLayout. It checks the magic and the
 * fixed size fields, then refuses cube maps and volumes. It picks the pixel format from the DX10
 * header, a block FourCC or the RGB bit masks, then sets where the pixels begin and checks the
 * dimensions. Failures carry a kind (Invalid, Unsupported or TooLarge) and a message for the user,
 * built through Format. DdsSurfaceBytes then gives the byte count that the layout implies, which
 * the decoder compares with the bytes actually present.
 */
#include "app/texture/dds_header.h"

#include <squish.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <optional>
#include <string>

namespace zarnok::texture {

namespace {

// Field offsets inside the 124-byte header.
constexpr std::uint32_t kSizeField = 0;
constexpr std::uint32_t kFlagsField = 4;
constexpr std::uint32_t kHeightField = 8;
constexpr std::uint32_t kWidthField = 12;
constexpr std::uint32_t kDepthField = 20;
constexpr std::uint32_t kPixelFormatSizeField = 72;
constexpr std::uint32_t kPixelFormatFlagsField = 76;
constexpr std::uint32_t kFourCcField = 80;
constexpr std::uint32_t kBitCountField = 84;
constexpr std::uint32_t kRedMaskField = 88;
constexpr std::uint32_t kGreenMaskField = 92;
constexpr std::uint32_t kBlueMaskField = 96;
constexpr std::uint32_t kAlphaMaskField = 100;
constexpr std::uint32_t kCaps2Field = 108;

// DX10 header fields, counted from its start.
constexpr std::uint32_t kDxgiFormatField = 0;
constexpr std::uint32_t kDimensionField = 4;
constexpr std::uint32_t kMiscFlagField = 8;

// The value is read little-endian whatever the host's byte order. Callers only read offsets inside
// a span already known to hold the field.
std::uint32_t ReadU32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return std::uint32_t(bytes[offset]) | std::uint32_t(bytes[offset + 1]) << 8 |
           std::uint32_t(bytes[offset + 2]) << 16 | std::uint32_t(bytes[offset + 3]) << 24;
}

util::Error Invalid(std::string reason) {
    return util::Fail(util::ErrorKind::Invalid, std::move(reason));
}

util::Error Unsupported(std::string reason) {
    return util::Fail(util::ErrorKind::Unsupported, std::move(reason));
}

template <class... Args>
std::string Format(const char* format, Args... args) {
    // A message longer than 159 characters is cut short by snprintf.
    char text[160];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

// Readable codes are shown as text ('ATI2'); D3D format numbers stored in the field are not.
std::string DescribeFourCc(std::uint32_t code) {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        const char c = char((code >> (8 * i)) & 0xFF);
        // A byte outside printable ASCII makes the whole code print as a number. Where char is
        // signed, high bytes read as negative and are caught by the lower bound.
        if (c < 0x20 || c > 0x7E)
            return Format("unsupported format: FourCC %u", code);
        text += c;
    }
    return "unsupported format: FourCC '" + text + "'";
}

std::optional<DdsBlockFormat> BlockFormatFromFourCc(std::uint32_t code) {
    switch (code) {
        case FourCc('D', 'X', 'T', '1'):
            // BC1 blocks are 8 bytes; BC2 and BC3 blocks are 16.
            return DdsBlockFormat{squish::kDxt1, 8, false};
        // DXT2 and DXT4 decode as DXT3 and DXT5 and are marked premultiplied, so the decoder
        // divides their colour back out by alpha.
        case FourCc('D', 'X', 'T', '2'):
            return DdsBlockFormat{squish::kDxt3, 16, true};
        case FourCc('D', 'X', 'T', '3'):
            return DdsBlockFormat{squish::kDxt3, 16, false};
        case FourCc('D', 'X', 'T', '4'):
            return DdsBlockFormat{squish::kDxt5, 16, true};
        case FourCc('D', 'X', 'T', '5'):
            return DdsBlockFormat{squish::kDxt5, 16, false};
        default:
            return std::nullopt;
    }
}

std::optional<std::variant<DdsBlockFormat, DdsMaskedFormat>> FormatFromDxgi(std::uint32_t dxgi) {
    // sRGB variants hold the same bytes; only their interpretation on the GPU differs.
    switch (dxgi) {
        case 71:  // BC1_UNORM
        case 72:  // BC1_UNORM_SRGB
            return DdsBlockFormat{squish::kDxt1, 8, false};
        case 74:  // BC2_UNORM
        case 75:  // BC2_UNORM_SRGB
            return DdsBlockFormat{squish::kDxt3, 16, false};
        case 77:  // BC3_UNORM
        case 78:  // BC3_UNORM_SRGB
            return DdsBlockFormat{squish::kDxt5, 16, false};
        case 28:  // R8G8B8A8_UNORM
        case 29:  // R8G8B8A8_UNORM_SRGB
            // The masks follow little-endian byte order, so red is the first byte in memory.
            return DdsMaskedFormat{4, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000};
        case 87:  // B8G8R8A8_UNORM
        case 91:  // B8G8R8A8_UNORM_SRGB
            return DdsMaskedFormat{4, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
        case 88:  // B8G8R8X8_UNORM
        case 93:  // B8G8R8X8_UNORM_SRGB
            // In the X8 formats the fourth byte is ignored, and the zero alpha mask makes the
            // pixels opaque.
            return DdsMaskedFormat{4, 0x00FF0000, 0x0000FF00, 0x000000FF, 0};
        default:
            return std::nullopt;
    }
}

// A mask must be one run of set bits inside the pixel, so that shifting it down gives the
// channel's value.
bool MaskUsable(std::uint32_t mask, std::uint32_t bitCount) {
    // An absent channel passes here. MaskedFormatFromHeader separately requires at least one
    // colour mask.
    if (mask == 0)
        return true;
    // Bits above the pixel's width are refused. The test is skipped at 32 bits, where shifting a
    // 32-bit value by 32 would be undefined.
    if (bitCount < 32 && (mask >> bitCount) != 0)
        return false;
    const std::uint32_t run = mask >> std::countr_zero(mask);
    // Once the trailing zeros are shifted out, a single run has the form 2^k - 1, so adding 1
    // clears every set bit. 0x07E0 gives run 0x3F and passes, while 0x0505 gives 0x0505 & 0x0506 =
    // 0x0504 and fails. A full 0xFFFFFFFF wraps to 0 and passes.
    return (run & (run + 1)) == 0;
}

using DdsFormat = std::variant<DdsBlockFormat, DdsMaskedFormat>;

// The magic and the two size fields that say the 124-byte header is one; returns the header.
util::Result<std::span<const std::uint8_t>> CheckedHeader(std::span<const std::uint8_t> bytes) {
    static constexpr std::uint8_t kMagic[kDdsMagicBytes] = {'D', 'D', 'S', ' '};
    if (bytes.empty())
        return Invalid("not a DDS file (empty)");
    // Only the bytes present are compared, so a file holding just "DD" is reported as truncated
    // rather than as not a DDS file.
    for (std::size_t i = 0; i < kDdsMagicBytes && i < bytes.size(); ++i) {
        if (bytes[i] != kMagic[i])
            return Invalid("not a DDS file");
    }
    if (bytes.size() < kDdsMagicBytes + kDdsHeaderBytes)
        return Invalid("truncated: header");
    const auto header = bytes.subspan(kDdsMagicBytes, kDdsHeaderBytes);
    const std::uint32_t headerSize = ReadU32(header, kSizeField);
    const std::uint32_t pixelFormatSize = ReadU32(header, kPixelFormatSizeField);
    // Both size fields must hold exactly these values; anything else is reported as a corrupt
    // header.
    if (headerSize != kDdsHeaderBytes || pixelFormatSize != kDdsPixelFormatBytes)
        return Invalid(Format("corrupt header: size fields %u and %u (expected 124 and 32)",
                              headerSize, pixelFormatSize));
    return header;
}

bool HasDx10Header(std::span<const std::uint8_t> header) {
    // The DX10 header counts only when the FourCC flag is also set. The code "DX10" without the
    // flag falls through to the other format checks.
    return (ReadU32(header, kPixelFormatFlagsField) & kPixelFourCc) &&
           ReadU32(header, kFourCcField) == FourCc('D', 'X', '1', '0');
}

// The format the DX10 header names, for a one- or two-dimensional texture that is no cube.
util::Result<DdsFormat> FormatFromDx10Header(std::span<const std::uint8_t> dx10) {
    const std::uint32_t dimension = ReadU32(dx10, kDimensionField);
    // A volume gets its own message, while any other unknown dimension is reported with the number
    // that was read.
    if (dimension == kDimensionTexture3D)
        return Unsupported("volume texture not supported");
    if (dimension != kDimensionTexture1D && dimension != kDimensionTexture2D)
        return Unsupported(Format("unsupported resource dimension %u", dimension));
    if (ReadU32(dx10, kMiscFlagField) & kMiscTextureCube)
        return Unsupported("cube map not supported");
    // A texture array is decoded as its first element, which comes first in the file.
    const std::uint32_t dxgi = ReadU32(dx10, kDxgiFormatField);
    auto format = FormatFromDxgi(dxgi);
    if (!format)
        return Unsupported(Format("unsupported DXGI format %u", dxgi));
    return *format;
}

// Uncompressed RGB with or without alpha, described by the header's bit count and masks.
util::Result<DdsFormat> MaskedFormatFromHeader(std::span<const std::uint8_t> header,
                                               std::uint32_t pixelFlags) {
    const std::uint32_t bitCount = ReadU32(header, kBitCountField);
    // bytesPerPixel becomes 2, 3 or 4, which are the only pixel sizes DecodeMaskedPixels is given.
    if (bitCount != 16 && bitCount != 24 && bitCount != 32)
        return Unsupported(Format("unsupported format: %u-bit RGB", bitCount));
    DdsMaskedFormat masked{bitCount / 8, ReadU32(header, kRedMaskField),
                           ReadU32(header, kGreenMaskField), ReadU32(header, kBlueMaskField), 0};
    // Without the alpha-pixels flag the alpha mask is padding (X8R8G8B8).
    if (pixelFlags & kPixelAlphaPixels)
        masked.alpha = ReadU32(header, kAlphaMaskField);
    // Every mask, alpha included, must lie inside the pixel and be a single run of set bits. A
    // zero alpha mask passes and means the surface is opaque.
    for (std::uint32_t mask : {masked.red, masked.green, masked.blue, masked.alpha}) {
        if (!MaskUsable(mask, bitCount))
            return Unsupported(
                Format("unsupported format: bit mask 0x%08X in %u-bit RGB", mask, bitCount));
    }
    if ((masked.red | masked.green | masked.blue) == 0)
        return Unsupported("unsupported format: RGB without colour masks");
    return DdsFormat(masked);
}

// The pixel format the header's pixel format flags choose (a FourCC of "DX10" defers to the
// DX10 header, which `dx10` holds when the file has room for it).
util::Result<DdsFormat> PixelFormat(std::span<const std::uint8_t> header,
                                    std::span<const std::uint8_t> dx10) {
    const std::uint32_t pixelFlags = ReadU32(header, kPixelFormatFlagsField);
    const std::uint32_t fourCc = ReadU32(header, kFourCcField);
    // The DX10 test comes first because a DX10 file also sets the FourCC flag, which the next
    // branch would otherwise reject as an unknown code.
    if (HasDx10Header(header)) {
        // The `dx10` span is cut to what the file holds, so a short span means the file ends
        // inside the DX10 header.
        if (dx10.size() < kDdsDx10HeaderBytes)
            return Invalid("truncated: DX10 header");
        return FormatFromDx10Header(dx10);
    }
    // The flags are tried in a fixed order, so when a header sets several of them, the first match
    // decides the format.
    if (pixelFlags & kPixelFourCc) {
        auto format = BlockFormatFromFourCc(fourCc);
        if (!format)
            return Unsupported(DescribeFourCc(fourCc));
        return DdsFormat(*format);
    }
    if (pixelFlags & kPixelRgb)
        return MaskedFormatFromHeader(header, pixelFlags);
    if (pixelFlags & kPixelLuminance)
        return Unsupported("unsupported format: luminance");
    if (pixelFlags & kPixelYuv)
        return Unsupported("unsupported format: YUV");
    if (pixelFlags & kPixelAlphaOnly)
        return Unsupported("unsupported format: alpha only");
    return Unsupported(Format("unsupported format: pixel format flags 0x%X", pixelFlags));
}

util::Status CheckSize(std::uint32_t width, std::uint32_t height) {
    // Zero size is reported as Invalid and oversize as TooLarge, so callers can tell a broken file
    // from one too big to handle.
    if (width == 0 || height == 0)
        return Invalid(Format("zero size (%u x %u)", width, height));
    if (width > kMaxDdsDimension || height > kMaxDdsDimension)
        return util::Fail(util::ErrorKind::TooLarge,
                          Format("image too large (%u x %u, limit %u x %u)", width, height,
                                 kMaxDdsDimension, kMaxDdsDimension));
    return {};
}

}  // namespace

util::Result<DdsLayout> ParseDdsHeader(std::span<const std::uint8_t> bytes) {
    util::Result<std::span<const std::uint8_t>> header = CheckedHeader(bytes);
    if (!header)
        return header.GetError();
    const std::uint32_t flags = ReadU32(*header, kFlagsField);
    const std::uint32_t caps2 = ReadU32(*header, kCaps2Field);
    // Cube maps and volumes are refused from the caps fields before the pixel format is read, so
    // their message takes precedence over a format failure.
    if (caps2 & kCaps2CubeMap)
        return Unsupported("cube map not supported");
    // A depth of 0 or 1 with the depth flag set is still read as a plain 2D surface.
    if ((caps2 & kCaps2Volume) || ((flags & kFlagDepth) && ReadU32(*header, kDepthField) > 1))
        return Unsupported("volume texture not supported");

    const std::size_t dx10At = kDdsMagicBytes + kDdsHeaderBytes;
    // CheckedHeader has already ensured that the file holds the magic and header, so the
    // subtraction cannot wrap. The span holds up to 20 bytes and is shorter when the file ends
    // early.
    const std::span<const std::uint8_t> dx10 =
        bytes.subspan(dx10At, std::min<std::size_t>(bytes.size() - dx10At, kDdsDx10HeaderBytes));
    util::Result<DdsFormat> format = PixelFormat(*header, dx10);
    if (!format)
        return format.GetError();

    DdsLayout layout;
    layout.height = ReadU32(*header, kHeightField);
    layout.width = ReadU32(*header, kWidthField);
    // Pixels start at byte 128, or at byte 148 when there is a DX10 header.
    layout.dataOffset = kDdsMagicBytes + kDdsHeaderBytes;
    if (HasDx10Header(*header))
        layout.dataOffset += kDdsDx10HeaderBytes;
    layout.format = *format;
    // The size is checked last, so a format failure is reported before a size failure.
    if (util::Status size = CheckSize(layout.width, layout.height); !size)
        return size.GetError();
    return layout;
}

std::uint64_t DdsSurfaceBytes(const DdsLayout& layout) {
    // Both dimensions are widened before multiplying, so the product with the block or pixel size
    // does not wrap in 32 bits.
    const std::uint64_t width = layout.width;
    const std::uint64_t height = layout.height;
    if (const auto* block = std::get_if<DdsBlockFormat>(&layout.format))
        return ((width + 3) / 4) * ((height + 3) / 4) * block->blockBytes;
    // Rows are packed: the pitch field is not trusted, and writers differ on what they put there.
    return width * height * std::get<DdsMaskedFormat>(layout.format).bytesPerPixel;
}

}  // namespace zarnok::texture
