#include "bench/synthetic_model.h"

#include <algorithm>
#include <cmath>

#include "format/chunk_ids.h"
#include "tests/support/chunk_writer.h"

namespace bench_support {

std::vector<std::uint8_t> MakeModelFile(std::uint32_t vertexCount, VertexLayout layout) {
    constexpr std::uint32_t kRecord = 65535;  // a multiple of 3: whole triangles per record
    testing_support::ChunkWriter w;
    w.Begin(CHUNK_MESH_LIST);
    for (std::uint32_t first = 0; first < vertexCount; first += kRecord) {
        const std::uint32_t n = std::min(kRecord, vertexCount - first);
        w.Begin(0);
        w.Begin(MESH_CHUNK_NAMES).Str("bench\\sheet").Str("bench\\sheet_mat").Str("").End();
        if (layout == VertexLayout::Static) {
            w.Begin(MESH_CHUNK_STATIC_VERTS).U32(0).U32(n);
        } else {
            w.Begin(MESH_CHUNK_SKINNED_VERTS).U8(1).U8(0).Zeros(60).U32(n);
        }
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint32_t g = first + i;
            const float x = static_cast<float>(g % 1024) * 0.01f;
            const float z = static_cast<float>(g / 1024) * 0.01f;
            const float y = 0.1f * std::sin(x * 3.0f) * std::cos(z * 2.0f);
            if (layout == VertexLayout::Static) {
                testing_support::WriteStaticVertex(
                    w, {x, y, z, 0x00808080u, 0x0080FF80u, 0x00808080u, x, z});
            } else {
                testing_support::SkinnedVertex v;
                v.x = static_cast<std::int16_t>(x * 100);
                v.y = static_cast<std::int16_t>(y * 100);
                v.z = static_cast<std::int16_t>(z * 100);
                v.normal = 0x0080FF80u;
                v.weights[0] = 255;
                v.u = static_cast<std::int16_t>(g % 2048);
                v.v = static_cast<std::int16_t>(g / 2048 % 2048);
                testing_support::WriteSkinnedVertex(w, v);
            }
        }
        w.End();
        w.Begin(MESH_CHUNK_INDICES).U32(n - n % 3);
        for (std::uint32_t i = 0; i < n - n % 3; ++i)
            w.U16(static_cast<std::uint16_t>(i));
        w.End();
        w.End();
    }
    w.End();
    return w.Take();
}

}  // namespace bench_support
