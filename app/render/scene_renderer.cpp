#include "app/render/scene_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "app/export/collected_scene.h"
#include "app/render/camera_framing.h"
#include "app/render/corner_clustering.h"
#include "app/render/gl_context.h"
#include "app/render/gl_functions.h"
#include "app/render/gl_names.h"
#include "app/render/studio_shader.h"
#include "app/render/texture_cache.h"
#include "app/render/texture_reduction.h"

namespace zarnok::rendering {
namespace {

constexpr GLsizei kSamples = 4;

// The texels kept for later pictures: a few dozen textures of the game's sizes.
constexpr std::size_t kTextureBudget = std::size_t(128) << 20;

// Textures are drawn with at most twice as many texels across as the picture has pixels.
constexpr std::uint32_t kTexelsPerPixel = 2;

// Meshes of fewer triangles are drawn as they are: merging them would save little.
constexpr std::size_t kMergeFromTriangles = 256;

// Where corners are merged: cubes of `cell` from `low`, or none when `cell` is 0.
struct MergeGrid {
    Vec3 low;
    double cell = 0;
};

// Corners are merged when the scene has more than a quarter as many triangles as the picture
// has pixels: below that, most triangles cover more than the block of pixels a software
// driver shades at once, and merging would save little.
MergeGrid MergeGridFor(const exporting::CollectedScene& scene, const Bounds& bounds,
                       const RenderSettings& settings) {
    std::size_t triangles = 0;
    for (const exporting::ExportNode& node : scene.nodes)
        triangles += node.mesh.indices.size() / 3;
    const double pixels = double(settings.width) * settings.height;
    if (settings.mergeWithinPixels <= 0 || double(triangles) <= pixels / 4)
        return {};
    // The framed box's diagonal spans about the picture's smaller side.
    const double dx = bounds.max.x - bounds.min.x, dy = bounds.max.y - bounds.min.y,
                 dz = bounds.max.z - bounds.min.z;
    const double diagonal = std::sqrt(dx * dx + dy * dy + dz * dz);
    const double side = std::min(settings.width, settings.height);
    if (!(diagonal > 0) || !std::isfinite(diagonal))
        return {};
    return {bounds.min, settings.mergeWithinPixels * diagonal / side};
}

// One node's triangles in the shared buffers.
struct DrawRange {
    std::size_t firstIndex = 0;
    GLsizei indexCount = 0;
    GLint baseVertex = 0;
    const exporting::ExportNode* node = nullptr;
    const exporting::ExportMaterial* material = nullptr;  // none: plain white, opaque
    double depth = 0;  // of the node's centre from the eye, to order blended nodes
};

// How far in front of the eye the centre of the node's box is.
double DepthOf(const exporting::ExportNode& node, const Camera& camera) {
    float low[3], high[3];
    std::copy_n(node.mesh.vertices.front().position, 3, low);
    std::copy_n(low, 3, high);
    for (const exporting::ExportVertex& v : node.mesh.vertices) {
        for (int i = 0; i < 3; ++i) {
            low[i] = std::min(low[i], v.position[i]);
            high[i] = std::max(high[i], v.position[i]);
        }
    }
    const double centre[3] = {(double(low[0]) + high[0]) / 2, (double(low[1]) + high[1]) / 2,
                              (double(low[2]) + high[2]) / 2};
    return (camera.eye.x - centre[0]) * camera.back.x + (camera.eye.y - centre[1]) * camera.back.y +
           (camera.eye.z - centre[2]) * camera.back.z;
}

double SrgbToLinear(double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

std::uint8_t LinearToSrgb(double c) {
    c = std::clamp(c, 0.0, 1.0);
    const double encoded = c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
    return static_cast<std::uint8_t>(std::lround(encoded * 255));
}

// Pixels over a transparent background hold colour already multiplied by their coverage (the
// blend and the multisample resolve both work so); PNG wants it straight. The division is done
// in linear light, where the multiplication was.
void Unpremultiply(std::vector<std::uint8_t>& rgba) {
    double linear[256];
    for (int i = 0; i < 256; ++i)
        linear[i] = SrgbToLinear(i / 255.0);
    for (std::size_t p = 0; p + 3 < rgba.size(); p += 4) {
        const std::uint8_t alpha = rgba[p + 3];
        if (alpha == 0 || alpha == 255)
            continue;
        for (int c = 0; c < 3; ++c)
            rgba[p + c] = LinearToSrgb(linear[rgba[p + c]] * 255.0 / alpha);
    }
}

util::Error GlFailure(GLenum error) {
    if (error == GL_OUT_OF_MEMORY)
        return util::Fail(util::ErrorKind::TooLarge, "the OpenGL driver ran out of memory");
    char text[64];
    std::snprintf(text, sizeof text, "the OpenGL driver reported error 0x%04X",
                  static_cast<unsigned>(error));
    return util::Fail(util::ErrorKind::Internal, text);
}

}  // namespace

struct RendererState {
    GlContext context;  // first, so that it outlives every object below
    StudioShader shader;
    GLint maxTextureSide = 0;
    GLint maxPictureSide = 0;
    GLsizei samples = kSamples;

