#include "host/mesh_delta.h"

#include <cassert>

#include "host/weld_clusters.h"
#include "host/zeroed_block.h"

MeshDelta::MeshDelta(const Mesh& mesh) : vertCount_(mesh.VertCount()), keptCount_(vertCount_) {}

MeshDelta::~MeshDelta() = default;

BOOL MeshDelta::WeldByThreshold(Mesh& mesh, const BitArray& sel, float threshold) {
    vertCount_ = mesh.VertCount();
    const auto count = static_cast<std::size_t>(vertCount_);
    remap_ = zarnok::platform::OwnedArray<std::uint32_t>(count);
    const std::size_t merged =
        host_detail::FindWeldRepresentatives(mesh.verts, count, sel, threshold, remap_.data());

    // Representatives come before the vertices merged into them, so one pass in index order
    // turns representative indices into compacted ones.
    std::uint32_t kept = 0;
    for (std::size_t i = 0; i < count; ++i)
        remap_[i] = remap_[i] == i ? kept++ : remap_[remap_[i]];
    keptCount_ = static_cast<int>(kept);
    return merged != 0 ? TRUE : FALSE;
}

void MeshDelta::Apply(Mesh& mesh) {
    if (keptCount_ == vertCount_)
        return;
    assert(mesh.VertCount() == vertCount_ && "applied to a mesh of another vertex count");
    assert(remap_.size() == static_cast<std::size_t>(vertCount_));

    // A vertex that stays is the one whose new index comes next; merged ones point back.
    std::uint32_t kept = 0;
    for (int i = 0; i < vertCount_; ++i) {
        if (remap_[i] != kept)
            continue;
        mesh.verts[kept] = mesh.verts[i];
        mesh.vertNormals_[kept] = mesh.vertNormals_[i];
        ++kept;
    }

    const DWORD limit = static_cast<DWORD>(vertCount_);
    const int faceCount = mesh.FaceCount();
    for (int f = 0; f < faceCount; ++f) {
        for (DWORD& v : mesh.faces[f].v) {
            if (v < limit)
                v = remap_[v];
        }
    }
    // The arrays shrink to the vertices kept, so that a mesh welded down to a fraction of its
    // vertices does not keep the rest allocated.
    mesh.verts = host_detail::Reallocate(mesh.verts, keptCount_, keptCount_, true);
    mesh.vertNormals_ = host_detail::Reallocate(mesh.vertNormals_, keptCount_, keptCount_, true);
    mesh.vertAlloc_ = keptCount_;
    mesh.numVerts = keptCount_;
    mesh.DropFaceNormals();
    vertCount_ = keptCount_;  // applied once; the mesh now has the new count
}
