/*
 * Builds the two GL programs behind StudioShader from one vertex source and one fragment source,
 * which is compiled twice behind a short header that sets CUT_OUT to 1 or 0. Create links both
 * through Link, which records each program's uniform locations and points its sampler at texture
 * unit 0. SetCamera writes the same matrix, origin and three camera-relative light directions into
 * both programs. UseMaterial then picks the program for an alpha mode, writes the material
 * uniforms into it and leaves it current for the draw that follows.
 */
#include "app/render/studio_shader.h"

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

namespace zarnok::rendering {
namespace {

// Attribute locations match the vertex layout the renderer binds (exporting::ExportVertex).
constexpr const char* kVertexSource = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec2 uv;
uniform mat4 viewProjection;
uniform vec3 origin;
out vec3 surfaceNormal;
out vec2 texcoord;
void main() {
    gl_Position = viewProjection * vec4(position - origin, 1.0);
    surfaceNormal = normal;
    // The scene's v runs up from the bottom of the image; texture rows are stored top first.
    texcoord = vec2(uv.x, 1.0 - uv.y);
}
)";

// Compiled with CUT_OUT defined as 1 for masked surfaces, 0 for the others.
constexpr const char* kFragmentSource = R"(
in vec3 surfaceNormal;
in vec2 texcoord;
uniform sampler2D baseColor;
uniform bool textured;
uniform int alphaMode;  // 0 opaque, 1 mask, 2 blend
uniform float cutoff;
uniform vec3 lightDirections[3];  // towards the key, fill and rim lights
out vec4 colour;

const vec3 lightColours[3] = vec3[3](vec3(0.80, 0.78, 0.74), vec3(0.30, 0.32, 0.36),
                                     vec3(0.45, 0.45, 0.45));
const vec3 sky = vec3(0.24, 0.25, 0.27);
const vec3 ground = vec3(0.12, 0.11, 0.10);

void main() {
    vec4 base = textured ? texture(baseColor, texcoord) : vec4(1.0);
#if CUT_OUT
    if (base.a < cutoff)
        discard;
#endif
    if (alphaMode != 2)
        base.a = 1.0;
    // A degenerate normal is lit as if it faced the key light.
    float length2 = dot(surfaceNormal, surfaceNormal);
    vec3 n = length2 > 1e-12 ? surfaceNormal * inversesqrt(length2) : lightDirections[0];
    vec3 light = mix(ground, sky, 0.5 + 0.5 * n.y);
    for (int i = 0; i < 3; ++i)
        light += lightColours[i] * max(dot(n, lightDirections[i]), 0.0);
    colour = vec4(base.rgb * light, base.a);
}
)";

// `sources` are joined in order, as the driver reads them.
util::Result<GLuint> Compile(GLenum kind, std::initializer_list<const char*> sources) {
    // The sources go in as separate strings with null lengths, so each must end in a NUL; for the
    // fragment shader the #version line comes from the first string, since kFragmentSource has
    // none of its own.
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, GLsizei(sources.size()), sources.begin(), nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE)
        return shader;
    // The reported length counts the terminating NUL; the extra byte and the zero fill keep
    // log.data() a terminated string even when the driver reports 0.
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    std::vector<char> log(static_cast<std::size_t>(length) + 1, '\0');
    glGetShaderInfoLog(shader, length, nullptr, log.data());
    glDeleteShader(shader);
    return util::Fail(util::ErrorKind::Internal,
                      std::string("the OpenGL driver rejected a shader: ") + log.data());
}

struct Vec3f {
    float x, y, z;
};

// A direction given in the camera's axes (right, up, back), in world space.
Vec3f FromCamera(const Camera& camera, double right, double up, double back) {
    // Weights the camera's right, up and back axes and divides by the length, so the three weights
    // need not form a unit vector; the unit direction is narrowed to float for glUniform3fv.
    Vec3 d{camera.right.x * right + camera.up.x * up + camera.back.x * back,
           camera.right.y * right + camera.up.y * up + camera.back.y * back,
           camera.right.z * right + camera.up.z * up + camera.back.z * back};
    const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    return {static_cast<float>(d.x / length), static_cast<float>(d.y / length),
            static_cast<float>(d.z / length)};
}

}  // namespace

