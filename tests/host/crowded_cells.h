#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/point3.h"

namespace testing_support {

// Weld inputs that attack a hash table of grid cells whose hash is fixed and known: `count`
// points, each at the centre of its own cell of edge 8 * threshold, in cells whose hashes
// under such a function (a multiply-xor hash of the three cell numbers) agree in their low
// `tableBits` bits up to `window`. Linear probing in a table of up to 2^tableBits slots then
// meets all of them in one run of occupied slots.
inline std::uint32_t FixedCellHash(std::int64_t x, std::int64_t y, std::int64_t z) {
    std::uint64_t h = static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<std::uint64_t>(y) * 0xC2B2AE3D27D4EB4Full;
    h ^= static_cast<std::uint64_t>(z) * 0x165667B19E3779F9ull;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    return static_cast<std::uint32_t>(h >> 32);
}

inline Point3 CellCentre(std::int64_t x, std::int64_t y, std::int64_t z, float threshold) {
    const double edge = 8.0 * threshold;
    return Point3(static_cast<float>((static_cast<double>(x) + 0.5) * edge),
                  static_cast<float>((static_cast<double>(y) + 0.5) * edge),
                  static_cast<float>((static_cast<double>(z) + 0.5) * edge));
}

inline std::vector<Point3> CrowdedCellPoints(std::size_t count, float threshold, int tableBits,
                                             std::uint32_t window) {
    const std::uint32_t mask = (std::uint32_t{1} << tableBits) - 1;
    std::vector<Point3> points;
    points.reserve(count);
    // Cells are scanned in growing cubes around the origin's corner, so coordinates stay small.
    for (std::int64_t side = 1; points.size() < count; side *= 2) {
        points.clear();
        for (std::int64_t x = 0; x < side && points.size() < count; ++x)
            for (std::int64_t y = 0; y < side && points.size() < count; ++y)
                for (std::int64_t z = 0; z < side && points.size() < count; ++z)
                    if ((FixedCellHash(x, y, z) & mask) < window)
                        points.push_back(CellCentre(x, y, z, threshold));
    }
    return points;
}

// The same number of points at cell centres of a compact block of cells: an ordinary input.
inline std::vector<Point3> BlockCellPoints(std::size_t count, float threshold) {
    std::int64_t side = 1;
    while (static_cast<std::size_t>(side * side * side) < count)
        ++side;
    std::vector<Point3> points;
    points.reserve(count);
    for (std::int64_t x = 0; x < side && points.size() < count; ++x)
        for (std::int64_t y = 0; y < side && points.size() < count; ++y)
            for (std::int64_t z = 0; z < side && points.size() < count; ++z)
                points.push_back(CellCentre(x, y, z, threshold));
    return points;
}

}  // namespace testing_support
