// A tiny GL program for 2-D drawing on top of whatever the current framebuffer
// holds: filled rectangles, pictures and text from a GlyphAtlas. It sets every
// state it draws with and reads none back; the Direct3D device, which owns the
// context's state, is told that it changed. Objects belong to the context
// current at Create.
#pragma once

#include "text_raster.h"

#include <epoxy/gl.h>

#include <cstdint>
#include <vector>

namespace ivtext
{

class GlOverlay
{
public:
    GlOverlay() = default;
    GlOverlay(const GlOverlay&) = delete;
    GlOverlay& operator=(const GlOverlay&) = delete;

    bool Create();
    // Must run on the context of Create; a context already gone frees them itself.
    void Release();
    // Drops the names of a context that is gone, without calling GL.
    void Forget();
    bool IsCreated() const { return m_program != 0; }

    // An 8-bit coverage texture (glyph atlas); 0 on failure.
    GLuint CreateCoverageTexture(int width, int height, const uint8_t* pixels);
    // A texture of RGBA bytes, rows top first.
    GLuint CreateColourTexture(int width, int height, const uint8_t* rgba);
    static void DeleteTexture(GLuint texture);

    // Pixel coordinates with (0, 0) at the top left of a target of this size.
    void Begin(int targetWidth, int targetHeight);
    void FillRect(float x, float y, float w, float h, uint32_t argb);
    void DrawImage(GLuint texture, float x, float y, float w, float h, uint32_t argb);
    // Top-left of the first line at (x, y); '\n' starts a new line at x.
    void DrawText(const GlyphAtlas& atlas, GLuint atlasTexture, float x, float y, uint32_t argb, const char* text,
                  int count = -1);
    void End();

private:
    struct Vertex
    {
        float x, y, u, v, r, g, b, a;
    };
    void Quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, uint32_t argb);
    void Use(int mode, GLuint texture);
    void Flush();

    GLuint m_program = 0, m_vao = 0, m_vbo = 0;
    GLint m_uMode = -1, m_uTarget = -1, m_uTexture = -1;
    int m_targetW = 1, m_targetH = 1;
    int m_mode = 0;
    GLuint m_texture = 0;
    bool m_inBatch = false;
    std::vector<Vertex> m_vertices;
};

} // namespace ivtext
