// Shader programs for the code that draws on the window's GL context.
#pragma once

#include <epoxy/gl.h>

// Compiles a vertex and a fragment shader, each from its source parts in
// order, and links them. 0 when either step fails; the driver's log goes to
// stderr under `who`.
GLuint GlBuildProgram(const char* who, const char* const* vertexParts, int vertexCount,
                      const char* const* fragmentParts, int fragmentCount);
