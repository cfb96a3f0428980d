#pragma once

#include <string>
#include <vector>

#include "app/export/collected_scene.h"
#include "app/export/output_names.h"
#include "util/result.h"

namespace zarnok::exporting {

// The files of a glTF 2.0 export to `outputPath`: with `binary`, one .glb holding the buffer
// and the PNG images; otherwise the .gltf with a .bin and the PNGs beside it (their names
// taken from the output's stem). The main file comes last, so that writing the files in order
// puts it in place only when everything it refers to is there. Textures without
// a PNG (CollectScene for export makes them) are not bound. Fails (TooLarge) for a .glb past
// the 4 GiB its 32-bit lengths can hold.
// With `compress`, meshes are quantized and packed by meshoptimizer (see PackMesh), which only
// readers of EXT_meshopt_compression and KHR_mesh_quantization open; texture coordinates that
// no texture shows are left out.
util::Result<std::vector<ExportFile>> ExportGltf(const CollectedScene& scene,
                                                 const std::string& outputPath, bool binary,
                                                 bool compress = false);

}  // namespace zarnok::exporting
