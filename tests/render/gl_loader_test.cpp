#include "app/render/gl_loader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using zarnok::rendering::GlProc;

void NotCalled() {}

// A driver that has every function but the one named here.
const char* lacking = nullptr;
GlProc AllBut(const char* name) {
    return std::strcmp(name, lacking) == 0 ? nullptr : &NotCalled;
}

// Without a context nothing is called; a driver that lacks a function the renderer calls is
// refused with its name, wherever the function is in the renderer's list.
TEST(GlLoader, NamesTheFunctionTheDriverLacks) {
    for (const char* name : {"glActiveTexture", "glBlitFramebuffer", "glGetString",
                             "glRenderbufferStorageMultisample", "glViewport"}) {
        SCOPED_TRACE(name);
        lacking = name;
        const auto loaded = zarnok::rendering::LoadGlFunctions(&AllBut);
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.GetError().kind, zarnok::util::ErrorKind::Unsupported);
        EXPECT_EQ(loaded.GetError().message,
                  "the OpenGL driver lacks " + std::string(name) + ", which OpenGL 3.3 core has");
    }
}

}  // namespace
