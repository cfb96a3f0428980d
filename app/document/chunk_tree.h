#pragma once

#include <string>

class CChunkReader;

namespace zarnok::document {

// The raw chunk tree of a file, one chunk a line: file offset of its header, id (with its name
// where known), payload size, indented by nesting. Mesh lists are opened to their mesh chunks
// and those to their sub-chunks; other payloads are not interpreted.
std::string ChunkTree(CChunkReader& file);

}  // namespace zarnok::document
