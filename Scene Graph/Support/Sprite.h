#pragma once

#include "core/object.h"

#include <d3d9.h>
#include <d3dx9.h>
#include <windows.h>

#include <vector>

// A picture for the renderer's sprite operations: the texture, its size in
// pixels and its pivot (fractions of the image until loaded, then pixels).
class CSprite : public CObject
{
public:
    CSprite();
    ~CSprite() override;

    HRESULT Load(const char* pszPath, IDirect3DDevice9* pDevice);
    // Loads the stored path again when no texture is held; E_FAIL otherwise.
    HRESULT AcquireVideoResources(IDirect3DDevice9* pDevice);
    HRESULT ReleaseVideoResources();

    unsigned int GetWidth() const { return m_uiWidth; }
    unsigned int GetHeight() const { return m_uiHeight; }
    IDirect3DTexture9* GetTexture() const { return m_pTexture; }
    const D3DXVECTOR3& GetCentre() const { return m_vCentre; }
    const char* GetFile() const { return m_szFile; }
    // The parts of the picture that can show when it is drawn blended at
    // fTexelsPerPixel texels of its top level to a screen pixel: outside
    // them every texel the filter reads, at each level it may read, is
    // clear. None when nothing can show; false when nothing is known (the
    // whole picture is drawn).
    bool VisibleParts(float fTexelsPerPixel, std::vector<RECT>* pParts) const;
    // The rectangle round those parts (empty when none).
    bool VisibleRect(float fTexelsPerPixel, RECT* pRect) const;
    // Every texel at every level fully opaque.
    bool IsOpaque() const { return m_bOpaque; }

    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;

private:
    IDirect3DTexture9* m_pTexture;
    char* m_szFile;
    unsigned int m_uiWidth, m_uiHeight;
    D3DXVECTOR3 m_vCentre;
    // Per mip level and tile, its texels that are not clear, with the
    // filter's reach, in top-level texels (empty when all clear).
    std::vector<RECT> m_kLevelReach;
    int m_iTilesX, m_iTilesY;
    bool m_bOpaque;
    IUnknown* m_pReachTag;         // also held by the texture the reach is of
    IDirect3DTexture9* m_pReachOf; // that texture's address, never used through
};
