#pragma once

#include "battle/AIManager.h"
#include "battle/LevelMap.h"
#include "battle/Team.h"
#include "core/InputManager.h"
#include "core/object.h"

#include <d3dx9math.h>

#include <string>
#include <utility>

class CD3DRenderer;
class CLevelManagerLogic;
class CResourceManager;
class CSprite;
class CTeamMember;

// What the application's frame lends the battle's update: this frame's
// input, its camera hold timers (seconds left) and its quit flag.
struct LevelFrameInput
{
    InputState m_Input;
    float* m_pfPitchUpTime = nullptr;
    float* m_pfPitchDownTime = nullptr;
    float* m_pfZoomInTime = nullptr;
    float* m_pfZoomOutTime = nullptr;
    // Once a message handler has set it, the shutdown has run: nothing more is sent.
    const bool* m_pbQuit = nullptr;
};

// What the corner tab says: its picture is "bar<code + 1>.bmp", and the codes
// with a label show it as a tooltip.
enum BattleTooltip
{
    TIP_Idle = 0, // choosing a unit, the pointer off the tab: the tab pulses
    TIP_PrevUnit = 1,
    TIP_EndTurn = 2,
    TIP_NextUnit = 3,
    TIP_Aiming = 4, // choosing a cell or a menu item, the pointer off the tab
    TIP_Back = 5,
    TIP_Gear = 6, // the gear is up, the pointer off the tab
    TIP_GearPrevUnit = 7,
    TIP_GearBack = 8,
    TIP_GearNextUnit = 9,
};

// The battle's controller: it owns the level map and both sides, turns the
// input into the battle machine's messages, and holds the battle screen's
// state that the HUD draws.
class CLevelManager : public CObject
{
public:
    enum
    {
        KEY_COUNT = 9
    };

    CLevelManager();
    virtual ~CLevelManager();

    // ---- geometry and queries
    // (2 column + 1, elevation, 2 row + 1); a cell outside the map stands at 0.
    D3DXVECTOR3 GetCellWorldPosition(unsigned int uiColumn, unsigned int uiRow) const;
    bool IsCellOccupied(int iColumn, int iRow) const;
    // Terrain blocks; with bIgnoreUnits false, units stand 4 high on their
    // cells too, except on the cells of pUnitA and pUnitB.
    bool HasLineOfSight(const D3DXVECTOR3& vFrom, const D3DXVECTOR3& vTo, bool bIgnoreUnits, const CTeamMember* pUnitA,
                        const CTeamMember* pUnitB) const;
    std::pair<int, int> GetCursorCell() const;
    // (0, 0, 0) for a cursor off the map.
    D3DXVECTOR3 GetCursorWorldPosition() const;
    // The first player unit of that name, else the first enemy unit, else null.
    CTeamMember* FindMemberByName(const char* pszName) const;

    // ---- set-up and frame
    // Rebuilds everything that belongs to the map. False, with a note, when
    // the map cannot be read or a unit stands off it or on a hole: nothing
    // of the new map is built then.
    // False when the map cannot be read or a unit stands off it; pstrWhy then
    // says which, for the player.
    bool LoadMap(const char* pszMapFile, std::string* pstrWhy = NULL);
    // The deployment read has replaced the sides: the battle lets go of the old units.
    void OnTeamsReplaced();
    void Update(LevelFrameInput& frame);
    void PollInput(LevelFrameInput& frame);
    void UpdateTileHighlights();

    // ---- the battle screen over the world (LevelManager_HUD.cpp): sprites
    // inside the renderer's sprite batch, then the texts.
    void RenderHUDSprites(CD3DRenderer& renderer, CResourceManager& cache, float fAspect);
    void RenderHUDText(CD3DRenderer& renderer, CResourceManager& cache);
    static void GetWeaponIconSprite(CSprite** ppSprite, unsigned int uiIcon, CResourceManager& cache);
    static void GetPortraitSprite(CSprite** ppSprite, unsigned int uiPortrait, CResourceManager& cache);

    // ---- hooks for the command queue
    void ShowTextBox(const char* pszText, int iBoxPosition, int iPortrait, int iCommandId);
    void ShowWinScreen();
    void ShowLoseScreen();
    // Stores the flag only; the HUD hides itself while it is set.
    void SetStoryMode(bool bOn) { m_bStoryMode = bOn; }

    CLevelMap* m_pMap; // owned
    CTeam m_PlayerTeam;
    CTeam m_EnemyTeam;
    CAIManager m_AIManager;
    CLevelManagerLogic* m_pLogic; // owned; the object's state machine
    int m_iLevel = 1;             // 1 to 5, given by the front end when it starts the level

    // ---- input bookkeeping: Up, Down, Right, Left, Enter, Esc, Attack, Move, TurnOver
    float m_afKeyRepeatTime[KEY_COUNT] = {};
    float m_fMouseX = 0.0f; // cursor of the last MSG_MouseInput
    float m_fMouseY = 0.0f;
    float m_fDragX = 0.0f; // cursor at the last camera-drag step
    float m_fDragY = 0.0f;
    bool m_bMouseDown = false; // that message was a press
    float m_fMouseRepeatTime = 0.0f;

    // ---- what the battle states write and the HUD draws
    float m_fAspect = 4.0f / 3.0f; // back-buffer width / height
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
    int m_iGearFocus = 1;                                          // 0 none, 1 move, 2 special, 3 primary
    bool m_bStoryMode = false;
    float m_fGearHoverStart = 0.0f;
    float m_afArrowPos[8] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}; // (x, y) per facing
    int m_iArrowHighlight = 0;                                                // 0 none, else facing + 1
    float m_fTurnButtonY = 1.0960925f;
    float m_fTurnButtonTargetY = 1.0960925f;
    int m_iTooltip = TIP_Idle;
    float m_fTooltipStart = 0.0f;
    const char* m_pszTextBoxText = NULL; // owned by the command that opened the box
    CSprite* m_pTextBoxPortrait = NULL;  // not owned
    float m_fTextBoxX = 0.35f;           // centre of the open text box
    float m_fTextBoxY = 0.25f;
    float m_fTextBoxTextX = 0.26f;
    float m_fTextBoxPortraitX = 0.6f;
    float m_fTextBoxPortraitY = 0.25f;
    int m_iTextBoxPortrait = 0;
    float m_fPanelY = 1.085f; // status panel: 0.915 shown, 1.085 hidden
    float m_fPanelAlpha = 0.0f;
    CSprite* m_pPanelPortrait = NULL;
    CTeamMember* m_pShownMember = NULL;
    int m_iTextBoxCommandId = 0;
    int m_iHoveredMenuItem = -1;
    bool m_bHelpShown = false;
    float m_fHelpAlpha = 0.0f;
    float m_fBannerTimer = -3.0f;

    CLevelManager(const CLevelManager&) = delete;
    CLevelManager& operator=(const CLevelManager&) = delete;

private:
    bool Quitting(const LevelFrameInput& frame) const { return frame.m_pbQuit != nullptr && *frame.m_pbQuit; }
    void UpdatePanel(float fDelta);
    void RenderAttackPreview(CResourceManager& cache, CD3DRenderer& renderer, float k);
    void UpdateGear(float fNow, float fDelta);
};

extern CLevelManager* g_pLevelManager;
