#pragma once

#include "host/point3.h"

namespace zarnok::exporting {

// The host is right-handed with z up; glTF (and the OBJ we write) is right-handed with y up.
// A rotation of -90 degrees about x takes one to the other, so handedness and winding are kept.
inline void ToYUp(const Point3& p, float out[3]) {
    out[0] = p.x;
    out[1] = p.z;
    out[2] = -p.y;
}

}  // namespace zarnok::exporting
