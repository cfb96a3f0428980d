#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "examples/generate/vec_math.h"

namespace sample {

// Up to four bone influences; the weights of a skinned vertex add up to 255.
struct Influence {
    std::uint8_t bones[4] = {};
    std::uint8_t weights[4] = {};
};

struct MeshVertex {
    Vec3 position;
    Vec3 normal;
    Vec3 tangent;  // filled by ComputeTangents
    Vec2 uv;
    Influence influence;
};

// Collects one mesh record's vertices and 16-bit triangle list, in right-handed axes with y up.
// Triangles are counter-clockwise seen from the side their vertex normals point to; the writer
// turns all of it into the file's left-handed axes.
class MeshBuilder {
public:
    std::uint16_t Add(const MeshVertex& vertex);
    void Triangle(std::uint16_t a, std::uint16_t b, std::uint16_t c);
    // A flat convex polygon whose corners are given in cyclic order, either way round; it is
    // wound so that it faces along the corners' normal. Corners are not shared with neighbours.
    void Face(std::span<const MeshVertex> corners);

    // Rotates about the y axis by `yawTurns`, then moves by `offset`.
    void Transform(double yawTurns, Vec3 offset);
    // Tangents follow increasing u across the surface, orthogonal to the normal.
    void ComputeTangents();
    // Fails loudly when a triangle faces against its vertex normals or an index is out of range.
    void Verify(const char* what) const;

    const std::vector<MeshVertex>& Vertices() const { return vertices_; }
    const std::vector<std::uint16_t>& Indices() const { return indices_; }

private:
    std::vector<MeshVertex> vertices_;
    std::vector<std::uint16_t> indices_;
};

}  // namespace sample
