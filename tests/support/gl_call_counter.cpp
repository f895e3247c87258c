/*
 * Records the names of the GL calls made while a GlCallLog exists, and still lets each call
 * through to the driver. The constructor swaps the listed epoxy function pointers for hooks, and
 * the destructor puts them back. A hook is a plain static function with no object, so it reaches
 * the log through g_log. Count, StateCalls and Text then read the recorded names, which stay in
 * call order with repeats.
 */
#include "support/gl_call_counter.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <type_traits>

namespace
{

GlCallLog* g_log = nullptr;

// One stand-in per epoxy pointer. The pointer may still hold epoxy's
// resolver, which only resolves when it finds itself there and then calls
// through the pointer: each call puts the saved function back for the call.
template <auto* Pointer>
struct Hook;

// Matching on the pointer's type yields the result and argument types, so one template fits every
// signature. Each epoxy pointer gets its own saved and name.
template <class R, class... A, R (*EPOXY_CALLSPEC* Pointer)(A...)>
struct Hook<Pointer>
{
    using Fn = R (*EPOXY_CALLSPEC)(A...);
    static inline Fn saved = nullptr;
    static inline const char* name = nullptr;

    static R EPOXY_CALLSPEC Call(A... args)
    {
        GlCallLog::Record(name);
        *Pointer = saved;
        // A void result cannot be kept in a variable, and the hook must go back in after the call,
        // hence two branches.
        if constexpr (std::is_void_v<R>)
        {
            saved(args...);
            Reinstall();
        }
        else
        {
            R r = saved(args...);
            Reinstall();
            return r;
        }
    }
    // Saves whatever the pointer holds now, so a function resolved during the first call replaces
    // the resolver and later calls go directly to it. The test matters: saving Call itself would
    // make it call itself without end.
    static void Reinstall()
    {
        if (*Pointer != &Call)
        {
            saved = *Pointer;
            *Pointer = &Call;
        }
    }
    static void Install(const char* n)
    {
        name = n;
        Reinstall();
    }
    static void Remove()
    {
        // A pointer that no longer holds this hook is left as it is.
        if (*Pointer == &Call)
            *Pointer = saved;
    }
};

// clang-format off
#define IV_GL_CALLS(X)                                                                             \
    X(glEnable) X(glDisable) X(glUseProgram) X(glBindVertexArray) X(glBindBuffer)                  \
    X(glActiveTexture) X(glBindTexture) X(glBindSampler) X(glViewport) X(glDepthRangef)            \
    X(glDepthRange) X(glDepthFunc) X(glDepthMask) X(glFrontFace) X(glCullFace) X(glPolygonMode)    \
    X(glBlendFunc) X(glBlendFuncSeparate) X(glBlendEquation) X(glBlendEquationSeparate)            \
    X(glBlendColor) X(glColorMask) X(glScissor) X(glStencilMask) X(glStencilFunc) X(glStencilOp)   \
    X(glClearColor) X(glClearDepth) X(glClearStencil) X(glPixelStorei) X(glProvokingVertex)        \
    X(glBindFramebuffer) X(glUniform1i) X(glUniform1f) X(glUniform2f) X(glUniform4f)               \
    X(glUniform1iv) X(glUniform3fv) X(glUniform4fv) X(glUniformMatrix3fv) X(glUniformMatrix4fv)    \
    X(glVertexAttribPointer) X(glEnableVertexAttribArray) X(glDisableVertexAttribArray)            \
    X(glVertexAttrib4f) X(glSamplerParameteri) X(glSamplerParameterf) X(glSamplerParameterfv)      \
    X(glTexParameteri) X(glGenSamplers) X(glDrawArrays) X(glDrawElements)                          \
    X(glDrawElementsBaseVertex) X(glBufferData) X(glBufferSubData) X(glMapBufferRange)             \
    X(glUnmapBuffer) X(glClear) X(glGetIntegerv) X(glGetFloatv) X(glGetBooleanv) X(glIsEnabled)    \
    X(glGetUniformLocation)
// clang-format on

const char* const kNotState[] = {"glDrawArrays",  "glDrawElements",  "glDrawElementsBaseVertex",
                                 "glBufferData",  "glBufferSubData", "glMapBufferRange",
                                 "glUnmapBuffer", "glClear"};

} // namespace

GlCallLog::GlCallLog()
{
    // Set before the hooks go in, so that the first hooked call already finds its log.
    g_log = this;
#define IV_INSTALL(fn) Hook<&epoxy_##fn>::Install(#fn);
    // epoxy defines glEnable as a macro for epoxy_glEnable. The # and ## operators take the
    // argument unexpanded, so the recorded name stays "glEnable".
    IV_GL_CALLS(IV_INSTALL)
#undef IV_INSTALL
}

GlCallLog::~GlCallLog()
{
#define IV_REMOVE(fn) Hook<&epoxy_##fn>::Remove();
    IV_GL_CALLS(IV_REMOVE)
#undef IV_REMOVE
    g_log = nullptr;
}

void GlCallLog::Record(const char* name)
{
    if (g_log)
        g_log->calls_.emplace_back(name);
}

size_t GlCallLog::Count(const std::string& name) const
{
    // Names must match exactly, "glClear" does not count "glClearColor", and a function outside
    // IV_GL_CALLS gives 0.
    return static_cast<size_t>(std::count(calls_.begin(), calls_.end(), name));
}

std::vector<std::string> GlCallLog::StateCalls() const
{
    std::vector<std::string> out;
    // Whatever kNotState does not list passes, so queries such as glGetIntegerv are returned too.
    for (const std::string& c : calls_)
        if (std::find(std::begin(kNotState), std::end(kNotState), c) == std::end(kNotState))
            out.push_back(c);
    return out;
}

std::string GlCallLog::Text() const
{
    std::string out;
    for (const std::string& c : calls_)
        out += (out.empty() ? "" : " ") + c;
    return out.empty() ? "(none)" : out;
}
