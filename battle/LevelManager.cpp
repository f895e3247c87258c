/*
 * Runs a battle level: it loads a map, turns input into messages for the state machine and
 * animates the HUD values. LoadMap resets the logic, checks that both teams stand on the map,
 * rebuilds the scene and queues the first state. Update polls input before it moves the panel, the
 * gear and the tile highlights, so these reflect what the handlers just did. The logic object
 * holds the state, cursor, selection and tile lists that the queries and highlights read. A
 * handler may quit the game, so each message sent is followed by a Quitting check.
 */
#include "battle/LevelManager.h"

#include "Scene Graph/D3DRenderer.h"
#include "battle/LevelManagerLogic.h"
#include "battle/LevelScript.h"
#include "battle/Mech.h"
#include "battle/Ray.h"
#include "battle/SearchNode.h"
#include "battle/TeamMember.h"
#include "core/CMyD3DApplication.h"
#include "core/GameMessage.h"
#include "core/MusicManager.h"
#include "core/Time.h"

#include <windows.h>

#include <cmath>
#include <cstdio>

CLevelManager* g_pLevelManager = NULL;

namespace
{
const float KEY_REPEAT = 0.2f;
const float DRAG_STEP = 0.1f;

// Without a clock the time reads 0, and PollInput then fires no key or click, since 0 - 0.2 is not
// above a last time of 0.
float Now()
{
    return g_pTime != NULL ? g_pTime->GetTime() : 0.0f;
}

float Delta()
{
    return g_pTime != NULL ? g_pTime->GetDeltaTime() : 0.0f;
}

// Checks that every unit of the team is on a real tile; a negative elevation counts as no tile. An
// empty team passes. The name is written only on failure and points into the mech's own string, so
// it is valid only while that mech lives and keeps its name.
bool StandsOnMap(const CTeam& team, const CLevelMap& map, const char** ppszName)
{
    for (int i = 0; i < team.GetCount(); ++i)
    {
        const CMech* pMech = team.GetMember(i)->GetMech();
        const CMapCell* pCell = map.GetCell(pMech->m_iColumn, pMech->m_iRow);
        if (pCell == NULL || pCell->m_iElevation < 0)
        {
            *ppszName = pMech->m_strName.c_str();
            return false;
        }
    }
    return true;
}
} // namespace

CLevelManager::CLevelManager() : m_pMap(new CLevelMap), m_pLogic(NULL)
{
    // Created in the body, not the initialiser list, because the logic is handed this manager and
    // should get it with its members already set up.
    m_pLogic = new CLevelManagerLogic(this);
    SetStateMachine(m_pLogic);
}

CLevelManager::~CLevelManager()
{
    delete m_pMap;
    // Detaches the logic before it is deleted, so that the base is not left with a dangling
    // pointer. A different state machine set in the meantime is left alone.
    if (GetStateMachine() == m_pLogic)
        SetStateMachine(NULL);
    delete m_pLogic;
}

// ---- geometry and queries

D3DXVECTOR3 CLevelManager::GetCellWorldPosition(unsigned int uiColumn, unsigned int uiRow) const
{
    return CellCentre(m_pMap, static_cast<int>(uiColumn), static_cast<int>(uiRow));
}

bool CLevelManager::IsCellOccupied(int iColumn, int iRow) const
{
    return m_PlayerTeam.MemberAtTile(iColumn, iRow) != NULL || m_EnemyTeam.MemberAtTile(iColumn, iRow) != NULL;
}

