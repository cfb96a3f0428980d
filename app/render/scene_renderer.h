#pragma once

#include <memory>
#include <string>

#include "app/render/render_settings.h"
#include "app/texture/image.h"
#include "util/result.h"

namespace zarnok::exporting {
struct CollectedScene;
}

namespace zarnok::rendering {

struct RendererState;  // the GL context and its objects, kept out of this header

// Where a software driver draws: on threads of its own (one a core, as it starts by default),
// or on the thread that asks for the picture, for processes that already draw side by side
// on every core (convert's workers), where more threads only take turns.
enum class DrawThreads { Driver, Caller };

// Draws export scenes off-screen with OpenGL. One renderer owns one context and its
// framebuffers, and is meant to be kept for many pictures (of any size) in a process; it is
// used from one thread at a time.
class SceneRenderer {
public:
    // Fails (Unsupported) with one line when no OpenGL 3.3 context can be had.
    // `threads` counts for the process's first renderer only, and not where the user set
    // Mesa's LP_NUM_THREADS.
    static util::Result<SceneRenderer> Create(DrawThreads threads = DrawThreads::Driver);

    SceneRenderer(SceneRenderer&&) noexcept;
    SceneRenderer& operator=(SceneRenderer&&) noexcept;
    ~SceneRenderer();

    // The scene as the export writes it (node transforms applied, y-up, the materials' alpha
    // modes and the textures' pixels, kept or decoded from their PNG; the scene must have been
    // collected for a picture or for export) seen from the settings' side, with 4x
    // multisampling or, where the settings ask for it, 2x2 supersampling. Opaque and cut-out
    // surfaces are drawn first, then blended ones from back to front.
    util::Result<texture::Image> Render(const exporting::CollectedScene& scene,
                                        const RenderSettings& settings);

    // Gets the driver ready to draw pictures of these settings, so that the first of them
    // starts at once: a software driver compiles code for each kind of drawing the first time it
    // meets it (a textured surface, mipmaps, resolving the samples), which takes longer than
    // drawing a large model. Draws a small textured square for it. May be called on another
    // thread than the pictures, and releases the context from its thread when done.
    util::Status Prepare(const RenderSettings& settings);

    // Releases the context from the calling thread (it is current on the creating one), so
    // that Prepare can run on another.
    void Release();

    // The driver's name for what draws ("llvmpipe ..." without a GPU).
    const std::string& RendererName() const;

private:
    explicit SceneRenderer(std::unique_ptr<RendererState> state);
    std::unique_ptr<RendererState> state_;
};

}  // namespace zarnok::rendering
