#pragma once

#include <windows.h>

#include <d3d9.h>
#include <d3dx9.h>

#include "core/object.h"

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

    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;

private:
    IDirect3DTexture9* m_pTexture;
    char* m_szFile;
    unsigned int m_uiWidth, m_uiHeight;
    D3DXVECTOR3 m_vCentre;
};
