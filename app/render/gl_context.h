#pragma once

#include <memory>
#include <string>

#include "util/result.h"

namespace zarnok::rendering {

struct GlContextState;  // the system's context and what it needs, kept out of this header

// An OpenGL 3.3 core context that shows nothing: EGL's surfaceless platform, which Mesa serves
// with llvmpipe on a machine without a GPU, and a GPU's driver where there is one; on Windows
// WGL's, on a hidden window of its own. It draws into framebuffer objects only.
class GlContext {
public:
    // Fails (Unsupported) with one line saying what is missing: the EGL library, the
    // surfaceless platform, a display (on Windows a pixel format or a driver), an OpenGL 3.3
    // core context, or one of its functions. Without `driverThreads`, Mesa's software driver
    // draws on the calling thread (LP_NUM_THREADS=0, unless the user set it); it reads this
    // once, when the process's first context is made.
    static util::Result<GlContext> Create(bool driverThreads = true);

    GlContext(GlContext&&) noexcept;
    GlContext& operator=(GlContext&&) noexcept;
    ~GlContext();

    // Makes the context current on the calling thread.
    [[nodiscard]] util::Status MakeCurrent() const;
    // Releases the context from the calling thread, where it is current, so that another
    // thread can make it current (a context is current on one thread at a time).
    void Release() const;

    // The driver's name for the renderer ("llvmpipe (LLVM 15.0.6, 256 bits)").
    const std::string& RendererName() const;

private:
    explicit GlContext(std::unique_ptr<GlContextState> state);
    std::unique_ptr<GlContextState> state_;
};

}  // namespace zarnok::rendering
