#include "app/texture/texture_conversion.h"

#include <optional>
#include <string>

#include "app/texture/dds_decoder.h"
#include "app/texture/png_writer.h"

namespace zarnok::texture {
namespace {

util::Error CannotDecode(const util::Error& error) {
    return util::Fail(error.kind, "cannot decode: " + error.message);
}

util::Error CannotEncode(const util::Error& error) {
    return util::Fail(error.kind, "cannot encode the decoded image as PNG: " + error.message);
}

}  // namespace

util::Result<ConvertedTexture> ConvertDds(std::span<const std::uint8_t> dds, bool encodePng) {
    const util::Result<DdsLayout> layout = ParseDdsHeader(dds);
    if (!layout)
        return CannotDecode(layout.GetError());
    ConvertedTexture converted;
    converted.width = layout->width;
    converted.height = layout->height;

    // The first pass measures: a PNG states whether it has alpha before its first row, and an
    // opaque texture is written without it.
    const util::Status measured =
        DecodeDdsRows(dds, *layout, [&](std::span<const std::uint8_t> rows, std::uint32_t) {
            converted.hasTransparency = converted.hasTransparency || HasTransparency(rows);
            return util::Status();
        });
    if (!measured)
        return CannotDecode(measured.GetError());
    if (!encodePng)
        return converted;

    util::Result<CompactPngWriter> png =
        CompactPngWriter::Start(layout->width, layout->height, converted.hasTransparency);
    if (!png)
        return CannotEncode(png.GetError());
    std::optional<util::Error> encodeError;
    const util::Status decoded =
        DecodeDdsRows(dds, *layout, [&](std::span<const std::uint8_t> rows, std::uint32_t count) {
            util::Status added = png->AddRows(rows, count);
            if (!added)
                encodeError = added.GetError();
            return added;
        });
    if (encodeError)
        return CannotEncode(*encodeError);
    if (!decoded)
        return CannotDecode(decoded.GetError());
    util::Result<std::vector<std::uint8_t>> file = png->Finish();
    if (!file)
        return CannotEncode(file.GetError());
    converted.png = std::move(file).Value();
    return converted;
}

}  // namespace zarnok::texture