// Walks every map cell as a box and looks for one that the sight line enters before it reaches
// vTo. The cells of pUnitA and pUnitB, normally the two ends of the shot, do not count as
// occupied, but their terrain can still block.
bool CLevelManager::HasLineOfSight(const D3DXVECTOR3& vFrom, const D3DXVECTOR3& vTo, bool bIgnoreUnits,
                                   const CTeamMember* pUnitA, const CTeamMember* pUnitB) const
{
    D3DXVECTOR3 vDirection = vTo - vFrom;
    const float fDistance = D3DXVec3Length(&vDirection);
    // Two equal points see each other; this also keeps the division below from dividing by zero.
    if (!(fDistance > 0.0f) || m_pMap == NULL)
        return true;
    vDirection /= fDistance;
    const Ray ray(vFrom.x, vFrom.y, vFrom.z, vDirection.x, vDirection.y, vDirection.z);
    for (int iRow = 0; iRow < m_pMap->GetHeight(); ++iRow)
    {
        for (int iColumn = 0; iColumn < m_pMap->GetWidth(); ++iColumn)
        {
            const CMapCell* pCell = m_pMap->GetCell(iColumn, iRow);
            if (pCell == NULL)
                continue;
            float fTop = static_cast<float>(pCell->m_iElevation);
            const bool bExempt = (pUnitA != NULL && pUnitA->GetColumn() == iColumn && pUnitA->GetRow() == iRow) ||
                                 (pUnitB != NULL && pUnitB->GetColumn() == iColumn && pUnitB->GetRow() == iRow);
            // A unit makes its cell 4 higher. A line at height 3 clears an empty cell of elevation
            // 1, but is blocked when a unit stands there and lifts the top to 5.
            if (!bIgnoreUnits && !bExempt && IsCellOccupied(iColumn, iRow))
                fTop += 4.0f;
            const D3DXVECTOR3 aBox[2] = {D3DXVECTOR3(2.0f * iColumn, -1.0f, 2.0f * iRow),
                                         D3DXVECTOR3(2.0f * iColumn + 2.0f, fTop, 2.0f * iRow + 2.0f)};
            D3DXVECTOR3 aPoints[2];
            const int iCount = SegmentIntersectsBox(ray, aBox, aPoints);
            for (int i = 0; i < iCount; ++i)
            {
                D3DXVECTOR3 vOffset = aPoints[i] - vFrom;
                // The ray has a direction but no end, so a box behind the target is hit too. Only
                // a hit nearer than the target blocks.
                if (D3DXVec3Length(&vOffset) < fDistance)
                    return false;
            }
        }
    }
    return true;
}

std::pair<int, int> CLevelManager::GetCursorCell() const
{
    return std::pair<int, int>(m_pLogic->m_iCursorColumn, m_pLogic->m_iCursorRow);
}

D3DXVECTOR3 CLevelManager::GetCursorWorldPosition() const
{
    const int iColumn = m_pLogic->m_iCursorColumn;
    const int iRow = m_pLogic->m_iCursorRow;
    // The cursor can be off the map, for example at -1, and must be tested while still signed: the
    // cast below would turn -1 into a huge column.
    if (m_pMap == NULL || !m_pMap->IsInside(iColumn, iRow))
        return D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    return GetCellWorldPosition(static_cast<unsigned int>(iColumn), static_cast<unsigned int>(iRow));
}

CTeamMember* CLevelManager::FindMemberByName(const char* pszName) const
{
    // The player's team is searched first, so a name used on both sides finds the player's unit.
    CTeamMember* pMember = m_PlayerTeam.FindMemberByName(pszName);
    return pMember != NULL ? pMember : m_EnemyTeam.FindMemberByName(pszName);
}

// ---- set-up

void CLevelManager::OnTeamsReplaced()
{
    // These pointers refer to units of the old teams and must go before anything reads them again.
    m_pShownMember = NULL;
    m_pLogic->ForgetUnits();
}

