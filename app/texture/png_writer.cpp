/*
 * The code writes an image as a PNG file. Start checks the size, fixes the channel count,
 * compression level and filtering, and writes the signature and IHDR. AddRows then takes RGBA rows
 * top first, drops alpha for RGB output and chooses a filter for each row. It either keeps the
 * filtered bytes for one libdeflate call at Finish or feeds them straight to a zlib stream that is
 * cut into IDAT chunks as its buffer fills. Finish must come after the last row; it writes the
 * remaining data and IEND and hands over the bytes. TextureSettings picks the filtering, and
 * EncodePng and EncodePngQuickly run the whole sequence on an Image held in memory.
 */
#include "app/texture/png_writer.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>

namespace zarnok::texture {

// Rows are filtered as they come. An image within wholeImageBytes keeps its filtered rows and
// is compressed at the end in one call; a larger one feeds each filtered row to a zlib stream.
struct PngWriterState {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t rowsAdded = 0;
    // This is 3 when alpha is dropped and 4 otherwise. It is also the byte distance FilterRow uses
    // for the left neighbour.
    std::size_t channels = 4;
    std::size_t stride = 0;  // bytes of one row without its filter byte
    // The level runs from 1 to 12. libdeflate takes it as it is, while zlib is given at most 9.
    int level = 9;
    bool filter = true;  // PngFilters::PerRow
    // Set once in Start; it decides whether rows go to `filtered` or to the zlib stream.
    bool whole = true;
    std::vector<std::uint8_t> previous;  // the last row as written, zero before the first
    std::vector<std::uint8_t> current;   // the row being filtered, packed to `channels`
    std::array<std::vector<std::uint8_t>, 5> candidates;  // the row under each filter
    std::vector<std::uint8_t> filtered;                   // whole: every filtered row so far
    std::vector<std::uint8_t> out;                        // the file so far
    // Streamed: zlib's state, live from Start to Finish.
    z_stream stream{};
    // This is set only after deflateInit succeeds, so the destructor ends a stream only if one was
    // started.
    bool streaming = false;
    std::vector<std::uint8_t> chunk;  // compressed bytes not yet in an IDAT chunk

