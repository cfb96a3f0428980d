// Finding weld representatives on a uniform grid.
//
// Representatives are listed in cubic cells of edge kCellScale * threshold. A vertex looks for
// representatives in the cells that its box of half-edge `threshold` touches: one or two per
// axis, as the box is narrower than a cell. Two representatives are never closer than the
// threshold, so a cell lists a bounded number of them: the work per vertex is bounded and the
// whole weld linear in the vertex count. Larger cells mean fewer cells to look at per vertex
// and fewer cells in all; the price is longer lists only where representatives are packed
// closely, which welded meshes are not.
//
// Coordinates so large that cell numbers would pass 2^26 are placed on that axis by their
// exact value instead: at that magnitude neighbouring floats are farther apart than the
// threshold, so a vertex within the threshold has the very same coordinate there.

#include "host/weld_clusters.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "host/zeroed_block.h"

namespace host_detail {
namespace {

constexpr double kCellScale = 8.0;
// Beyond 2^26 cells the rounding of cell numbers could outgrow the search box's margin.
constexpr double kGridLimit = 67108864.0;
constexpr std::int64_t kExactAxis = std::int64_t{1} << 40;
constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

std::int64_t FloorToInt(double q) {
    const auto i = static_cast<std::int64_t>(q);  // |q| < 2^27 here, so the cast is defined
    return i - (q < static_cast<double>(i));
}

// The cell hash is keyed by numbers drawn once per process. A fixed hash would let a file choose
// cells whose hashes crowd one stretch of the table, and linear probing would then walk along
// all of them for every insertion and lookup; cells cannot be chosen against an unknown key.
struct CellHashKey {
    std::uint64_t k[4];
};

const CellHashKey& ProcessCellHashKey() {
    static const CellHashKey key = [] {
        std::random_device device;
        CellHashKey drawn;
        for (std::uint64_t& k : drawn.k)
            k = std::uint64_t{device()} << 32 ^ device();
        return drawn;
    }();
    return key;
}

// The high and low halves of the 128-bit product, folded together.
[[gnu::always_inline]] inline std::uint64_t MultiplyFold(std::uint64_t a, std::uint64_t b) {
#ifdef __SIZEOF_INT128__
    __extension__ using Wide = unsigned __int128;
    const Wide product = static_cast<Wide>(a) * b;
    return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
#else
    // 32-bit targets have no 128-bit integers: the same product from 32-bit halves.
    const std::uint64_t aLow = a & 0xFFFFFFFF, aHigh = a >> 32;
    const std::uint64_t bLow = b & 0xFFFFFFFF, bHigh = b >> 32;
    const std::uint64_t lowLow = aLow * bLow, lowHigh = aLow * bHigh;
    const std::uint64_t highLow = aHigh * bLow, highHigh = aHigh * bHigh;
    const std::uint64_t middle = (lowLow >> 32) + (lowHigh & 0xFFFFFFFF) + (highLow & 0xFFFFFFFF);
    const std::uint64_t low = (middle << 32) | (lowLow & 0xFFFFFFFF);
    const std::uint64_t high = highHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32);
    return low ^ high;
#endif
}

// The keyed hash of cell (x, y, z), taken in two steps so that a walk over neighbouring cells
// mixes each (x, y) once.
struct CellHash {
    CellHashKey key;
    std::uint64_t XY(std::int64_t x, std::int64_t y) const {
        return MultiplyFold(static_cast<std::uint64_t>(x) ^ key.k[0],
                            static_cast<std::uint64_t>(y) ^ key.k[1]);
    }
    std::uint32_t Z(std::uint64_t xy, std::int64_t z) const {
        return static_cast<std::uint32_t>(
            MultiplyFold(xy ^ key.k[2], static_cast<std::uint64_t>(z) ^ key.k[3]));
    }
    std::uint32_t Of(std::int64_t x, std::int64_t y, std::int64_t z) const {
        return Z(XY(x, y), z);
    }
};

// Open-addressed map from a cell's hash to the newest representative in it. A slot holds only
// the representative's number, which carries the cell's hash: an empty slot costs 4 bytes.
// Cells whose hashes collide share one list, which costs a few distance tests and never a
// wrong answer.
class CellTable {
public:
    explicit CellTable(std::size_t expectedCells) {
        std::size_t capacity = 16;  // small meshes are the many: they get small tables
        while (capacity < 2 * expectedCells)
            capacity *= 2;
        Allocate(capacity);
    }

    // Slots looked at so far, by lookups, insertions and growth.
    std::size_t Visits() const { return visits_; }
    std::size_t Bytes() const { return (mask_ + 1) * sizeof(std::uint32_t); }

    template <class HashOf>
    std::uint32_t Head(std::uint32_t hash, HashOf hashOf) const {
        for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
            ++visits_;
            const std::uint32_t slot = slots_[i];
            if (slot == 0)
                return kNone;
            if (hashOf(slot - 1) == hash)
                return slot - 1;
        }
    }