// Expects both teams to be filled already, as their units are checked against the new map. The old
// scene is torn down before that check, so a failed load returns false with the previous level
// gone and no new state queued. pstrWhy may be NULL; the reason also goes to the debugger output.
bool CLevelManager::LoadMap(const char* pszMapFile, std::string* pstrWhy)
{
    m_pLogic->EnterInitialState();

    for (float& fTime : m_afKeyRepeatTime)
        fTime = 0.0f;
    m_fMouseX = m_fMouseY = m_fMouseRepeatTime = 0.0f;
    m_bMouseDown = false;

    const bool bMapRead = m_pMap->Load(pszMapFile);

    // Set before the map is known to be good; the failure path below clears it again.
    m_pShownMember = m_PlayerTeam.GetMember(0);
    m_PlayerTeam.m_bPlayerSide = true;
    m_PlayerTeam.m_pOpponent = &m_EnemyTeam;
    m_EnemyTeam.m_bPlayerSide = false;
    m_EnemyTeam.m_pOpponent = &m_PlayerTeam;

    CMyD3DApplication& app = *g_pApp;
    app.m_SceneGraph.Release();
    if (app.m_pRenderer != NULL)
        app.m_pRenderer->UnloadMap();
    app.m_MechManager.DeleteMechs();
    app.m_Scenery.Clear();
    // What the last level still had to play belongs to it, not to this one.
    app.m_LevelScript.Clear();
    app.m_ParticleSystems.DeleteAllEmitters();

    const char* pszStray = NULL;
    // The order matters: the units are looked up only in a map that was read. If the map was read,
    // the failure came from StandsOnMap, so pszStray is set when the message uses it.
    if (!bMapRead || !StandsOnMap(m_PlayerTeam, *m_pMap, &pszStray) || !StandsOnMap(m_EnemyTeam, *m_pMap, &pszStray))
    {
        char szWhy[160];
        if (!bMapRead)
            snprintf(szWhy, sizeof(szWhy), "\"%s\" is not a map the game can read",
                     pszMapFile != NULL ? pszMapFile : "");
        else
            snprintf(szWhy, sizeof(szWhy), "unit \"%s\" does not stand on a tile of \"%s\"", pszStray, pszMapFile);
        // Large enough for the prefix and a full szWhy: 9 + 159 characters, the newline and the
        // terminator make 170.
        char szNote[192];
        snprintf(szNote, sizeof(szNote), "LoadMap: %s\n", szWhy);
        OutputDebugStringA(szNote);
        if (pstrWhy != NULL)
            *pstrWhy = szWhy;
        m_pShownMember = NULL;
        return false;
    }

    app.m_SceneGraph.BuildFromMap(m_pMap);
    // The scene graph has to be built first, because the renderer is given its vertex total.
    if (app.m_pRenderer != NULL)
        app.m_pRenderer->LoadMap(m_pMap, app.m_SceneGraph.GetTotalVertices());
    app.m_CameraController.InitForMap(m_pMap, D3DX_PI / 4.0f);
    app.m_CameraController.Update(Delta(), GetCursorWorldPosition(), false);
    app.m_Scenery.PlaceFromMap(m_pMap);
    // The mechs must exist before the loop below starts their walk animation, which finds them by
    // unit name.
    app.m_MechManager.CreateMechs(this, app.GetDevice(), false);
    for (CTeam* pTeam : {&m_PlayerTeam, &m_EnemyTeam})
    {
        for (int i = 0; i < pTeam->GetCount(); ++i)
            app.m_MechManager.PlayAnimationOn(ANIM_Walk, pTeam->GetMember(i)->GetUnitName(), 0, true,
                                              &app.m_LevelScript);
    }
    app.m_ParticleSystems.GetForceField().ResetTime();

    // Queued last, so the level starts only once the scene, camera and mechs are in place.
    m_pLogic->QueueStateChange(STATE_Initialize);
    return true;
}

// ---- the frame