    ~PngWriterState() {
        if (streaming)
            deflateEnd(&stream);
    }
};

namespace {

// This is the size of zlib's output buffer, and each full buffer becomes one 32768-byte IDAT
// chunk.
constexpr std::size_t kChunkBytes = 1 << 15;  // a streamed image's IDAT chunks

void PutBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
    const std::uint8_t bytes[4] = {std::uint8_t(value >> 24), std::uint8_t(value >> 16),
                                   std::uint8_t(value >> 8), std::uint8_t(value)};
    out.insert(out.end(), bytes, bytes + 4);
}

// A chunk: length, type, data, and the CRC of type and data.
void AppendChunk(std::vector<std::uint8_t>& out, std::string_view type,
                 std::span<const std::uint8_t> data) {
    // The length counts the data only, not the type or the CRC.
    PutBigEndian(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    // The CRC covers the type and the data, starting at `typeAt`, which was recorded before the
    // type was appended.
    PutBigEndian(out, libdeflate_crc32(0, out.data() + typeAt, out.size() - typeAt));
}

std::uint8_t Paeth(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
    // The predictor picks whichever neighbour is nearest a + b - c, with ties going to a, then b.
    // Example: a = 10, b = 20, c = 15 gives p = 15, distances 5, 5 and 0, and chooses c.
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

// The row under each of PNG's five filters (its first byte the filter's number), and the index
// of the one whose bytes, read as signed, have the smallest sum of magnitudes.
std::size_t FilterRow(std::span<const std::uint8_t> row, std::span<const std::uint8_t> above,
                      std::size_t bpp, std::array<std::vector<std::uint8_t>, 5>& candidates) {
    const std::size_t n = row.size();
    // Byte 0 of each candidate is its filter number, set in Start, and the filtered bytes follow
    // it.
    std::uint8_t* none = candidates[0].data() + 1;
    std::uint8_t* sub = candidates[1].data() + 1;
    std::uint8_t* up = candidates[2].data() + 1;
    std::uint8_t* average = candidates[3].data() + 1;
    std::uint8_t* paeth = candidates[4].data() + 1;
    std::memcpy(none, row.data(), n);
    // The first pixel has no left neighbour, so a and c count as 0. Sub keeps the byte, and
    // Average subtracts half of the byte above.
    for (std::size_t i = 0; i < bpp; ++i) {
        sub[i] = row[i];
        up[i] = std::uint8_t(row[i] - above[i]);
        average[i] = std::uint8_t(row[i] - (above[i] >> 1));
        paeth[i] = std::uint8_t(row[i] - above[i]);  // Paeth(0, b, 0) is b
    }
    for (std::size_t i = bpp; i < n; ++i) {
        const std::uint8_t a = row[i - bpp], b = above[i], c = above[i - bpp];
        sub[i] = std::uint8_t(row[i] - a);
        up[i] = std::uint8_t(row[i] - b);
        average[i] = std::uint8_t(row[i] - ((a + b) >> 1));
        paeth[i] = std::uint8_t(row[i] - Paeth(a, b, c));
    }
    std::size_t best = 0;
    std::uint64_t bestSum = std::numeric_limits<std::uint64_t>::max();
    // The strict < keeps the lower-numbered filter on a tie. A byte 0xFE reads as -2 and adds 2 to
    // the sum.
    for (std::size_t f = 0; f < candidates.size(); ++f) {
        const std::uint8_t* bytes = candidates[f].data() + 1;
        std::uint64_t sum = 0;
        for (std::size_t i = 0; i < n; ++i)
            sum += static_cast<std::uint64_t>(std::abs(static_cast<std::int8_t>(bytes[i])));
        if (sum < bestSum)
            best = f, bestSum = sum;
    }
    return best;
}

util::Error Failed(std::string_view why) {
    return util::Fail(util::ErrorKind::Internal,
                      std::string("the PNG encoder failed: ") + std::string(why));
}

// Moves what zlib has written into IDAT chunks, once a chunk's worth (or all, at the end).
void TakeStreamed(PngWriterState& s, bool all) {
    // This is the number of bytes zlib has written into `chunk` since the buffer was last emptied.
    const std::size_t written = s.chunk.size() - s.stream.avail_out;
    // Unless `all` is set, a chunk is cut only when the buffer is full, so every streamed IDAT
    // except the last is kChunkBytes long.
    if (written == 0 || (!all && s.stream.avail_out != 0))
        return;
    AppendChunk(s.out, "IDAT", std::span(s.chunk.data(), written));
    // Pointing zlib back at the start of the buffer lets the same buffer hold the next chunk.
    s.stream.next_out = s.chunk.data();
    s.stream.avail_out = static_cast<uInt>(s.chunk.size());
}

util::Status Deflate(PngWriterState& s, std::span<const std::uint8_t> bytes, int flush) {
    s.stream.next_in = const_cast<Bytef*>(bytes.data());
    s.stream.avail_in = static_cast<uInt>(bytes.size());
    for (;;) {
        const int result = deflate(&s.stream, flush);
        if (result == Z_STREAM_END)
            return {};
        // Z_BUF_ERROR only means no progress was possible, so the loop drains the output and calls
        // deflate again.
        if (result != Z_OK && result != Z_BUF_ERROR)
            return Failed(s.stream.msg != nullptr ? s.stream.msg : "zlib error");
        if (s.stream.avail_out == 0) {
            TakeStreamed(s, false);
            continue;
        }
        // With Z_NO_FLUSH the call returns once all the input has been taken. With Z_FINISH it
        // keeps going until Z_STREAM_END.
        if (s.stream.avail_in == 0 && flush == Z_NO_FLUSH)
            return {};
    }
}

}  // namespace

PngWriter::PngWriter(std::unique_ptr<PngWriterState> state) : state_(std::move(state)) {}
PngWriter::PngWriter(PngWriter&&) noexcept = default;
PngWriter& PngWriter::operator=(PngWriter&&) noexcept = default;
PngWriter::~PngWriter() = default;

util::Result<PngWriter> PngWriter::Start(std::uint32_t width, std::uint32_t height,
                                         PngSettings settings) {
    if (width == 0 || height == 0)
        return util::Fail(util::ErrorKind::Invalid, "image without pixels");
    // PNG sizes are 31-bit; a row of 4-byte pixels and its filter byte must fit a chunk.
    constexpr std::uint32_t kLimit = std::numeric_limits<std::int32_t>::max() / 4 - 1;
    // kLimit is 2147483647 / 4 - 1 = 536870910, so width * 4 + 1 stays inside 31 bits.
    if (width > kLimit || height > kLimit)
        return util::Fail(util::ErrorKind::TooLarge, "image too large for PNG");
    auto state = std::make_unique<PngWriterState>();
    PngWriterState& s = *state;
    s.width = width;
    s.height = height;
    s.channels = settings.alpha ? 4 : 3;
    s.stride = std::size_t(width) * s.channels;
    // A level outside 1 to 12 is clamped to the nearest end rather than refused.
    s.level = std::clamp(settings.compressionLevel, 1, 12);
    s.filter = settings.filters == PngFilters::PerRow;
    // This is the size of the filtered image. For 256 x 256 RGBA it is (1024 + 1) * 256 = 262400
    // bytes.
    const std::uint64_t filteredBytes = std::uint64_t(s.stride + 1) * height;
    // Unfiltered rows are streamed to zlib whatever their size: on their exact repeats its lazy
    // matching packs tighter than libdeflate's faster levels, in less time than its slower ones.
    s.whole = s.filter && filteredBytes <= settings.wholeImageBytes;
    try {
        // `previous` starts as zeros, which is the row that PNG filters assume lies above the
        // first.
        s.previous.assign(s.stride, 0);
        s.current.resize(s.stride);
        for (auto& candidate : s.candidates) {
            candidate.resize(s.stride + 1);
            // The filter number is the candidate's index in the array, from 0 for None to 4 for
            // Paeth.
            candidate[0] = static_cast<std::uint8_t>(&candidate - s.candidates.data());
        }
        // Reserving the whole filtered size up front makes a too-large image fail here as
        // TooLarge, rather than partway through AddRows.
        if (s.whole)
            s.filtered.reserve(static_cast<std::size_t>(filteredBytes));
        else
            s.chunk.resize(kChunkBytes);
    } catch (const std::bad_alloc&) {
        return util::Fail(util::ErrorKind::TooLarge, "image too large for memory");
    }
    if (!s.whole) {
        // zlib's levels stop at 9.
        if (deflateInit(&s.stream, std::min(s.level, 9)) != Z_OK)
            return Failed("out of memory");
        s.streaming = true;
        s.stream.next_out = s.chunk.data();
        s.stream.avail_out = static_cast<uInt>(s.chunk.size());
    }

    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    s.out.assign(kSignature, kSignature + 8);
    std::vector<std::uint8_t> header;
    PutBigEndian(header, width);
    PutBigEndian(header, height);
    // 8 bits a channel, RGBA (6) or RGB (2), deflate, adaptive filters, not interlaced.
    header.insert(header.end(), {8, std::uint8_t(settings.alpha ? 6 : 2), 0, 0, 0});
    AppendChunk(s.out, "IHDR", header);
    return PngWriter(std::move(state));
}

// The function try block turns a failed allocation while growing `filtered` or `out` into a
// failure return instead of an exception.
util::Status PngWriter::AddRows(std::span<const std::uint8_t> rows, std::uint32_t count) try {
    PngWriterState& s = *state_;
    const std::size_t rgbaStride = std::size_t(s.width) * 4;
    // Input rows are always RGBA whatever the output. A batch must consist of whole rows and must
    // not run past the image's height.
    if (rows.size() != rgbaStride * count || count > s.height - s.rowsAdded)
        return util::Fail(util::ErrorKind::Internal, "rows that do not fit the PNG image");
    for (std::uint32_t r = 0; r < count; ++r) {
        const std::uint8_t* rgba = rows.data() + r * rgbaStride;
        // For RGBA output the input row is used directly, since its length equals `stride`.
        std::span<const std::uint8_t> row(rgba, s.stride);
        if (s.channels == 3) {
            for (std::size_t x = 0; x < s.width; ++x)
                std::memcpy(&s.current[3 * x], rgba + 4 * x, 3);
            row = s.current;
        }
        const std::size_t filter =
            s.filter ? FilterRow(row, s.previous, s.channels, s.candidates) : 0;
        // Unfiltered rows still pass through candidates[0], whose leading byte already holds
        // filter type 0.
        if (!s.filter)
            std::copy(row.begin(), row.end(), s.candidates[0].begin() + 1);
        const std::vector<std::uint8_t>& chosen = s.candidates[filter];
        if (s.whole) {
            s.filtered.insert(s.filtered.end(), chosen.begin(), chosen.end());
        } else if (util::Status fed = Deflate(s, chosen, Z_NO_FLUSH); !fed) {
            return fed;
        }
        // The next row is filtered against this row's unfiltered bytes, not against its filtered
        // form.
        std::copy(row.begin(), row.end(), s.previous.begin());
    }
    s.rowsAdded += count;
    return {};
} catch (const std::bad_alloc&) {
    return Failed("out of memory");
}

util::Result<std::vector<std::uint8_t>> PngWriter::Finish() try {
    PngWriterState& s = *state_;
    // Finish is refused until every row of the image has been added.
    if (s.rowsAdded != s.height)
        return util::Fail(util::ErrorKind::Internal, "a PNG image finished before its last row");
    if (s.whole) {
        std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> compressor(
            libdeflate_alloc_compressor(s.level), libdeflate_free_compressor);
        if (!compressor)
            return Failed("out of memory");
        const std::size_t bound =
            libdeflate_zlib_compress_bound(compressor.get(), s.filtered.size());
        std::vector<std::uint8_t> packed(bound);
        const std::size_t size = libdeflate_zlib_compress(
            compressor.get(), s.filtered.data(), s.filtered.size(), packed.data(), packed.size());
        // libdeflate returns 0 when the output does not fit `packed`.
        if (size == 0)
            return Failed("the compressed image did not fit its bound");
        // The filtered rows are released before `out` grows, which lowers the peak memory.
        std::vector<std::uint8_t>().swap(s.filtered);
        // The extra 24 bytes are 12 for the IDAT chunk's length, type and CRC, and 12 for IEND.
        s.out.reserve(s.out.size() + size + 24);
        AppendChunk(s.out, "IDAT", std::span(packed.data(), size));
    } else {
        // Z_FINISH makes zlib emit everything it still holds, and TakeStreamed then writes the
        // last, partial chunk.
        if (util::Status ended = Deflate(s, {}, Z_FINISH); !ended)
            return ended.GetError();
        TakeStreamed(s, true);
    }
    AppendChunk(s.out, "IEND", {});
    return std::move(s.out);
} catch (const std::bad_alloc&) {
    return Failed("out of memory");
}

PngSettings TextureSettings(bool alpha, bool blockCompressed, std::uint32_t width) {
    constexpr std::uint64_t kDeflateWindow = 32768;
    // This is four rows of output pixels, matching one row of 4x4 blocks. At 256 wide with alpha
    // it is 4 * 256 * 4 = 4096 bytes.
    const std::uint64_t blockRows = 4ull * width * (alpha ? 4 : 3);
    // A block-compressed texture is left unfiltered when a block row fits in deflate's 32768-byte
    // window, so the previous block row is within reach for matches. Wider textures are filtered
    // per row.
    if (blockCompressed && blockRows <= kDeflateWindow)
        return {alpha, PngFilters::None, 6, kWholeImageBytes};
    return {alpha, PngFilters::PerRow, 6, kWholeImageBytes};
}

bool HasTransparency(std::span<const std::uint8_t> rgba) {
    // An empty span reports no transparency.
    for (std::size_t i = 3; i < rgba.size(); i += 4) {
        if (rgba[i] != 255)
            return true;
    }
    return false;
}

namespace {

util::Result<std::vector<std::uint8_t>> EncodeWith(const Image& image, int level) {
    // Both a size mismatch and an empty image are refused before any writer is started.
    if (image.rgba.size() != std::size_t(image.width) * image.height * 4 || image.rgba.empty())
        return util::Fail(util::ErrorKind::Invalid, "image without pixels of its size");
    // An image whose alpha is all 255 is written as RGB.
    PngSettings settings = TextureSettings(HasTransparency(image.rgba));
    settings.compressionLevel = level;
    util::Result<PngWriter> writer = PngWriter::Start(image.width, image.height, settings);
    if (!writer)
        return writer.GetError();
    if (util::Status added = writer->AddRows(image.rgba, image.height); !added)
        return added.GetError();
    return writer->Finish();
}

}  // namespace

util::Result<std::vector<std::uint8_t>> EncodePng(const Image& image) {
    // Both branches of TextureSettings give level 6.
    return EncodeWith(image, TextureSettings(true).compressionLevel);
}

util::Result<std::vector<std::uint8_t>> EncodePngQuickly(const Image& image) {
    return EncodeWith(image, 1);
}

}  // namespace zarnok::texture
