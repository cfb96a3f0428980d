#pragma once

#include <cstddef>
#include <cstdint>

#include "host/bit_array.h"
#include "host/point3.h"
#include "platform/export.h"

namespace host_detail {

// What a weld cost, in steps that do not depend on the machine.
struct WeldWork {
    std::size_t cellSlotVisits = 0;  // slots of the cell table looked at
    std::size_t distanceTests = 0;   // representatives compared with a vertex
    std::size_t scratchBytes = 0;    // working memory the search held at its end
};

// For each of `count` vertices, the index of the vertex it merges into (itself when kept), by the
// rule MeshDelta documents. Returns how many vertices merge into another; `work`, when given,
// receives what the search cost.
ZARNOK_API std::size_t FindWeldRepresentatives(const Point3* verts, std::size_t count,
                                               const BitArray& sel, float threshold,
                                               std::uint32_t* rep, WeldWork* work = nullptr);

}  // namespace host_detail
