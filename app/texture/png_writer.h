#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "app/texture/image.h"
#include "util/result.h"

namespace zarnok::texture {

struct PngWriterState;  // the encoder's state, kept out of this header

// Encodes an 8-bit RGBA image as a PNG file in memory, a few rows at a time, so that the
// pixels need never be held whole.
class PngWriter {
public:
    // Fails (Invalid) for an empty size, TooLarge past what PNG and memory can take.
    static util::Result<PngWriter> Start(std::uint32_t width, std::uint32_t height);

    PngWriter(PngWriter&&) noexcept;
    PngWriter& operator=(PngWriter&&) noexcept;
    ~PngWriter();

    // The next `count` rows, top first, width * 4 bytes each.
    util::Status AddRows(std::span<const std::uint8_t> rows, std::uint32_t count);

    // The complete file, once every row has been added.
    util::Result<std::vector<std::uint8_t>> Finish();

private:
    explicit PngWriter(std::unique_ptr<PngWriterState> state);
    std::unique_ptr<PngWriterState> state_;
};

// The image as a complete PNG file. Fails (Invalid) for an image without pixels or whose pixel
// buffer does not match its size.
util::Result<std::vector<std::uint8_t>> EncodePng(const Image& image);

}  // namespace zarnok::texture
