/*
 * Tests `CChunkReader`, which walks a byte range as a sequence of chunks, each an 8-byte header
 * with an id and a size, followed by its payload. `NextChunk` returns the next id and points a
 * view reader at that chunk's payload; the view can be walked the same way for nested chunks. It
 * can also read primitives and strings, setting a sticky overrun flag once a read runs past its
 * end. Inputs are built with `ChunkWriter`.
 */
#include "format/chunk_reader.h"

#include <gtest/gtest.h>

#include <vector>

#include "format/chunk_ids.h"
#include "tests/support/chunk_writer.h"

namespace {

using testing_support::ChunkWriter;

// One view is reused for every chunk; each `NextChunk` re-points it.
std::vector<std::uint32_t> Ids(CChunkReader& reader) {
    std::vector<std::uint32_t> ids;
    CChunkReader view;
    for (std::uint32_t id; (id = reader.NextChunk(&view)) != kNoChunk;)
        ids.push_back(id);
    return ids;
}

TEST(ChunkReader, ShortRangesYieldNoChunk) {
    // Fewer than 8 bytes cannot hold a header, yet opening such data still succeeds.
    for (std::size_t size = 1; size <= 7; ++size) {
        std::vector<std::uint8_t> data(size, 0);
        CChunkReader reader;
        ASSERT_TRUE(reader.OpenBytes(data));
        EXPECT_EQ(reader.NextChunk(nullptr), kNoChunk) << size;
    }
}

TEST(ChunkReader, WalksSequenceIncludingEmptyPayloadAndIgnoresTrailingBytes) {
    ChunkWriter w;
    w.Begin(5).U32(0xAABBCCDD).End();
    w.Begin(6).End();  // size 0
    w.Begin(7).U8(1).U8(2).End();
    // Seven bytes are one short of a header, so they are ignored rather than treated as a chunk.
    w.Zeros(7);  // too short for another header
    const auto data = w.Take();
    CChunkReader reader;
    ASSERT_TRUE(reader.OpenBytes(data));
    EXPECT_EQ(Ids(reader), (std::vector<std::uint32_t>{5, 6, 7}));
    EXPECT_EQ(reader.NextChunk(nullptr), kNoChunk);  // stays at the end
}

// The parent advances by the header's size; reading one U32 of a 12-byte payload still lands on
// chunk 2.
TEST(ChunkReader, ParentLandsOnNextHeaderWhateverTheViewRead) {
    ChunkWriter w;
    w.Begin(1).U32(10).U32(20).U32(30).End();
    w.Begin(2).U32(40).End();
    const auto data = w.Take();
    CChunkReader reader;
    ASSERT_TRUE(reader.OpenBytes(data));
    CChunkReader view;
    ASSERT_EQ(reader.NextChunk(&view), 1u);
    EXPECT_EQ(view.ChunkId(), 1u);  // before any NextChunk on the view
    EXPECT_EQ(view.Size(), 12u);
    EXPECT_EQ(view.ReadU32(), 10u);
    ASSERT_EQ(reader.NextChunk(&view), 2u);
    EXPECT_EQ(view.ReadU32(), 40u);
    EXPECT_FALSE(view.Overrun());
}

TEST(ChunkReader, OversizedPayloadIsClampedAndEndsTheSequence) {
    // The bytes are chunk 3 (8 + 8) plus chunk 4's 8-byte header, 24 in all, so the payload is
    // clamped to 16. Even 17 overruns, and the largest values would wrap a 32-bit offset.
    for (std::uint32_t declared : {17u, 1000u, 0xFFFFFFF0u, 0xFFFFFFFFu}) {
        ChunkWriter w;
        w.Begin(3).U32(1).U32(2).EndWithSize(declared);
        w.Begin(4).End();  // swallowed by the oversized chunk above
        const auto data = w.Take();
        CChunkReader reader;
        ASSERT_TRUE(reader.OpenBytes(data));
        CChunkReader view;
        ASSERT_EQ(reader.NextChunk(&view), 3u);
        EXPECT_EQ(view.Size(), data.size() - 8) << declared;
        EXPECT_EQ(view.DeclaredChunkSize(), declared);
        EXPECT_EQ(reader.NextChunk(&view), kNoChunk);
        EXPECT_EQ(view.ChunkId(), 3u);  // the view still describes the last chunk
    }
}

TEST(ChunkReader, NestedViewIsClampedToItsParent) {
    ChunkWriter w;
    // The inner chunk claims 500 bytes, but the outer payload holds only its 8-byte header and 4
    // bytes, so it is clamped to 4.
    w.Begin(9).Begin(1).U32(7).EndWithSize(500).End();
    w.Begin(2).U32(8).End();
    const auto data = w.Take();
    CChunkReader reader;
    ASSERT_TRUE(reader.OpenBytes(data));
    CChunkReader outer, inner;
    ASSERT_EQ(reader.NextChunk(&outer), 9u);
    ASSERT_EQ(outer.NextChunk(&inner), 1u);
    EXPECT_EQ(inner.Size(), 4u);  // not past the parent's payload
    EXPECT_EQ(outer.NextChunk(&inner), kNoChunk);
    EXPECT_EQ(reader.NextChunk(&outer), 2u);  // the top level is unaffected
}

// An id of 0xFFFFFFFF stops the walk, even though chunk 2 follows it.
TEST(ChunkReader, ChunkWithIdMinusOneEndsTheSequence) {
    ChunkWriter w;
    w.Begin(1).End();
    w.Begin(0xFFFFFFFF).End();
    w.Begin(2).End();
    const auto data = w.Take();
    CChunkReader reader;
    ASSERT_TRUE(reader.OpenBytes(data));
    EXPECT_EQ(Ids(reader), (std::vector<std::uint32_t>{1}));
}

TEST(ChunkReader, PrimitiveReadsStopAtTheEndOfTheView) {
    ChunkWriter w;
    w.Begin(1).U8(0x11).U8(0x22).U8(0x33).End();
    const auto data = w.Take();
    CChunkReader reader;
    ASSERT_TRUE(reader.OpenBytes(data));
    CChunkReader view;
    reader.NextChunk(&view);
    EXPECT_EQ(view.ReadU8(), 0x11);
    EXPECT_FALSE(view.Overrun());
    // A U32 needs 4 bytes and only 2 remain, so the read yields 0 instead of a partial value.
    EXPECT_EQ(view.ReadU32(), 0u);  // only two bytes remain
    EXPECT_TRUE(view.Overrun());
    EXPECT_EQ(view.ReadU8(), 0u);  // sticky: later reads fail too
    std::uint8_t out[2] = {9, 9};
    // Once overrun, `ReadBytes` leaves the destination untouched.
    view.ReadBytes(out, 2);
    EXPECT_EQ(out[0], 9);
}

TEST(ChunkReader, ReadStringStopsAtNulOrFailsAtTheEnd) {
    ChunkWriter w;
    // The payload is "ab\0", "\0", then "cd" with no terminator; `Position` counts the consumed
    // NUL.
    w.Begin(2).Str("ab").Str("").Raw("cd", 2).End();
    const auto data = w.Take();
    CChunkReader reader;
    ASSERT_TRUE(reader.OpenBytes(data));
    CChunkReader view;
    reader.NextChunk(&view);
    EXPECT_EQ(view.ReadString(), "ab");
    EXPECT_EQ(view.Position(), 3u);
    EXPECT_EQ(view.ReadString(), "");
    EXPECT_EQ(view.Position(), 4u);
    EXPECT_FALSE(view.Overrun());
    EXPECT_EQ(view.ReadString(), "");  // "cd" has no NUL before the end
    EXPECT_TRUE(view.Overrun());
}

// Chunk 1 spans 0–11, so chunk 9's header is at 12 and its payload at 20. The inner header sits
// there, and the inner payload starts at 28.
TEST(ChunkReader, ViewFileOffsetsPointIntoTheFile) {
    ChunkWriter w;
    w.Begin(1).U32(0).End();
    w.Begin(9).Begin(3).End().End();
    const auto data = w.Take();
    CChunkReader reader;
    ASSERT_TRUE(reader.OpenBytes(data));
    CChunkReader view, inner;
    reader.NextChunk(&view);
    reader.NextChunk(&view);
    EXPECT_EQ(reader.ChunkHeaderFileOffset(), 12u);
    view.NextChunk(&inner);
    EXPECT_EQ(view.ChunkHeaderFileOffset(), 20u);
    EXPECT_EQ(inner.FileOffset(), 28u);
}

// Unlike 1 to 7 bytes, which open but hold no chunk, empty input fails to open and reports Empty.
TEST(ChunkReader, OpenFailsOnEmptyBytes) {
    CChunkReader reader;
    EXPECT_FALSE(reader.OpenBytes({}));
    EXPECT_EQ(reader.LastOpenError(), zarnok::platform::OpenError::Empty);
}

}  // namespace
