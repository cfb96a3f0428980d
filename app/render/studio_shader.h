#pragma once

#include "app/render/camera_framing.h"
#include "app/render/gl_functions.h"
#include "app/render/gl_names.h"
#include "util/result.h"

namespace zarnok::rendering {

// The one program that draws every surface: the base colour (a texture's texels or plain
// white, as a glTF viewer shows a material without a texture), the material's alpha mode, and a
// diffuse studio set-up of three lights that follow the camera (a key light above left, a dimmer
// fill from the right, a rim light from behind) over a soft ambient term, brighter from the sky
// than from the ground. Colours are computed in linear light; the framebuffer encodes sRGB.
//
// The program comes in two variants, one for cut-outs and one for everything else: a shader
// that can discard a fragment keeps a software rasterizer from testing depth before shading,
// which costs the surfaces that never discard a good part of their drawing time.
class StudioShader {
public:
    // Compiles and links both variants; fails (Internal) with the driver's log.
    static util::Result<StudioShader> Create();

    // The camera and the lights placed around it, for both variants.
    void SetCamera(const Camera& camera) const;
    // Makes the variant for the alpha mode current and sets the material. Alpha modes as
    // exporting::AlphaMode numbers them: 0 opaque, 1 mask, 2 blend.
    void UseMaterial(bool textured, int alphaMode, float cutoff) const;

private:
    struct Variant {
        GlProgram program;
        GLint viewProjection = -1;
        GLint origin = -1;
        GLint lightDirections = -1;
        GLint textured = -1;
        GLint alphaMode = -1;
        GLint cutoff = -1;
    };
    static util::Result<Variant> Link(bool cutOut);

    Variant opaque_;  // opaque and blended surfaces
    Variant cutOut_;  // masked surfaces
};

}  // namespace zarnok::rendering