util::Result<StudioShader::Variant> StudioShader::Link(bool cutOut) {
    util::Result<GLuint> vertex = Compile(GL_VERTEX_SHADER, {kVertexSource});
    if (!vertex)
        return vertex.GetError();
    util::Result<GLuint> fragment =
        Compile(GL_FRAGMENT_SHADER, {cutOut ? "#version 330 core\n#define CUT_OUT 1\n"
                                            : "#version 330 core\n#define CUT_OUT 0\n",
                                     kFragmentSource});
    // The vertex shader compiled above belongs to no program yet, so it is deleted here.
    if (!fragment) {
        glDeleteShader(*vertex);
        return fragment.GetError();
    }
    Variant variant;
    variant.program = GlProgram(glCreateProgram());
    const GLuint program = variant.program.Get();
    glAttachShader(program, *vertex);
    glAttachShader(program, *fragment);
    glLinkProgram(program);
    glDeleteShader(*vertex);  // kept alive by the program until it is deleted
    glDeleteShader(*fragment);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        char log[1024] = "";
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        return util::Fail(util::ErrorKind::Internal,
                          std::string("the OpenGL driver did not link the shaders: ") + log);
    }
    // A uniform the driver finds unused comes back as -1, and glUniform calls on -1 are ignored,
    // so a variant need not use all six; in the CUT_OUT 0 variant cutoff is never read.
    variant.viewProjection = glGetUniformLocation(program, "viewProjection");
    variant.origin = glGetUniformLocation(program, "origin");
    variant.lightDirections = glGetUniformLocation(program, "lightDirections");
    variant.textured = glGetUniformLocation(program, "textured");
    variant.alphaMode = glGetUniformLocation(program, "alphaMode");
    variant.cutoff = glGetUniformLocation(program, "cutoff");
    // The sampler reads texture unit 0 for the program's whole life; setting it needs the program
    // current.
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "baseColor"), 0);
    return variant;
}

util::Result<StudioShader> StudioShader::Create() {
    StudioShader shader;
    // Links the opaque variant first, then the cut-out one; the first failure is returned and
    // nothing after it is linked.
    for (const bool cutOut : {false, true}) {
        util::Result<Variant> variant = Link(cutOut);
        if (!variant)
            return variant.GetError();
        (cutOut ? shader.cutOut_ : shader.opaque_) = std::move(variant).Value();
    }
    return shader;
}

void StudioShader::SetCamera(const Camera& camera) const {
    // Key above left and in front, fill from the right and a little below, rim from behind.
    const Vec3f lights[3] = {FromCamera(camera, -0.55, 0.65, 0.75),
                             FromCamera(camera, 0.85, -0.1, 0.55),
                             FromCamera(camera, 0.3, 0.6, -0.9)};
    // Uniform values belong to each program, so both variants get the camera and lights, and a
    // later UseMaterial may switch to either without setting them again. Run this after Create and
    // whenever the camera changes.
    for (const Variant* variant : {&opaque_, &cutOut_}) {
        glUseProgram(variant->program.Get());
        glUniformMatrix4fv(variant->viewProjection, 1, GL_FALSE, camera.viewProjection.data());
        glUniform3f(variant->origin, static_cast<float>(camera.origin.x),
                    static_cast<float>(camera.origin.y), static_cast<float>(camera.origin.z));
        // Reads the three Vec3f as nine consecutive floats.
        glUniform3fv(variant->lightDirections, 3, &lights[0].x);
    }
}

void StudioShader::UseMaterial(bool textured, int alphaMode, float cutoff) const {
    // Mode 1 takes the variant that can discard; every other number goes to opaque_, whose shader
    // forces alpha to 1 for each mode but 2.
    const Variant& variant = alphaMode == 1 ? cutOut_ : opaque_;
    glUseProgram(variant.program.Get());
    glUniform1i(variant.textured, textured ? 1 : 0);
    glUniform1i(variant.alphaMode, alphaMode);
    glUniform1f(variant.cutoff, cutoff);
}

}  // namespace zarnok::rendering
