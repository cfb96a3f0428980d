#pragma once

#include <cmath>

// A point or vector in the host's space; also used for texture coordinates (u, v, w).
class Point3 {
public:
    float x = 0, y = 0, z = 0;

    Point3() = default;
    constexpr Point3(float px, float py, float pz) : x(px), y(py), z(pz) {}

    constexpr Point3 operator+(const Point3& p) const { return {x + p.x, y + p.y, z + p.z}; }
    constexpr Point3 operator-(const Point3& p) const { return {x - p.x, y - p.y, z - p.z}; }
    constexpr Point3 operator-() const { return {-x, -y, -z}; }
    constexpr Point3 operator*(float f) const { return {x * f, y * f, z * f}; }
    constexpr Point3 operator/(float f) const { return {x / f, y / f, z / f}; }
    constexpr Point3& operator+=(const Point3& p) {
        x += p.x;
        y += p.y;
        z += p.z;
        return *this;
    }
    constexpr Point3& operator-=(const Point3& p) {
        x -= p.x;
        y -= p.y;
        z -= p.z;
        return *this;
    }
    constexpr Point3& operator*=(float f) {
        x *= f;
        y *= f;
        z *= f;
        return *this;
    }
    constexpr bool operator==(const Point3&) const = default;

    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    // Summed in double so that large components do not overflow to infinity on squaring.
    float Length() const {
        return static_cast<float>(std::sqrt(double{x} * x + double{y} * y + double{z} * z));
    }

    // The unit vector in this direction. The zero vector has no direction and comes back
    // unchanged (zero), so a missing normal stays recognisable instead of becoming NaN.
    Point3 Normalize() const {
        const double length = std::sqrt(double{x} * x + double{y} * y + double{z} * z);
        if (length == 0)
            return *this;
        return {static_cast<float>(x / length), static_cast<float>(y / length),
                static_cast<float>(z / length)};
    }
};

constexpr Point3 operator*(float f, const Point3& p) {
    return p * f;
}
constexpr float DotProd(const Point3& a, const Point3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
constexpr Point3 CrossProd(const Point3& a, const Point3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

using UVVert = Point3;
