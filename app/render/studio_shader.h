#pragma once

#include <epoxy/gl.h>

#include "app/render/camera_framing.h"
#include "app/render/gl_names.h"
#include "util/result.h"

namespace zarnok::rendering {

// The one program that draws every surface: the base colour (a texture's texels or plain
// white, as a glTF viewer shows a material without a texture), the material's alpha mode, and a
// diffuse studio set-up of three lights that follow the camera (a key light above left, a dimmer
// fill from the right, a rim light from behind) over a soft ambient term, brighter from the sky
// than from the ground. Colours are computed in linear light; the framebuffer encodes sRGB.
class StudioShader {
public:
    // Compiles and links the program; fails (Internal) with the driver's log.
    static util::Result<StudioShader> Create();

    void Use() const { glUseProgram(program_.Get()); }
    // The camera and the lights placed around it.
    void SetCamera(const Camera& camera) const;
    // Alpha modes as exporting::AlphaMode numbers them: 0 opaque, 1 mask, 2 blend.
    void SetMaterial(bool textured, int alphaMode, float cutoff) const;

private:
    GlProgram program_;
    GLint viewProjection_ = -1;
    GLint origin_ = -1;
    GLint lightDirections_ = -1;
    GLint textured_ = -1;
    GLint alphaMode_ = -1;
    GLint cutoff_ = -1;
};

}  // namespace zarnok::rendering