void CLevelManager::Update(LevelFrameInput& frame)
{
    const float fNow = Now();
    const float fDelta = Delta();
    const int iState = m_pLogic->GetState();

    // While no button is highlighted the start time keeps up with the clock, so the time since
    // then tells how long the pointer has been on a button. The tooltip timer below works the same
    // way.
    if (!m_abButtonHighlighted[0] && !m_abButtonHighlighted[1] && !m_abButtonHighlighted[2])
        m_fGearHoverStart = fNow;
    if (m_iTooltip == TIP_Idle || m_iTooltip == TIP_Aiming || m_iTooltip == TIP_Gear)
        m_fTooltipStart = fNow;

    // Runs down at 2 per second, or 0.5 on the win and lose screens, and stops once it is at or
    // below -3. From 0 that takes 1.5 or 6 seconds. The shoot range stays hidden until then, see
    // UpdateTileHighlights.
    if (m_fBannerTimer > -3.0f)
        m_fBannerTimer -= (iState == STATE_WinScreen || iState == STATE_LoseScreen ? 0.5f : 2.0f) * fDelta;

    // Fades over a twelfth of a second. PollInput sets the flag later in the frame, so a change
    // shows up here one frame on.
    if (m_bHelpShown)
    {
        m_fHelpAlpha += 12.0f * fDelta;
        if (m_fHelpAlpha > 1.0f)
            m_fHelpAlpha = 1.0f;
    }
    else if (m_fHelpAlpha > 0.0f)
    {
        m_fHelpAlpha -= 12.0f * fDelta;
        if (m_fHelpAlpha < 0.0f)
            m_fHelpAlpha = 0.0f;
    }

    PollInput(frame);
    // A handler quit: the shutdown has run, and nothing may follow.
    if (Quitting(frame))
        return;

    m_AIManager.UpdateGoals();
    UpdatePanel(fDelta);
    UpdateGear(fNow, fDelta);

    // Places four arrows, a quarter turn apart, on a circle of radius 0.1 around (0.5, 0.8), and
    // turns them against the camera's yaw. With yaw 0, arrow 0 lies at about (0.5, 0.7) and arrow
    // 1 at (0.6, 0.8). The array holds x and y in pairs.
    const float fYaw = g_pApp->m_CameraController.GetYaw();
    static const float s_afArrowBase[4] = {0.0f, 1.57f, 3.14f, 4.71f};
    for (int k = 0; k < 4; ++k)
    {
        const float fTheta = s_afArrowBase[k] - fYaw - 1.57f;
        m_afArrowPos[2 * k] = 0.5f + 0.1f * cosf(fTheta);
        m_afArrowPos[2 * k + 1] = 0.8f + 0.1f * sinf(fTheta);
    }

    // Moves at 0.3 per second and is clamped to the target, as it would otherwise overshoot and
    // jitter around it.
    if (m_fTurnButtonY < m_fTurnButtonTargetY)
    {
        m_fTurnButtonY += 0.3f * fDelta;
        if (m_fTurnButtonY > m_fTurnButtonTargetY)
            m_fTurnButtonY = m_fTurnButtonTargetY;
    }
    else if (m_fTurnButtonY > m_fTurnButtonTargetY)
    {
        m_fTurnButtonY -= 0.3f * fDelta;
        if (m_fTurnButtonY < m_fTurnButtonTargetY)
            m_fTurnButtonY = m_fTurnButtonTargetY;
    }

    UpdateTileHighlights();
}

void CLevelManager::UpdatePanel(float fDelta)
{
    // Read again rather than passed in from Update, because the input handled in between may have
    // changed the state.
    const int iState = m_pLogic->GetState();
    const bool bShow = m_pLogic->m_pSelected != NULL && iState != STATE_QueryMoveTarget &&
                       iState != STATE_QueryTurnDirection && iState != STATE_QueryShootTarget &&
                       iState != STATE_OptionScreen && iState != STATE_WinScreen && iState != STATE_LoseScreen &&
                       !m_bStoryMode;
    // Slides between 0.915 (shown) and 1.085 (hidden); the 0.17 between them takes 0.425 seconds.
    // At either end the function returns early and the opacity keeps its last value. Halfway, at
    // 1.0, it works out to 127.5.
    if (bShow && m_fPanelY > 0.915f)
    {
        m_fPanelY -= 0.4f * fDelta;
        if (m_fPanelY < 0.915f)
            m_fPanelY = 0.915f;
    }
    else if (!bShow && m_fPanelY < 1.085f)
    {
        m_fPanelY += 0.4f * fDelta;
        if (m_fPanelY > 1.085f)
            m_fPanelY = 1.085f;
    }
    else
    {
        return;
    }
    // The opacity follows the position exactly, 0 hidden and 255 shown.
    float fAlpha = 255.0f * (1.0f - (m_fPanelY - 1.0f + 0.085f) / 0.17f);
    m_fPanelAlpha = fAlpha > 255.0f ? 255.0f : (fAlpha < 0.0f ? 0.0f : fAlpha);
}

