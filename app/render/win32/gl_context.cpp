#include "app/render/gl_context.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "app/render/gl_functions.h"
// After windows.h and OpenGL's types, which its declarations use.
#include <GL/wglext.h>

// WGL makes contexts only for a window's device context: each context has a hidden window of
// its own, never shown, and draws into framebuffer objects only, as on the other systems.
namespace zarnok::rendering {

namespace {

constexpr const wchar_t* kWindowClass = L"ZarnokOffscreenGl";

util::Error Missing(const std::string& what) {
    return util::Fail(util::ErrorKind::Unsupported, "no OpenGL 3.3 context to draw with: " + what);
}

std::string LastErrorText() {
    char text[32];
    std::snprintf(text, sizeof text, "error %lu", GetLastError());
    return text;
}

bool RegisterWindowClass() {
    static std::once_flag once;
    static bool registered = false;
    std::call_once(once, [] {
        WNDCLASSW windowClass = {};
        // Its own device context, kept for the window's life: contexts are made current on it.
        windowClass.style = CS_OWNDC;
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kWindowClass;
        registered = RegisterClassW(&windowClass) != 0;
    });
    return registered;
}

// wglGetProcAddress answers for what the driver adds past OpenGL 1.1 (and some drivers answer
// 1, 2, 3 or -1 for nothing); OpenGL 1.1's own functions are opengl32.dll's exports.
GlProc WglLookup(const char* name) {
    PROC proc = wglGetProcAddress(name);
    const auto value = reinterpret_cast<std::intptr_t>(proc);
    if (value == 0 || value == 1 || value == 2 || value == 3 || value == -1)
        proc = GetProcAddress(GetModuleHandleW(L"opengl32.dll"), name);
    return reinterpret_cast<GlProc>(proc);
}

}  // namespace

struct GlContextState {
    HWND window = nullptr;
    HDC deviceContext = nullptr;
    HGLRC context = nullptr;
    std::string rendererName;

    ~GlContextState() {
        if (context != nullptr) {
            if (wglGetCurrentContext() == context)
                wglMakeCurrent(nullptr, nullptr);
            wglDeleteContext(context);
        }
        if (deviceContext != nullptr)
            ReleaseDC(window, deviceContext);
        if (window != nullptr)
            DestroyWindow(window);
    }
};

util::Result<GlContext> GlContext::Create(bool driverThreads) {
    // Mesa's software driver, where it serves opengl32, reads this as it does elsewhere.
    if (!driverThreads && std::getenv("LP_NUM_THREADS") == nullptr)
        _putenv_s("LP_NUM_THREADS", "0");
    if (!RegisterWindowClass())
        return Missing("no window class for a hidden window (" + LastErrorText() + ")");
    auto state = std::make_unique<GlContextState>();
    state->window = CreateWindowExW(0, kWindowClass, L"zarnok", WS_OVERLAPPEDWINDOW, 0, 0, 16, 16,
                                    nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (state->window == nullptr)
        return Missing("no hidden window (" + LastErrorText() + ")");
    state->deviceContext = GetDC(state->window);
    if (state->deviceContext == nullptr)
        return Missing("no device context for the hidden window");

    // The window's own pixels are never drawn; any format OpenGL supports will do.
    PIXELFORMATDESCRIPTOR wanted = {};
    wanted.nSize = sizeof wanted;
    wanted.nVersion = 1;
    wanted.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    wanted.iPixelType = PFD_TYPE_RGBA;
    wanted.cColorBits = 32;
    wanted.cDepthBits = 24;
    wanted.iLayerType = PFD_MAIN_PLANE;
    const int format = ChoosePixelFormat(state->deviceContext, &wanted);
    if (format == 0 || !SetPixelFormat(state->deviceContext, format, &wanted))
        return Missing("no OpenGL pixel format (" + LastErrorText() + ")");

    // A 3.3 core context is asked for through an extension function, which only a current
    // context (of any version) can look up.
    HGLRC legacy = wglCreateContext(state->deviceContext);
    if (legacy == nullptr)
        return Missing("no OpenGL driver (" + LastErrorText() + ")");
    PFNWGLCREATECONTEXTATTRIBSARBPROC createContextAttribs = nullptr;
    if (wglMakeCurrent(state->deviceContext, legacy)) {
        createContextAttribs = reinterpret_cast<PFNWGLCREATECONTEXTATTRIBSARBPROC>(
            reinterpret_cast<GlProc>(wglGetProcAddress("wglCreateContextAttribsARB")));
    }
    if (createContextAttribs != nullptr) {
        const int attributes[] = {WGL_CONTEXT_MAJOR_VERSION_ARB,
                                  3,
                                  WGL_CONTEXT_MINOR_VERSION_ARB,
                                  3,
                                  WGL_CONTEXT_PROFILE_MASK_ARB,
                                  WGL_CONTEXT_CORE_PROFILE_BIT_ARB,
                                  0};
        state->context = createContextAttribs(state->deviceContext, nullptr, attributes);
    }
    const std::string refused = LastErrorText();  // before the calls below set another
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(legacy);
    if (createContextAttribs == nullptr)
        return Missing("the OpenGL driver cannot make versioned contexts (WGL_ARB_create_context)");
    if (state->context == nullptr)
        return Missing("the OpenGL driver offers no 3.3 core profile (" + refused + ")");
    if (!wglMakeCurrent(state->deviceContext, state->context))
        return Missing("the OpenGL context cannot be made current (" + LastErrorText() + ")");
    util::Result<std::string> renderer = LoadGlFunctions(WglLookup);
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
    if (wglGetCurrentContext() == state_->context)
        return {};
    if (!wglMakeCurrent(state_->deviceContext, state_->context)) {
        return util::Fail(util::ErrorKind::Internal,
                          "the OpenGL context cannot be made current (" + LastErrorText() + ")");
    }
    return {};
}

void GlContext::Release() const {
    if (wglGetCurrentContext() == state_->context)
        wglMakeCurrent(nullptr, nullptr);
}

const std::string& GlContext::RendererName() const {
    return state_->rendererName;
}

}  // namespace zarnok::rendering
