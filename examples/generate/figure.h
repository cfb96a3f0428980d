#pragma once

#include <string>
#include <vector>

#include "examples/generate/mesh_builder.h"

namespace sample {

// A standing figure about 1.8 high, feet on y = 0, facing +z; its left side is +x.
// Texture atlas quadrants: tunic (u 0..0.5, v 0..0.5), head (u 0.5..1, v 0..0.5),
// trousers and boots (u 0..0.25, v 0.5..1), sleeves (u 0.25..0.5, v 0.5..1),
// fringed skirt with cut-outs (u 0.5..1, v 0.5..0.75), hands (u 0.5..1, v 0.75..1).
struct FigurePart {
    std::string name;     // torso, head, ...
    std::string surface;  // cloth, skin, ...
    MeshBuilder mesh;
};

// Joint positions of the skeleton, indexed by the influence bone numbers.
const std::vector<Vec3>& FigureJoints();

// `segments` is the number of sides of the torso; limbs get fewer.
std::vector<FigurePart> BuildFigure(int segments);

}  // namespace sample