void CLevelManager::UpdateGear(float fNow, float fDelta)
{
    (void)fNow;
    if (!m_pLogic->m_bPlayerTurn)
        m_fGearAngle += 0.75f * fDelta;
    // The spin gains speed at 6 per second up to a limit of 6, so it takes a second to reach full
    // speed. The gear stops at the first angle at or past its target and is not set back to it,
    // unlike the buttons below.
    if (!m_bGearAtRest)
    {
        m_fGearSpeed += 6.0f * fDelta;
        if (m_fGearSpeed > 6.0f)
            m_fGearSpeed = 6.0f;
        m_fGearAngle += m_fGearSpeed * fDelta;
        if (m_fGearAngle >= m_fGearTargetAngle)
            m_bGearAtRest = true;
    }
    const CTeamMember* pShown = m_pShownMember;
    for (int i = 0; i < 3; ++i)
    {
        if (m_abButtonArrived[i])
            continue;
        m_afButtonAngle[i] += m_fGearSpeed * fDelta;
        if (m_afButtonAngle[i] < m_afButtonTargetAngle[i])
            continue;
        // Each button snaps to its target and is marked as arrived, so its stop sound can play
        // only once per spin.
        m_afButtonAngle[i] = m_afButtonTargetAngle[i];
        m_abButtonArrived[i] = true;
        bool bUsable = false;
        if (pShown != NULL)
        {
            // The sound plays only for a button the shown unit can use. The first needs a unit
            // that has not moved or was the last to act, the second an unused attack and at least
            // 100 RP, the third just an unused attack.
            if (i == 0)
                bUsable = pShown == m_pLogic->m_pLastActor || !pShown->HasMoved();
            else if (i == 1)
                bUsable = !pShown->HasAttacked() && pShown->GetRP() >= 100;
            else
                bUsable = !pShown->HasAttacked();
        }
        if (bUsable)
            CMusicManager::GetInstance().PlaySound("MenuItemStop", "");
    }
}

