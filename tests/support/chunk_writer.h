#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// Builds model files in memory: raw little-endian values, and chunks whose size fields are
// written when they are closed (or given explicitly, to make malformed files).
class ChunkWriter {
public:
    ChunkWriter& U8(std::uint8_t v) {
        bytes_.push_back(v);
        return *this;
    }
    ChunkWriter& U16(std::uint16_t v) { return Raw(&v, 2); }
    ChunkWriter& I16(std::int16_t v) { return Raw(&v, 2); }
    ChunkWriter& U32(std::uint32_t v) { return Raw(&v, 4); }
    ChunkWriter& F32(float v) { return Raw(&v, 4); }
    ChunkWriter& Raw(const void* data, std::size_t size) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        bytes_.insert(bytes_.end(), p, p + size);
        return *this;
    }
    ChunkWriter& Bytes(const std::vector<std::uint8_t>& data) {
        return Raw(data.data(), data.size());
    }
    ChunkWriter& Zeros(std::size_t n) {
        bytes_.insert(bytes_.end(), n, 0);
        return *this;
    }
    // A NUL-terminated string.
    ChunkWriter& Str(std::string_view s) {
        Raw(s.data(), s.size());
        return U8(0);
    }

    // Opens a chunk; its size is patched by End() unless `forcedSize` is given.
    ChunkWriter& Begin(std::uint32_t id) {
        U32(id);
        open_.push_back(bytes_.size());
        return U32(0);
    }
    ChunkWriter& End() {
        const std::size_t at = open_.back();
        open_.pop_back();
        const auto size = static_cast<std::uint32_t>(bytes_.size() - at - 4);
        std::memcpy(bytes_.data() + at, &size, 4);
        return *this;
    }
    // Ends a chunk but writes `size` into its size field instead of the true payload size.
    ChunkWriter& EndWithSize(std::uint32_t size) {
        const std::size_t at = open_.back();
        open_.pop_back();
        std::memcpy(bytes_.data() + at, &size, 4);
        return *this;
    }

    const std::vector<std::uint8_t>& Data() const { return bytes_; }
    std::vector<std::uint8_t> Take() { return std::move(bytes_); }
    std::size_t Size() const { return bytes_.size(); }

private:
    std::vector<std::uint8_t> bytes_;
    std::vector<std::size_t> open_;
};

// One static vertex in the 32-byte file layout.
struct StaticVertex {
    float x = 0, y = 0, z = 0;
    std::uint32_t aux1 = 0, normal = 0, aux2 = 0;
    float u = 0, v = 0;
};

inline void WriteStaticVertex(ChunkWriter& w, const StaticVertex& v) {
    w.F32(v.x).F32(v.y).F32(v.z).U32(v.aux1).U32(v.normal).U32(v.aux2).F32(v.u).F32(v.v);
}

// One skinned vertex in the 32-byte file layout.
struct SkinnedVertex {
    std::int16_t x = 0, y = 0, z = 0;
    std::uint32_t normal = 0, aux1 = 0, aux2 = 0;
    std::uint8_t indices[4] = {};
    std::uint8_t weights[4] = {};
    std::int16_t u = 0, v = 0;
};

inline void WriteSkinnedVertex(ChunkWriter& w, const SkinnedVertex& v) {
    w.I16(v.x).I16(v.y).I16(v.z).U16(0).U32(v.normal).U32(v.aux1).U32(v.aux2);
    w.Raw(v.indices, 4).Raw(v.weights, 4).I16(v.u).I16(v.v);
}

}  // namespace testing_support