    TextureCache cache{kTextureBudget};
    GlVertexArray vertexArray;
    GlBuffer vertices;
    GlBuffer indices;

    // The target drawn into, of the last picture's drawn size and samples (0: one sample a
    // pixel), and when multisampled the single-sample one it is resolved into.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    GLsizei targetSamples = 0;
    GlRenderbuffer colour;
    GlRenderbuffer depth;
    GlFramebuffer drawn;
    GlRenderbuffer resolvedColour;
    GlFramebuffer resolved;

    RendererState(GlContext c, StudioShader s) : context(std::move(c)), shader(std::move(s)) {}
    ~RendererState() {
        // The GL objects below are deleted in this context. Should it fail to become current,
        // their deletion goes nowhere, and the driver frees them with the context instead.
        const util::Status current = context.MakeCurrent();
        static_cast<void>(current);
    }

    util::Status PrepareTargets(std::uint32_t w, std::uint32_t h, GLsizei count);
    util::Result<std::vector<DrawRange>> Upload(const exporting::CollectedScene& scene,
                                                const MergeGrid& grid);
    util::Result<std::map<int, GLuint>> UploadTextures(const exporting::CollectedScene& scene,
                                                       const RenderSettings& settings);
    void BeginPicture(const Background& background, const Camera& camera);
    void DrawPasses(const exporting::CollectedScene& scene, const std::vector<DrawRange>& ranges,
                    const std::map<int, GLuint>& textures, const Camera& camera);
    util::Result<texture::Image> ReadBack(bool supersampled);
};

util::Status RendererState::PrepareTargets(std::uint32_t w, std::uint32_t h, GLsizei count) {
    if (w == width && h == height && count == targetSamples)
        return {};
    const auto side = static_cast<std::uint32_t>(maxPictureSide);
    if (w > side || h > side) {
        return util::Fail(util::ErrorKind::TooLarge,
                          "this OpenGL driver draws pictures of at most " + std::to_string(side) +
                              " pixels on a side");
    }
    colour = GlRenderbuffer(NewRenderbuffer());
    glBindRenderbuffer(GL_RENDERBUFFER, colour.Get());
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, count, GL_SRGB8_ALPHA8, GLsizei(w),
                                     GLsizei(h));
    depth = GlRenderbuffer(NewRenderbuffer());
    glBindRenderbuffer(GL_RENDERBUFFER, depth.Get());
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, count, GL_DEPTH_COMPONENT24, GLsizei(w),
                                     GLsizei(h));
    drawn = GlFramebuffer(NewFramebuffer());
    glBindFramebuffer(GL_FRAMEBUFFER, drawn.Get());
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour.Get());
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth.Get());
    const GLenum drawnStatus = glCheckFramebufferStatus(GL_FRAMEBUFFER);

    resolvedColour.Reset();
    resolved.Reset();
    GLenum resolvedStatus = GL_FRAMEBUFFER_COMPLETE;
    if (count > 0) {
        resolvedColour = GlRenderbuffer(NewRenderbuffer());
        glBindRenderbuffer(GL_RENDERBUFFER, resolvedColour.Get());
        glRenderbufferStorage(GL_RENDERBUFFER, GL_SRGB8_ALPHA8, GLsizei(w), GLsizei(h));
        resolved = GlFramebuffer(NewFramebuffer());
        glBindFramebuffer(GL_FRAMEBUFFER, resolved.Get());
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  resolvedColour.Get());
        resolvedStatus = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    }
    if (const GLenum error = glGetError(); error != GL_NO_ERROR) {
        width = height = 0;
        return GlFailure(error);
    }
    if (drawnStatus != GL_FRAMEBUFFER_COMPLETE || resolvedStatus != GL_FRAMEBUFFER_COMPLETE) {
        width = height = 0;
        return util::Fail(util::ErrorKind::Unsupported,
                          count > 0
                              ? "the OpenGL driver cannot draw into a multisampled sRGB framebuffer"
                              : "the OpenGL driver cannot draw into an sRGB framebuffer");
    }
    width = w;
    height = h;
    targetSamples = count;
    return {};
}

