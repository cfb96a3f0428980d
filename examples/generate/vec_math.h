#pragma once

#include <cmath>

namespace sample {

struct Vec2 {
    double u = 0, v = 0;
};

struct Vec3 {
    double x = 0, y = 0, z = 0;
};

inline Vec3 operator+(Vec3 a, Vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 operator-(Vec3 a, Vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 operator-(Vec3 a) {
    return {-a.x, -a.y, -a.z};
}
inline Vec3 operator*(Vec3 a, double s) {
    return {a.x * s, a.y * s, a.z * s};
}
inline double Dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec3 Cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// sqrt is correctly rounded by IEEE 754, so the result is the same on every machine.
inline Vec3 Normalize(Vec3 a) {
    const double length = std::sqrt(Dot(a, a));
    return length > 0 ? a * (1.0 / length) : Vec3{};
}

struct SinCos {
    double sin = 0, cos = 1;
};

// Sine and cosine of an angle given in turns, from a Taylor polynomial on the nearest quarter
// turn, so that the written bytes do not depend on the C library's implementation.
inline SinCos SinCosTurns(double turns) {
    constexpr double kHalfPi = 1.57079632679489661923;
    const double quarters = turns * 4.0;
    const double nearest = std::floor(quarters + 0.5);
    const double r = (quarters - nearest) * kHalfPi;  // |r| <= pi/4
    const double r2 = r * r;
    double s = 0, c = 0, sTerm = r, cTerm = 1;
    for (int k = 1; k <= 10; ++k) {
        s += sTerm;
        c += cTerm;
        sTerm *= -r2 / ((2.0 * k) * (2.0 * k + 1.0));
        cTerm *= -r2 / ((2.0 * k - 1.0) * (2.0 * k));
    }
    const long quadrant = static_cast<long>(nearest) & 3;
    switch (quadrant) {
        case 0:
            return {s, c};
        case 1:
            return {c, -s};
        case 2:
            return {-s, -c};
        default:
            return {-c, s};
    }
}

}  // namespace sample
