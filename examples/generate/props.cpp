/*
 * Builds the three prop meshes as MeshBuilder geometry. The crate is assembled from inset face
 * quads, edge chamfer quads and corner triangles; each vertex is textured by projecting it onto
 * the plane of one cube face through a FaceView. The crate is then lifted to stand on y = 0. The
 * barrel and its hoops are surfaces of revolution: each profile is a run of (radius, height, v)
 * points handed to AddLatheRun, and BarrelRadius is shared so the hoops follow the wall's bulge.
 * Each builder calls ComputeTangents last, after all faces are added.
 */
#include "examples/generate/props.h"

#include <array>
#include <cmath>

#include "examples/generate/lathe.h"

namespace sample {
namespace {

constexpr Vec3 kAxes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

// How a crate face is seen from outside: up is +y on the sides and towards -z on the top.
struct FaceView {
    Vec3 normal, right, up;
};

// right comes from up × normal, giving each face a frame as seen from outside; for axis 0 and sign
// +1, normal is (1,0,0), up is (0,1,0) and right is (0,0,-1).
FaceView ViewOf(int axis, double sign) {
    FaceView view;
    view.normal = kAxes[axis] * sign;
    view.up = axis == 1 ? Vec3{0, 0, -sign} : Vec3{0, 1, 0};
    view.right = Cross(view.up, view.normal);
    return view;
}

// Maps a point to 0..1 across the face's full half-size, with u growing along right and v growing
// downwards against up. On a face of half-size 0.5, a point 0.5 along right and 0.5 along up lands
// at (1, 0), while inset points land inside that square.
Vec2 Project(const FaceView& view, Vec3 p, double half) {
    return {0.5 + Dot(p, view.right) / (2 * half), 0.5 - Dot(p, view.up) / (2 * half)};
}

MeshVertex Corner(const FaceView& view, Vec3 p, Vec3 normal, double half) {
    MeshVertex v;
    v.position = p;
    v.normal = normal;
    v.uv = Project(view, p, half);
    return v;
}

constexpr double kBarrelHeight = 0.9;
constexpr double kEndRadius = 0.255;
constexpr double kBellyRadius = 0.305;
constexpr double kStaveV = 0.75;

// The wall bulges as a parabola between the two ends.
double BarrelRadius(double height) {
    // t is -1 at the bottom, 0 half way up and 1 at the top, so the radius is kEndRadius at both
    // ends and kBellyRadius at the middle; at height 0.225, t is -0.5 and the radius is 0.2925.
    const double t = (height - kBarrelHeight / 2) / (kBarrelHeight / 2);
    return kEndRadius + (kBellyRadius - kEndRadius) * (1 - t * t);
}

}  // namespace

MeshBuilder BuildCrate(double size, double bevel) {
    MeshBuilder mesh;
    const double h = size / 2;
    // in is the half-extent of each flat face, and the strip from in to h is covered by the
    // chamfers and corners. With size 1 and bevel 0.05, the flat faces span u 0.05..0.95 and the
    // chamfers reach 0 and 1.
    const double in = h - bevel;
    for (int a = 0; a < 3; ++a) {
        for (double s : {-1.0, 1.0}) {
            const FaceView view = ViewOf(a, s);
            const Vec3 centre = view.normal * h;
            std::array<MeshVertex, 4> quad;
            const double corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for (int k = 0; k < 4; ++k) {
                const Vec3 p =
                    centre + view.right * (corners[k][0] * in) + view.up * (corners[k][1] * in);
                quad[k] = Corner(view, p, view.normal, h);
            }
            mesh.Face(quad);
        }
    }
    // Chamfers along the twelve edges, textured from the face of the lower axis.
    for (int a = 0; a < 3; ++a) {
        for (int c = a + 1; c < 3; ++c) {
            // w is the remaining axis, the one the chamfer runs along; the pairs (0,1), (0,2) and
            // (1,2), each with four sign combinations, give the twelve edges.
            const int w = 3 - a - c;
            for (double sa : {-1.0, 1.0}) {
                for (double sc : {-1.0, 1.0}) {
                    const FaceView view = ViewOf(a, sa);
                    const Vec3 normal = Normalize(kAxes[a] * sa + kAxes[c] * sc);
                    // onA lies on face a at the edge of its flat part and onC on face c; the quad
                    // spans between them and runs ±in along w.
                    const Vec3 onA = kAxes[a] * (sa * h) + kAxes[c] * (sc * in);
                    const Vec3 onC = kAxes[c] * (sc * h) + kAxes[a] * (sa * in);
                    const std::array<MeshVertex, 4> quad = {
                        Corner(view, onA - kAxes[w] * in, normal, h),
                        Corner(view, onA + kAxes[w] * in, normal, h),
                        Corner(view, onC + kAxes[w] * in, normal, h),
                        Corner(view, onC - kAxes[w] * in, normal, h)};
                    mesh.Face(quad);
                }
            }
        }
    }
    // Eight corner triangles, one per octant, each joining the ends of its three chamfers and
    // textured from the x face on its side.
    for (double sx : {-1.0, 1.0}) {
        for (double sy : {-1.0, 1.0}) {
            for (double sz : {-1.0, 1.0}) {
                const FaceView view = ViewOf(0, sx);
                const Vec3 normal = Normalize({sx, sy, sz});
                const std::array<MeshVertex, 3> tri = {
                    Corner(view, {sx * h, sy * in, sz * in}, normal, h),
                    Corner(view, {sx * in, sy * h, sz * in}, normal, h),
                    Corner(view, {sx * in, sy * in, sz * h}, normal, h)};
                mesh.Face(tri);
            }
        }
    }
    // The cube is built round the origin from -h to h; the {0, h, 0} offset is what brings its
    // bottom to y = 0.
    mesh.Transform(0, {0, h, 0});
    mesh.ComputeTangents();
    return mesh;
}

MeshBuilder BuildBarrel() {
    MeshBuilder mesh;
    LatheFrame frame;
    frame.segments = 24;
    frame.uv = {0, 0, 1, kStaveV};
    // The lid sits 0.03 below the top, inside a rim whose inner face is 0.018 in from the end
    // radius.
    const double lid = kBarrelHeight - 0.03;
    const double chime = kEndRadius - 0.018;
    constexpr double kRimV = 0.012;

    // The profile goes out across the lid from the axis, up the rim's inner face, over the rim,
    // down the bulging wall and back across the bottom to the axis. Each run starts where the
    // previous one ended.
    AddLatheRun(mesh, frame, {{{0, lid, 0}, {chime, lid, 0}}, false, true});
    AddLatheRun(mesh, frame, {{{chime, lid, kRimV}, {chime, kBarrelHeight, 0}}});
    // Seen from above and in front, the top of the rim reads downwards from its inner edge.
    AddLatheRun(mesh, frame, {{{chime, kBarrelHeight, 0}, {kEndRadius, kBarrelHeight, kRimV}}});
    LatheRun wall;
    constexpr int kRings = 12;
    // Thirteen points go from the top (i = 0) down to y = 0, with v growing from 0 to kStaveV, so
    // the wall takes the v 0..0.75 region that BarrelStaves paints as staves.
    for (int i = 0; i <= kRings; ++i) {
        const double height = kBarrelHeight * (kRings - i) / kRings;
        wall.points.push_back({BarrelRadius(height), height, kStaveV * i / kRings});
    }
    AddLatheRun(mesh, frame, wall);
    AddLatheRun(mesh, frame, {{{kEndRadius, 0, 0}, {0, 0, 0}}, false, true});
    mesh.ComputeTangents();
    return mesh;
}

MeshBuilder BuildBarrelHoops() {
    MeshBuilder mesh;
    LatheFrame frame;
    frame.segments = 24;
    constexpr double kThickness = 0.007;
    constexpr double kWidth = 0.04;
    constexpr double kTop = 0.78, kBottom = 0.97;
    // Hoop centres are fractions of the barrel height; centre 0.27 gives a hoop from y 0.223 to
    // 0.263.
    for (double centre : {0.07, 0.27, 0.63, 0.83}) {
        const double top = centre * kBarrelHeight + kWidth / 2;
        const double bottom = top - kWidth;
        const double rTop = BarrelRadius(top), rBottom = BarrelRadius(bottom);
        // Each hoop is three runs. A top lip steps out from 0.002 inside the wall to kThickness
        // outside it, the outer face passes through three points on the bulge, and a bottom lip
        // steps back in. v runs from kTop to kBottom across them, the band BarrelStaves paints as
        // iron.
        AddLatheRun(mesh, frame,
                    {{{rTop - 0.002, top, kTop}, {rTop + kThickness, top, kTop + 0.01}}});
        AddLatheRun(
            mesh, frame,
            {{{rTop + kThickness, top, kTop + 0.01},
              {BarrelRadius(top - kWidth / 2) + kThickness, top - kWidth / 2, (kTop + kBottom) / 2},
              {rBottom + kThickness, bottom, kBottom - 0.01}}});
        AddLatheRun(
            mesh, frame,
            {{{rBottom + kThickness, bottom, kBottom - 0.01}, {rBottom - 0.002, bottom, kBottom}}});
    }
    mesh.ComputeTangents();
    return mesh;
}

}  // namespace sample
