#pragma once

#include <cstdint>
#include <span>

#include "host/bit_array.h"
#include "host/mesh.h"
#include "platform/export.h"
#include "platform/owned_array.h"
#include "platform/win_types.h"

// A recorded change to a Mesh's vertices, computed first and applied later.
//
// WeldByThreshold merges selected vertices closer than the threshold: vertices are taken in
// index order; each joins the lowest-indexed earlier representative lying strictly closer than
// the threshold (Euclidean), or else becomes a representative itself. A merged vertex takes the
// representative's position: no averaging, and no chaining (a near b and b near c, with a not
// near c, gives {a, b} and c unless c is near a). Apply points the faces at the representatives
// and drops the merged-away vertices, keeping the order of the others; per-vertex normals move
// with their vertices. Texture vertices and texture faces are not touched.
// Vertices with a non-finite coordinate are never merged; unselected vertices are left alone.
class ZARNOK_API MeshDelta {
public:
    explicit MeshDelta(const Mesh& mesh);
    ~MeshDelta();
    MeshDelta(const MeshDelta&) = delete;
    MeshDelta& operator=(const MeshDelta&) = delete;

    // Records the weld of `mesh` (its current vertices); replaces anything recorded before.
    // TRUE when at least one vertex is merged away. A threshold that is not above zero merges
    // nothing, since no distance is below it.
    BOOL WeldByThreshold(Mesh& mesh, const BitArray& sel, float threshold);

    // Applies the recorded weld, once; does nothing when nothing was merged. `mesh` must be the
    // mesh the weld was recorded from, with the vertices it had then (asserted).
    void Apply(Mesh& mesh);

    int VertCountAfter() const { return keptCount_; }
    // Old vertex index to new vertex index, once a weld has been recorded.
    std::span<const std::uint32_t> VertexMap() const { return remap_.span(); }

private:
    int vertCount_ = 0;
    int keptCount_ = 0;
    zarnok::platform::OwnedArray<std::uint32_t> remap_;
};
