#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "examples/generate/mesh_builder.h"
#include "tests/support/chunk_writer.h"

namespace sample {

struct MeshNames {
    std::string texture;
    std::string material;
    std::string auxiliary;
};

// Writes one mesh chunk (header, names, vertices, indices) into an open mesh list.
void WriteStaticMesh(testing_support::ChunkWriter& out, const MeshBuilder& mesh,
                     const MeshNames& names);
// As above in the skinned layout, with the skeleton's joints as the bone table.
void WriteSkinnedMesh(testing_support::ChunkWriter& out, const MeshBuilder& mesh,
                      const MeshNames& names, std::span<const Vec3> joints);

// A name substitution chunk: "key=value" items joined by commas.
void WriteSubstitutions(testing_support::ChunkWriter& out, std::string_view list);
// A mesh reference chunk with one comma-separated string of mesh names.
void WriteMeshRefs(testing_support::ChunkWriter& out, std::string_view list);

}  // namespace sample
