/*
 * Swaps epoxy's GL function pointers for functions that do nothing while a NullGL lives, and puts
 * the former pointers back when it is destroyed. The constructor and the destructor expand the
 * same macro list, so a function added to the list is both installed and removed. Buffer mapping
 * is handled apart from the list, because its caller needs real memory to write to. The saved
 * pointers are static, so two NullGL objects must not be alive at once.
 */
#include "support/null_gl.h"

#include <d3d9_glstate.h>

#include <epoxy/gl.h>

#include <type_traits>
#include <vector>

namespace
{

// One stand-in per epoxy pointer: it does nothing and returns zero.
template <auto* Pointer>
struct Stub;

// Passing the pointer variable itself as the template argument gives each GL function its own Call
// and its own saved slot, while R and A are deduced from its type.
template <class R, class... A, R (*EPOXY_CALLSPEC* Pointer)(A...)>
struct Stub<Pointer>
{
    using Fn = R (*EPOXY_CALLSPEC)(A...);
    static inline Fn saved = nullptr;

    static R EPOXY_CALLSPEC Call(A...)
    {
        // Output parameters are not written either: after glGenBuffers or glGetShaderiv the
        // caller's variables hold what they held before.
        if constexpr (!std::is_void_v<R>)
            return R{};
    }
    static void Install()
    {
        saved = *Pointer;
        *Pointer = &Call;
    }
    static void Remove()
    {
        // A pointer that something else has replaced since Install is left alone.
        if (*Pointer == &Call)
            *Pointer = saved;
    }
};

// A mapping hands out memory, so that the copy into it is still made.
std::vector<unsigned char> g_scratch;
PFNGLMAPBUFFERRANGEPROC g_savedMap = nullptr;

void* EPOXY_CALLSPEC MapScratch(GLenum, GLintptr, GLsizeiptr length, GLbitfield)
{
    // The block grows and never shrinks, and every mapping returns its start, so a second mapping
    // overwrites what the first one wrote.
    if (g_scratch.size() < static_cast<size_t>(length))
        g_scratch.resize(static_cast<size_t>(length));
    return g_scratch.data();
}

// clang-format off
#define IV_NULL_GL_CALLS(X)                                                                            \
    X(glActiveTexture) X(glAttachShader) X(glBindBuffer) X(glBindFramebuffer) X(glBindSampler)         \
    X(glBindTexture) X(glBindVertexArray) X(glBlendColor) X(glBlendEquation) X(glBlendEquationSeparate) \
    X(glBlendFuncSeparate) X(glBufferData) X(glBufferSubData) X(glClear) X(glClearColor)               \
    X(glClearDepth) X(glClearStencil) X(glColorMask) X(glCompileShader) X(glCreateProgram)             \
    X(glCreateShader) X(glCullFace) X(glDeleteBuffers) X(glDeleteProgram) X(glDeleteSamplers)          \
    X(glDeleteShader) X(glDeleteTextures) X(glDeleteVertexArrays) X(glDepthFunc) X(glDepthMask)        \
    X(glDepthRange) X(glDisable) X(glDisableVertexAttribArray) X(glDrawArrays)                         \
    X(glDrawElementsBaseVertex) X(glEnable) X(glEnableVertexAttribArray) X(glFrontFace)                \
    X(glGenBuffers) X(glGenSamplers) X(glGenTextures) X(glGenVertexArrays) X(glGenerateMipmap)         \
    X(glGetFloatv) X(glGetIntegerv) X(glGetProgramInfoLog) X(glGetProgramiv) X(glGetShaderInfoLog)     \
    X(glGetShaderiv) X(glGetTexImage) X(glGetUniformLocation) X(glLinkProgram) X(glPixelStorei)        \
    X(glPolygonMode) X(glProvokingVertex) X(glReadBuffer) X(glReadPixels) X(glSamplerParameterf)        \
    X(glSamplerParameterfv)                                                                            \
    X(glSamplerParameteri) X(glScissor) X(glShaderSource) X(glStencilMask) X(glTexImage2D)             \
    X(glTexParameteri) X(glTexParameteriv) X(glTexStorage2D) X(glTexSubImage2D) X(glUniform1f)         \
    X(glUniform1i) X(glUniform2f) X(glUniform3fv) X(glUniform4f) X(glUniform4fv)                       \
    X(glUniformMatrix3fv) X(glUniformMatrix4fv) X(glUnmapBuffer) X(glUseProgram) X(glVertexAttrib4f)   \
    X(glVertexAttribPointer) X(glViewport)
// clang-format on

} // namespace

NullGL::NullGL()
{
#define IV_INSTALL(fn) Stub<&epoxy_##fn>::Install();
    IV_NULL_GL_CALLS(IV_INSTALL)
#undef IV_INSTALL
    g_savedMap = epoxy_glMapBufferRange;
    epoxy_glMapBufferRange = &MapScratch;
}

NullGL::~NullGL()
{
    epoxy_glMapBufferRange = g_savedMap;
#define IV_REMOVE(fn) Stub<&epoxy_##fn>::Remove();
    IV_NULL_GL_CALLS(IV_REMOVE)
#undef IV_REMOVE
    // GL holds none of what was set meanwhile.
    D3D9InvalidateGLState();
}
