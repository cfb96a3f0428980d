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
    std::optional<PngWriter> png;
    if (encodePng) {
        util::Result<PngWriter> started = PngWriter::Start(layout->width, layout->height);
        if (!started)
            return CannotEncode(started.GetError());
        png = std::move(started).Value();
    }

    std::optional<util::Error> encodeError;
    const util::Status decoded =
        DecodeDdsRows(dds, *layout, [&](std::span<const std::uint8_t> rows, std::uint32_t count) {
            for (std::size_t i = 3; i < rows.size() && !converted.hasTransparency; i += 4)
                converted.hasTransparency = rows[i] != 255;
            if (!png)
                return util::Status();
            util::Status added = png->AddRows(rows, count);
            if (!added)
                encodeError = added.GetError();
            return added;
        });
    if (encodeError)
        return CannotEncode(*encodeError);
    if (!decoded)
        return CannotDecode(decoded.GetError());
    if (png) {
        util::Result<std::vector<std::uint8_t>> file = png->Finish();
        if (!file)
            return CannotEncode(file.GetError());
        converted.png = std::move(file).Value();
    }
    return converted;
}

}  // namespace zarnok::texture
