#pragma once

#include "examples/generate/mesh_builder.h"

namespace sample {

// A wooden crate standing on y = 0: a cube of edge `size` with chamfered edges and corners,
// every large face showing the whole texture.
MeshBuilder BuildCrate(double size, double bevel);

// The staves of a barrel standing on y = 0: bulging wall, sunken lid inside a rim, flat bottom.
// Texture: staves in v 0..0.75, the lid and bottom boards projected onto the same region.
MeshBuilder BuildBarrel();

// The iron hoops round the barrel, slightly proud of its wall; texture v 0.78..0.97.
MeshBuilder BuildBarrelHoops();

}  // namespace sample
