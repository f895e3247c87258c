#include "Scene Graph/Support/Sprite.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Per tile of the picture (in top-level texels), where a bilinear read of
// this level can pick up a texel that is not clear: one texel of the level
// each side of them; and whether every texel of the level is fully opaque.
bool LevelReach(IDirect3DTexture9* pTexture, UINT uiLevel, UINT uiTopW, UINT uiTopH, int iTilesX, int iTilesY,
                RECT* pTiles, bool* pbOpaque)
{
    D3DSURFACE_DESC desc;
    D3DLOCKED_RECT locked;
    if (FAILED(pTexture->GetLevelDesc(uiLevel, &desc)) || desc.Format != D3DFMT_A8R8G8B8 ||
        FAILED(pTexture->LockRect(uiLevel, &locked, NULL, D3DLOCK_READONLY)))
        return false;
    auto Alpha = [&](LONG x, LONG y) {
        return static_cast<const BYTE*>(locked.pBits)[static_cast<size_t>(y) * locked.Pitch + x * 4 + 3];
    };
    const LONG w = static_cast<LONG>(desc.Width), h = static_cast<LONG>(desc.Height);
    if (w == 0 || h == 0 || uiTopW % desc.Width != 0 || uiTopH % desc.Height != 0)
    {
        pTexture->UnlockRect(uiLevel);
        return false;
    }
    *pbOpaque = true;
    for (LONG y = 0; y < h && *pbOpaque; ++y)
        for (LONG x = 0; x < w && *pbOpaque; ++x)
            *pbOpaque = Alpha(x, y) == 0xFF;
    const LONG sx = static_cast<LONG>(uiTopW) / w, sy = static_cast<LONG>(uiTopH) / h;
    const LONG tw = static_cast<LONG>(uiTopW) / iTilesX, th = static_cast<LONG>(uiTopH) / iTilesY;
    for (int ty = 0; ty < iTilesY; ++ty)
        for (int tx = 0; tx < iTilesX; ++tx)
        {
            const RECT t = {tx * tw, ty * th, tx + 1 == iTilesX ? static_cast<LONG>(uiTopW) : (tx + 1) * tw,
                            ty + 1 == iTilesY ? static_cast<LONG>(uiTopH) : (ty + 1) * th};
            // The level's texels that reach into the tile.
            const LONG xa = std::max<LONG>(0, t.left / sx - 1), xb = std::min(w, (t.right + sx - 1) / sx + 1);
            const LONG ya = std::max<LONG>(0, t.top / sy - 1), yb = std::min(h, (t.bottom + sy - 1) / sy + 1);
            LONG x0 = w, y0 = h, x1 = -1, y1 = -1;
            for (LONG y = ya; y < yb; ++y)
                for (LONG x = xa; x < xb; ++x)
                    if (Alpha(x, y) != 0)
                    {
                        x0 = std::min(x0, x), x1 = std::max(x1, x);
                        y0 = std::min(y0, y), y1 = std::max(y1, y);
                    }
            RECT& r = pTiles[ty * iTilesX + tx];
            r = RECT{0, 0, 0, 0};
            if (x1 >= 0)
                r = RECT{std::max(t.left, (x0 - 1) * sx), std::max(t.top, (y0 - 1) * sy),
                         std::min(t.right, (x1 + 2) * sx), std::min(t.bottom, (y1 + 2) * sy)};
        }
    pTexture->UnlockRect(uiLevel);
    return true;
}

bool Empty(const RECT& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

LONG Area(const RECT& r)
{
    return Empty(r) ? 0 : (r.right - r.left) * (r.bottom - r.top);
}

void Grow(RECT* pTo, const RECT& r)
{
    if (Empty(r))
        return;
    if (Empty(*pTo))
    {
        *pTo = r;
        return;
    }
    pTo->left = std::min(pTo->left, r.left), pTo->top = std::min(pTo->top, r.top);
    pTo->right = std::max(pTo->right, r.right), pTo->bottom = std::max(pTo->bottom, r.bottom);
}

// Rides on a texture whose reach is known: while the texture holds one
// reference, it is the texture the reach was read from.
class CReachTag : public CRefCounted<IUnknown>
{};
constexpr GUID REACH_TAG = {0x2f6b1c83, 0x5d0e, 0x4a97, {0x8c, 0x61, 0x3e, 0xb2, 0x04, 0xf9, 0x7a, 0xd5}};
} // namespace

CSprite::CSprite()
    : m_pTexture(NULL), m_szFile(NULL), m_uiWidth(0), m_uiHeight(0), m_vCentre(0.5f, 0.5f, 0.0f), m_iTilesX(1),
      m_iTilesY(1), m_bOpaque(false), m_pReachTag(NULL), m_pReachOf(NULL)
{}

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
                                              D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_FILTER_LINEAR, D3DX_FILTER_LINEAR,
                                              0xFF000000, NULL, NULL, &m_pTexture);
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
    // Tiles of at least 8 texels; a picture with a frame or scattered parts
    // is sent as the tiles that show.
    m_iTilesX = static_cast<int>(std::clamp(m_uiWidth / 8, 1u, 8u));
    m_iTilesY = static_cast<int>(std::clamp(m_uiHeight / 8, 1u, 8u));
    const size_t uiTiles = static_cast<size_t>(m_iTilesX) * m_iTilesY;
    const DWORD dwLevels = m_pTexture->GetLevelCount();
    for (DWORD i = 0; i < dwLevels; ++i)
    {
        m_kLevelReach.resize((i + 1) * uiTiles);
        bool bOpaque = false;
        if (!LevelReach(m_pTexture, i, m_uiWidth, m_uiHeight, m_iTilesX, m_iTilesY, &m_kLevelReach[i * uiTiles],
                        &bOpaque))
        {
            m_kLevelReach.clear();
            break;
        }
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

bool CSprite::VisibleParts(float fTexelsPerPixel, std::vector<RECT>* pParts) const
{
    pParts->clear();
    if (m_kLevelReach.empty() || !(fTexelsPerPixel > 0.0f) || !std::isfinite(fTexelsPerPixel))
        return false;
    // Trilinear filtering reads the two levels about the detail; one more
    // covers a renderer that estimates it coarsely.
    const size_t uiTiles = static_cast<size_t>(m_iTilesX) * m_iTilesY;
    const float fLod = std::max(0.0f, std::log2(fTexelsPerPixel));
    const size_t uiLast = std::min(m_kLevelReach.size() / uiTiles - 1, static_cast<size_t>(fLod) + 2);
    RECT kAll = {0, 0, 0, 0};
    LONG iArea = 0;
    for (size_t t = 0; t < uiTiles; ++t)
    {
        RECT r = {0, 0, 0, 0};
        for (size_t i = 0; i <= uiLast; ++i)
            Grow(&r, m_kLevelReach[i * uiTiles + t]);
        if (Empty(r))
            continue;
        pParts->push_back(r);
        Grow(&kAll, r);
        iArea += Area(r);
    }
    // More quads only where they save a good part of the fill.
    if (!pParts->empty() && 4 * iArea >= 3 * Area(kAll))
        pParts->assign(1, kAll);
    return true;
}

bool CSprite::VisibleRect(float fTexelsPerPixel, RECT* pRect) const
{
    std::vector<RECT> kParts;
    if (!VisibleParts(fTexelsPerPixel, &kParts))
        return false;
    *pRect = RECT{0, 0, 0, 0};
    for (const RECT& r : kParts)
        Grow(pRect, r);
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
