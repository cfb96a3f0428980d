#pragma once

#include "host/point3.h"

// An affine transform stored as four rows: three rows of the 3x3 part and the translation row
// (a point p maps to p.x * row0 + p.y * row1 + p.z * row2 + row3). A new matrix is all zeros.
class Matrix3 {
public:
    Matrix3() = default;

    // Sets this matrix to the identity (unit rows, no translation), in place.
    void IdentityMatrix() {
        rows_[0] = {1, 0, 0};
        rows_[1] = {0, 1, 0};
        rows_[2] = {0, 0, 1};
        rows_[3] = {0, 0, 0};
    }
    static Matrix3 Identity() {
        Matrix3 m;
        m.IdentityMatrix();
        return m;
    }

    // Rows outside 0..3 read as zero and are not written.
    Point3 GetRow(int i) const { return i >= 0 && i < 4 ? rows_[i] : Point3(); }
    void SetRow(int i, const Point3& row) {
        if (i >= 0 && i < 4)
            rows_[i] = row;
    }
    Point3 GetTrans() const { return rows_[3]; }
    void SetTrans(const Point3& t) { rows_[3] = t; }

    Point3 PointTransform(const Point3& p) const {
        return rows_[0] * p.x + rows_[1] * p.y + rows_[2] * p.z + rows_[3];
    }

    bool operator==(const Matrix3&) const = default;

private:
    Point3 rows_[4];
};
