#include "Scene Graph/Support/Sprite.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Where a bilinear read of this level can pick up a texel that is not
// clear: one texel of the level each side of them, in top-level texels;
// and whether every texel of the level is fully opaque.
bool LevelReach(IDirect3DTexture9* pTexture, UINT uiLevel, UINT uiTopW, UINT uiTopH, RECT* pOut, bool* pbOpaque)
{
    D3DSURFACE_DESC desc;
    D3DLOCKED_RECT locked;
    if (FAILED(pTexture->GetLevelDesc(uiLevel, &desc)) || desc.Format != D3DFMT_A8R8G8B8 ||
        FAILED(pTexture->LockRect(uiLevel, &locked, NULL, D3DLOCK_READONLY)))
        return false;
    LONG x0 = static_cast<LONG>(desc.Width), y0 = static_cast<LONG>(desc.Height), x1 = -1, y1 = -1;
    *pbOpaque = true;
    for (UINT y = 0; y < desc.Height; ++y)
    {
        const BYTE* pRow = static_cast<const BYTE*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch;
        for (UINT x = 0; x < desc.Width; ++x)
        {
            *pbOpaque = *pbOpaque && pRow[x * 4 + 3] == 0xFF;
            if (pRow[x * 4 + 3] != 0)
            {
                x0 = std::min(x0, static_cast<LONG>(x)), x1 = std::max(x1, static_cast<LONG>(x));
                y0 = std::min(y0, static_cast<LONG>(y)), y1 = std::max(y1, static_cast<LONG>(y));
            }
        }
    }
    pTexture->UnlockRect(uiLevel);
    if (x1 < 0)
    {
        *pOut = RECT{0, 0, 0, 0};
        return true;
    }
    const LONG sx = static_cast<LONG>(uiTopW / desc.Width), sy = static_cast<LONG>(uiTopH / desc.Height);
    *pOut = RECT{std::max<LONG>(0, (x0 - 1) * sx), std::max<LONG>(0, (y0 - 1) * sy),
                 std::min(static_cast<LONG>(uiTopW), (x1 + 2) * sx), std::min(static_cast<LONG>(uiTopH), (y1 + 2) * sy)};
    return true;
}
// Rides on a texture whose reach is known: while the texture holds one
// reference, it is the texture the reach was read from.
class CReachTag : public CRefCounted<IUnknown>
{
};
constexpr GUID REACH_TAG = {0x2f6b1c83, 0x5d0e, 0x4a97, {0x8c, 0x61, 0x3e, 0xb2, 0x04, 0xf9, 0x7a, 0xd5}};
} // namespace

CSprite::CSprite()
    : m_pTexture(NULL), m_szFile(NULL), m_uiWidth(0), m_uiHeight(0), m_vCentre(0.5f, 0.5f, 0.0f), m_bOpaque(false),
      m_pReachTag(NULL), m_pReachOf(NULL)
{
}

CSprite::~CSprite()
{
    ReleaseVideoResources();
    if (m_pReachTag != NULL)
        m_pReachTag->Release();
    delete[] m_szFile;
}

HRESULT CSprite::Load(const char* pszPath, IDirect3DDevice9* pDevice)
{
    if (pszPath == NULL)
        return E_FAIL;
    if (pszPath != m_szFile)
    {
        const size_t n = std::strlen(pszPath) + 1;
        char* szCopy = new char[n];
        std::memcpy(szCopy, pszPath, n);
        delete[] m_szFile;
        m_szFile = szCopy;
    }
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
    m_uiWidth = desc.Width;
    m_uiHeight = desc.Height;
    m_vCentre.x = m_uiWidth * fX;
    m_vCentre.y = m_uiHeight * fY;

    // A device reset hands back the same textures; reading them again would
    // cost the reset most of its time.
    if (m_pReachTag != NULL && m_pReachOf == m_pTexture)
    {
        m_pReachTag->AddRef();
        if (m_pReachTag->Release() > 1)
            return S_OK;
    }
    if (m_pReachTag != NULL)
        m_pReachTag->Release();
    m_pReachTag = NULL;
    m_pReachOf = NULL;
    m_kLevelReach.clear();
    m_bOpaque = true;
    const DWORD dwLevels = m_pTexture->GetLevelCount();
    for (DWORD i = 0; i < dwLevels; ++i)
    {
        RECT kReach;
        bool bOpaque = false;
        if (!LevelReach(m_pTexture, i, m_uiWidth, m_uiHeight, &kReach, &bOpaque))
        {
            m_kLevelReach.clear();
            break;
        }
        m_kLevelReach.push_back(kReach);
        m_bOpaque = m_bOpaque && bOpaque;
    }
    m_bOpaque = m_bOpaque && !m_kLevelReach.empty();
    IUnknown* pTag = new CReachTag;
    if (SUCCEEDED(m_pTexture->SetPrivateData(REACH_TAG, &pTag, sizeof pTag, D3DSPD_IUNKNOWN)))
    {
        m_pReachTag = pTag;
        m_pReachOf = m_pTexture;
    }
    else
        pTag->Release();
    return S_OK;
}

bool CSprite::VisibleRect(float fTexelsPerPixel, RECT* pRect) const
{
    if (m_kLevelReach.empty() || !(fTexelsPerPixel > 0.0f) || !std::isfinite(fTexelsPerPixel))
        return false;
    // Trilinear filtering reads the two levels about the detail; one more
    // covers a renderer that estimates it coarsely (rotated quads).
    const float fLod = std::max(0.0f, std::log2(fTexelsPerPixel));
    const size_t uiLast = std::min(m_kLevelReach.size() - 1, static_cast<size_t>(fLod) + 2);
    RECT r = {static_cast<LONG>(m_uiWidth), static_cast<LONG>(m_uiHeight), 0, 0};
    for (size_t i = 0; i <= uiLast; ++i)
    {
        const RECT& k = m_kLevelReach[i];
        if (k.right <= k.left || k.bottom <= k.top)
            continue;
        r.left = std::min(r.left, k.left), r.top = std::min(r.top, k.top);
        r.right = std::max(r.right, k.right), r.bottom = std::max(r.bottom, k.bottom);
    }
    *pRect = r;
    return true;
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
