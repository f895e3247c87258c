/*
 * Turns one face into a CPU-side glyph atlas and draws strings from it with GL quads.
 * InitDeviceObjects builds the atlas, and RestoreDeviceObjects uploads it as a texture into
 * whichever GL context is current and remembers that context. DrawScreenText restores by itself
 * when the overlay is absent or the context has changed, so after a reset only the atlas has to
 * exist. Measuring needs the atlas alone and works without a context.
 */
#include "d3dfont.h"

#include "../text/gl_overlay.h"
#include "../text/text_raster.h"

#include <SDL.h>

#include <algorithm>

CD3DGlyphFont::CD3DGlyphFont(const char* strFontName, DWORD dwHeight, DWORD dwFlags)
    : m_strFontName(strFontName ? strFontName : "Arial"), m_dwHeight(dwHeight), m_dwFlags(dwFlags)
{}

CD3DGlyphFont::~CD3DGlyphFont()
{
    InvalidateDeviceObjects();
    DeleteDeviceObjects();
}

HRESULT CD3DGlyphFont::InitDeviceObjects(IDirect3DDevice9* pd3dDevice)
{
    m_pd3dDevice = pd3dDevice;
    // A second call only replaces the device pointer; the glyphs do not depend on the device and
    // are not rendered again.
    if (m_atlas && m_atlas->IsBuilt())
        return S_OK;
    // Points to pixels at 96 per inch, as a new device context would measure.
    const int em = MulDiv(static_cast<int>(m_dwHeight), 96, 72);
    // 12 points give 12 * 96 / 72 = 16 pixels. The atlas is built in a local and moved to the
    // member only on success, so a failed build leaves nothing half made.
    auto atlas = std::make_unique<ivtext::GlyphAtlas>();
    if (em <= 0 ||
        !atlas->Build(m_strFontName.c_str(), em, (m_dwFlags & D3DFONT_BOLD) != 0, (m_dwFlags & D3DFONT_ITALIC) != 0))
        return E_FAIL;
    m_atlas = std::move(atlas);
    return S_OK;
}

HRESULT CD3DGlyphFont::RestoreDeviceObjects()
{
    if (!m_atlas || !m_atlas->IsBuilt())
        return D3DERR_INVALIDCALL;
    SDL_GLContext context = SDL_GL_GetCurrentContext();
    if (!context)
        return D3DERR_INVALIDCALL;
    // GL names mean nothing in an unrelated context, so the overlay is reused only in the context
    // that made it.
    if (m_overlay && m_glContext == context)
        return S_OK;
    InvalidateDeviceObjects();
    auto overlay = std::make_unique<ivtext::GlOverlay>();
    if (!overlay->Create())
        return E_FAIL;
    m_texture = overlay->CreateCoverageTexture(m_atlas->Width(), m_atlas->Height(), m_atlas->Pixels().data());
    if (!m_texture)
    {
        overlay->Release();
        return E_FAIL;
    }
    m_overlay = std::move(overlay);
    m_glContext = context;
    return S_OK;
}

HRESULT CD3DGlyphFont::InvalidateDeviceObjects()
{
    if (!m_overlay)
        return S_OK;
    // GL objects die with their context; only free them while it is current.
    if (m_glContext && SDL_GL_GetCurrentContext() == m_glContext)
    {
        ivtext::GlOverlay::DeleteTexture(m_texture);
        m_overlay->Release();
    }
    // Dropped even when the context is not current, so the next restore starts from nothing.
    m_overlay.reset();
    m_texture = 0;
    m_glContext = nullptr;
    return S_OK;
}

HRESULT CD3DGlyphFont::DeleteDeviceObjects()
{
    InvalidateDeviceObjects();
    m_atlas.reset();
    m_pd3dDevice = nullptr;
    return S_OK;
}

HRESULT CD3DGlyphFont::DrawScreenText(float x, float y, DWORD dwColor, const char* strText, DWORD)
{
    if (!strText)
        return E_INVALIDARG;
    if (!m_overlay || m_glContext != SDL_GL_GetCurrentContext())
    {
        HRESULT hr = RestoreDeviceObjects();
        if (FAILED(hr))
            return hr;
    }
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    int w = 0, h = 0;
    if (window)
        SDL_GL_GetDrawableSize(window, &w, &h);
    // The back buffer size, when the device reports one, replaces the window's drawable size,
    // because the text coordinates are back buffer pixels.
    if (m_pd3dDevice)
    {
        D3DPRESENT_PARAMETERS pp{};
        if (SUCCEEDED(m_pd3dDevice->GetPresentParameters(&pp)) && pp.BackBufferWidth && pp.BackBufferHeight)
        {
            w = static_cast<int>(pp.BackBufferWidth);
            h = static_cast<int>(pp.BackBufferHeight);
        }
    }
    if (w <= 0 || h <= 0)
        return D3DERR_INVALIDCALL;
    m_overlay->Begin(w, h);
    m_overlay->DrawText(*m_atlas, m_texture, x, y, dwColor, strText);
    m_overlay->End();
    return S_OK;
}

HRESULT CD3DGlyphFont::GetTextExtent(const char* strText, SIZE* pSize) const
{
    if (!strText || !pSize)
        return E_INVALIDARG;
    if (!m_atlas || !m_atlas->IsBuilt())
        return D3DERR_INVALIDCALL;
    // The widest line and the number of lines: "ab\nc" measures two lines, and an empty string is
    // still one line high.
    LONG width = 0, lines = 1;
    const char* line = strText;
    for (const char* p = strText;; ++p)
    {
        if (*p == '\n' || *p == '\0')
        {
            width = std::max<LONG>(width, m_atlas->MeasureLine(line, static_cast<int>(p - line)));
            if (*p == '\0')
                break;
            ++lines;
            line = p + 1;
        }
    }
    pSize->cx = width;
    pSize->cy = lines * m_atlas->LineHeight();
    return S_OK;
}