void CLevelManager::PollInput(LevelFrameInput& frame)
{
    const InputState& input = frame.m_Input;
    const float fNow = Now();
    const int iSender = GetObjectId();

    struct KeyBinding
    {
        bool InputState::*pHeld;
        int iKind;
    };
    static const KeyBinding s_aKeys[KEY_COUNT] = {{&InputState::m_bUp, MSG_KeyUp},
                                                  {&InputState::m_bDown, MSG_KeyDown},
                                                  {&InputState::m_bLeft, MSG_KeyLeft},
                                                  {&InputState::m_bRight, MSG_KeyRight},
                                                  {&InputState::m_bEnter, MSG_KeyEnter},
                                                  {&InputState::m_bEscape, MSG_KeyEsc},
                                                  {&InputState::m_bAttack, MSG_KeyAttack},
                                                  {&InputState::m_bMove, MSG_KeyMove},
                                                  {&InputState::m_bTurnOver, MSG_KeyTurnOver}};
    // Repeat entries in the order Up, Down, Right, Left, ...: Left and Right swap places.
    static const int s_aiRepeatEntry[KEY_COUNT] = {0, 1, 3, 2, 4, 5, 6, 7, 8};
    // A release sets the entry to 0, so the next press fires at once; a held key fires again after
    // more than 0.2 seconds. Pressed at time 10, it sends at 10 and next just after 10.2. Keys
    // held together send in table order.
    for (int i = 0; i < KEY_COUNT; ++i)
    {
        float& fLast = m_afKeyRepeatTime[s_aiRepeatEntry[i]];
        if (!(input.*s_aKeys[i].pHeld))
        {
            fLast = 0.0f;
            continue;
        }
        if (fNow - KEY_REPEAT > fLast)
        {
            fLast = fNow;
            m_pLogic->SendNow(s_aKeys[i].iKind, iSender);
            // SendNow runs the handler before it returns, so a quit may already have shut the game
            // down here.
            if (Quitting(frame))
                return;
        }
    }

    // These have no repeat limit and act in every frame in which their flag is set.
    if (CTeamMember* pSelected = m_pLogic->m_pSelected)
    {
        if (input.m_bDebugHeal)
            pSelected->RestoreHP();
        if (input.m_bDebugRage)
            pSelected->RestoreRP();
        if (input.m_bDebugNewTurn)
            pSelected->BeginTurn();
    }

    if (input.m_bSelect)
    {
        // Unlike the key entries, this time is not cleared on release, so a second click within
        // 0.2 seconds waits until that time has passed and is lost if the button is up by then.
        if (fNow - KEY_REPEAT > m_fMouseRepeatTime)
        {
            m_fMouseRepeatTime = fNow;
            // The message carries only its kind and sender, so the button flag and position have
            // to be stored before it is sent.
            m_bMouseDown = true;
            m_fMouseX = input.m_fCursorX;
            m_fMouseY = input.m_fCursorY;
            m_pLogic->SendNow(MSG_MouseInput, iSender);
            if (Quitting(frame))
                return;
        }
    }
    else
    {
        m_bMouseDown = false;
        // With the button up, a message goes out only when the cursor has moved; a release on the
        // spot sends none.
        if (input.m_fCursorX != m_fMouseX || input.m_fCursorY != m_fMouseY)
        {
            m_fMouseX = input.m_fCursorX;
            m_fMouseY = input.m_fCursorY;
            m_pLogic->SendNow(MSG_MouseInput, iSender);
            if (Quitting(frame))
                return;
        }
    }

    if (input.m_bCameraDrag)
    {
        const float fX = input.m_fCursorX;
        const float fY = input.m_fCursorY;
        bool bFired = true;
        // Each drag of more than 0.1 from the anchor triggers one step, and the sideways direction
        // is tested first, so a diagonal drag rotates. From an anchor of 0.40, a cursor at 0.51
        // starts a quarter turn and becomes the new anchor. Smaller moves leave the anchor alone
        // and add up.
        if (fX - m_fDragX > DRAG_STEP)
            g_pApp->m_CameraController.StartRotation(false, D3DX_PI / 2.0f);
        else if (m_fDragX - fX > DRAG_STEP)
            g_pApp->m_CameraController.StartRotation(true, D3DX_PI / 2.0f);
        else if (m_fDragY - fY > DRAG_STEP)
        {
            if (frame.m_pfPitchUpTime != nullptr)
                *frame.m_pfPitchUpTime = 0.3f;
        }
        else if (fY - m_fDragY > DRAG_STEP)
        {
            if (frame.m_pfPitchDownTime != nullptr)
                *frame.m_pfPitchDownTime = 0.3f;
        }
        else
            bFired = false;
        if (bFired)
        {
            m_fDragX = fX;
            m_fDragY = fY;
        }
    }
    else
    {
        // Keeps the anchor under the cursor while no drag is on, so a new drag starts from zero
        // distance.
        m_fDragX = input.m_fCursorX;
        m_fDragY = input.m_fCursorY;
    }

    m_bHelpShown = input.m_bHelp;

    // Each wheel step adds 0.1 to one zoom time and cancels the other, so a reversal takes effect
    // at once: -2 adds 0.2 to zooming out and sets zooming in to 0.
    if (input.m_iWheel > 0)
    {
        if (frame.m_pfZoomInTime != nullptr)
            *frame.m_pfZoomInTime += 0.1f * static_cast<float>(input.m_iWheel);
        if (frame.m_pfZoomOutTime != nullptr)
            *frame.m_pfZoomOutTime = 0.0f;
    }
    else if (input.m_iWheel < 0)
    {
        if (frame.m_pfZoomOutTime != nullptr)
            *frame.m_pfZoomOutTime += 0.1f * static_cast<float>(-input.m_iWheel);
        if (frame.m_pfZoomInTime != nullptr)
            *frame.m_pfZoomInTime = 0.0f;
    }
}

