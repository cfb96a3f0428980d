/*
 * Converts a DDS file in memory into its size, a transparency flag, and optionally a PNG and a
 * decoded image. When only pixels are wanted, the file is decoded whole and its alpha bled.
 * Otherwise a first pass over the decoded rows finds any transparency, any fully transparent texel
 * and the shown texels' mean colour. A second decode feeds its rows, through AlphaBleeding when
 * needed, to a PngWriter and into a kept copy for `pixels`. Failures are returned with "cannot
 * decode" or "cannot encode" prefixed to the underlying message.
 */
#include "app/texture/texture_conversion.h"

#include <optional>
#include <string>
#include <variant>

#include "app/texture/alpha_bleeding.h"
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

util::Result<ConvertedTexture> ConvertDds(std::span<const std::uint8_t> dds, bool encodePng,
                                          Image* pixels) {
    // Cleared first so that every failure return leaves the caller's image empty.
    if (pixels != nullptr)
        *pixels = Image();
    const util::Result<DdsLayout> layout = ParseDdsHeader(dds);
    if (!layout)
        return CannotDecode(layout.GetError());
    ConvertedTexture converted;
    converted.width = layout->width;
    converted.height = layout->height;
    // Without a PNG the image is decoded whole once, so the measuring pass is not needed.
    if (!encodePng && pixels != nullptr) {
        util::Result<Image> image = DecodeDds(dds, *layout);
        if (!image)
            return CannotDecode(image.GetError());
        converted.hasTransparency = HasTransparency(image->rgba);
        *pixels = std::move(image).Value();
        BleedAlpha(*pixels);
        return converted;
    }

    // The first pass measures: a PNG states whether it has alpha before its first row, and an
    // opaque texture is written without it; the colour the transparent texels far from any
    // shown one are given is the mean of those shown.
    ShownColour shown;
    bool clear = false;  // some texel fully transparent
    const util::Status measured =
        DecodeDdsRows(dds, *layout, [&](std::span<const std::uint8_t> rows, std::uint32_t) {
            converted.hasTransparency = converted.hasTransparency || HasTransparency(rows);
            // Index 3 is each RGBA texel's alpha byte (3, 7, 11...); the loop stops at the first
            // zero.
            for (std::size_t i = 3; i < rows.size() && !clear; i += 4)
                clear = rows[i] == 0;
            shown.Add(rows);
            return util::Status();
        });
    if (!measured)
        return CannotDecode(measured.GetError());
    // With neither a PNG nor pixels wanted, the measuring pass alone gives the result.
    if (!encodePng)
        return converted;

    const bool blockCompressed = std::holds_alternative<DdsBlockFormat>(layout->format);
    util::Result<PngWriter> png = PngWriter::Start(
        layout->width, layout->height,
        TextureSettings(converted.hasTransparency, blockCompressed, layout->width));
    if (!png)
        return CannotEncode(png.GetError());
    Image kept;
    if (pixels != nullptr) {
        kept.width = layout->width;
        kept.height = layout->height;
        kept.rgba.reserve(std::size_t(layout->width) * layout->height * 4);
    }
    std::optional<util::Error> encodeError;
    // An AddRows failure is recorded apart from the returned status, so it is reported as an
    // encoding failure rather than a decoding one.
    const DdsRowSink encode = [&](std::span<const std::uint8_t> rows, std::uint32_t count) {
        util::Status added = png->AddRows(rows, count);
        if (!added)
            encodeError = added.GetError();
        else if (pixels != nullptr)
            kept.rgba.insert(kept.rgba.end(), rows.begin(), rows.end());
        return added;
    };
    // Transparent texels' colours bleed into the shown ones' through filtering: they are given
    // their neighbours' colours on the way (alpha bleeding), alpha as it was.
    std::optional<AlphaBleeding> bleeding;
    // Bleeding runs only when some texel is fully transparent and shown.Any() holds; it hands on
    // one row at a time.
    if (clear && shown.Any())
        bleeding.emplace(layout->width, shown.Mean(),
                         [&](std::span<const std::uint8_t> row) { return encode(row, 1); });
    util::Status decoded =
        bleeding ? DecodeDdsRows(dds, *layout,
                                 [&](std::span<const std::uint8_t> rows, std::uint32_t count) {
                                     return bleeding->AddRows(rows, count);
                                 })
                 : DecodeDdsRows(dds, *layout, encode);
    // Finish runs only after a successful decode, and errors from encode are checked after it.
    if (decoded && bleeding)
        decoded = bleeding->Finish();
    // Checked before the decode status, since a failing sink's status also comes back through
    // DecodeDdsRows.
    if (encodeError)
        return CannotEncode(*encodeError);
    if (!decoded)
        return CannotDecode(decoded.GetError());
    util::Result<std::vector<std::uint8_t>> file = png->Finish();
    if (!file)
        return CannotEncode(file.GetError());
    converted.png = std::move(file).Value();
    if (pixels != nullptr)
        *pixels = std::move(kept);
    return converted;
}

}  // namespace zarnok::texture
