/*
 * Builds model bytes with ChunkWriter and imports them into a fresh HostScene through
 * CSceneBuilder. Model wraps whatever mesh chunks its callback writes in one CHUNK_MESH_LIST
 * chunk. AddMesh writes one mesh with its name strings, static vertices and 16-bit indices.
 * ImportRun registers the bytes in an in-memory file source under a path, loads them, then builds
 * the scene under an active scope. Tests then read the nodes and meshes it produced.
 */
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "format/chunk_ids.h"
#include "format/file_source.h"
#include "host/import_interface.h"
#include "host/scene.h"
#include "import/scene_builder.h"
#include "tests/support/chunk_writer.h"

namespace import_test {

using testing_support::ChunkWriter;
using testing_support::StaticVertex;

// One mesh chunk: names, static vertices and an index list.
inline void AddMesh(ChunkWriter& w, const std::vector<StaticVertex>& vertices,
                    const std::vector<std::uint16_t>& indices, const std::string& texture = "tex",
                    const std::string& material = "mat") {
    // Chunk id 0 wraps this mesh's sub-chunks; every Begin below is matched by an End.
    w.Begin(0);
    // The three strings are written in order: texture, material, then "aux".
    w.Begin(MESH_CHUNK_NAMES).Str(texture).Str(material).Str("aux").End();
    // A zero word, then the vertex count, precede the vertex records.
    w.Begin(MESH_CHUNK_STATIC_VERTS).U32(0).U32(static_cast<std::uint32_t>(vertices.size()));
    for (const StaticVertex& v : vertices)
        testing_support::WriteStaticVertex(w, v);
    w.End();
    // The index count precedes the 16-bit indices.
    w.Begin(MESH_CHUNK_INDICES).U32(static_cast<std::uint32_t>(indices.size()));
    for (std::uint16_t i : indices)
        w.U16(i);
    w.End();
    w.End();
}

inline std::vector<std::uint8_t> Model(const std::function<void(ChunkWriter&)>& meshes) {
    ChunkWriter w;
    w.Begin(CHUNK_MESH_LIST);
    meshes(w);
    w.End();
    return w.Take();
}

inline std::vector<StaticVertex> Triangle() {
    return {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
}

// A model in memory imported into a scene of its own.
struct ImportRun {
    CMemoryFileSource files;
    HostScene scene;
    CSceneBuilder builder;

    bool Import(std::vector<std::uint8_t> model,
                const std::string& path = "D:\\g\\content\\meshes\\m.model",
                CSceneBuilder::Records records = CSceneBuilder::Records::Kept) {
        // The builder reads the model back from the file source under this same path. The default
        // path lies under a "content" folder, which the texture lookups depend on.
        files.Add(path, std::move(model));
        // The scope spans Load and BuildScene, so every object the import creates is owned by this
        // run's scene.
        ActiveSceneScope active(scene);
        // A failed load returns false before any import interface is made.
        if (!builder.Load(path, false, &files))
            return false;
        HostImportInterface importInterface(scene);
        return builder.BuildScene(&importInterface, records);
    }
    const ::Mesh& NodeMesh(std::size_t i) const {
        // Node i's object is cast to TriObject to reach its mesh.
        return static_cast<TriObject*>(scene.Nodes()[i]->GetObjectRef())->GetMesh();
    }
};

}  // namespace import_test
