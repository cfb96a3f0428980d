#pragma once

#include <string>

#include "util/result.h"

// How the system's context code fills the renderer's OpenGL functions (gl_functions.h), without
// OpenGL's own headers, which would meet the system's (libepoxy's EGL header brings its own).
namespace zarnok::rendering {

// Any entry point as the system's lookup returns it, to be cast to its own type.
using GlProc = void (*)();
// The system's lookup of an entry point by name: null when the driver has none.
using GlProcLookup = GlProc (*)(const char* name);

// Fills the renderer's OpenGL functions through `lookup`, with a context current, and gives the
// driver's name for the renderer ("llvmpipe (LLVM 15.0.6, 256 bits)"). Fails (Unsupported)
// naming the first function the driver lacks. The functions are the process's: they are filled
// by the first context that succeeds and kept (one driver serves a process).
util::Result<std::string> LoadGlFunctions(GlProcLookup lookup);

}  // namespace zarnok::rendering
