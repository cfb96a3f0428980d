/*
 * Procedural colour functions for the prop and figure textures, each mapping (u, v) in 0..1 to a
 * Colour. Shared helpers build effects in layers: Wood lays grain over a base colour, EdgeShade
 * and Ramp darken near boundaries, Band picks out stripes and Nail paints a head over whatever
 * lies below. Each public function splits its square into regions by fixed thresholds and colours
 * the region the point falls in. Overlays such as nails and rivets are drawn last so they cover
 * it. Noise calls take fixed seeds, a distinct one for each board or region.
 */
#include "examples/generate/textures.h"

#include <algorithm>
#include <cmath>

namespace sample {
namespace {

// Fractional part in [0, 1), negatives included: Fract(-0.25) is 0.75.
double Fract(double x) {
    return x - std::floor(x);
}

// Linear from 0 at from to 1 at to, clamped at both ends; Ramp(0.5, 0, 2) is 0.25.
double Ramp(double value, double from, double to) {
    return std::clamp((value - from) / (to - from), 0.0, 1.0);
}

// 1 inside a band of half-width `half` round `centre`, fading to 0 over `soft`.
double Band(double x, double centre, double half, double soft) {
    return 1 - Ramp(std::abs(x - centre), half, half + soft);
}

// Wood grain for a board whose fibres run along `along`; `across` is measured across it.
Colour Wood(const Colour& base, double along, double across, std::uint32_t seed) {
    const double n = Fractal(along * 2.5, across * 5, 3, seed);
    const double rings = across * 22 + n * 7 + along * 0.4;
    const double d = std::min(Fract(rings), 1 - Fract(rings));
    const double line = std::max(0.0, 1 - d * 5);
    const double streak = ValueNoise(along * 40, across * 300, seed + 17);
    // The tint depends only on the seed, so boards with different seeds differ in overall shade.
    const double tint = 0.9 + 0.2 * CellRandom(static_cast<int>(seed), 0, 99);
    return Shade(base, tint * (0.8 + 0.3 * n) * (1 - 0.22 * line * line) * (0.94 + 0.1 * streak));
}

// Darkens towards the long edges of a board; `t` runs 0..1 across it.
double EdgeShade(double t, double width) {
    // min(t, 1 - t) * width is the distance from the nearer edge in texture units. Brightness is
    // full from 0.012 in and falls to 0.72 at the edge; t 0.05 with width 0.11 gives about 0.848.
    return 0.72 + 0.28 * Ramp(std::min(t, 1 - t) * width, 0.0, 0.012);
}

// A round nail head of radius `r` at (cu, cv): returns the colour over `under`.
Colour Nail(const Colour& under, double u, double v, double cu, double cv, double r) {
    const double du = u - cu, dv = v - cv;
    const double d2 = du * du + dv * dv;
    // Outside the head, points within twice the radius get the rust ring and the rest pass through
    // unchanged.
    if (d2 > r * r) {
        // A faint ring of rust round the head.
        return d2 < 4 * r * r ? Shade(under, 0.85) : under;
    }
    // The head is lit from the smaller-u, smaller-v side: light is 1 there and falls to 0.55 on
    // the opposite rim.
    const double light = 0.55 + 0.45 * Ramp(-(du + dv) / r, -1, 1);
    return Shade({0.42, 0.40, 0.38, 1}, light);
}

constexpr Colour kPine{0.70, 0.52, 0.32, 1};
constexpr Colour kOak{0.56, 0.37, 0.21, 1};
constexpr Colour kIron{0.30, 0.31, 0.33, 1};
constexpr Colour kRust{0.46, 0.25, 0.12, 1};
constexpr Colour kSkin{0.87, 0.66, 0.53, 1};
constexpr Colour kHair{0.30, 0.18, 0.10, 1};
constexpr Colour kWool{0.24, 0.42, 0.26, 1};
constexpr Colour kTrim{0.78, 0.60, 0.20, 1};
constexpr Colour kLeather{0.33, 0.20, 0.10, 1};

Colour Weave(const Colour& base, double x, double y, std::uint32_t seed) {
    // 180 threads per unit in each direction; alternating cells brighten or darken by 4% to make a
    // checker weave.
    const int tx = static_cast<int>(std::floor(x * 180)),
              ty = static_cast<int>(std::floor(y * 180));
    const double thread = ((tx + ty) & 1) ? 1.04 : 0.96;
    return Shade(base, thread * (0.88 + 0.2 * Fractal(x * 12, y * 12, 3, seed)));
}

Colour Tunic(double x, double y) {
    Colour c = Weave(kWool, x, y, 11);
    // The trim stripe is kept where Band exceeds 0.5, that is for |y - 0.07| below 0.022; stitches
    // alternate every 1/64 of x.
    if (Band(y, 0.07, 0.02, 0.004) > 0.5) {
        const bool stitch = (static_cast<int>(std::floor(x * 64)) & 1) != 0;
        c = Shade(kTrim, stitch ? 1.0 : 0.85);
    }
    // Belt at the waist with a brass buckle in front (x = 0.5 faces forwards).
    if (y > 0.705 && y < 0.77) {
        c = Shade(kLeather, 0.9 + 0.15 * Fractal(x * 30, y * 8, 2, 12));
        if (std::abs(x - 0.5) < 0.03) {
            // The buckle frame is the outer 0.012 on either side in x plus the belt's top and
            // bottom edges; inside it the leather shows darkened.
            const bool ring = std::abs(x - 0.5) > 0.018 || y < 0.715 || y > 0.76;
            c = ring ? Shade(kTrim, 1.1) : Shade(kLeather, 0.6);
        }
    }
    return c;
}

Colour Head(double x, double y) {
    // Metres round the head from the front, and height above the ground.
    const double s = (x - 0.5) * 0.64;
    // x 0..1 maps to s from -0.32 to 0.32, and y 0..1 maps to h from 1.74 down to 1.44.
    const double h = 1.74 - y * 0.30;
    Colour c = Shade(kSkin, 0.95 + 0.08 * Fractal(x * 20, y * 20, 2, 21));
    // The blush is 1 only at |s| = 0.045 and h = 1.612, fading to 0 within 0.02 in s and 0.015 in
    // h.
    const double blush = Band(std::abs(s), 0.045, 0.0, 0.02) * Band(h, 1.612, 0.0, 0.015);
    c = Mix(c, {0.88, 0.52, 0.46, 1}, 0.35 * blush);
    for (double side : {-1.0, 1.0}) {
        // Each eye is an ellipse at s = ±0.034, h = 1.648 with half-axes 0.013 by 0.0065. A
        // narrower ellipse of half-width 0.0055 inside it is the iris; the rest is the white.
        const double es = (s - side * 0.034) / 0.013, eh = (h - 1.648) / 0.0065;
        if (es * es + eh * eh < 1) {
            const double is = (s - side * 0.034) / 0.0055;
            c = is * is + eh * eh * 0.7 < 1 ? Colour{0.22, 0.15, 0.10, 1}
                                            : Colour{0.93, 0.92, 0.88, 1};
        }
        // The brow is a strip 0.0056 tall for |s| 0.018..0.052, 0.016 above the eye centre and
        // rising by 0.004 towards its outer end.
        if (std::abs(h - 1.664 - 0.004 * Ramp(std::abs(s), 0.02, 0.05)) < 0.0028 &&
            std::abs(s) > 0.018 && std::abs(s) < 0.052) {
            c = Shade(kHair, 0.8);
        }
    }
    // The steps overwrite one another in order, so the mouth, then the nose shading and finally
    // the hair cover what came before.
    if (std::abs(s) < 0.021 && std::abs(h - 1.586) < 0.0035) {
        c = {0.66, 0.32, 0.30, 1};
    }
    if (std::abs(s) < 0.007 && h > 1.60 && h < 1.64) {
        c = Shade(c, 0.93 + 0.07 * Ramp(std::abs(s), 0, 0.007));
    }
    // The hairline sits at 1.70 within 0.06 of the front and falls to 1.55 from |s| 0.2 round to
    // the back.
    const double hairline = 1.70 - 0.15 * Ramp(std::abs(s), 0.06, 0.2);
    if (h > hairline) {
        const double strand = ValueNoise(s * 90, h * 6, 23);
        c = Shade(kHair, 0.75 + 0.45 * strand);
    }
    return c;
}

Colour Trousers(double x, double y) {
    // y 0..0.8 is cloth from hip to ankle, below that the boot.
    if (y < 0.8) {
        Colour c = Weave({0.36, 0.31, 0.25, 1}, x * 0.5, y, 31);
        // Seams fall 0.008 either side of x 0.25 and 0.75.
        for (double seam : {0.25, 0.75}) {
            if (std::abs(x - seam) < 0.008) {
                c = Shade(c, 0.7);
            }
        }
        return c;
    }
    Colour boot = Shade(kLeather, 0.7 + 0.2 * Fractal(x * 10, y * 10, 3, 32));
    if (y < 0.83) {
        boot = Shade(boot, 1.25);  // folded top
    }
    // Above 0.985 the sole is darkened to half brightness.
    return y > 0.985 ? Shade(boot, 0.5) : boot;
}

Colour Sleeve(double x, double y) {
    Colour c = Weave(kWool, x * 0.5, y, 41);
    // The last 0.045 of the sleeve is the trim cuff.
    if (y > 0.955) {
        c = Shade(kTrim, 0.9);
    }
    return c;
}

Colour Skirt(double x, double y) {
    // A triangle wave with 24 pleats per unit: 1.0 at each pleat's centre and 0.85 at its folds.
    const double pleat = 0.85 + 0.15 * (1 - 2 * std::abs(Fract(x * 24) - 0.5));
    Colour c = Shade(Weave({0.55, 0.18, 0.14, 1}, x, y * 0.5, 51), pleat);
    if (std::abs(y - 0.74) < 0.02) {
        c = Shade(kTrim, 0.9);
    }
    // The hem is torn into strands of uneven length; between and below them is nothing.
    if (y > 0.78) {
        // There are 120 strands per unit of x. The last 38% of each strand's width is a gap, and
        // each strand ends at its own length, drawn from its index.
        const int strand = static_cast<int>(std::floor(x * 120));
        const double length = 0.86 + 0.13 * CellRandom(strand, 0, 52);
        const bool gap = Fract(x * 120) > 0.62;
        if (gap || y > length) {
            c.a = 0;
        }
    }
    return c;
}

Colour Hand(double x, double y) {
    Colour c = Shade(kSkin, 0.93 + 0.07 * Fractal(x * 8, y * 8, 2, 61));
    // Fingers are hinted on the lower half of the front.
    if (y > 0.55 && x > 0.38 && x < 0.62 && Fract((x - 0.38) / 0.06) < 0.12) {
        c = Shade(c, 0.8);
    }
    return c;
}

}  // namespace

Colour CrateWood(double u, double v) {
    constexpr double kFrame = 0.11;
    constexpr double kPlanks = 5;
    const double inner = 1 - 2 * kFrame;
    Colour c;
    // The top and bottom boards span the whole width, so the corners belong to them; their grain
    // runs along u.
    if (v < kFrame || v > 1 - kFrame) {
        const bool top = v < kFrame;
        const double t = top ? v / kFrame : (v - (1 - kFrame)) / kFrame;
        c = Shade(Wood(kPine, u, t * 0.15, top ? 101 : 102), EdgeShade(t, kFrame));
    } else if (u < kFrame || u > 1 - kFrame) {
        const bool left = u < kFrame;
        const double t = left ? u / kFrame : (u - (1 - kFrame)) / kFrame;
        c = Shade(Wood(kPine, v, t * 0.15, left ? 103 : 104), EdgeShade(t, kFrame));
        // The side boards also darken within 0.01 of where they butt against the top and bottom
        // boards.
        c = Shade(c, 0.8 + 0.2 * Ramp(std::min(v - kFrame, 1 - kFrame - v), 0, 0.01));
    } else {
        // Bottom-left to top-right brace over horizontal planks.
        const double across = (u + v - 1) / 1.41421356237309505;
        // across is the signed distance from the diagonal u + v = 1, which runs bottom-left to
        // top-right because v grows downwards. The brace is 0.11 wide, and t runs 0..1 across it.
        if (std::abs(across) < 0.055) {
            const double t = across / 0.11 + 0.5;
            c = Shade(Wood(kPine, (u - v) * 0.7, t * 0.15, 105), EdgeShade(t, 0.11));
        } else {
            // Five planks share the inner 0.78 of v; at v = 0.5, p is 2.5, which is plank 2 at t
            // 0.5. Each plank gets its own seed and a grain offset equal to its index.
            const double p = (v - kFrame) / inner * kPlanks;
            const int plank = static_cast<int>(std::floor(p));
            const double t = p - plank;
            c = Wood(Shade(kPine, 0.92), u, t * 0.2 + plank,
                     110 + static_cast<std::uint32_t>(plank));
            // The outer 4% of each plank is shaded to 0.35 as the groove between planks.
            c = Shade(c, EdgeShade(t, inner / kPlanks) * (t < 0.04 || t > 0.96 ? 0.35 : 1));
            // The frame and the brace shade the planks next to them.
            const double nearest = std::min(
                {u - kFrame, 1 - kFrame - u, v - kFrame, 1 - kFrame - v, std::abs(across) - 0.055});
            // Planks darken to 0.65 at the edges of the frame and brace, brightening to full over
            // 0.025.
            c = Shade(c, 0.65 + 0.35 * Ramp(nearest, 0, 0.025));
        }
    }
    // Nails are drawn last, over every region: two at each frame corner with radius 0.008, then
    // three down each side board with radius 0.007.
    for (double cu : {kFrame * 0.5, 1 - kFrame * 0.5}) {
        for (double cv : {kFrame * 0.3, kFrame * 0.7, 1 - kFrame * 0.3, 1 - kFrame * 0.7}) {
            c = Nail(c, u, v, cu, cv, 0.008);
        }
    }
    for (double p : {0.25, 0.5, 0.75}) {
        c = Nail(c, u, v, kFrame * 0.5, p, 0.007);
        c = Nail(c, u, v, 1 - kFrame * 0.5, p, 0.007);
    }
    return c;
}

Colour BarrelStaves(double u, double v) {
    constexpr int kStaves = 16;
    if (v < 0.75) {
        // Sixteen staves go round u, and s runs 0..1 across one of them.
        const double p = u * kStaves;
        const int stave = static_cast<int>(std::floor(p));
        const double s = p - stave;
        Colour c = Wood(Shade(kOak, 0.9 + 0.2 * CellRandom(stave, 1, 201)), v * 1.5, s * 0.25,
                        210 + static_cast<std::uint32_t>(stave));
        // Each stave is shaded as a rounded board, 1 at its middle and 0.82 at its edges; the
        // outer 2.5% on either side is darkened to 0.3 as the joint.
        c = Shade(c, 1 - 0.18 * (2 * s - 1) * (2 * s - 1));
        if (s < 0.025 || s > 0.975) {
            c = Shade(c, 0.3);
        }
        // Weathered ends.
        return Shade(c, 0.75 + 0.25 * Ramp(std::min(v, 0.75 - v), 0, 0.05));
    }
    // Outside the stave band and the 0.78..0.97 hoop band, the colour is near-black.
    if (v < 0.78 || v > 0.97) {
        return {0.08, 0.07, 0.06, 1};
    }
    // t runs 0..1 across the hoop band's 0.19 of v.
    const double t = (v - 0.78) / 0.19;
    const double rust = Ramp(Fractal(u * 40, t * 4, 4, 230), 0.45, 0.75);
    Colour c = Mix(Shade(kIron, 0.85 + 0.3 * Fractal(u * 200, t * 6, 2, 231)), kRust, rust * 0.8);
    c = Shade(c, 0.6 + 0.4 * Ramp(std::min(t, 1 - t), 0, 0.15));
    // A hoop is about 45 times longer round than it is wide; rivets are drawn in those units.
    for (int k = 0; k < 12; ++k) {
        // u * 45 puts u in the same units as t. Twelve rivets at a spacing of 45 / 12 = 3.75 sit
        // on the band's centre line, the first at u = 1.875 / 45 ≈ 0.042.
        c = Nail(c, u * 45, t, (k + 0.5) * 3.75, 0.5, 0.18);
    }
    return c;
}

Colour FigureAtlas(double u, double v) {
    // The top half holds the tunic on the left and the head on the right, each stretched to 0..1.
    // In the bottom half, quarter strips hold the trousers and sleeve, and the right half holds
    // the skirt (v 0.5..0.75) above the hand (v 0.75..1). For example, u 0.3, v 0.6 becomes
    // Sleeve(0.2, 0.2).
    if (v < 0.5) {
        return u < 0.5 ? Tunic(u * 2, v * 2) : Head((u - 0.5) * 2, v * 2);
    }
    if (u < 0.25) {
        return Trousers(u * 4, (v - 0.5) * 2);
    }
    if (u < 0.5) {
        return Sleeve((u - 0.25) * 4, (v - 0.5) * 2);
    }
    if (v < 0.75) {
        return Skirt((u - 0.5) * 2, (v - 0.5) * 4);
    }
    return Hand((u - 0.5) * 2, (v - 0.75) * 4);
}

}  // namespace sample