    // Makes `entry` the head of the cell's list; returns the previous head or kNone.
    template <class HashOf>
    std::uint32_t Push(std::uint32_t hash, std::uint32_t entry, HashOf hashOf) {
        if (2 * (used_ + 1) > mask_ + 1)
            Grow(hashOf);
        for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
            ++visits_;
            std::uint32_t& slot = slots_[i];
            if (slot == 0) {
                slot = entry + 1;
                ++used_;
                return kNone;
            }
            if (hashOf(slot - 1) == hash) {
                const std::uint32_t previous = slot - 1;
                slot = entry + 1;
                return previous;
            }
        }
    }

private:
    struct Free {
        void operator()(std::uint32_t* slots) const noexcept { FreeBlock(slots); }
    };

    void Allocate(std::size_t capacity) {
        slots_.reset(static_cast<std::uint32_t*>(AllocateZeroed(capacity, sizeof(std::uint32_t))));
        mask_ = capacity - 1;
    }
    template <class HashOf>
    void Grow(HashOf hashOf) {
        std::unique_ptr<std::uint32_t[], Free> old = std::move(slots_);
        const std::size_t oldCapacity = mask_ + 1;
        Allocate(2 * oldCapacity);
        for (std::size_t i = 0; i < oldCapacity; ++i) {
            if (old[i] == 0)
                continue;
            std::size_t j = hashOf(old[i] - 1) & mask_;
            for (++visits_; slots_[j] != 0; ++visits_)
                j = (j + 1) & mask_;
            slots_[j] = old[i];
        }
    }

    std::unique_ptr<std::uint32_t[], Free> slots_;
    std::size_t mask_ = 0;
    std::size_t used_ = 0;
    mutable std::size_t visits_ = 0;
};

// A representative, with its position copied so that the search reads a small array filled in
// vertex order rather than the whole vertex array.
struct Representative {
    Point3 position;
    std::uint32_t vertex;
    std::uint32_t next;  // the previous representative listed in the same cell, or kNone
    std::uint32_t cell;  // hash of its cell
};

// A position met lately and the vertex its copies merge into (kNone: unused entry).
struct RecentPosition {
    Point3 position;
    std::uint32_t vertex = kNone;
};

// The cache has 2^bits entries: as many as the vertices, up to 4096, so that the many small
// meshes of a model do not each clear a cache sized for a large one.
constexpr int kMinRecentBits = 4;
constexpr int kMaxRecentBits = 12;

int RecentBits(std::size_t count) {
    return std::clamp(static_cast<int>(std::bit_width(count)), kMinRecentBits, kMaxRecentBits);
}

std::size_t RecentSlot(const Point3& p, int bits) {
    const std::uint64_t mixed = std::uint64_t{std::bit_cast<std::uint32_t>(p.x)} * 0x9E3779B1u ^
                                std::uint64_t{std::bit_cast<std::uint32_t>(p.y)} * 0x85EBCA77u ^
                                std::uint64_t{std::bit_cast<std::uint32_t>(p.z)} * 0xC2B2AE3Du;
    return static_cast<std::size_t>((mixed ^ mixed >> 17) * 0x9E3779B97F4A7C15ull >> (64 - bits));
}

