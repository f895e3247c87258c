/*
 * Loads a sprite's picture and keeps a copy of its path, so that the texture can be dropped and
 * loaded again around a device reset. The size and pivot survive the release.
 */
#include "Scene Graph/Support/Sprite.h"

#include <cstring>

CSprite::CSprite() : m_pTexture(NULL), m_szFile(NULL), m_uiWidth(0), m_uiHeight(0), m_vCentre(0.5f, 0.5f, 0.0f)
{
}

CSprite::~CSprite()
{
    ReleaseVideoResources();
    delete[] m_szFile;
}

HRESULT CSprite::Load(const char* pszPath, IDirect3DDevice9* pDevice)
{
    if (pszPath == NULL)
        return E_FAIL;
    // AcquireVideoResources passes m_szFile itself, which needs no new copy. The path is stored
    // before loading, so a failed load can be repeated.
    if (pszPath != m_szFile)
    {
        const size_t n = std::strlen(pszPath) + 1;
        char* szCopy = new char[n];
        std::memcpy(szCopy, pszPath, n);
        delete[] m_szFile;
        m_szFile = szCopy;
    }
    // The load overwrites m_pTexture, so a texture still held must be released first.
    ReleaseVideoResources();

    // Opaque black is the transparent colour of every sprite picture.
    HRESULT hr = D3DXCreateTextureFromFileExA(pDevice, m_szFile, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                              D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_FILTER_LINEAR,
                                              D3DX_FILTER_LINEAR, 0xFF000000, NULL, NULL, &m_pTexture);
    if (FAILED(hr))
    {
        m_pTexture = NULL;
        return hr;
    }
    D3DSURFACE_DESC desc;
    if (FAILED(m_pTexture->GetLevelDesc(0, &desc)))
        return E_FAIL;
    // The pivot turns from fractions into pixels once, on the first load.
    const float fX = m_uiWidth ? m_vCentre.x / m_uiWidth : m_vCentre.x;
    const float fY = m_uiHeight ? m_vCentre.y / m_uiHeight : m_vCentre.y;
    // The fractions were taken with the old size, so it may change only now. A 64 pixel wide
    // picture first gives 0.5 * 64 = 32; a reload gives 32 / 64 = 0.5 and again 32.
    m_uiWidth = desc.Width;
    m_uiHeight = desc.Height;
    m_vCentre.x = m_uiWidth * fX;
    m_vCentre.y = m_uiHeight * fY;
    return S_OK;
}

HRESULT CSprite::AcquireVideoResources(IDirect3DDevice9* pDevice)
{
    if (m_pTexture != NULL)
        return E_FAIL;
    return Load(m_szFile, pDevice);
}

HRESULT CSprite::ReleaseVideoResources()
{
    if (m_pTexture != NULL)
    {
        m_pTexture->Release();
        m_pTexture = NULL;
    }
    return S_OK;
}
