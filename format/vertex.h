#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "platform/owned_array.h"

// One decoded vertex, common to the static and the skinned layout.
struct CModelVertex {
    float position[3];
    float normal[3];
    float auxVector1[3];
    float auxVector2[3];
    std::uint8_t influenceIndices[4];
    float influenceWeights[4];
    float uv[2];
};

// Both packed layouts are 32 bytes a vertex.
inline constexpr std::size_t kPackedVertexSize = 32;

namespace vertex_detail {

// 1/255 in single precision (0x3B808081). Bytes are multiplied by it, not divided by 255,
// so that results match the game's own unpacking bit for bit.
inline constexpr float kUnpackScale = std::bit_cast<float>(0x3B808081u);
inline constexpr float kSkinnedPositionScale = 0.0003662109375f;  // 3 * 2^-13
inline constexpr float kSkinnedUvScale = 0.00048828125f;          // 2^-11

template <class T>
T Load(const std::uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// A packed vector word holds, from the least significant byte up: component 2, component 1,
// component 0, and an unused byte.
inline void Unpack(const std::uint8_t* at, float (&out)[3]) {
    out[0] = static_cast<float>(at[2]) * kUnpackScale;
    out[1] = static_cast<float>(at[1]) * kUnpackScale;
    out[2] = static_cast<float>(at[0]) * kUnpackScale;
}

}  // namespace vertex_detail

// The vertices of one record, kept as the file packs them (32 bytes each, against 76 decoded)
// and decoded when read. Reading a vertex yields a CModelVertex by value; the conversion reads
// only the fields it uses.
class CVertexArray {
public:
    enum class Layout : std::uint8_t { Static, Skinned };

    class Iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = CModelVertex;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = CModelVertex;

        Iterator(const CVertexArray* array, std::size_t i) : array_(array), i_(i) {}
        CModelVertex operator*() const { return (*array_)[i_]; }
        Iterator& operator++() {
            ++i_;
            return *this;
        }
        Iterator operator++(int) { return {array_, i_++}; }
        bool operator==(const Iterator& other) const { return i_ == other.i_; }

    private:
        const CVertexArray* array_;
        std::size_t i_;
    };

    CVertexArray() = default;
    // Copies `count` packed vertices of `layout` from `raw` (which may be unaligned).
    CVertexArray(Layout layout, const std::uint8_t* raw, std::uint32_t count);

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    Layout layout() const { return layout_; }
    CModelVertex operator[](std::size_t i) const;
    Iterator begin() const { return {this, 0}; }
    Iterator end() const { return {this, count_}; }

    void Position(std::size_t i, float (&out)[3]) const {
        using namespace vertex_detail;
        const std::uint8_t* raw = Packed(i);
        if (layout_ == Layout::Static) {
            std::memcpy(out, raw, sizeof out);
            return;
        }
        // Bytes 6 and 7 are padding.
        for (int axis = 0; axis < 3; ++axis)
            out[axis] =
                static_cast<float>(Load<std::int16_t>(raw + 2 * axis)) * kSkinnedPositionScale;
    }
    void Normal(std::size_t i, float (&out)[3]) const {
        vertex_detail::Unpack(Packed(i) + (layout_ == Layout::Static ? 16 : 8), out);
    }
    void Uv(std::size_t i, float (&out)[2]) const {
        using namespace vertex_detail;
        const std::uint8_t* raw = Packed(i);
        if (layout_ == Layout::Static) {
            std::memcpy(out, raw + 24, sizeof out);
            return;
        }
        out[0] = static_cast<float>(Load<std::int16_t>(raw + 28)) * kSkinnedUvScale;
        out[1] = static_cast<float>(Load<std::int16_t>(raw + 30)) * kSkinnedUvScale;
    }

private:
    const std::uint8_t* Packed(std::size_t i) const {
        return packed_.data() + i * kPackedVertexSize;
    }

    zarnok::platform::OwnedArray<std::uint8_t> packed_;
    std::size_t count_ = 0;
    Layout layout_ = Layout::Static;
};

// The `count` consecutive packed vertices starting at `raw` (which may be unaligned).
CVertexArray DecodeStaticVertices(const std::uint8_t* raw, std::uint32_t count);
CVertexArray DecodeSkinnedVertices(const std::uint8_t* raw, std::uint32_t count);
