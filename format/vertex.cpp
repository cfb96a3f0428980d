#include "format/vertex.h"

#include <bit>
#include <cstring>

namespace {

// 1/255 in single precision (0x3B808081). Bytes are multiplied by it, not divided by 255,
// so that results match the game's own unpacking bit for bit.
constexpr float kUnpackScale = std::bit_cast<float>(0x3B808081u);
constexpr float kSkinnedPositionScale = 0.0003662109375f;  // 3 * 2^-13
constexpr float kSkinnedUvScale = 0.00048828125f;          // 2^-11

template <class T>
T Load(const std::uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// A packed vector word holds, from the least significant byte up: component 2, component 1,
// component 0, and an unused byte.
void Unpack(const std::uint8_t* at, float (&out)[3]) {
    out[0] = static_cast<float>(at[2]) * kUnpackScale;
    out[1] = static_cast<float>(at[1]) * kUnpackScale;
    out[2] = static_cast<float>(at[0]) * kUnpackScale;
}

}  // namespace

CVertexArray DecodeStaticVertices(const std::uint8_t* raw, std::uint32_t count) {
    CVertexArray vertices(count);
    for (CModelVertex& v : vertices) {
        v.position[0] = Load<float>(raw + 0);
        v.position[1] = Load<float>(raw + 4);
        v.position[2] = Load<float>(raw + 8);
        Unpack(raw + 12, v.auxVector1);
        Unpack(raw + 16, v.normal);
        Unpack(raw + 20, v.auxVector2);
        std::memset(v.influenceIndices, 0, sizeof v.influenceIndices);
        std::memset(v.influenceWeights, 0, sizeof v.influenceWeights);
        v.uv[0] = Load<float>(raw + 24);
        v.uv[1] = Load<float>(raw + 28);
        raw += kPackedVertexSize;
    }
    return vertices;
}

CVertexArray DecodeSkinnedVertices(const std::uint8_t* raw, std::uint32_t count) {
    CVertexArray vertices(count);
    for (CModelVertex& v : vertices) {
        // Bytes 6 and 7 are padding.
        for (int axis = 0; axis < 3; ++axis) {
            v.position[axis] =
                static_cast<float>(Load<std::int16_t>(raw + 2 * axis)) * kSkinnedPositionScale;
        }
        Unpack(raw + 8, v.normal);
        Unpack(raw + 12, v.auxVector1);
        Unpack(raw + 16, v.auxVector2);
        std::memcpy(v.influenceIndices, raw + 20, 4);
        for (int i = 0; i < 4; ++i)
            v.influenceWeights[i] = static_cast<float>(raw[24 + i]);
        v.uv[0] = static_cast<float>(Load<std::int16_t>(raw + 28)) * kSkinnedUvScale;
        v.uv[1] = static_cast<float>(Load<std::int16_t>(raw + 30)) * kSkinnedUvScale;
        raw += kPackedVertexSize;
    }
    return vertices;
}
