/*
 * Creates the EGL headless context from GlContext's interface by checking each need in turn. The
 * steps are: the EGL library, the surfaceless platform, the shared display, surfaceless-context
 * support, desktop OpenGL, a configuration where one is needed, the 3.3 core context, making it
 * current, and loading the functions. Each step's failure returns early. The partly filled
 * GlContextState is then destroyed, and it undoes only what was made. The display is shared
 * through displayMutex and never terminated, while each GlContext owns just its own EGL context.
 */
#include "app/render/gl_context.h"

#include <dlfcn.h>
#include <epoxy/egl.h>

#include <cstdlib>
#include <mutex>

#include "app/render/gl_loader.h"

namespace zarnok::rendering {

namespace {

// EGL displays are shared by the whole process: eglGetPlatformDisplay gives every caller the
// same one, and eglTerminate would end it for all of them. It is initialised on first use and
// kept for the life of the process (terminating it unloads the driver, which then leaves some of
// its allocations behind).
std::mutex displayMutex;
// Guarded by displayMutex. It is set only after eglInitialize succeeds, so a failed initialisation
// is tried again by the next Create.
bool displayInitialised = false;

util::Error Missing(const std::string& what) {
    return util::Fail(util::ErrorKind::Unsupported,
                      "no EGL display or OpenGL context to draw with: " + what +
                          " (Mesa's libegl-mesa0 and libgl1-mesa-dri provide them)");
}

// Mesa's EGL looks up every OpenGL function, core ones included (EGL_KHR_get_all_proc_addresses).
GlProc EglLookup(const char* name) {
    return eglGetProcAddress(name);
}

std::string EglErrorText() {
    char text[32];
    // Prints the EGL error code as at least four hex digits. The 32-byte buffer holds the prefix
    // plus a full 32-bit code.
    std::snprintf(text, sizeof text, "EGL error 0x%04X", static_cast<unsigned>(eglGetError()));
    return text;
}

}  // namespace

struct GlContextState {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    std::string rendererName;

    ~GlContextState() {
        // With no display, Create failed before any EGL object was made, so there is nothing to
        // undo.
        if (display == EGL_NO_DISPLAY)
            return;
        if (context != EGL_NO_CONTEXT) {
            // Unbinding first if the context is current on this thread keeps the thread from
            // holding a destroyed context.
            if (eglGetCurrentContext() == context)
                eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(display, context);
        }
    }
};

util::Result<GlContext> GlContext::Create(bool driverThreads) {
    // Passing 0 as overwrite keeps a value the user already set.
    if (!driverThreads)
        setenv("LP_NUM_THREADS", "0", /*overwrite=*/0);
    // libepoxy loads libEGL on first use and aborts the process when it cannot; ask first.
    if (dlopen("libEGL.so.1", RTLD_LAZY | RTLD_LOCAL) == nullptr)
        return Missing("no EGL library (libEGL.so.1)");
    // Asking with EGL_NO_DISPLAY queries EGL's client extensions, which exist before any display
    // is opened.
    if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless"))
        return Missing("EGL has no surfaceless platform (EGL_MESA_platform_surfaceless)");

    auto state = std::make_unique<GlContextState>();
    {
        const std::lock_guard<std::mutex> lock(displayMutex);
        EGLDisplay display =
            eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display == EGL_NO_DISPLAY)
            return Missing("no EGL display on the surfaceless platform (" + EglErrorText() + ")");
        // Only the first successful Create initialises the display. Later ones, holding the lock,
        // reuse it as it is.
        if (!displayInitialised && !eglInitialize(display, nullptr, nullptr))
            return Missing("the surfaceless EGL display did not initialise (" + EglErrorText() +
                           ")");
        displayInitialised = true;
        state->display = display;
    }
    if (!epoxy_has_egl_extension(state->display, "EGL_KHR_surfaceless_context"))
        return Missing("EGL cannot make a context current without a surface");
    if (!eglBindAPI(EGL_OPENGL_API))
        return Missing("EGL offers no desktop OpenGL (" + EglErrorText() + ")");

    // Without a window no configuration is needed; drivers without the extension get one that
    // can render OpenGL.
    EGLConfig config = EGL_NO_CONFIG_KHR;
    if (!epoxy_has_egl_extension(state->display, "EGL_KHR_no_config_context")) {
        // A surface type of 0 asks for a configuration that needs no window or pbuffer surface.
        const EGLint wanted[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, 0,
                                 EGL_NONE};
        EGLint count = 0;
        if (!eglChooseConfig(state->display, wanted, &config, 1, &count) || count < 1)
            return Missing("no EGL configuration renders OpenGL");
    }
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                 3,
                                 EGL_CONTEXT_MINOR_VERSION,
                                 3,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                 EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                 EGL_NONE};
    state->context = eglCreateContext(state->display, config, EGL_NO_CONTEXT, attributes);
    if (state->context == EGL_NO_CONTEXT)
        return Missing("no OpenGL 3.3 core context (" + EglErrorText() + ")");
    // The functions can only be looked up and glGetString answered once this context is current on
    // the calling thread.
    if (!eglMakeCurrent(state->display, EGL_NO_SURFACE, EGL_NO_SURFACE, state->context))
        return Missing("the OpenGL context cannot be made current (" + EglErrorText() + ")");
    util::Result<std::string> renderer = LoadGlFunctions(EglLookup);
    // On failure, state is destroyed here, which unbinds and destroys the new context.
    if (!renderer)
        return renderer.GetError();
    state->rendererName = std::move(renderer).Value();
    return GlContext(std::move(state));
}

GlContext::GlContext(std::unique_ptr<GlContextState> state) : state_(std::move(state)) {}
GlContext::GlContext(GlContext&&) noexcept = default;
GlContext& GlContext::operator=(GlContext&&) noexcept = default;
GlContext::~GlContext() = default;

util::Status GlContext::MakeCurrent() const {
    // Checking first avoids an eglMakeCurrent call when this thread already holds the context.
    if (eglGetCurrentContext() == state_->context)
        return {};
    if (!eglMakeCurrent(state_->display, EGL_NO_SURFACE, EGL_NO_SURFACE, state_->context)) {
        return util::Fail(util::ErrorKind::Internal,
                          "the OpenGL context cannot be made current (" + EglErrorText() + ")");
    }
    return {};
}

void GlContext::Release() const {
    if (eglGetCurrentContext() == state_->context)
        eglMakeCurrent(state_->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

const std::string& GlContext::RendererName() const {
    return state_->rendererName;
}

}  // namespace zarnok::rendering
