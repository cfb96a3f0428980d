#pragma once

#include <cstddef>
#include <cstdint>

#include "host/bit_array.h"
#include "host/point3.h"

namespace host_detail {

// For each of `count` vertices, the index of the vertex it merges into (itself when kept), by the
// rule MeshDelta documents. Returns how many vertices merge into another.
std::size_t FindWeldRepresentatives(const Point3* verts, std::size_t count, const BitArray& sel,
                                    float threshold, std::uint32_t* rep);

}  // namespace host_detail