bool IsFinite(const Point3& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

double Distance2(const Point3& a, const Point3& b) {
    const double dx = double{a.x} - b.x;
    const double dy = double{a.y} - b.y;
    const double dz = double{a.z} - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// An infinite threshold is met by every pair of finite points.
std::size_t WeldAll(const Point3* verts, std::size_t count, const BitArray& sel,
                    std::uint32_t* rep) {
    std::size_t merged = 0;
    std::uint32_t first = kNone;
    for (std::size_t i = 0; i < count; ++i) {
        rep[i] = static_cast<std::uint32_t>(i);
        if (!sel[static_cast<int>(i)] || !IsFinite(verts[i]))
            continue;
        if (first == kNone) {
            first = static_cast<std::uint32_t>(i);
        } else {
            rep[i] = first;
            ++merged;
        }
    }
    return merged;
}

// Where a point lies on the grid: its scaled coordinates, its cell, and which axes place it by
// exact value.
struct GridPlace {
    double q[3];
    std::int64_t own[3];
    bool exact[3];
};

// The representatives found so far and the grid that finds them near a point.
class WeldSearch {
    // The cell of representative r, as the cell table asks for it.
    auto CellOf() const {
        return [this](std::uint32_t r) { return reps_[r].cell; };
    }

public:
    WeldSearch(std::size_t count, float threshold)
        : limit2_(double{threshold} * threshold),
          toCell_(1.0 / (kCellScale * threshold)),
          table_(count / 4),
          recentBits_(RecentBits(count)),
          recent_(std::size_t{1} << recentBits_),
          hash_{ProcessCellHashKey()} {
        reps_.reserve(count / 4 + 16);
    }

    // The vertex that vertex `i`, at `p`, merges into: `i` itself when it is kept, and then
    // listed as a representative.
    [[gnu::always_inline]] std::uint32_t Merge(const Point3& p, std::uint32_t i) {
        // Copies of a vertex tend to follow each other closely: a small cache of recent
        // positions finds most of them without touching the cell table.
        RecentPosition& recent = recent_[RecentSlot(p, recentBits_)];
        if (recent.position == p && recent.vertex != kNone)
            return recent.vertex;
        const GridPlace place = Place(p);
        const std::uint32_t ownCell = hash_.Of(place.own[0], place.own[1], place.own[2]);
        std::uint32_t best = kNone;
        if (!SearchOwnCell(p, ownCell, best))
            SearchNeighbours(p, place, best);
        recent = {p, best != kNone ? best : i};
        if (best != kNone)
            return best;
        const auto ordinal = static_cast<std::uint32_t>(reps_.size());
        reps_.push_back({p, i, kNone, ownCell});
        reps_.back().next = table_.Push(ownCell, ordinal, CellOf());
        return i;
    }

    WeldWork Work() const {
        return {table_.Visits(), distanceTests_,
                table_.Bytes() + recent_.size() * sizeof(RecentPosition) +
                    reps_.capacity() * sizeof(Representative)};
    }

private:
    GridPlace Place(const Point3& p) const {
        GridPlace place;
        for (int a = 0; a < 3; ++a) {
            place.q[a] = p[a] * toCell_;
            place.exact[a] = !(std::abs(place.q[a]) < kGridLimit);
            place.own[a] = place.exact[a] ? kExactAxis + std::bit_cast<std::uint32_t>(p[a])
                                          : FloorToInt(place.q[a]);
        }
        return place;
    }

    // Lowers `best` to the lowest-indexed representative of the point's own cell within the
    // threshold. An identical one ends the search, and then this returns true: it would itself
    // have joined any earlier representative within reach.
    bool SearchOwnCell(const Point3& p, std::uint32_t ownCell, std::uint32_t& best) {
        for (std::uint32_t r = table_.Head(ownCell, CellOf()); r != kNone; r = reps_[r].next) {
            ++distanceTests_;
            if (reps_[r].position == p) {
                best = reps_[r].vertex;
                return true;
            }
            if (reps_[r].vertex < best && Distance2(reps_[r].position, p) < limit2_)
                best = reps_[r].vertex;
        }
        return false;
    }

    // The same over the other cells the point's search box touches.
    void SearchNeighbours(const Point3& p, const GridPlace& place, std::uint32_t& best) {
        // The search box is a little wider than the threshold, so rounding in the distance test
        // can never accept a representative outside the cells searched.
        constexpr double kReach = 1.0 / kCellScale * (1.0 + 1.0 / (1 << 20));
        std::int64_t lo[3];
        std::int64_t hi[3];
        for (int a = 0; a < 3; ++a) {
            lo[a] = place.exact[a] ? place.own[a] : FloorToInt(place.q[a] - kReach);
            hi[a] = place.exact[a] ? place.own[a] : FloorToInt(place.q[a] + kReach);
        }
        for (std::int64_t x = lo[0]; x <= hi[0]; ++x) {
            for (std::int64_t y = lo[1]; y <= hi[1]; ++y) {
                const std::uint64_t xy = hash_.XY(x, y);
                for (std::int64_t z = lo[2]; z <= hi[2]; ++z) {
                    if (x == place.own[0] && y == place.own[1] && z == place.own[2])
                        continue;
                    for (std::uint32_t r = table_.Head(hash_.Z(xy, z), CellOf()); r != kNone;
                         r = reps_[r].next) {
                        ++distanceTests_;
                        if (reps_[r].vertex < best && Distance2(reps_[r].position, p) < limit2_)
                            best = reps_[r].vertex;
                    }
                }
            }
        }
    }

    const double limit2_;
    const double toCell_;
    CellTable table_;
    std::vector<Representative> reps_;
    const int recentBits_;
    std::vector<RecentPosition> recent_;
    const CellHash hash_;
    std::size_t distanceTests_ = 0;
};

}  // namespace

std::size_t FindWeldRepresentatives(const Point3* verts, std::size_t count, const BitArray& sel,
                                    float threshold, std::uint32_t* rep, WeldWork* work) {
    if (std::isinf(threshold) && threshold > 0)
        return WeldAll(verts, count, sel, rep);
    if (!(threshold > 0)) {
        for (std::size_t i = 0; i < count; ++i)
            rep[i] = static_cast<std::uint32_t>(i);
        return 0;
    }
    WeldSearch search(count, threshold);
    std::size_t merged = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const auto self = static_cast<std::uint32_t>(i);
        rep[i] = self;
        if (!sel[static_cast<int>(i)] || !IsFinite(verts[i]))
            continue;
        rep[i] = search.Merge(verts[i], self);
        merged += rep[i] != self;
    }
    if (work != nullptr)
        *work = search.Work();
    return merged;
}

}  // namespace host_detail
