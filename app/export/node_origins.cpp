#include "app/export/node_origins.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <unordered_map>

#include "format/model.h"
#include "host/mesh.h"
#include "host/node.h"
#include "host/object.h"
#include "host/scene.h"

namespace zarnok::exporting {
namespace {

// How far a host vertex may lie from the file vertex it was made from: the weld moves vertices
// by less than 0.001, and the margin covers rounding.
constexpr float kWeldSlack = 0.002f;

// Two file normals are one normal when they lie within 2 degrees of each other (the cosine
// below). A packed component's step is 2/255 of a unit normal: a step in every component turns
// it by under a degree, so rounding never reaches the bound, and edges a file means to be hard
// are far wider.
constexpr float kSameNormal = 0.99939083f;

bool Near(float host, float file) {
    return host == file || std::abs(host - file) <= kWeldSlack ||
           (std::isnan(host) && std::isnan(file));
}

// A normal's three components' bits, mixed (splitmix64's finaliser) into one hash.
struct BitsHash {
    std::size_t operator()(const std::array<std::uint32_t, 3>& bits) const {
        std::uint64_t h = (std::uint64_t{bits[0]} << 32 | bits[1]) ^
                          std::uint64_t{bits[2]} * 0x9E3779B97F4A7C15ull;
        h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
        h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
        return static_cast<std::size_t>(h ^ (h >> 31));
    }
};

// Numbers for the distinct normals of a record's vertices, given out as vertices are asked for.
class NormalKeys {
public:
    explicit NormalKeys(const CModelMesh& record)
        : record_(record), keyOf_(record.vertexCount, kUnknown) {}

    std::uint32_t Of(std::uint32_t vertex) {
        std::uint32_t& key = keyOf_[vertex];
        if (key == kUnknown) {
            float normal[3];
            record_.vertices.Normal(vertex, normal);
            const std::array<std::uint32_t, 3> bits = {std::bit_cast<std::uint32_t>(normal[0]),
                                                       std::bit_cast<std::uint32_t>(normal[1]),
                                                       std::bit_cast<std::uint32_t>(normal[2])};
            const auto [known, added] =
                distinct_.try_emplace(bits, static_cast<std::uint32_t>(directions_.size()));
            // Tools store each component c of a unit normal as the byte nearest (c + 1) * 127.5,
            // which the decoding reads as (c + 1) / 2: directions are compared as written, since
            // in the decoded form two normals far apart can lie a degree from each other.
            if (added)
                directions_.push_back(
                    Point3(2 * normal[0] - 1, 2 * normal[1] - 1, 2 * normal[2] - 1).Normalize());
            key = known->second;
        }
        return key;
    }

