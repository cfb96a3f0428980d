#include "app/render/scene_renderer.h"

// Pictures are drawn with OpenGL through EGL, which Windows does not offer; this build draws
// none and says so once, where a picture is asked for.
namespace zarnok::rendering {
namespace {

constexpr const char* kNoPictures =
    "pictures are not available in this build (it has no OpenGL through EGL)";

}  // namespace

struct RendererState {};

util::Result<SceneRenderer> SceneRenderer::Create(DrawThreads) {
    return util::Fail(util::ErrorKind::Unsupported, kNoPictures);
}

SceneRenderer::SceneRenderer(std::unique_ptr<RendererState> state) : state_(std::move(state)) {}
SceneRenderer::SceneRenderer(SceneRenderer&&) noexcept = default;
SceneRenderer& SceneRenderer::operator=(SceneRenderer&&) noexcept = default;
SceneRenderer::~SceneRenderer() = default;

util::Result<texture::Image> SceneRenderer::Render(const exporting::ExportScene&,
                                                   const RenderSettings&) {
    return util::Fail(util::ErrorKind::Unsupported, kNoPictures);
}

util::Status SceneRenderer::Prepare(const RenderSettings&) {
    return util::Fail(util::ErrorKind::Unsupported, kNoPictures);
}

void SceneRenderer::Release() {}

const std::string& SceneRenderer::RendererName() const {
    static const std::string none = "none";
    return none;
}

}  // namespace zarnok::rendering