util::Result<std::vector<DrawRange>> RendererState::Upload(const exporting::CollectedScene& scene,
                                                           const MergeGrid& grid) {
    // What is drawn of each node: its mesh, or the mesh with its corners merged.
    std::vector<exporting::ExportMesh> merged(scene.nodes.size());
    std::vector<const exporting::ExportMesh*> meshes;
    std::size_t vertexCount = 0;
    std::size_t indexCount = 0;
    for (std::size_t n = 0; n < scene.nodes.size(); ++n) {
        const exporting::ExportMesh& mesh = scene.nodes[n].mesh;
        // The driver reads whatever an index points at; none may point past the mesh's corners.
        if (!mesh.indices.empty() &&
            *std::max_element(mesh.indices.begin(), mesh.indices.end()) >= mesh.vertices.size()) {
            return util::Fail(util::ErrorKind::Internal,
                              "a mesh of the scene refers to a corner it does not have");
        }
        meshes.push_back(&mesh);
        if (grid.cell > 0 && mesh.indices.size() >= kMergeFromTriangles * 3) {
            merged[n] = ClusterCorners(mesh, grid.low, grid.cell);
            meshes.back() = &merged[n];
        }
        vertexCount += meshes.back()->vertices.size();
        indexCount += meshes.back()->indices.size();
    }
    constexpr auto kMaxGl = static_cast<std::size_t>(std::numeric_limits<GLint>::max());
    if (vertexCount > kMaxGl / sizeof(exporting::ExportVertex) ||
        indexCount > kMaxGl / sizeof(std::uint32_t)) {
        return util::Fail(util::ErrorKind::TooLarge, "the scene has too many corners to draw");
    }
    glBindVertexArray(vertexArray.Get());
    glBindBuffer(GL_ARRAY_BUFFER, vertices.Get());
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertexCount * sizeof(exporting::ExportVertex)),
                 nullptr, GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices.Get());
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indexCount * sizeof(std::uint32_t)), nullptr,
                 GL_STATIC_DRAW);

    std::vector<DrawRange> ranges;
    std::size_t vertexAt = 0;
    std::size_t indexAt = 0;
    for (std::size_t n = 0; n < scene.nodes.size(); ++n) {
        const exporting::ExportNode& node = scene.nodes[n];
        const exporting::ExportMesh& mesh = *meshes[n];
        if (mesh.indices.empty())
            continue;
        glBufferSubData(GL_ARRAY_BUFFER, GLintptr(vertexAt * sizeof(exporting::ExportVertex)),
                        GLsizeiptr(mesh.vertices.size() * sizeof(exporting::ExportVertex)),
                        mesh.vertices.data());
        glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, GLintptr(indexAt * sizeof(std::uint32_t)),
                        GLsizeiptr(mesh.indices.size() * sizeof(std::uint32_t)),
                        mesh.indices.data());
        DrawRange range;
        range.node = &node;
        range.firstIndex = indexAt;
        range.indexCount = GLsizei(mesh.indices.size());
        range.baseVertex = GLint(vertexAt);
        if (node.material >= 0)
            range.material = &scene.materials.at(static_cast<std::size_t>(node.material));
        ranges.push_back(range);
        vertexAt += mesh.vertices.size();
        indexAt += mesh.indices.size();
    }
    // Position, normal and uv, as exporting::ExportVertex lays them out.
    constexpr auto kStride = GLsizei(sizeof(exporting::ExportVertex));
    glVertexAttribPointer(
        0, 3, GL_FLOAT, GL_FALSE, kStride,
        reinterpret_cast<const void*>(offsetof(exporting::ExportVertex, position)));
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, kStride,
                          reinterpret_cast<const void*>(offsetof(exporting::ExportVertex, normal)));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, kStride,
                          reinterpret_cast<const void*>(offsetof(exporting::ExportVertex, uv)));
    for (GLuint attribute = 0; attribute < 3; ++attribute)
        glEnableVertexAttribArray(attribute);
    return ranges;
}

util::Result<std::map<int, GLuint>> RendererState::UploadTextures(
    const exporting::CollectedScene& scene, const RenderSettings& settings) {
    // Texels finer than half a pixel of the picture are never sampled but averaged away.
    const auto maxSide = static_cast<std::uint32_t>(maxTextureSide);
    const std::uint32_t fitSide =
        std::min(maxSide, kTexelsPerPixel * std::max(settings.width, settings.height));
    std::map<int, GLuint> textures;  // by index into the scene's texture set
    cache.Trim();                    // also after a picture that failed half-way
    for (const exporting::ExportMaterial& material : scene.materials) {
        const int index = material.BoundTexture(scene.textures);
        if (index < 0 || textures.count(index) != 0)
            continue;
        // Pixels the scene kept are drawn as they are; a PNG's are decoded.
        const exporting::TextureFile& file = scene.textures.At(index);
        util::Result<GLuint> name =
            file.pixels != nullptr ? cache.Get(file.pixels, fitSide)
            : !file.png.empty()
                ? cache.Get(file.png, fitSide, maxSide)
                : util::Result<GLuint>(
                      util::Fail(util::ErrorKind::Internal, "a texture's pixels were not kept"));
        if (!name)
            return name.GetError();
        textures.emplace(index, *name);
    }
    return textures;
}

