#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CZarnokModel;
class HostScene;

namespace zarnok::exporting {

// Where a node's mesh came from in the imported file, which the host scene does not keep.
struct NodeOrigin {
    bool traced = false;  // the rest is empty when the node's mesh record was not found
    std::string file;     // host path of the file whose mesh list held the record
    // For each corner of the host mesh's faces (three a face, in face order), the file normal
    // of the vertex it was made from, as a number: at one host vertex, equal numbers for one
    // normal (equal, or within rounding of each other).
    std::vector<std::uint32_t> cornerKeys;
};

// Finds, for each node of `scene` in order, the mesh record of `model` it was built from,
// `model` being the imported file read again with the import's options. Nodes and records come
// in the same order; a record without a node (the host made no mesh object for it) is passed
// over. A node matches a record when its mesh has one texture vertex per file vertex and every
// face's texture corners name file vertices lying where the face's corners lie (the importer
// writes texture faces with the file's vertex indices, and its weld leaves them alone while it
// moves positions by less than a thousandth). From the first node that matches no record on
// (the file changed since the import), nodes stay untraced.
std::vector<NodeOrigin> TraceNodes(const HostScene& scene, const CZarnokModel& model);

}  // namespace zarnok::exporting