    // Whether the normals of two keys are one normal as the file means it (see kSameNormal).
    bool Same(std::uint32_t a, std::uint32_t b) const {
        return a == b || DotProd(directions_[a], directions_[b]) >= kSameNormal;
    }

private:
    static constexpr std::uint32_t kUnknown = std::numeric_limits<std::uint32_t>::max();
    const CModelMesh& record_;
    std::vector<std::uint32_t> keyOf_;
    std::unordered_map<std::array<std::uint32_t, 3>, std::uint32_t, BitsHash> distinct_;
    std::vector<Point3> directions_;  // by key, unit length (zero for a zero normal)
};

// Merges, at each host vertex, the keys of normals that are one normal: a tool that wrote the
// file rounds one normal to bytes a step apart on either side of a seam, and those corners must
// stay smooth. Merging follows chains of near normals, which few normals at one vertex make short.
void MergeNearNormals(const Mesh& mesh, const NormalKeys& normals,
                      std::vector<std::uint32_t>& keys) {
    // The distinct keys at each vertex, as a chain through `next` from `first[vertex]`: most
    // vertices carry one or two, so a corner's entry is found comparing few keys, and nothing
    // is sorted but a vertex's own few keys.
    constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
    struct Entry {
        std::uint32_t key;
        std::uint32_t next;
        std::uint32_t merged;  // the smallest key chained to this one by near normals
    };
    std::vector<std::uint32_t> first(static_cast<std::size_t>(std::max(mesh.numVerts, 0)), kNone);
    std::vector<Entry> entries;
    entries.reserve(first.size());
    std::vector<std::uint32_t> entryOf(keys.size());
    for (std::size_t corner = 0; corner < keys.size(); ++corner) {
        std::uint32_t* link = &first[mesh.faces[corner / 3].v[corner % 3]];
        while (*link != kNone && entries[*link].key != keys[corner])
            link = &entries[*link].next;
        // `link` may point into `entries`, which a new entry can move: the index is kept apart.
        std::uint32_t entry = *link;
        if (entry == kNone) {
            entry = static_cast<std::uint32_t>(entries.size());
            *link = entry;
            entries.push_back({keys[corner], kNone, keys[corner]});
        }
        entryOf[corner] = entry;
    }
    std::vector<std::uint32_t> distinct;  // one vertex's entries, by key
    std::vector<std::size_t> root;
    const auto find = [&root](std::size_t i) {
        while (root[i] != i)
            i = root[i] = root[root[i]];
        return i;
    };
    for (const std::uint32_t head : first) {
        // Most vertices carry one normal: nothing to merge.
        if (head == kNone || entries[head].next == kNone)
            continue;
        distinct.clear();
        for (std::uint32_t e = head; e != kNone; e = entries[e].next)
            distinct.push_back(e);
        std::sort(distinct.begin(), distinct.end(), [&entries](std::uint32_t a, std::uint32_t b) {
            return entries[a].key < entries[b].key;
        });
        root.resize(distinct.size());
        std::iota(root.begin(), root.end(), 0);
        for (std::size_t i = 0; i < distinct.size(); ++i) {
            for (std::size_t j = i + 1; j < distinct.size(); ++j) {
                if (normals.Same(entries[distinct[i]].key, entries[distinct[j]].key))
                    root[std::max(find(i), find(j))] = std::min(find(i), find(j));
            }
        }
        // Each key takes the smallest key it is chained to: roots are the smallest indices.
        for (std::size_t i = 0; i < distinct.size(); ++i)
            entries[distinct[i]].merged = entries[distinct[find(i)]].key;
    }
    for (std::size_t corner = 0; corner < keys.size(); ++corner)
        keys[corner] = entries[entryOf[corner]].merged;
}

// The corner keys of `mesh` when it was built from `record`; nothing when it was not.
std::optional<std::vector<std::uint32_t>> Trace(const Mesh& mesh, const CModelMesh& record) {
    const std::uint32_t triangles = record.indexCount / 3 - record.invalidTriangles;
    if (mesh.getNumTVerts() < 0 ||
        static_cast<std::uint32_t>(mesh.getNumTVerts()) != record.vertexCount ||
        mesh.getNumTVFaces() != mesh.numFaces || mesh.numFaces < 0 ||
        static_cast<std::uint32_t>(mesh.numFaces) > triangles)
        return std::nullopt;
    NormalKeys normals(record);
    std::vector<std::uint32_t> keys(3 * static_cast<std::size_t>(mesh.numFaces));
    const auto vertexLimit = static_cast<DWORD>(mesh.numVerts);
    for (int f = 0; f < mesh.numFaces; ++f) {
        for (int k = 0; k < 3; ++k) {
            const DWORD vertex = mesh.faces[f].v[k];
            const DWORD fileVertex = mesh.tvFace[f].t[k];
            if (vertex >= vertexLimit || fileVertex >= record.vertexCount)
                return std::nullopt;
            float p[3];
            record.vertices.Position(fileVertex, p);
            // The host's axes exchange the file's y and z.
            const Point3& host = mesh.verts[vertex];
            if (!Near(host.x, p[0]) || !Near(host.y, p[2]) || !Near(host.z, p[1]))
                return std::nullopt;
            keys[3 * static_cast<std::size_t>(f) + static_cast<std::size_t>(k)] =
                normals.Of(fileVertex);
        }
    }
    MergeNearNormals(mesh, normals, keys);
    return keys;
}

}  // namespace

std::vector<NodeOrigin> TraceNodes(const HostScene& scene, const CZarnokModel& model) {
    std::vector<NodeOrigin> origins(scene.Nodes().size());
    int next = 0;  // the first record no node has taken
    for (std::size_t n = 0; n < origins.size(); ++n) {
        const auto* object = dynamic_cast<const TriObject*>(scene.Nodes()[n]->GetObjectRef());
        if (object == nullptr)
            continue;
        bool traced = false;
        for (int r = next; r < model.MeshCount() && !traced; ++r) {
            std::optional<std::vector<std::uint32_t>> keys =
                Trace(object->GetMesh(), model.MeshAt(r));
            if (!keys)
                continue;
            origins[n] = {true, model.MeshAt(r).sourceFile, std::move(*keys)};
            next = r + 1;
            traced = true;
        }
        if (!traced)
            break;
    }
    return origins;
}

}  // namespace zarnok::exporting
