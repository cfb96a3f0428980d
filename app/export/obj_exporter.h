#pragma once

#include <string>
#include <vector>

#include "app/export/collected_scene.h"
#include "app/export/output_names.h"

namespace zarnok::exporting {

// The files of an OBJ export to `outputPath`: the PNGs, the .mtl library (beside it, named after
// the output's stem) and the .obj last. Each node is an `o` group of its own v/vt/vn lines with
// its faces under `usemtl`; axes are y-up as in glTF. Textures without a PNG are not bound.
std::vector<ExportFile> ExportObj(const CollectedScene& scene, const std::string& outputPath);

}  // namespace zarnok::exporting
