#include "app/render/gl_functions.h"

#include <mutex>
#include <string>

namespace zarnok::rendering {

namespace {

std::mutex loadMutex;
bool loaded = false;

}  // namespace

util::Result<std::string> LoadGlFunctions(GlProcLookup lookup) {
    const std::lock_guard<std::mutex> lock(loadMutex);
    if (!loaded) {
        // Each pointer is written once, before `loaded` is set under the lock: a renderer made on
        // another thread takes the lock before it draws, and sees them all.
#define ZARNOK_GL_LOAD(type, name)                                                         \
    name = reinterpret_cast<type>(lookup(#name));                                          \
    if (name == nullptr) {                                                                 \
        return util::Fail(util::ErrorKind::Unsupported,                                    \
                          "the OpenGL driver lacks " #name ", which OpenGL 3.3 core has"); \
    }
        ZARNOK_GL_FUNCTIONS(ZARNOK_GL_LOAD)
#undef ZARNOK_GL_LOAD
        loaded = true;
    }
    const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return std::string(name != nullptr ? name : "");
}

}  // namespace zarnok::rendering
