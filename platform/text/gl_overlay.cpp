/*
 * Draws flat rectangles, pictures and glyph text in pixel coordinates over the current GL target.
 * Create has to succeed before Begin has any effect, and drawing calls outside Begin and End do
 * nothing. Inside a batch each drawing call goes through Use, which flushes when the mode or
 * texture changes, and then Quad, which only appends to m_vertices; Flush uploads and draws what
 * has gathered. MakeTexture, Create and Begin call D3D9InvalidateGLState before touching bindings
 * that the d3d9 layer also uses.
 */
#include "gl_overlay.h"

#include "../d3d9/d3d9_glstate.h"
#include "../d3d9/internal/gl_program.h"

#include <cmath>

namespace ivtext
{
namespace
{

// Positions come in target pixels from the top left, and y is flipped for GL: on a 640x480 target,
// (320, 120) becomes (0, 0.5).
const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColour;
uniform vec2 uTarget;
out vec2 vUv;
out vec4 vColour;
void main()
{
    gl_Position = vec4(aPos.x / uTarget.x * 2.0 - 1.0, 1.0 - aPos.y / uTarget.y * 2.0, 0.0, 1.0);
    vUv = aUv;
    vColour = aColour;
}
)";

// Mode 0: flat colour. 1: coverage texture tinted by the colour. 2: picture times colour.
const char* kFragmentShader = R"(#version 330 core
in vec2 vUv;
in vec4 vColour;
uniform int uMode;
uniform sampler2D uTexture;
out vec4 fragColour;
void main()
{
    if (uMode == 1)
        fragColour = vec4(vColour.rgb, vColour.a * texture(uTexture, vUv).r);
    else if (uMode == 2)
        fragColour = vColour * texture(uTexture, vUv);
    else
        fragColour = vColour;
}
)";

// Returns 0 for an empty size or null pixels, a value that DrawImage and DrawText skip and
// DeleteTexture ignores.
GLuint MakeTexture(GLint internalFormat, GLenum format, int width, int height, const void* pixels)
{
    if (width <= 0 || height <= 0 || !pixels)
        return 0;
    D3D9InvalidateGLState();
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Rows are tightly packed. With GL's default alignment of 4, a coverage row 5 bytes wide would
    // be read as 8.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Only level 0 exists, so the texture is declared complete without mipmaps.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    return texture;
}

} // namespace

bool GlOverlay::Create()
{
    if (m_program)
        return true;
    // A failed build leaves the members untouched, so Create can be called again.
    GLuint program = GlBuildProgram("overlay", &kVertexShader, 1, &kFragmentShader, 1);
    if (!program)
        return false;
    m_program = program;
    m_uMode = glGetUniformLocation(program, "uMode");
    m_uTarget = glGetUniformLocation(program, "uTarget");
    m_uTexture = glGetUniformLocation(program, "uTexture");

    D3D9InvalidateGLState();
    glGenVertexArrays(1, &m_vao);
    glGenBuffers(1, &m_vbo);
    glBindVertexArray(m_vao);
    glBindBuffer(GL_ARRAY_BUFFER, m_vbo);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    // Offsets 0, 8 and 16 follow Vertex: two floats of position, two of texture coordinate, four
    // of colour. The vertex array records these together with the buffer bound now, so a change to
    // Vertex has to be matched here.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(0));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(8));
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(16));
    return true;
}

// Needs the owning context current. Zeroing the names makes a second call harmless and lets Create
// build afresh.
void GlOverlay::Release()
{
    if (m_vbo)
        glDeleteBuffers(1, &m_vbo);
    if (m_vao)
        glDeleteVertexArrays(1, &m_vao);
    if (m_program)
        glDeleteProgram(m_program);
    m_vbo = m_vao = m_program = 0;
    m_vertices.clear();
}

// Makes no GL call, so it works when the context is already gone; in a living context the objects
// would stay allocated.
void GlOverlay::Forget()
{
    m_vbo = m_vao = m_program = 0;
    m_vertices.clear();
    m_inBatch = false;
}

GLuint GlOverlay::CreateCoverageTexture(int width, int height, const uint8_t* pixels)
{
    // One byte per pixel goes into the red channel, which the shader's mode 1 multiplies into
    // alpha.
    return MakeTexture(GL_R8, GL_RED, width, height, pixels);
}

GLuint GlOverlay::CreateColourTexture(int width, int height, const uint8_t* rgba)
{
    return MakeTexture(GL_RGBA8, GL_RGBA, width, height, rgba);
}

void GlOverlay::DeleteTexture(GLuint texture)
{
    if (texture)
        glDeleteTextures(1, &texture);
}

// A Begin inside an open batch is ignored, and the first target size stays in force.
void GlOverlay::Begin(int targetWidth, int targetHeight)
{
    if (!m_program || m_inBatch)
        return;
    D3D9InvalidateGLState();
    glActiveTexture(GL_TEXTURE0);
    // At least 1, because the vertex shader divides by the target size.
    m_targetW = targetWidth > 0 ? targetWidth : 1;
    m_targetH = targetHeight > 0 ? targetHeight : 1;
    glUseProgram(m_program);
    glBindVertexArray(m_vao);
    glBindBuffer(GL_ARRAY_BUFFER, m_vbo);
    // A sampler object left on unit 0 would override the texture's own filter and wrap settings.
    glBindSampler(0, 0);
    glViewport(0, 0, m_targetW, m_targetH);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    // Alpha has its own factors so that coverage adds up: 0.5 over an empty target stores 0.5,
    // where the colour factors would store 0.25.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    glDepthMask(GL_FALSE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glUniform2f(m_uTarget, static_cast<float>(m_targetW), static_cast<float>(m_targetH));
    glUniform1i(m_uTexture, 0);
    // Matches no real mode, so the first Use of a batch sets the uniform and binds its texture.
    m_mode = -1;
    m_texture = 0;
    m_inBatch = true;
}