void CLevelManager::UpdateTileHighlights()
{
    if (m_pMap == NULL || m_pMap->m_pppCells == NULL)
        return;
    const CLevelManagerLogic& logic = *m_pLogic;
    CMyD3DApplication& app = *g_pApp;
    // A NULL list pushes nothing, whatever its count says.
    auto PushList = [&app](const SearchNode* pList, int iCount, TileHighlight eKind) {
        for (int i = 0; pList != NULL && i < iCount; ++i)
            app.SetTileState(pList[i].m_iColumn, pList[i].m_iRow, eKind);
    };
    auto PushCursor = [&]() { app.SetTileState(logic.m_iCursorColumn, logic.m_iCursorRow, HIGHLIGHT_Cursor); };
    const CTeamMember* pSelected = logic.m_pSelected;
    const bool bIdle = !app.m_LevelScript.IsBusy();

    // The state decides what the shared tile list means: m_pTiles is drawn as move range in some
    // states and as shoot range in others. Selection states draw nothing while the level script is
    // busy.
    switch (logic.GetState())
    {
    case STATE_ActionSelect:
        if (!bIdle)
            break;
        if (pSelected != NULL)
        {
            if (pSelected->GetMech()->m_bSkillLeader)
                PushList(logic.m_pAuraTiles, logic.m_iAuraTileCount, HIGHLIGHT_Area);
            app.SetTileState(pSelected->GetColumn(), pSelected->GetRow(), HIGHLIGHT_MoveRange);
        }
        PushCursor();
        break;
    case STATE_QueryMoveTarget:
    case STATE_AIQueryMoveTarget:
        PushList(logic.m_pTiles, logic.m_iTileCount, HIGHLIGHT_MoveRange);
        PushCursor();
        break;
    case STATE_QueryShootTarget:
        if (m_fBannerTimer > -3.0f)
            break;
        PushList(logic.m_pTiles, logic.m_iTileCount, HIGHLIGHT_ShootRange);
        PushCursor();
        PushList(logic.m_pAreaTiles, logic.m_iAreaTileCount, HIGHLIGHT_Area);
        break;
    case STATE_QueryCharacter:
        if (!bIdle)
            break;
        if (pSelected != NULL)
        {
            if (pSelected->GetMech()->m_bSkillLeader && pSelected->GetTeam() == &m_PlayerTeam)
                PushList(logic.m_pAuraTiles, logic.m_iAuraTileCount, HIGHLIGHT_Area);
            // For a selected enemy the list is drawn as its move range; the leader aura above is
            // drawn only for the player's own units.
            if (pSelected->GetTeam() == &m_EnemyTeam)
                PushList(logic.m_pTiles, logic.m_iTileCount, HIGHLIGHT_MoveRange);
            PushCursor();
        }
        break;
    case STATE_AIQueryShootTarget:
        PushList(logic.m_pTiles, logic.m_iTileCount, HIGHLIGHT_ShootRange);
        // The cursor stays at -1 while the computer player has no cell to point at, and is then
        // not drawn.
        if (logic.m_iCursorColumn != -1 && logic.m_iCursorRow != -1)
            PushCursor();
        PushList(logic.m_pAreaTiles, logic.m_iAreaTileCount, HIGHLIGHT_Area);
        break;
    default: break;
    }
}

// ---- hooks for the command queue

void CLevelManager::ShowTextBox(const char* pszText, int iBoxPosition, int iPortrait, int iCommandId)
{
    struct Layout
    {
        float fBoxX, fBoxY, fTextX, fPortraitX, fPortraitY;
    };
    // The corners run left, right, right, left, the first two at height 0.25 and the last two at
    // 0.8. The portrait sits on the inner side of the box. Any other position falls back to the
    // first.
    static const Layout s_aLayouts[4] = {{0.35f, 0.25f, 0.26f, 0.6f, 0.25f},
                                         {0.65f, 0.25f, 0.76f, 0.4f, 0.25f},
                                         {0.65f, 0.8f, 0.76f, 0.4f, 0.8f},
                                         {0.35f, 0.8f, 0.26f, 0.6f, 0.8f}};
    if (iBoxPosition < 0 || iBoxPosition > 3)
        iBoxPosition = 0;
    const Layout& layout = s_aLayouts[iBoxPosition];
    m_pszTextBoxText = pszText;
    m_iTextBoxCommandId = iCommandId;
    m_fTextBoxX = layout.fBoxX;
    m_fTextBoxY = layout.fBoxY;
    m_fTextBoxTextX = layout.fTextX;
    m_fTextBoxPortraitX = layout.fPortraitX;
    m_fTextBoxPortraitY = layout.fPortraitY;
    // The HUD turns the id into its sprite when it draws the box.
    m_iTextBoxPortrait = iPortrait;
    m_pTextBoxPortrait = NULL;
    // Queued after the fields are filled, so the text box state finds them complete.
    m_pLogic->QueueStateChange(STATE_TextBox);
}

// Only the state is queued; the rest follows from it, as UpdatePanel slides the panel away and
// Update slows the banner timer.
void CLevelManager::ShowWinScreen()
{
    m_pLogic->QueueStateChange(STATE_WinScreen);
}

void CLevelManager::ShowLoseScreen()
{
    m_pLogic->QueueStateChange(STATE_LoseScreen);
}
