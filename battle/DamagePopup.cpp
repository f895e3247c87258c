/*
 * Shows battle values as rows of sprites that float over a map cell. AddPopup turns a cell and a
 * value into a popup, Init looks up its sprites, and Render lays them out along the camera's left
 * axis so the row faces the viewer. Update ages the popups, and one whose lifetime runs out is
 * deleted and its command id reported to the queue. The manager owns the popups, while the sprites
 * stay with the resource cache.
 */
#include "battle/DamagePopup.h"

#include "Scene Graph/Camera.h"
#include "Scene Graph/D3DRenderer.h"
#include "Scene Graph/Support/ResourceManager.h"
#include "battle/LevelMap.h"
#include "battle/LevelScript.h"
#include "battle/TeamMember.h"

CDamagePopup::CDamagePopup()
    : m_iId(0), m_ppSprites(NULL), m_uiSpriteCount(0), m_vPosition(0.0f, 0.0f, 0.0f), m_fRed(1.0f), m_fGreen(1.0f),
      m_fBlue(1.0f), m_fAlpha(1.0f), m_fSize(1.0f), m_fLifetime(2.0f), m_fAge(0.0f), m_bWord(false)
{}

CDamagePopup::~CDamagePopup()
{
    delete[] m_ppSprites;
}

// The two word values must be caught before the digits are made: as plain numbers they would come
// out as ten digits, such as 4294967295. Otherwise 120 gives 1.bmp, 2.bmp, 0.bmp.
std::vector<std::string> CDamagePopup::SpriteNames(unsigned int uiValue)
{
    if (uiValue == VALUE_MISS)
        return {"miss.bmp"};
    if (uiValue == VALUE_LEVEL_UP)
        return {"levelup.bmp"};
    std::string strDigits = std::to_string(uiValue);
    std::vector<std::string> names;
    for (char c : strDigits)
        names.push_back(std::string(1, c) + ".bmp");
    return names;
}

HRESULT CDamagePopup::Init(CResourceManager* pResources, unsigned int uiValue, const D3DXVECTOR3& vPosition, int iId,
                           int iR, int iG, int iB, int iA)
{
    std::vector<std::string> names = SpriteNames(uiValue);
    m_bWord = uiValue == VALUE_MISS || uiValue == VALUE_LEVEL_UP;
    // Frees the array of an earlier Init; after the constructor it is NULL, which delete[]
    // ignores. Without a resource manager the entries become NULL but the count is still set.
    delete[] m_ppSprites;
    m_uiSpriteCount = static_cast<unsigned int>(names.size());
    m_ppSprites = new CSprite*[m_uiSpriteCount];
    for (unsigned int i = 0; i < m_uiSpriteCount; ++i)
        m_ppSprites[i] = pResources != NULL ? pResources->GetSprite(names[i]) : NULL;
    m_vPosition = vPosition;
    m_iId = iId;
    m_fRed = iR / 255.0f;
    m_fGreen = iG / 255.0f;
    m_fBlue = iB / 255.0f;
    m_fAlpha = iA / 255.0f;
    return 0;
}

D3DXVECTOR3 CDamagePopup::SpritePosition(unsigned int uiIndex, const D3DXVECTOR3& vLeft) const
{
    // Centred on the position: the first sprite sits (count − 1)·s/4 to the
    // left, each next one s/2 further right.
    const float s = m_fSize + 0.5f;
    // With size 1, s is 1.5, so three sprites sit at +0.75, 0 and -0.75 along the left axis.
    const float fCount = static_cast<float>(m_uiSpriteCount);
    return m_vPosition + vLeft * ((fCount / 2.0f) * s / 2.0f - s / 4.0f) - vLeft * (s / 2.0f * uiIndex);
}

HRESULT CDamagePopup::Render(CD3DRenderer* pRenderer)
{
    if (pRenderer == NULL || pRenderer->GetCamera() == NULL)
        return 0;
    const D3DXVECTOR3& vLeft = pRenderer->GetCamera()->GetLeftAxis();
    for (unsigned int i = 0; i < m_uiSpriteCount; ++i)
    {
        D3DXVECTOR3 vAt = SpritePosition(i, vLeft);
        // A word is a single sprite, drawn four times as wide as a digit.
        HRESULT hr =
            pRenderer->DrawWorldSprite(m_ppSprites[i], &vAt, m_bWord ? 4.0f * m_fSize : m_fSize, m_fSize,
                                       static_cast<int>(m_fRed * 255.0f), static_cast<int>(m_fGreen * 255.0f),
                                       static_cast<int>(m_fBlue * 255.0f), static_cast<int>(m_fAlpha * 255.0f));
        if (FAILED(hr))
            return hr;
    }
    return 0;
}

CDamagePopupManager::CDamagePopupManager() : m_fRiseSpeed(0.5f), m_pResourceManager(NULL)
{
    m_Popups.reserve(5);
}

CDamagePopupManager::~CDamagePopupManager()
{
    m_pResourceManager = NULL;
    Clear();
}

// Drops the popups without completing their commands; only Update reports those.
void CDamagePopupManager::Clear()
{
    for (CDamagePopup* p : m_Popups)
        delete p;
    m_Popups.clear();
}

HRESULT CDamagePopupManager::SetResourceManager(CResourceManager* pResources)
{
    m_pResourceManager = pResources;
    return 0;
}

void CDamagePopupManager::AddPopup(unsigned int uiValue, int iColumn, int iRow, float fHeight, int iId, int iR, int iG,
                                   int iB, int iA)
{
    std::pair<float, float> xz = TileToWorldXZ(iColumn, iRow);
    CDamagePopup* pPopup = new CDamagePopup;
    pPopup->Init(m_pResourceManager, uiValue, D3DXVECTOR3(xz.first, fHeight, xz.second), iId, iR, iG, iB, iA);
    m_Popups.push_back(pPopup);
}

void CDamagePopupManager::Update(float fDt, CLevelScript* pQueue)
{
    for (size_t i = 0; i < m_Popups.size();)
    {
        CDamagePopup* p = m_Popups[i];
        p->m_fAge += fDt;
        if (p->m_fAge >= p->m_fLifetime)
        {
            // The id is copied out before the delete that would take it away. The index stays put
            // afterwards, because erase moves the next popup into this slot.
            int iId = p->m_iId;
            delete p;
            m_Popups.erase(m_Popups.begin() + static_cast<std::ptrdiff_t>(i));
            if (pQueue != NULL)
                pQueue->CompleteCommand(iId);
            continue;
        }
        p->m_vPosition.y += fDt * m_fRiseSpeed;
        // Replaces the alpha given to Init: with a lifetime of 2, an age of 0.5 gives 0.75, drawn
        // as 191.
        p->m_fAlpha = 1.0f - p->m_fAge / p->m_fLifetime;
        ++i;
    }
}

HRESULT CDamagePopupManager::Render(CD3DRenderer* pRenderer)
{
    for (CDamagePopup* p : m_Popups)
    {
        HRESULT hr = p->Render(pRenderer);
        if (FAILED(hr))
            return hr;
    }
    return 0;
}
