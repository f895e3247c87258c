// A simple screen-text font: the glyphs of one face rendered once into an
// atlas, drawn as textured quads over the back buffer.
#pragma once

#include "d3d9.h"

#include <windows.h>

#include <memory>
#include <string>

#define D3DFONT_BOLD 0x0001
#define D3DFONT_ITALIC 0x0002

namespace ivtext
{
class GlyphAtlas;
class GlOverlay;
} // namespace ivtext

class CD3DGlyphFont
{
public:
    // Height in points at 96 pixels per inch; flags D3DFONT_BOLD, D3DFONT_ITALIC.
    CD3DGlyphFont(const char* strFontName, DWORD dwHeight, DWORD dwFlags = 0);
    ~CD3DGlyphFont();
    CD3DGlyphFont(const CD3DGlyphFont&) = delete;
    CD3DGlyphFont& operator=(const CD3DGlyphFont&) = delete;

    // After each device creation: finds the face and renders the glyphs.
    HRESULT InitDeviceObjects(IDirect3DDevice9* pd3dDevice);
    // After each creation and reset: the atlas texture and the drawing program.
    HRESULT RestoreDeviceObjects();
    // Before each reset and before the device goes.
    HRESULT InvalidateDeviceObjects();
    // Before the device goes.
    HRESULT DeleteDeviceObjects();

    // Text with its top-left corner at pixel (x, y) of the back buffer, in an
    // ARGB colour; '\n' starts a new line.
    HRESULT DrawScreenText(float x, float y, DWORD dwColor, const char* strText, DWORD dwFlags = 0);
    // Pixel size of the text as DrawScreenText would lay it out.
    HRESULT GetTextExtent(const char* strText, SIZE* pSize) const;

    const char* GetFontName() const { return m_strFontName.c_str(); }
    DWORD GetHeight() const { return m_dwHeight; }

private:
    std::string m_strFontName;
    DWORD m_dwHeight;
    DWORD m_dwFlags;
    IDirect3DDevice9* m_pd3dDevice = nullptr;
    std::unique_ptr<ivtext::GlyphAtlas> m_atlas;
    std::unique_ptr<ivtext::GlOverlay> m_overlay;
    unsigned m_texture = 0;
    void* m_glContext = nullptr; // the context the GL objects belong to
};
