#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "app/texture/image.h"
#include "app/texture/png_writer.h"
#include "util/result.h"

// The PNG encoder the exports used before (libpng, each image compressed twice with zlib and the
// smaller kept), kept for the benchmarks to compare against.
namespace libpng_encoder {

namespace util = zarnok::util;
using zarnok::texture::Image;

struct PngWriterState;  // the encoder's state, kept out of this header

// How the rows are prepared for compression.
enum class PngFilters {
    None,    // as they are
    PerRow,  // each with the filter (difference to its neighbours) that suits it best
};

// How a PNG is laid out and packed.
struct PngSettings {
    // RGBA when true; RGB when false, the fourth byte of every pixel given dropped (an image
    // whose texels are all opaque loses nothing and a quarter of its bytes).
    bool alpha = true;
    PngFilters filters = PngFilters::PerRow;
    int compressionLevel = 6;  // zlib's: 9 packs tightest, 6 is its default
    // zlib looks for repeats of the byte before only (Z_RLE): twice as quick as its fastest
    // level, and tighter on filtered pictures of flat backgrounds.
    bool runsOnly = false;
};

// Encodes an 8-bit image as a PNG file in memory, a few rows at a time, so that the pixels
// need never be held whole.
class PngWriter {
public:
    // Fails (Invalid) for an empty size, TooLarge past what PNG and memory can take.
    static util::Result<PngWriter> Start(std::uint32_t width, std::uint32_t height,
                                         PngSettings settings = {});

    PngWriter(PngWriter&&) noexcept;
    PngWriter& operator=(PngWriter&&) noexcept;
    ~PngWriter();

    // The next `count` rows, top first, width * 4 bytes (RGBA) each whatever the settings.
    util::Status AddRows(std::span<const std::uint8_t> rows, std::uint32_t count);

    // The complete file, once every row has been added.
    util::Result<std::vector<std::uint8_t>> Finish();

private:
    explicit PngWriter(std::unique_ptr<PngWriterState> state);
    std::unique_ptr<PngWriterState> state_;
};

// A PNG as small as the encoder makes it at a bearable cost: the rows are encoded two ways at
// once and the smaller file kept. Unfiltered at zlib's best level suits decoded
// block-compressed textures, whose rows repeat exactly; filtered per row suits smooth
// pictures, at zlib's default level (its best costs several times the time for a few per cent).
class CompactPngWriter {
public:
    // As PngWriter::Start; `alpha` false writes RGB.
    static util::Result<CompactPngWriter> Start(std::uint32_t width, std::uint32_t height,
                                                bool alpha);
    // As PngWriter::AddRows.
    util::Status AddRows(std::span<const std::uint8_t> rows, std::uint32_t count);
    util::Result<std::vector<std::uint8_t>> Finish();

private:
    CompactPngWriter(PngWriter unfiltered, PngWriter filtered)
        : unfiltered_(std::move(unfiltered)), filtered_(std::move(filtered)) {}
    PngWriter unfiltered_;
    PngWriter filtered_;
};

// The image as the exports encoded it: CompactPngWriter, RGB when every texel is opaque.
util::Result<std::vector<std::uint8_t>> EncodePng(const Image& image);

}  // namespace libpng_encoder