// Binds the target, clears it to the background and sets the state every pass shares.
void RendererState::BeginPicture(const Background& background, const Camera& camera) {
    glBindFramebuffer(GL_FRAMEBUFFER, drawn.Get());
    glViewport(0, 0, GLsizei(width), GLsizei(height));
    glEnable(GL_FRAMEBUFFER_SRGB);
    if (background.transparent) {
        glClearColor(0, 0, 0, 0);
    } else {
        glClearColor(float(SrgbToLinear(background.red / 255.0)),
                     float(SrgbToLinear(background.green / 255.0)),
                     float(SrgbToLinear(background.blue / 255.0)), 1);
    }
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    // The export does not mark materials double-sided, so viewers hide back faces; so do we.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    glEnable(GL_MULTISAMPLE);

    shader.SetCamera(camera);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(vertexArray.Get());
}

// Opaque and cut-out surfaces write depth; blended ones are drawn over them, farthest first,
// and write none, so that what is behind a pane still shows through it.
void RendererState::DrawPasses(const exporting::CollectedScene& scene,
                               const std::vector<DrawRange>& ranges,
                               const std::map<int, GLuint>& textures, const Camera& camera) {
    const auto draw = [&](const DrawRange& range) {
        const exporting::ExportMaterial* material = range.material;
        int bound = -1;
        int alphaMode = 0;
        if (material != nullptr) {
            bound = material->BoundTexture(scene.textures);
            alphaMode = static_cast<int>(material->alphaMode);
        }
        glBindTexture(GL_TEXTURE_2D, bound >= 0 ? textures.at(bound) : 0);
        shader.UseMaterial(bound >= 0, alphaMode, exporting::kAlphaCutoff);
        glDrawElementsBaseVertex(
            GL_TRIANGLES, range.indexCount, GL_UNSIGNED_INT,
            reinterpret_cast<const void*>(range.firstIndex * sizeof(std::uint32_t)),
            range.baseVertex);
    };
    const auto blended = [](const DrawRange& range) {
        return range.material != nullptr &&
               range.material->alphaMode == exporting::AlphaMode::Blend;
    };

    glDisable(GL_BLEND);
    std::vector<DrawRange> panes;
    for (const DrawRange& range : ranges) {
        if (blended(range))
            panes.push_back(range);
        else
            draw(range);
    }
    for (DrawRange& pane : panes)
        pane.depth = DepthOf(*pane.node, camera);
    std::stable_sort(panes.begin(), panes.end(),
                     [](const DrawRange& a, const DrawRange& b) { return a.depth > b.depth; });
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    for (const DrawRange& pane : panes)
        draw(pane);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

// Resolves the samples (or reads the supersampled pixels and halves them), then turns the rows,
// which OpenGL gives bottom first. The colour stays premultiplied, as the target holds it.
util::Result<texture::Image> RendererState::ReadBack(bool supersampled) {
    const auto w = GLint(width), h = GLint(height);
    if (targetSamples > 0) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, drawn.Get());
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolved.Get());
        glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, resolved.Get());
    } else {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, drawn.Get());
    }
    texture::Image image;
    image.width = width;
    image.height = height;
    image.rgba.resize(std::size_t(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (const GLenum error = glGetError(); error != GL_NO_ERROR)
        return GlFailure(error);
    if (supersampled)
        image = Halve(image);  // premultiplied over a transparent background, as resolved
    const std::size_t rowBytes = std::size_t(image.width) * 4;
    for (std::uint32_t top = 0, bottom = image.height - 1; top < bottom; ++top, --bottom) {
        std::swap_ranges(image.rgba.begin() + std::ptrdiff_t(top * rowBytes),
                         image.rgba.begin() + std::ptrdiff_t((top + 1) * rowBytes),
                         image.rgba.begin() + std::ptrdiff_t(bottom * rowBytes));
    }
    return image;
}

util::Result<SceneRenderer> SceneRenderer::Create(DrawThreads threads) {
    util::Result<GlContext> context = GlContext::Create(threads == DrawThreads::Driver);
    if (!context)
        return context.GetError();
    util::Result<StudioShader> shader = StudioShader::Create();
    if (!shader)
        return shader.GetError();
    auto state =
        std::make_unique<RendererState>(std::move(context).Value(), std::move(shader).Value());
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    state->samples = std::clamp<GLsizei>(maxSamples, 1, kSamples);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &state->maxTextureSide);
    GLint renderbufferSide = 0;
    GLint viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbufferSide);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    state->maxPictureSide = std::min({renderbufferSide, viewport[0], viewport[1]});
    state->vertexArray = GlVertexArray(NewVertexArray());
    state->vertices = GlBuffer(NewBuffer());
    state->indices = GlBuffer(NewBuffer());
    if (const GLenum error = glGetError(); error != GL_NO_ERROR)
        return GlFailure(error);
    return SceneRenderer(std::move(state));
}

