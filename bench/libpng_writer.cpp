/*
 * Encodes 8-bit RGBA rows into an in-memory PNG through libpng's write API. PngWriter::Start
 * creates the libpng structs and writes the header, AddRows feeds rows, and Finish writes the end
 * and hands back the bytes that OnWrite collected; calls must come in that order, with exactly
 * height rows before Finish. A libpng error lands in OnError, which stores the message in the
 * shared PngWriterState and jumps back into Call, so the method returns a failure.
 * CompactPngWriter feeds the same rows to two PngWriters and keeps the smaller file, and EncodePng
 * runs it over a whole Image.
 */
#include "bench/libpng_writer.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <limits>
#include <new>
#include <string>

namespace libpng_encoder {

// libpng reports an error by jumping back to the last setjmp. Every call into it goes through
// Call below, whose frame holds nothing that needs destroying, and the error text is kept here.
struct PngWriterState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Rows written so far. AddRows keeps it at most height, and Finish requires it to equal
    // height.
    std::uint32_t rowsAdded = 0;
    std::vector<std::uint8_t> out;
    // Filled by OnError; snprintf cuts a longer message to 159 characters plus the terminator.
    char error[160] = "";

    // Runs on every early return from Start and with the owning PngWriter, so the libpng structs
    // never outlive the state.
    ~PngWriterState() { png_destroy_write_struct(&png, &info); }
};

