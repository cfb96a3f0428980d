#pragma once

#include <string>

#include "platform/export.h"

class HostScene;

namespace zarnok::util {
class JsonWriter;
}

// The scene's nodes as JSON, in the order they were added:
// {"nodes": [{"name", "transform" (four rows), "mesh" (null without a mesh object):
//   {"verts", "faces", "smGroups", "tverts", "tvFaces", "normals" (per vertex)},
//   "material" (null or {"name", "showMapInViewport", "diffuse", "opacity"})}]}
// where a bitmap is {"id", "name", "fileName", "alphaAsMono"} and ids number the bitmap objects
// from 0 in order of first appearance. A material shows its map in the viewport when it has an
// active map and its MTL_TEX_DISPLAY_ENABLED flag set. Floats are written in the shortest
// form that reads back as the same single-precision value. Node and material names are
// converted from the host's code page to UTF-8; paths (a bitmap's name and file) are UTF-8
// where they are already, and are otherwise read in the host's code page.
ZARNOK_API std::string SceneToJson(const HostScene& scene);

// The document's members ("nodes") written into the object `json` has open, for a caller that
// adds members of its own after them.
ZARNOK_API void WriteSceneMembers(zarnok::util::JsonWriter& json, const HostScene& scene);
