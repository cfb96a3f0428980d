#include "app/texture/alpha_bleeding.h"

#include <algorithm>
#include <utility>

namespace zarnok::texture {

void ShownColour::Add(std::span<const std::uint8_t> rgba) {
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        if (rgba[i + 3] == 0)
            continue;
        for (std::size_t c = 0; c < 3; ++c)
            sums_[c] += rgba[i + c];
        ++count_;
    }
}

std::array<std::uint8_t, 3> ShownColour::Mean() const {
    std::array<std::uint8_t, 3> mean{};
    if (count_ == 0)
        return mean;
    for (std::size_t c = 0; c < 3; ++c)
        mean[c] = static_cast<std::uint8_t>((sums_[c] + count_ / 2) / count_);
    return mean;
}

namespace {

// A row between passes: its texels and which of them have a colour of their own by now.
struct Row {
    std::vector<std::uint8_t> rgba;
    std::vector<std::uint8_t> coloured;
    bool whole = false;  // every texel coloured: the row passes through as it is

    void From(std::span<const std::uint8_t> texels) {
        rgba.assign(texels.begin(), texels.end());
        coloured.resize(texels.size() / 4);
        whole = true;
        for (std::size_t x = 0; x < coloured.size(); ++x) {
            coloured[x] = texels[x * 4 + 3] != 0;
            whole = whole && coloured[x];
        }
    }
};

// One pass: row y comes out once row y + 1 is in, from the three rows around it.
struct Pass {
    std::array<Row, 3> window;  // row i in window[i % 3]
    std::uint32_t received = 0;
    Row out;

    Row& At(std::uint32_t y) { return window[y % 3]; }

    // Row y of the next pass; `below` is row y + 1 when there is one.
    Row& Next(std::uint32_t y, bool below) {
        const Row& middle = At(y);
        const Row* rows[3] = {y > 0 ? &At(y - 1) : nullptr, &middle, below ? &At(y + 1) : nullptr};
        out.rgba = middle.rgba;
        out.coloured = middle.coloured;
        out.whole = middle.whole;
        if (middle.whole)
            return out;
        const std::size_t width = middle.coloured.size();
        out.whole = true;
        for (std::size_t x = 0; x < width; ++x) {
            if (middle.coloured[x])
                continue;
            unsigned sums[3] = {0, 0, 0};
            unsigned count = 0;
            const std::size_t from = x > 0 ? x - 1 : 0;
            const std::size_t to = std::min(width - 1, x + 1);
            for (const Row* row : rows) {
                if (row == nullptr)
                    continue;
                for (std::size_t n = from; n <= to; ++n) {
                    if (!row->coloured[n])
                        continue;
                    for (std::size_t c = 0; c < 3; ++c)
                        sums[c] += row->rgba[n * 4 + c];
                    ++count;
                }
            }
            if (count == 0) {
                out.whole = false;
                continue;
            }
            for (std::size_t c = 0; c < 3; ++c)
                out.rgba[x * 4 + c] = static_cast<std::uint8_t>((sums[c] + count / 2) / count);
            out.coloured[x] = 1;
        }
        return out;
    }
};

}  // namespace

struct AlphaBleeding::State {
    std::uint32_t width;
    std::array<std::uint8_t, 3> fill;
    RowSink sink;
    std::vector<Pass> passes;
    Row input;

    // The last pass's row, its texels still without colour given the fill.
    util::Status Emit(Row& row) {
        if (!row.whole) {
            for (std::size_t x = 0; x < row.coloured.size(); ++x) {
                if (!row.coloured[x])
                    std::copy(fill.begin(), fill.end(), row.rgba.begin() + x * 4);
            }
        }
        return sink(row.rgba);
    }

    // `row` (the input, or a pass's output) is the next one of pass `index`.
    util::Status Push(std::size_t index, Row& row) {
        if (index == passes.size())
            return Emit(row);
        Pass& pass = passes[index];
        const std::uint32_t y = pass.received++;
        // Taken over rather than copied: the giver fills its row afresh before its next use.
        std::swap(pass.At(y), row);
        if (y == 0)
            return util::Status();
        return Push(index + 1, pass.Next(y - 1, true));
    }

    util::Status Flush(std::size_t index) {
        if (index == passes.size())
            return util::Status();
        Pass& pass = passes[index];
        if (pass.received > 0) {
            if (util::Status pushed = Push(index + 1, pass.Next(pass.received - 1, false)); !pushed)
                return pushed;
        }
        return Flush(index + 1);
    }
};

AlphaBleeding::AlphaBleeding(std::uint32_t width, std::array<std::uint8_t, 3> fill, RowSink sink,
                             int passes)
    : state_(std::make_unique<State>(State{width, fill, std::move(sink),
                                           std::vector<Pass>(std::size_t(std::max(passes, 0))),
                                           Row()})) {}

AlphaBleeding::AlphaBleeding(AlphaBleeding&&) noexcept = default;
AlphaBleeding::~AlphaBleeding() = default;

util::Status AlphaBleeding::AddRows(std::span<const std::uint8_t> rows, std::uint32_t count) {
    const std::size_t stride = std::size_t(state_->width) * 4;
    for (std::uint32_t y = 0; y < count; ++y) {
        state_->input.From(rows.subspan(y * stride, stride));
        if (util::Status pushed = state_->Push(0, state_->input); !pushed)
            return pushed;
    }
    return util::Status();
}

util::Status AlphaBleeding::Finish() {
    return state_->Flush(0);
}

void BleedAlpha(Image& image, int passes) {
    const std::size_t stride = std::size_t(image.width) * 4;
    if (image.rgba.size() != stride * image.height || image.rgba.empty())
        return;
    ShownColour shown;
    shown.Add(image.rgba);
    bool transparent = false;
    for (std::size_t i = 3; i < image.rgba.size() && !transparent; i += 4)
        transparent = image.rgba[i] == 0;
    if (!shown.Any() || !transparent)
        return;
    // Rows come out behind those given, so each is written back over its own, already read.
    std::size_t written = 0;
    AlphaBleeding bleeding(
        image.width, shown.Mean(),
        [&](std::span<const std::uint8_t> row) {
            std::copy(row.begin(), row.end(), image.rgba.begin() + written * stride);
            ++written;
            return util::Status();
        },
        passes);
    static_cast<void>(bleeding.AddRows(image.rgba, image.height));
    static_cast<void>(bleeding.Finish());
}

}  // namespace zarnok::texture
