/*
 * Builds vertex arrays from packed bytes and decodes one vertex at a time on demand. The
 * constructor copies the raw bytes unchanged, and indexing combines the array's Position, Normal
 * and Uv accessors with layout-specific reads of the remaining fields.
 */
#include "format/vertex.h"

using namespace vertex_detail;

CVertexArray::CVertexArray(Layout layout, const std::uint8_t* raw, std::uint32_t count)
    : packed_(std::size_t{count} * kPackedVertexSize), count_(count), layout_(layout) {
    // With a count of zero nothing is copied, so `raw` may be null for an empty array.
    if (count != 0)
        std::memcpy(packed_.data(), raw, packed_.size());
}

CModelVertex CVertexArray::operator[](std::size_t i) const {
    CModelVertex v;
    const std::uint8_t* raw = Packed(i);
    Position(i, v.position);
    Normal(i, v.normal);
    Uv(i, v.uv);
    // The static layout has no influences, so both influence arrays are zeroed.
    if (layout_ == Layout::Static) {
        Unpack(raw + 12, v.auxVector1);
        Unpack(raw + 20, v.auxVector2);
        std::memset(v.influenceIndices, 0, sizeof v.influenceIndices);
        std::memset(v.influenceWeights, 0, sizeof v.influenceWeights);
    } else {
        Unpack(raw + 12, v.auxVector1);
        Unpack(raw + 16, v.auxVector2);
        std::memcpy(v.influenceIndices, raw + 20, 4);
        for (int k = 0; k < 4; ++k)
            v.influenceWeights[k] = static_cast<float>(raw[24 + k]);
    }
    return v;
}

CVertexArray DecodeStaticVertices(const std::uint8_t* raw, std::uint32_t count) {
    return {CVertexArray::Layout::Static, raw, count};
}

CVertexArray DecodeSkinnedVertices(const std::uint8_t* raw, std::uint32_t count) {
    return {CVertexArray::Layout::Skinned, raw, count};
}
