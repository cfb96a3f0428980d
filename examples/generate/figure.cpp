/*
 * Builds a skinned figure from revolved profiles. Each part function lists profile points, gives
 * each one an atlas v with RowV, and hands them to AddLatheRun with a callback. The callback maps
 * each vertex position to one or two bone weights via Blend and Ramp. BuildFigure runs every part
 * into its own MeshBuilder, computes tangents, and tags it with a surface name. FigureJoints holds
 * one point per Bone value, in enum order.
 */
#include "examples/generate/figure.h"

#include <algorithm>
#include <cmath>

#include "examples/generate/lathe.h"

namespace sample {
namespace {

// These values are stored as bytes in Influence.bones; the left-hand bones sit at positive x in
// FigureJoints.
enum Bone : std::uint8_t {
    kPelvis,
    kChest,
    kHead,
    kUpperArmLeft,
    kForearmLeft,
    kUpperArmRight,
    kForearmRight,
    kThighLeft,
    kShinLeft,
    kThighRight,
    kShinRight,
};

double Ramp(double value, double from, double to) {
    // Gives 0 at `from` and 1 at `to`, clamped, so Ramp(1.075, 1.0, 1.15) = 0.5; with from > to it
    // falls instead of rising.
    return std::clamp((value - from) / (to - from), 0.0, 1.0);
}

// Two bones sharing a vertex; `t` is the share of the second. The weights add up to 255.
Influence Blend(std::uint8_t first, std::uint8_t second, double t) {
    Influence influence;
    // Rounds to a byte: t = 0.2 gives weights 204 and 51. A share of 0 or 255 collapses to one
    // bone, so no slot carries zero weight.
    const auto share = static_cast<std::uint8_t>(std::lround(t * 255));
    if (share == 0 || share == 255) {
        influence.bones[0] = share == 0 ? first : second;
        influence.weights[0] = 255;
        return influence;
    }
    influence.bones[0] = first;
    influence.bones[1] = second;
    influence.weights[0] = static_cast<std::uint8_t>(255 - share);
    influence.weights[1] = share;
    return influence;
}

// Atlas v of a height, for a part whose texture rows run from `top` to `bottom`.
double RowV(double y, double top, double bottom, double v0, double v1) {
    // Linear in height: y = top gives v0 and y = bottom gives v1, so the torso midpoint 1.165 maps
    // to 0.25.
    return v0 + (v1 - v0) * (top - y) / (top - bottom);
}

void AddTorso(MeshBuilder& mesh, int segments) {
    LatheFrame frame;
    frame.scaleZ = 0.62;
    frame.segments = segments;
    frame.uv = {0, 0, 0.5, 0.5};
    const double profile[][2] = {{0, 1.47},    {0.06, 1.47}, {0.17, 1.43},
                                 {0.19, 1.36}, {0.18, 1.22}, {0.145, 1.05},
                                 {0.16, 0.95}, {0.14, 0.88}, {0.0, 0.86}};
    LatheRun run;
    for (const auto& p : profile) {
        run.points.push_back({p[0], p[1], RowV(p[1], 1.47, 0.86, 0, 0.5)});
    }
    AddLatheRun(mesh, frame, run, [](const Vec3& p) {
        // The chest blends at most halfway toward the head: from 1.50 up, t = 0.5 gives weights
        // 127 and 128.
        if (p.y > 1.3) {
            return Blend(kChest, kHead, Ramp(p.y, 1.42, 1.50) * 0.5);
        }
        return Blend(kPelvis, kChest, Ramp(p.y, 1.0, 1.15));
    });
}

void AddHead(MeshBuilder& mesh, int segments) {
    LatheFrame frame;
    frame.axis = {0, 0, 0.01};
    frame.scaleX = 0.9;
    frame.segments = segments;
    frame.uv = {0.5, 0, 1, 0.5};
    constexpr double kCentre = 1.63, kRadius = 0.11;
    LatheRun run;
    // Seven points from the crown, where y = 1.63 + 0.11 = 1.74 matches RowV's top.
    for (int i = 0; i <= 6; ++i) {
        // Down from the crown to just below the jaw, a little over a quarter turn.
        const SinCos a = SinCosTurns(0.38 * i / 6);
        const double y = kCentre + kRadius * a.cos;
        run.points.push_back({kRadius * a.sin, y, 0});
    }
    run.points.push_back({0.05, 1.52, 0});
    run.points.push_back({0.05, 1.45, 0});
    run.points.push_back({0.0, 1.44, 0});
    // v is assigned after all points so that the sphere and the neck share the one 1.74-to-1.44
    // range.
    for (ProfilePoint& p : run.points) {
        p.v = RowV(p.height, 1.74, 1.44, 0, 0.5);
    }
    AddLatheRun(mesh, frame, run,
                [](const Vec3& p) { return Blend(kChest, kHead, Ramp(p.y, 1.44, 1.54)); });
}

void AddArms(MeshBuilder& mesh, int segments) {
    for (double side : {1.0, -1.0}) {
        const std::uint8_t upper = side > 0 ? kUpperArmLeft : kUpperArmRight;
        const std::uint8_t lower = side > 0 ? kForearmLeft : kForearmRight;
        const auto influence = [upper, lower](const Vec3& p) {
            // At the shoulder the weight moves from half chest at 1.46 to all upper arm at 1.38.
            // Lower down it moves from upper arm at 1.20 to forearm at 1.08.
            if (p.y > 1.38) {
                return Blend(kChest, upper, 0.5 + 0.5 * Ramp(p.y, 1.46, 1.38));
            }
            return Blend(upper, lower, Ramp(p.y, 1.20, 1.08));
        };
        LatheFrame sleeve;
        sleeve.axis = {side * 0.255, 0, 0};
        sleeve.segments = segments;
        sleeve.uv = {0.25, 0.5, 0.5, 1};
        const double sleeveProfile[][2] = {{0, 1.465},   {0.05, 1.45},  {0.058, 1.38},
                                           {0.05, 1.20}, {0.042, 1.05}, {0.036, 0.87}};
        LatheRun run;
        for (const auto& p : sleeveProfile) {
            run.points.push_back({p[0], p[1], RowV(p[1], 1.465, 0.87, 0.5, 1)});
        }
        AddLatheRun(mesh, sleeve, run, influence);

        // The hand copies the sleeve's frame with its own atlas region. Its first point repeats
        // the sleeve's last radius and height, so the two runs meet.
        LatheFrame hand = sleeve;
        hand.uv = {0.5, 0.75, 1, 1};
        const double handProfile[][2] = {
            {0.036, 0.87}, {0.045, 0.82}, {0.04, 0.74}, {0.02, 0.70}, {0, 0.695}};
        LatheRun palm;
        for (const auto& p : handProfile) {
            palm.points.push_back({p[0], p[1], RowV(p[1], 0.87, 0.695, 0.75, 1)});
        }
        AddLatheRun(mesh, hand, palm, influence);
    }
}

void AddLegs(MeshBuilder& mesh, int segments) {
    for (double side : {1.0, -1.0}) {
        const std::uint8_t thigh = side > 0 ? kThighLeft : kThighRight;
        const std::uint8_t shin = side > 0 ? kShinLeft : kShinRight;
        const auto influence = [thigh, shin](const Vec3& p) {
            if (p.y > 0.8) {
                // The thigh takes at most half pelvis weight, reached at 0.93. Lower down, the
                // weight moves from thigh to shin between 0.56 and 0.44.
                return Blend(thigh, kPelvis, Ramp(p.y, 0.84, 0.93) * 0.5);
            }
            return Blend(thigh, shin, Ramp(p.y, 0.56, 0.44));
        };
        LatheFrame trousers;
        trousers.axis = {side * 0.09, 0, 0};
        trousers.segments = segments;
        trousers.uv = {0, 0.5, 0.25, 1};
        const double legProfile[][2] = {
            {0.085, 0.93}, {0.08, 0.75}, {0.056, 0.50}, {0.056, 0.36}, {0.044, 0.16}};
        LatheRun run;
        for (const auto& p : legProfile) {
            run.points.push_back({p[0], p[1], RowV(p[1], 0.93, 0.16, 0.5, 0.9)});
        }
        AddLatheRun(mesh, trousers, run, influence);

        // A round shaft over the trouser ends, on a foot stretched forwards so the toes point
        // the way the figure faces.
        LatheFrame shaft = trousers;
        shaft.uv = {0, 0.9, 0.25, 1};
        AddLatheRun(mesh, shaft, {{{0.051, 0.22, 0.9}, {0.05, 0.085, 0.95}}}, influence);
        LatheFrame foot = shaft;
        foot.axis = {side * 0.09, 0, 0.035};
        foot.scaleZ = 1.6;
        AddLatheRun(mesh, foot, {{{0, 0.09, 0.9}, {0.05, 0.09, 0.9}}, false, true}, influence);
        AddLatheRun(mesh, foot, {{{0.05, 0.09, 0.95}, {0.05, 0.0, 1.0}}}, influence);
        AddLatheRun(mesh, foot, {{{0.05, 0.0, 1.0}, {0.0, 0.0, 1.0}}, false, true}, influence);
    }
}

// An open cone hanging from the waist; both sides are drawn, the fringe is cut out by alpha.
void AddSkirt(MeshBuilder& mesh, int segments) {
    LatheFrame frame;
    frame.scaleZ = 0.7;
    frame.segments = segments;
    frame.uv = {0.5, 0.5, 1, 0.75};
    const auto influence = [](const Vec3& p) {
        // Weight toward the thigh grows down to 0.6 and with distance from the middle, reaching
        // its full factor at |x| = 0.125. At y = 0.62, x = 0.2 it gives t = 0.475.
        const std::uint8_t thigh = p.x > 0 ? kThighLeft : kThighRight;
        return Blend(kPelvis, thigh, Ramp(p.y, 1.0, 0.6) * 0.5 * std::min(1.0, std::abs(p.x) * 8));
    };
    const double profile[][2] = {{0.165, 1.02}, {0.19, 0.82}, {0.21, 0.62}};
    for (bool inside : {false, true}) {
        LatheRun run;
        run.inside = inside;
        for (const auto& p : profile) {
            run.points.push_back(
                {p[0] - (inside ? 0.004 : 0), p[1], RowV(p[1], 1.02, 0.62, 0.5, 0.75)});
        }
        AddLatheRun(mesh, frame, run, influence);
    }
}

}  // namespace

const std::vector<Vec3>& FigureJoints() {
    // Eleven points, one per Bone value in enum order.
    static const std::vector<Vec3> joints = {{0, 0.95, 0},      {0, 1.25, 0},     {0, 1.52, 0},
                                             {0.255, 1.44, 0},  {0.255, 1.14, 0}, {-0.255, 1.44, 0},
                                             {-0.255, 1.14, 0}, {0.09, 0.90, 0},  {0.09, 0.50, 0},
                                             {-0.09, 0.90, 0},  {-0.09, 0.50, 0}};
    return joints;
}

std::vector<FigurePart> BuildFigure(int segments) {
    // Limbs use 5/8 of the segments rounded down, at least 4: 16 gives 10, and 6 gives 4.
    const int limb = std::max(4, segments * 5 / 8);
    std::vector<FigurePart> parts;
    const auto add = [&parts](const char* name, const char* surface, auto&& build) {
        FigurePart part{name, surface, {}};
        build(part.mesh);
        // Tangents are computed once the part's geometry is complete, before the part is moved
        // into the list.
        part.mesh.ComputeTangents();
        parts.push_back(std::move(part));
    };
    add("torso", "cloth", [&](MeshBuilder& m) { AddTorso(m, segments); });
    add("head", "skin", [&](MeshBuilder& m) { AddHead(m, segments); });
    add("arms", "cloth", [&](MeshBuilder& m) { AddArms(m, limb); });
    add("legs", "leather", [&](MeshBuilder& m) { AddLegs(m, limb); });
    add("skirt", "cloth", [&](MeshBuilder& m) { AddSkirt(m, segments); });
    return parts;
}

}  // namespace sample
