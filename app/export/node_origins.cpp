#include "app/export/node_origins.h"

#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <optional>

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

bool Near(float host, float file) {
    return host == file || std::abs(host - file) <= kWeldSlack ||
           (std::isnan(host) && std::isnan(file));
}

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
            key = distinct_.try_emplace(bits, static_cast<std::uint32_t>(distinct_.size()))
                      .first->second;
        }
        return key;
    }

private:
    static constexpr std::uint32_t kUnknown = std::numeric_limits<std::uint32_t>::max();
    const CModelMesh& record_;
    std::vector<std::uint32_t> keyOf_;
    std::map<std::array<std::uint32_t, 3>, std::uint32_t> distinct_;
};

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
