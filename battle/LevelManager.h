#pragma once

#include "LevelMap.h"
#include "Team.h"
#include "object.h"

#include <d3dx9math.h>

class CLevelManagerLogic;
class CTeamMember;

// The battle's controller: it owns the level map and both sides.
class CLevelManager : public CObject
{
public:
    CLevelManager();
    virtual ~CLevelManager();

    // (2 column + 1, elevation, 2 row + 1); a cell outside the map stands at 0.
    D3DXVECTOR3 GetCellWorldPosition(unsigned int uiColumn, unsigned int uiRow) const;
    // The first player unit of that name, else the first enemy unit, else null.
    CTeamMember* FindMemberByName(const char* pszName) const;

    // Stores the flag only; the HUD hides itself while it is set.
    void SetStoryMode(bool bOn) { m_bStoryMode = bOn; }

    CLevelMap* m_pMap; // owned
    CLevelManagerLogic* m_pLogic; // owned; the object's state machine
    CTeam m_PlayerTeam;
    CTeam m_EnemyTeam;

    // ---- what the battle states write and the HUD draws
    float m_fAspect = 4.0f / 3.0f; // back-buffer width / height
    float m_fMouseX = 0.0f;        // cursor of the last MSG_MouseInput
    float m_fMouseY = 0.0f;
    bool m_bMouseDown = false; // that message was a press
    bool m_bGearAtRest = true;
    float m_fGearAngle = 0.0f;
    float m_fGearTargetAngle = 0.0f;
    float m_fGearSpeed = 0.0f;
    // Gear buttons: 0 move, 1 special, 2 primary.
    float m_afButtonAngle[3] = {0.0f, 0.0f, 0.0f};
    float m_afButtonTargetAngle[3] = {0.0f, 0.0f, 0.0f};
    bool m_abButtonArrived[3] = {true, true, true};
    bool m_abButtonHighlighted[3] = {false, false, false};
    float m_afButtonPos[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}; // (x, y) per button as last drawn
    int m_iGearFocus = 1;                                         // 0 none, 1 move, 2 special, 3 primary
    bool m_bStoryMode = false;
    float m_afArrowPos[8] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}; // (x, y) per facing
    int m_iArrowHighlight = 0;                                               // 0 none, else facing + 1
    float m_fTurnButtonY = 1.0960925f;
    float m_fTurnButtonTargetY = 1.0960925f;
    int m_iTooltip = 0;
    float m_fTextBoxX = 0.35f; // centre of the open text box
    float m_fTextBoxY = 0.25f;
    int m_iTextBoxCommandId = 0;
    int m_iHoveredMenuItem = -1;
    CTeamMember* m_pShownMember = NULL;
    float m_fBannerTimer = -3.0f;
};

extern CLevelManager* g_pLevelManager;
