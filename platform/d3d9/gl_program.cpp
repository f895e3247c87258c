/*
 * Builds a GL program from vertex and fragment sources, each given as several strings that GL
 * joins in order. Any failure is written to stderr under the caller's name and gives 0, with the
 * objects made so far deleted.
 */
#include "internal/gl_program.h"

#include <cstdio>

namespace
{

GLuint Compile(const char* who, GLenum type, const char* const* parts, int count)
{
    GLuint sh = glCreateShader(type);
    // Null lengths mean that each part must end in a zero byte.
    glShaderSource(sh, count, parts, nullptr);
    glCompileShader(sh);
    GLint ok = 0;
    glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
    if (!ok)
    {
        char log[2048];
        glGetShaderInfoLog(sh, sizeof log, nullptr, log);
        std::fprintf(stderr, "%s: shader does not compile: %s\n", who, log);
        glDeleteShader(sh);
        return 0;
    }
    return sh;
}

} // namespace

GLuint GlBuildProgram(const char* who, const char* const* vertexParts, int vertexCount,
                      const char* const* fragmentParts, int fragmentCount)
{
    GLuint vs = Compile(who, GL_VERTEX_SHADER, vertexParts, vertexCount);
    GLuint fs = vs ? Compile(who, GL_FRAGMENT_SHADER, fragmentParts, fragmentCount) : 0;
    if (!vs || !fs)
    {
        if (vs)
            glDeleteShader(vs);
        return 0;
    }
    GLuint name = glCreateProgram();
    glAttachShader(name, vs);
    glAttachShader(name, fs);
    glLinkProgram(name);
    // Attached shaders are only marked for deletion; they go when the program does.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(name, GL_LINK_STATUS, &ok);
    if (!ok)
    {
        char log[2048];
        glGetProgramInfoLog(name, sizeof log, nullptr, log);
        std::fprintf(stderr, "%s: program does not link: %s\n", who, log);
        glDeleteProgram(name);
        return 0;
    }
    return name;
}
