#pragma once

#include "examples/generate/image.h"

namespace sample {

// Pine planks inside a frame of boards with a diagonal brace and nails; one crate face.
Colour CrateWood(double u, double v);
// Oak staves round the barrel (v 0..0.75) and a riveted iron hoop band (v 0.78..0.97).
Colour BarrelStaves(double u, double v);
// The figure's atlas; the skirt's fringe is cut out with alpha 0 (quadrants as in figure.h).
Colour FigureAtlas(double u, double v);

}  // namespace sample
