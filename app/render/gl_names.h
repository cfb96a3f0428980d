/*
 * Wraps a single OpenGL object name in a move-only owner that calls its deleter once, from the
 * last holder. The deleter is a template parameter, so each alias below is its own type and holds
 * nothing but the name. The New… helpers make raw names, which are then passed to the explicit
 * constructor to be owned. A value of 0 means empty, and Reset skips 0.
 */
#pragma once

#include <utility>

#include "app/render/gl_functions.h"

namespace zarnok::rendering {

// One OpenGL object name, deleted with the object. The context it belongs to must be current
// when it is deleted.
template <void (*Delete)(GLuint)>
class GlName {
public:
    GlName() = default;
    explicit GlName(GLuint name) : name_(name) {}
    GlName(GlName&& other) noexcept : name_(std::exchange(other.name_, 0)) {}
    // The self-move check stops Reset from deleting the very name it is about to take back.
    GlName& operator=(GlName&& other) noexcept {
        if (this != &other) {
            Reset();
            name_ = std::exchange(other.name_, 0);
        }
        return *this;
    }
    ~GlName() { Reset(); }

    GLuint Get() const { return name_; }
    void Reset() {
        if (name_ != 0)
            Delete(name_);
        name_ = 0;
    }

private:
    GLuint name_ = 0;
};

namespace gl_delete {
// The delete calls take an array of names, so each wrapper passes the address of its one-name
// parameter with a count of 1.
inline void Buffer(GLuint name) {
    glDeleteBuffers(1, &name);
}
inline void VertexArray(GLuint name) {
    glDeleteVertexArrays(1, &name);
}
inline void Texture(GLuint name) {
    glDeleteTextures(1, &name);
}
inline void Renderbuffer(GLuint name) {
    glDeleteRenderbuffers(1, &name);
}
inline void Framebuffer(GLuint name) {
    glDeleteFramebuffers(1, &name);
}
inline void Program(GLuint name) {
    glDeleteProgram(name);
}
}  // namespace gl_delete

using GlBuffer = GlName<gl_delete::Buffer>;
using GlVertexArray = GlName<gl_delete::VertexArray>;
using GlTexture = GlName<gl_delete::Texture>;
using GlRenderbuffer = GlName<gl_delete::Renderbuffer>;
using GlFramebuffer = GlName<gl_delete::Framebuffer>;
using GlProgram = GlName<gl_delete::Program>;

// Makes one name of each kind.
inline GLuint NewBuffer() {
    GLuint name = 0;
    glGenBuffers(1, &name);
    return name;
}
inline GLuint NewVertexArray() {
    GLuint name = 0;
    glGenVertexArrays(1, &name);
    return name;
}
inline GLuint NewTexture() {
    GLuint name = 0;
    glGenTextures(1, &name);
    return name;
}
inline GLuint NewRenderbuffer() {
    GLuint name = 0;
    glGenRenderbuffers(1, &name);
    return name;
}
inline GLuint NewFramebuffer() {
    GLuint name = 0;
    glGenFramebuffers(1, &name);
    return name;
}

}  // namespace zarnok::rendering
