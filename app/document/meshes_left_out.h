#pragma once

#include <string>

#include "format/model.h"

namespace zarnok::document {

// Why a loaded model lost meshes (damaged mesh chunks, or past the load's budget), in one line
// as `inspect` lists them: how many, and the first with its file, offset and reason. Empty when
// every mesh chunk became a mesh.
std::string MeshesLeftOut(const CZarnokModel& model);

}  // namespace zarnok::document
