/*
 * Collects one mesh record's vertices and 16-bit triangle indices. Add appends a vertex and
 * returns its index, Triangle stores index triples, and Face fans a convex polygon wound to match
 * its normal. Transform applies a yaw and an offset in place. ComputeTangents needs the triangles
 * already added, because it derives tangents from their uv gradients. Verify checks index range,
 * degenerate triangles and winding against the normals before the mesh is written.
 */
#include "examples/generate/mesh_builder.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace sample {

std::uint16_t MeshBuilder::Add(const MeshVertex& vertex) {
    // The cap keeps every returned index within 0..65534 of a 16-bit index.
    if (vertices_.size() >= 65535) {
        throw std::length_error("a mesh record holds at most 65,535 vertices");
    }
    vertices_.push_back(vertex);
    return static_cast<std::uint16_t>(vertices_.size() - 1);
}

void MeshBuilder::Triangle(std::uint16_t a, std::uint16_t b, std::uint16_t c) {
    indices_.insert(indices_.end(), {a, b, c});
}

void MeshBuilder::Face(std::span<const MeshVertex> corners) {
    const Vec3 edge1 = corners[1].position - corners[0].position;
    const Vec3 edge2 = corners[2].position - corners[0].position;
    // The first three corners decide the winding: if their cross product points away from the
    // first corner's normal, every fan triangle is flipped.
    const bool reversed = Dot(Cross(edge1, edge2), corners[0].normal) < 0;
    std::vector<std::uint16_t> ring;
    for (const MeshVertex& corner : corners) {
        ring.push_back(Add(corner));
    }
    // The fan is built from corner 0; a quad gives (0,1,2) and (0,2,3).
    for (std::size_t i = 1; i + 1 < ring.size(); ++i) {
        if (reversed) {
            Triangle(ring[0], ring[i + 1], ring[i]);
        } else {
            Triangle(ring[0], ring[i], ring[i + 1]);
        }
    }
}

void MeshBuilder::Transform(double yawTurns, Vec3 offset) {
    const SinCos r = SinCosTurns(yawTurns);
    const auto rotate = [&r](Vec3 p) {
        return Vec3{p.x * r.cos + p.z * r.sin, p.y, -p.x * r.sin + p.z * r.cos};
    };
    for (MeshVertex& v : vertices_) {
        v.position = rotate(v.position) + offset;
        // Normals and tangents are directions, so they are rotated but not offset.
        v.normal = rotate(v.normal);
        v.tangent = rotate(v.tangent);
    }
}

void MeshBuilder::ComputeTangents() {
    std::vector<Vec3> sum(vertices_.size());
    for (std::size_t i = 0; i + 2 < indices_.size(); i += 3) {
        const MeshVertex& a = vertices_[indices_[i]];
        const MeshVertex& b = vertices_[indices_[i + 1]];
        const MeshVertex& c = vertices_[indices_[i + 2]];
        const Vec3 e1 = b.position - a.position;
        const Vec3 e2 = c.position - a.position;
        const double du1 = b.uv.u - a.uv.u, dv1 = b.uv.v - a.uv.v;
        const double du2 = c.uv.u - a.uv.u, dv2 = c.uv.v - a.uv.v;
        const double det = du1 * dv2 - du2 * dv1;
        // A zero determinant means the triangle's uvs are collinear, so it has no u direction and
        // is skipped to avoid dividing by zero.
        if (det == 0) {
            continue;
        }
        // Solving e1 = du1·T + dv1·B and e2 = du2·T + dv2·B for T gives the surface direction of
        // increasing u, summed over the vertex's triangles.
        const Vec3 dPdu = (e1 * dv2 - e2 * dv1) * (1.0 / det);
        for (std::size_t k = 0; k < 3; ++k) {
            sum[indices_[i + k]] = sum[indices_[i + k]] + dPdu;
        }
    }
    for (std::size_t i = 0; i < vertices_.size(); ++i) {
        const Vec3 n = vertices_[i].normal;
        // Subtracting the normal's component keeps the tangent orthogonal to the normal; the zero
        // check below catches vertices with no summed gradient.
        Vec3 t = Normalize(sum[i] - n * Dot(n, sum[i]));
        if (Dot(t, t) == 0) {
            // No usable uv gradient: any direction across the normal will do.
            const Vec3 axis = (n.x * n.x < 0.5) ? Vec3{1, 0, 0} : Vec3{0, 0, 1};
            t = Normalize(axis - n * Dot(n, axis));
        }
        vertices_[i].tangent = t;
    }
}

void MeshBuilder::Verify(const char* what) const {
    const auto fail = [what](const std::string& message) {
        std::fprintf(stderr, "generate_sample: %s: %s\n", what, message.c_str());
        // The process exits here rather than throwing, so no caller can catch a bad mesh.
        std::exit(1);
    };
    if (indices_.size() % 3 != 0) {
        fail("index count is not a multiple of three");
    }
    for (std::size_t i = 0; i < indices_.size(); i += 3) {
        for (std::size_t k = 0; k < 3; ++k) {
            if (indices_[i + k] >= vertices_.size()) {
                fail("index out of range in triangle " + std::to_string(i / 3));
            }
        }
        const MeshVertex& a = vertices_[indices_[i]];
        const MeshVertex& b = vertices_[indices_[i + 1]];
        const MeshVertex& c = vertices_[indices_[i + 2]];
        const Vec3 facing = Cross(b.position - a.position, c.position - a.position);
        // The threshold applies to the squared cross length, so triangles with twice their area
        // below 1e-10 are rejected.
        if (Dot(facing, facing) < 1e-20) {
            fail("degenerate triangle " + std::to_string(i / 3));
        }
        if (Dot(facing, a.normal + b.normal + c.normal) <= 0) {
            fail("triangle " + std::to_string(i / 3) + " faces against its normals");
        }
    }
}

}  // namespace sample
