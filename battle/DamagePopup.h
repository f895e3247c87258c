#pragma once

#include <d3dx9math.h>
#include <windows.h>

#include <string>
#include <vector>

class CD3DRenderer;
class CLevelScript;
class CResourceManager;
class CSprite;

// One floating number or word over a cell: it rises and fades, then reports
// its command done.
class CDamagePopup
{
public:
    // The two values that show words instead of digits.
    static constexpr unsigned int VALUE_MISS = 0xFFFFFFFFu;
    static constexpr unsigned int VALUE_LEVEL_UP = 0xFFFFFFFEu;

    CDamagePopup();
    ~CDamagePopup();

    HRESULT Init(CResourceManager* pResources, unsigned int uiValue, const D3DXVECTOR3& vPosition, int iId, int iR,
                 int iG, int iB, int iA);
    HRESULT Render(CD3DRenderer* pRenderer);

    // The sprite files that show a value, left to right.
    static std::vector<std::string> SpriteNames(unsigned int uiValue);
    // Where sprite i is drawn, seen with the camera's left axis vLeft.
    D3DXVECTOR3 SpritePosition(unsigned int uiIndex, const D3DXVECTOR3& vLeft) const;

    int m_iId;
    CSprite** m_ppSprites; // owned array; the sprites belong to the cache
    unsigned int m_uiSpriteCount;
    D3DXVECTOR3 m_vPosition;
    float m_fRed, m_fGreen, m_fBlue, m_fAlpha;
    float m_fSize;
    float m_fLifetime;
    float m_fAge;
    bool m_bWord;

    CDamagePopup(const CDamagePopup&) = delete;
    CDamagePopup& operator=(const CDamagePopup&) = delete;
};

// The floating numbers of the battle, fed by the queue's popup commands.
class CDamagePopupManager
{
public:
    CDamagePopupManager();
    ~CDamagePopupManager();

    HRESULT SetResourceManager(CResourceManager* pResources);
    void AddPopup(unsigned int uiValue, int iColumn, int iRow, float fHeight, int iId, int iR, int iG, int iB, int iA);
    void Update(float fDt, CLevelScript* pQueue);
    HRESULT Render(CD3DRenderer* pRenderer);
    void Clear();

    std::vector<CDamagePopup*> m_Popups; // owned
    float m_fRiseSpeed;
    CResourceManager* m_pResourceManager;
};
