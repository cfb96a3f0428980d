#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "app/texture/image.h"
#include "util/result.h"

namespace zarnok::texture {

// How far, in texels, colour is carried out from the texels that show: a texel that far from
// a seam is still averaged into the third mipmap level's. Beyond it the colour is the average.
inline constexpr int kBleedPasses = 8;

// The mean colour of the texels that show (alpha above 0), gathered from rows as they come.
class ShownColour {
public:
    void Add(std::span<const std::uint8_t> rgba);
    bool Any() const { return count_ > 0; }
    std::array<std::uint8_t, 3> Mean() const;

private:
    std::array<std::uint64_t, 3> sums_{};
    std::uint64_t count_ = 0;
};

// Alpha bleeding, a row at a time: fully transparent texels take the colour of the texels that
// show beside them, so that filtering and mipmaps blend a seam's own colour into its edge
// rather than the invisible texels' (often white or black). `passes` times, every transparent
// texel next to a coloured one (of eight neighbours) becomes their mean colour; those still
// left become `fill`. Alpha is never changed. Holds three rows a pass: rows come out `passes`
// rows behind those given, the last ones at Finish.
class AlphaBleeding {
public:
    // Takes one finished row (width * 4 bytes); a failure stops the work and is passed on.
    using RowSink = std::function<util::Status(std::span<const std::uint8_t> row)>;

    AlphaBleeding(std::uint32_t width, std::array<std::uint8_t, 3> fill, RowSink sink,
                  int passes = kBleedPasses);
    AlphaBleeding(AlphaBleeding&&) noexcept;
    ~AlphaBleeding();

    // The next `count` rows, top first.
    util::Status AddRows(std::span<const std::uint8_t> rows, std::uint32_t count);
    // Hands on the rows still held.
    util::Status Finish();

private:
    struct State;  // the rows each pass holds, kept out of this header
    std::unique_ptr<State> state_;
};

// The same on an image held whole, in place (nothing happens to an image where no texel shows
// or none is transparent).
void BleedAlpha(Image& image, int passes = kBleedPasses);

}  // namespace zarnok::texture
