#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "app/texture/image.h"
#include "util/result.h"

namespace zarnok::texture {

struct PngWriterState;  // the encoder's state, kept out of this header

// The most filtered bytes a PNG is compressed from in one piece: a 2048 x 2048 RGBA image and
// its rows' filter bytes. Larger images are compressed as their rows come, holding a row or two.
inline constexpr std::size_t kWholeImageBytes = 2048 * (2048 * 4 + 1);

// How the rows are prepared for compression.
enum class PngFilters {
    None,    // as they are: best for decoded block-compressed textures, whose 4 x 4 blocks of a
             // few colours repeat exactly, which any difference to the neighbours breaks up
    PerRow,  // each with the filter whose bytes have the smallest sum of magnitudes
};

// How a PNG is laid out and packed.
struct PngSettings {
    // RGBA when true; RGB when false, the fourth byte of every pixel given dropped (an image
    // whose texels are all opaque loses nothing and a quarter of its bytes).
    bool alpha = true;
    PngFilters filters = PngFilters::PerRow;
    // 1 packs fastest, 12 tightest (libdeflate's levels; zlib's, capped at 9, for an image
    // compressed as it comes).
    int compressionLevel = 9;
    // Images whose filtered bytes are at most this many are held and compressed in one piece;
    // larger ones are compressed row by row (zlib), which is slower and a little larger.
    std::size_t wholeImageBytes = kWholeImageBytes;
};

// Encodes an 8-bit image as a PNG file in memory, its rows filtered once as they come (see
// PngFilters) and compressed once.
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

// The settings textures are written with: small files at a fraction of zlib's best level's
// time. `blockCompressed` for pixels decoded from 4 x 4 blocks, which pack best unfiltered
// while a block's four rows lie within deflate's 32 KiB reach (`width` texels across); wider
// ones are filtered, so that a row's likeness to the one above is not lost.
PngSettings TextureSettings(bool alpha, bool blockCompressed = false, std::uint32_t width = 0);

// Whether some texel of these RGBA bytes has alpha below 255.
bool HasTransparency(std::span<const std::uint8_t> rgba);

// The image as a complete PNG file (TextureSettings, filtered per row), RGB when every texel is
// opaque. Fails (Invalid) for an image without pixels or whose pixel buffer does not match its
// size.
util::Result<std::vector<std::uint8_t>> EncodePng(const Image& image);

// The image as a PNG made quickly rather than small (the fastest level), RGB when every pixel
// is opaque. For pictures written once, such as renders. Fails as EncodePng does.
util::Result<std::vector<std::uint8_t>> EncodePngQuickly(const Image& image);

}  // namespace zarnok::texture