namespace {

void OnError(png_structp png, png_const_charp message) {
    auto* state = static_cast<PngWriterState*>(png_get_error_ptr(png));
    // With "%s" the message is copied as text and never read as a format string.
    std::snprintf(state->error, sizeof state->error, "%s", message);
    // Does not return: control resumes at the setjmp in Call, which then yields false.
    png_longjmp(png, 1);
}

// Warnings are dropped; only errors reach the caller.
void OnWarning(png_structp, png_const_charp) {}

void OnWrite(png_structp png, png_bytep data, png_size_t size) {
    auto* state = static_cast<PngWriterState*>(png_get_io_ptr(png));
    try {
        // Appends each chunk libpng emits. A bad_alloc must not unwind through libpng's C frames,
        // so it becomes a libpng error and ends in OnError's jump.
        state->out.insert(state->out.end(), data, data + size);
    } catch (const std::bad_alloc&) {
        png_error(png, "out of memory");
    }
}

// Runs `call` (a few libpng calls) and says whether it got through without an error.
template <class F>
bool Call(PngWriterState& state, F call) {
    // setjmp returns 0 on the first pass, so call runs. After OnError's longjmp it returns nonzero
    // and the failure is reported.
    if (setjmp(png_jmpbuf(state.png)))
        return false;
    call();
    return true;
}

util::Error Failed(const PngWriterState& state) {
    return util::Fail(util::ErrorKind::Internal,
                      std::string("the PNG encoder failed: ") + state.error);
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
    // PNG sizes are 31-bit; a row of 4-byte pixels must fit the encoder's sizes.
    constexpr std::uint32_t kLimit = std::numeric_limits<std::int32_t>::max() / 4;
    // kLimit is 2147483647 / 4 = 536870911, so the widest row allowed is 2147483644 bytes.
    if (width > kLimit || height > kLimit)
        return util::Fail(util::ErrorKind::TooLarge, "image too large for PNG");
    auto state = std::make_unique<PngWriterState>();
    state->width = width;
    state->height = height;
    // The state pointer becomes the error pointer that OnError reads back.
    state->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, state.get(), OnError, OnWarning);
    // info is created only once png exists. Both failures return through the state's destructor.
    if (state->png == nullptr || (state->info = png_create_info_struct(state->png)) == nullptr)
        return util::Fail(util::ErrorKind::Internal, "the PNG encoder failed: out of memory");
    // The unique_ptr keeps the state at one address when it moves into the PngWriter, so the &s
    // given to png_set_write_fn stays valid.
    PngWriterState& s = *state;
    const bool started = Call(s, [&s, settings] {
        png_set_write_fn(s.png, &s, OnWrite, nullptr);
        png_set_IHDR(s.png, s.info, s.width, s.height, 8,
                     settings.alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        // PerRow tries every filter on each row and keeps the one likely to pack best.
        png_set_filter(s.png, PNG_FILTER_TYPE_BASE,
                       settings.filters == PngFilters::PerRow ? PNG_ALL_FILTERS : PNG_FILTER_NONE);
        png_set_compression_level(s.png, settings.compressionLevel);
        png_set_compression_strategy(s.png, settings.runsOnly ? Z_RLE : Z_DEFAULT_STRATEGY);
        // Writes the signature and header through OnWrite, so out already holds bytes once Start
        // succeeds.
        png_write_info(s.png, s.info);
        // Rows come as RGBA; for RGB the encoder drops the fourth byte of each pixel.
        if (!settings.alpha)
            png_set_filler(s.png, 0, PNG_FILLER_AFTER);
    });
    if (!started)
        return Failed(s);
    return PngWriter(std::move(state));
}

util::Status PngWriter::AddRows(std::span<const std::uint8_t> rows, std::uint32_t count) {
    PngWriterState& s = *state_;
    // Input is always 4 bytes a pixel. For example, width 256 gives a stride of 1024, so three
    // rows need exactly 3072 bytes.
    const std::size_t stride = std::size_t(s.width) * 4;
    // rowsAdded never passes height, so the subtraction cannot wrap. A count of 0 with an empty
    // span passes and writes nothing.
    if (rows.size() != stride * count || count > s.height - s.rowsAdded)
        return util::Fail(util::ErrorKind::Internal, "rows that do not fit the PNG image");
    const bool written = Call(s, [&s, rows, count, stride] {
        for (std::uint32_t row = 0; row < count; ++row)
            png_write_row(s.png, rows.data() + row * stride);
    });
    if (!written)
        return Failed(s);
    // Counted only when every row of the call got through.
    s.rowsAdded += count;
    return {};
}

util::Result<std::vector<std::uint8_t>> PngWriter::Finish() {
    PngWriterState& s = *state_;
    if (s.rowsAdded != s.height)
        return util::Fail(util::ErrorKind::Internal, "a PNG image finished before its last row");
    if (!Call(s, [&s] { png_write_end(s.png, nullptr); }))
        return Failed(s);
    // The collected bytes are moved out to the caller.
    return std::move(s.out);
}

util::Result<CompactPngWriter> CompactPngWriter::Start(std::uint32_t width, std::uint32_t height,
                                                       bool alpha) {
    util::Result<PngWriter> unfiltered =
        PngWriter::Start(width, height, {alpha, PngFilters::None, 9});
    if (!unfiltered)
        return unfiltered.GetError();
    util::Result<PngWriter> filtered =
        PngWriter::Start(width, height, {alpha, PngFilters::PerRow, 6});
    if (!filtered)
        return filtered.GetError();
    return CompactPngWriter(std::move(unfiltered).Value(), std::move(filtered).Value());
}

util::Status CompactPngWriter::AddRows(std::span<const std::uint8_t> rows, std::uint32_t count) {
    // If the unfiltered writer fails, the filtered one is not fed these rows.
    if (util::Status added = unfiltered_.AddRows(rows, count); !added)
        return added;
    return filtered_.AddRows(rows, count);
}

util::Result<std::vector<std::uint8_t>> CompactPngWriter::Finish() {
    util::Result<std::vector<std::uint8_t>> unfiltered = unfiltered_.Finish();
    if (!unfiltered)
        return unfiltered;
    util::Result<std::vector<std::uint8_t>> filtered = filtered_.Finish();
    if (!filtered)
        return filtered;
    // When the sizes are equal, the unfiltered file is returned.
    return filtered->size() < unfiltered->size() ? std::move(filtered) : std::move(unfiltered);
}

util::Result<std::vector<std::uint8_t>> EncodePng(const Image& image) {
    // A 2 x 2 image needs exactly 16 bytes. A zero width or height gives an empty buffer and is
    // rejected here.
    if (image.rgba.size() != std::size_t(image.width) * image.height * 4 || image.rgba.empty())
        return util::Fail(util::ErrorKind::Invalid, "image without pixels of its size");
    util::Result<CompactPngWriter> writer = CompactPngWriter::Start(
        image.width, image.height, zarnok::texture::HasTransparency(image.rgba));
    if (!writer)
        return writer.GetError();
    // The whole image goes in one call, with count equal to height.
    if (util::Status added = writer->AddRows(image.rgba, image.height); !added)
        return added.GetError();
    return writer->Finish();
}

}  // namespace libpng_encoder
