/*
 * Renders a chunk file as an indented text listing by walking its chunks recursively. Walk reads
 * each chunk of a range and prints its header offset, id, name and payload size. It descends only
 * into mesh lists and the meshes inside them, and appends every line to one string.
 */
#include "app/document/chunk_tree.h"

#include <cinttypes>
#include <cstdio>

#include "format/chunk_ids.h"
#include "format/chunk_reader.h"

namespace zarnok::document {
namespace {

enum class Level { Top, MeshList, Mesh };

void Walk(CChunkReader& range, Level level, int depth, std::string& out) {
    CChunkReader view;
    while (range.NextChunk(&view) != kNoChunk) {
        const std::uint32_t id = view.ChunkId();
        // Inside a mesh list each chunk is labelled "mesh" whatever its id. At the top level and
        // inside a mesh the id is looked up, and an unknown id shows "(unknown)".
        const char* name = level == Level::Top    ? TopLevelChunkName(id)
                           : level == Level::Mesh ? MeshChunkName(id)
                                                  : "mesh";
        char line[256];
        // The empty "%*s" field pads by depth*2 spaces: at depth 2, four spaces come before the
        // id.
        std::snprintf(line, sizeof line, "%10" PRIu64 "  %*s%u %s  %u bytes",
                      range.ChunkHeaderFileOffset(), depth * 2, "", id, name ? name : "(unknown)",
                      view.Size());
        out += line;
        // The size printed is the payload the reader allows. When the chunk declares more than its
        // range holds, the declared size is appended.
        if (view.DeclaredChunkSize() != view.Size()) {
            std::snprintf(line, sizeof line, " (declares %u, past the end of its range)",
                          view.DeclaredChunkSize());
            out += line;
        }
        out += '\n';
        if (level == Level::Top && id == CHUNK_MESH_LIST)
            Walk(view, Level::MeshList, depth + 1, out);
        if (level == Level::MeshList)
            Walk(view, Level::Mesh, depth + 1, out);
    }
    const std::uint32_t trailing = range.Remaining();
    // Only a remainder of 1 to 7 bytes is reported; 0 bytes, or 8 or more, print nothing here.
    if (trailing > 0 && trailing < 8) {
        char line[128];
        std::snprintf(line, sizeof line, "%10s  %*s(%u trailing bytes ignored)\n", "", depth * 2,
                      "", trailing);
        out += line;
    }
}

}  // namespace

std::string ChunkTree(CChunkReader& file) {
    std::string out = "    offset  id name  payload\n";
    Walk(file, Level::Top, 0, out);
    return out;
}

}  // namespace zarnok::document
