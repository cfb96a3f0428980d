/*
 * Tests decoding of raw static and skinned vertex records into decoded vertices. Each test writes
 * records with the test-support writers and checks the decoded fields. It also covers the scaling
 * of packed vectors and the decoding of a block of several vertices or of none.
 */
#include "format/vertex.h"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "tests/support/chunk_writer.h"

namespace {

using testing_support::ChunkWriter;
using testing_support::SkinnedVertex;
using testing_support::StaticVertex;

// The factor each packed byte is multiplied by. The expected values are built from it so that they
// match bit for bit.
constexpr float kK = std::bit_cast<float>(0x3B808081u);

std::vector<std::uint8_t> OneStatic(const StaticVertex& v) {
    ChunkWriter w;
    testing_support::WriteStaticVertex(w, v);
    return w.Take();
}

std::vector<std::uint8_t> OneSkinned(const SkinnedVertex& v) {
    ChunkWriter w;
    testing_support::WriteSkinnedVertex(w, v);
    return w.Take();
}

// One packed word and the three components it should decode to.
struct PackedCase {
    std::uint32_t word;
    float expected[3];
};

TEST(VertexDecoding, PackedVectorsUnpackByMultiplyingWithOneOver255) {
    const PackedCase cases[] = {
        {0xFF000000u, {0, 0, 0}},            // the top byte is ignored
        {0x00FF8000u, {1.0f, 128 * kK, 0}},  // bytes 0, 255, 128, 0 from the top
        {0x00FEFEFEu, {0.9960784912109375f, 0.9960784912109375f, 0.9960784912109375f}},
        {0x00FFFFFFu, {1.0f, 1.0f, 1.0f}},
        {0x00010203u, {1 * kK, 2 * kK, 3 * kK}},
    };
    for (const PackedCase& c : cases) {
        // The same word goes into all three packed fields, so each decoded vector can be checked
        // against one expectation.
        StaticVertex sv;
        sv.normal = c.word;
        sv.aux1 = c.word;
        sv.aux2 = c.word;
        const auto raw = OneStatic(sv);
        const auto decoded = DecodeStaticVertices(raw.data(), 1);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(std::bit_cast<std::uint32_t>(decoded[0].normal[i]),
                      std::bit_cast<std::uint32_t>(c.expected[i]))
                << std::hex << c.word << " component " << i;
            EXPECT_EQ(decoded[0].auxVector1[i], c.expected[i]);
            EXPECT_EQ(decoded[0].auxVector2[i], c.expected[i]);
        }
    }
    EXPECT_NE(254 * kK, 254.0f / 255.0f);  // multiplied, not divided: one ulp apart
}

TEST(VertexDecoding, StaticLayout) {
    // Each packed word has a different one of its three bytes set. The single 1.0 component
    // therefore shows which decoded vector each word fills.
    StaticVertex sv{1.5f, -2.0f, 3.25f, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0.25f, 0.75f};
    const auto raw = OneStatic(sv);
    const auto v = DecodeStaticVertices(raw.data(), 1)[0];
    EXPECT_EQ(v.position[0], 1.5f);
    EXPECT_EQ(v.position[1], -2.0f);
    EXPECT_EQ(v.position[2], 3.25f);
    EXPECT_EQ(v.auxVector1[0], 1.0f);  // word at byte 12
    EXPECT_EQ(v.normal[1], 1.0f);      // word at byte 16
    EXPECT_EQ(v.auxVector2[2], 1.0f);  // word at byte 20
    EXPECT_EQ(v.uv[0], 0.25f);
    EXPECT_EQ(v.uv[1], 0.75f);
    // Static records carry no influences, so the influence indices and weights decode as zero.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v.influenceIndices[i], 0);
        EXPECT_EQ(v.influenceWeights[i], 0.0f);
    }
}

TEST(VertexDecoding, SkinnedLayout) {
    SkinnedVertex sv;
    sv.x = -32768;
    sv.y = 0;
    sv.z = 32767;
    sv.normal = 0x00FF0000u;
    sv.aux1 = 0x0000FF00u;
    sv.aux2 = 0x000000FFu;
    sv.indices[0] = 3, sv.indices[1] = 1, sv.indices[2] = 4, sv.indices[3] = 1;
    sv.weights[0] = 255, sv.weights[1] = 0, sv.weights[2] = 128, sv.weights[3] = 1;
    sv.u = 2048;
    sv.v = -1024;
    const auto raw = OneSkinned(sv);
    const auto v = DecodeSkinnedVertices(raw.data(), 1)[0];
    // Positions scale by 12/32768: -32768 gives -12, and 32767 gives 32767 × 12 / 32768 =
    // 11.9996337890625.
    EXPECT_EQ(v.position[0], -12.0f);
    EXPECT_EQ(v.position[1], 0.0f);
    EXPECT_EQ(v.position[2], 11.9996337890625f);
    EXPECT_EQ(v.normal[0], 1.0f);      // word at byte 8
    EXPECT_EQ(v.auxVector1[1], 1.0f);  // word at byte 12
    EXPECT_EQ(v.auxVector2[2], 1.0f);  // word at byte 16
    EXPECT_EQ(v.influenceIndices[0], 3);
    EXPECT_EQ(v.influenceIndices[2], 4);
    // Weights come out as their raw byte values, not scaled to 0..1.
    EXPECT_EQ(v.influenceWeights[0], 255.0f);
    EXPECT_EQ(v.influenceWeights[2], 128.0f);
    EXPECT_EQ(v.influenceWeights[3], 1.0f);
    // uv is divided by 2048: 2048 gives 1.0 and -1024 gives -0.5.
    EXPECT_EQ(v.uv[0], 1.0f);
    EXPECT_EQ(v.uv[1], -0.5f);
}

TEST(VertexDecoding, DecodesEveryVertexOfABlockAndZeroCountIsEmpty) {
    ChunkWriter w;
    for (int i = 0; i < 5; ++i)
        testing_support::WriteStaticVertex(w, {float(i), 0, 0});
    const auto raw = w.Take();
    const auto vertices = DecodeStaticVertices(raw.data(), 5);
    ASSERT_EQ(vertices.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(vertices[i].position[0], float(i));
    // A zero count yields an empty vector, even given a buffer holding records of the other type.
    EXPECT_TRUE(DecodeSkinnedVertices(raw.data(), 0).empty());
}

}  // namespace