void GlOverlay::End()
{
    if (!m_inBatch)
        return;
    // Draws the remainder while the batch's state is in force; that state is not put back
    // afterwards.
    Flush();
    m_inBatch = false;
}

void GlOverlay::Use(int mode, GLuint texture)
{
    if (mode == m_mode && texture == m_texture)
        return;
    // Quads already gathered belong to the old mode and texture, so they are drawn before either
    // changes. Alternating fills and text therefore costs a draw call at each switch.
    Flush();
    m_mode = mode;
    m_texture = texture;
    glUniform1i(m_uMode, mode);
    glBindTexture(GL_TEXTURE_2D, texture);
}

// Relies on the program, vertex array and buffer that Begin bound.
void GlOverlay::Flush()
{
    if (m_vertices.empty())
        return;
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_vertices.size() * sizeof(Vertex)), m_vertices.data(),
                 GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(m_vertices.size()));
    m_vertices.clear();
}

void GlOverlay::Quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, uint32_t argb)
{
    // Unpacks 0xAARRGGBB to 0..1: 0x80FF0000 gives alpha 128/255, about 0.5, with red 1 and green
    // and blue 0.
    float a = ((argb >> 24) & 0xFF) / 255.0f;
    float r = ((argb >> 16) & 0xFF) / 255.0f;
    float g = ((argb >> 8) & 0xFF) / 255.0f;
    float b = (argb & 0xFF) / 255.0f;
    Vertex tl{x0, y0, u0, v0, r, g, b, a}, tr{x1, y0, u1, v0, r, g, b, a};
    Vertex bl{x0, y1, u0, v1, r, g, b, a}, br{x1, y1, u1, v1, r, g, b, a};
    m_vertices.insert(m_vertices.end(), {tl, tr, bl, tr, br, bl});
}

void GlOverlay::FillRect(float x, float y, float w, float h, uint32_t argb)
{
    if (!m_inBatch)
        return;
    Use(0, 0);
    Quad(x, y, x + w, y + h, 0, 0, 0, 0, argb);
}

void GlOverlay::DrawImage(GLuint texture, float x, float y, float w, float h, uint32_t argb)
{
    if (!m_inBatch || !texture)
        return;
    Use(2, texture);
    // The whole picture is stretched to w by h; 0xFFFFFFFF leaves its colours as they are.
    Quad(x, y, x + w, y + h, 0, 0, 1, 1, argb);
}

void GlOverlay::DrawText(const GlyphAtlas& atlas, GLuint atlasTexture, float x, float y, uint32_t argb,
                         const char* text, int count)
{
    if (!m_inBatch || !atlasTexture || !text || !atlas.IsBuilt())
        return;
    Use(1, atlasTexture);
    // Whole pixels, so that each texel of the atlas lands on one pixel.
    x = std::floor(x + 0.5f);
    y = std::floor(y + 0.5f);
    const float iw = 1.0f / static_cast<float>(atlas.Width());
    const float ih = 1.0f / static_cast<float>(atlas.Height());
    float penX = x;
    // The caller's y is the top of the first line, while glyphs hang from the baseline, one ascent
    // lower.
    float baseline = y + static_cast<float>(atlas.Ascent());
    // A negative count reads up to the terminator. Otherwise the count is tested first, so text of
    // that length needs no terminator.
    for (int i = 0; (count < 0 || i < count) && text[i]; ++i)
    {
        // Unsigned, so that byte 0xE9 looks up glyph 233 and not a negative index.
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n')
        {
            penX = x;
            baseline += static_cast<float>(atlas.LineHeight());
            continue;
        }
        const GlyphInfo* g = atlas.Glyph(c);
        // A character without a glyph draws nothing and does not move the pen.
        if (!g)
            continue;
        // A glyph with no pixels, as a space may be, still advances the pen below.
        if (g->width > 0 && g->height > 0)
        {
            float x0 = penX + static_cast<float>(g->bearingX);
            // The bearing counts upwards from the baseline: baseline 20 and bearing 9 put the top
            // at 11.
            float y0 = baseline - static_cast<float>(g->bearingY);
            // Atlas texels become 0..1 coordinates: a glyph 8 wide at 32 in a 256-wide atlas spans
            // 0.125 to 0.15625.
            Quad(x0, y0, x0 + static_cast<float>(g->width), y0 + static_cast<float>(g->height),
                 static_cast<float>(g->atlasX) * iw, static_cast<float>(g->atlasY) * ih,
                 static_cast<float>(g->atlasX + g->width) * iw, static_cast<float>(g->atlasY + g->height) * ih, argb);
        }
        penX += static_cast<float>(g->advance);
    }
}

} // namespace ivtext