SceneRenderer::SceneRenderer(std::unique_ptr<RendererState> state) : state_(std::move(state)) {}
SceneRenderer::SceneRenderer(SceneRenderer&&) noexcept = default;
SceneRenderer& SceneRenderer::operator=(SceneRenderer&&) noexcept = default;
SceneRenderer::~SceneRenderer() = default;

util::Status SceneRenderer::Prepare(const RenderSettings& settings) {
    // A square facing the camera, with a small opaque texture of two colours.
    exporting::CollectedScene square;
    auto pixels = std::make_shared<texture::Image>();
    pixels->width = pixels->height = 4;
    for (int i = 0; i < 16; ++i)
        pixels->rgba.insert(pixels->rgba.end(), {std::uint8_t(i % 2 * 255), 128, 64, 255});
    exporting::ExportMaterial material;
    material.diffuse = square.textures.AddImage("square", std::move(pixels));
    square.materials.push_back(material);
    exporting::ExportNode node;
    node.material = 0;
    for (const float corner : {0.0f, 1.0f, 2.0f, 3.0f}) {
        exporting::ExportVertex vertex;
        vertex.position[0] = vertex.uv[0] = corner == 1 || corner == 2 ? 1.0f : 0.0f;
        vertex.position[1] = vertex.uv[1] = corner >= 2 ? 1.0f : 0.0f;
        vertex.normal[2] = 1;
        node.mesh.vertices.push_back(vertex);
    }
    node.mesh.indices = {0, 1, 2, 0, 2, 3};
    square.nodes.push_back(std::move(node));

    RenderSettings front = settings;
    front.view = View::Front;
    util::Result<texture::Image> picture = Render(square, front);
    state_->context.Release();
    if (!picture)
        return picture.GetError();
    return {};
}

void SceneRenderer::Release() {
    state_->context.Release();
}

const std::string& SceneRenderer::RendererName() const {
    return state_->context.RendererName();
}

util::Result<texture::Image> SceneRenderer::Render(const exporting::CollectedScene& scene,
                                                   const RenderSettings& settings) {
    RendererState& state = *state_;
    if (util::Status current = state.context.MakeCurrent(); !current)
        return current.GetError();
    if (settings.width == 0 || settings.height == 0)
        return util::Fail(util::ErrorKind::Invalid, "a picture needs at least one pixel");
    // Supersampled: drawn at twice the size with one sample a pixel, and halved on read-back.
    const auto side = static_cast<std::uint32_t>(state.maxPictureSide);
    const bool supersampled =
        settings.supersample && settings.width <= side / 2 && settings.height <= side / 2;
    const std::uint32_t scale = supersampled ? 2 : 1;
    if (util::Status targets = state.PrepareTargets(settings.width * scale, settings.height * scale,
                                                    supersampled ? 0 : state.samples);
        !targets)
        return targets.GetError();
    const Bounds bounds = SceneBounds(scene);
    util::Result<Camera> camera =
        FrameBounds(bounds, settings.view, settings.width, settings.height);
    if (!camera)
        return camera.GetError();
    util::Result<std::vector<DrawRange>> ranges =
        state.Upload(scene, MergeGridFor(scene, bounds, settings));
    if (!ranges)
        return ranges.GetError();
    util::Result<std::map<int, GLuint>> textures = state.UploadTextures(scene, settings);
    if (!textures)
        return textures.GetError();

    state.BeginPicture(settings.background, *camera);
    state.DrawPasses(scene, *ranges, *textures, *camera);
    util::Result<texture::Image> image = state.ReadBack(supersampled);
    if (!image)
        return image;
    if (settings.background.transparent)
        Unpremultiply(image->rgba);
    state.cache.Trim();
    return image;
}

}  // namespace zarnok::rendering
