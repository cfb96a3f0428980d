#pragma once

#include <cstdint>
#include <string>

#include "format/vertex.h"
#include "platform/owned_array.h"

// One mesh record of a model: its vertices, a 16-bit triangle list and three names. The counts
// stay as read when CZarnokModel::ReleaseMeshData empties the two arrays.
struct CModelMesh {
    std::uint8_t header[64] = {};  // carried verbatim, never interpreted
    std::uint32_t vertexCount = 0;
    std::uint32_t indexCount = 0;
    CVertexArray vertices;
    zarnok::platform::OwnedArray<std::uint16_t> indices;
    std::string names[3];    // texture, material, auxiliary
    std::string sourceFile;  // the file (host path) whose mesh list held the record

    // Whole triangles that use an index of vertexCount or more. Counted when the record is
    // completed; the conversion skips exactly these triangles and keeps the rest.
    std::uint32_t invalidTriangles = 0;

    // The bytes of vertex and index data the record holds, as the file stores them.
    std::uint64_t DataBytes() const {
        return std::uint64_t{vertexCount} * kPackedVertexSize + std::uint64_t{indexCount} * 2;
    }

    const std::string& TextureName() const { return names[0]; }
    const std::string& MaterialName() const { return names[1]; }

    // Whether whole triangle t (indices 3t..3t+2) only uses existing vertices.
    bool TriangleValid(std::uint32_t t) const {
        const std::uint16_t* tri = indices.data() + 3 * static_cast<std::size_t>(t);
        return tri[0] < vertexCount && tri[1] < vertexCount && tri[2] < vertexCount;
    }
};
