/*
 * Runs a battle as a state machine, with one handler per state that answers enter, update, exit
 * and message events and moves on by queueing a state change. In the player's usual path, choosing
 * a unit opens the gear, the gear leads to a move or a shot, a move leads to a facing, and all of
 * them return to the unit choice. The handlers share the selected unit, the cursor cell, the last
 * unit to act and three owned tile lists, while mouse, tooltip, gear and tab values live in the
 * level manager. Orders that take time go to the level script's queue, and several handlers hold
 * input back while it is busy. Each entry to the unit choice checks whether the side on turn has
 * orders left, and hands the turn over if not.
 */
#include "battle/LevelManagerLogic.h"

#include "battle/LevelManager.h"
#include "battle/LevelMap.h"
#include "battle/LevelScript.h"
#include "battle/Mech.h"
#include "battle/MechDefinitions.h"
#include "battle/ScriptCommand.h"
#include "battle/SearchNode.h"
#include "battle/Team.h"
#include "battle/TeamMember.h"
#include "battle/Weapon.h"
#include "battle/WeaponDefinitions.h"
#include "core/CMyD3DApplication.h"
#include "core/DebugLog.h"
#include "core/GameMessage.h"
#include "core/MusicManager.h"

#include <cmath>
#include <cstdio>

namespace
{
// Reach of the corner tab from the screen corner (1, 1), measured with GetScreenDistance and so
// corrected for the aspect.
const float TAB_RADIUS = 0.1445f;
// Hit radius of the gear buttons and of the facing arrows alike, measured with Distance2D and so
// without aspect correction.
const float BUTTON_RADIUS = 0.051f;
// Equals the starting values of m_fTurnButtonY and m_fTurnButtonTargetY in CLevelManager; change
// them together.
const float HIDDEN_TAB_Y = 1.0960925f;

float Distance2D(float fX0, float fY0, float fX1, float fY1)
{
    return sqrtf((fX0 - fX1) * (fX0 - fX1) + (fY0 - fY1) * (fY0 - fY1));
}

// The global weapon table wins whenever it exists: a failed search there is not repeated in the
// mech definitions' table. The result can be null, which ShowAura tests for.
CWeapon* LeaderWeapon()
{
    if (g_pWeaponDefinitions != NULL)
        return g_pWeaponDefinitions->Find("Leader");
    const CWeaponDefinitions* pWeapons = g_pMechDefinitions != NULL ? g_pMechDefinitions->GetWeaponDefinitions() : NULL;
    return pWeapons != NULL ? pWeapons->Find("Leader") : NULL;
}

// A member without a mech counts as not living, so an empty place in a team can neither hold up a
// turn nor keep a battle going.
bool IsLiving(const CTeamMember* pMember)
{
    return pMember != NULL && pMember->GetMech() != NULL && !pMember->IsDead();
}

// An empty team has no living member, so CheckBattleOver treats it as beaten.
bool HasLivingMember(const CTeam& team)
{
    for (int i = 0; i < team.GetCount(); ++i)
    {
        if (IsLiving(team.GetMember(i)))
            return true;
    }
    return false;
}
} // namespace

// Only the first iCount entries count. The states empty a list by setting its count to 0 and
// keeping the array, so a non-null pListed array may hold old cells that must not match.
bool IsCellInTileList(int iColumn, int iRow, const SearchNode* pList, int iCount)
{
    if (pList == NULL)
        return false;
    for (int i = 0; i < iCount; ++i)
    {
        if (pList[i].m_iColumn == iColumn && pList[i].m_iRow == iRow)
            return true;
    }
    return false;
}

// Takes ownership of pNew, which must come from new[] because it is later released with delete[].
// Handing back the array already held does not free it. A null array or a negative count is stored
// as count 0, so loops over the list need no further test.
void CLevelManagerLogic::ReplaceList(SearchNode*& pList, int& iCount, SearchNode* pNew, int iNewCount)
{
    if (pNew != pList)
        delete[] pList;
    pList = pNew;
    iCount = pNew != NULL && iNewCount > 0 ? iNewCount : 0;
}

CLevelManagerLogic::CLevelManagerLogic(CLevelManager* pOwner)
    : StateMachine(pOwner), m_bPlayerTurn(true), m_iCursorColumn(10), m_iCursorRow(10), m_pSelected(NULL),
      m_pLastActor(NULL), m_pTarget(NULL), m_pTiles(NULL), m_iTileCount(0), m_fStateStartTime(0.0f),
      m_bUsePrimary(true), m_bIntroPending(false), m_pAreaTiles(NULL), m_iAreaTileCount(0), m_pAuraTiles(NULL),
      m_iAuraTileCount(0)
{}

CLevelManagerLogic::~CLevelManagerLogic()
{
    delete[] m_pTiles;
    delete[] m_pAreaTiles;
    delete[] m_pAuraTiles;
}

// The cast holds because the constructor accepts nothing but a CLevelManager as owner.
CLevelManager* CLevelManagerLogic::GetLevelManager() const
{
    return static_cast<CLevelManager*>(m_pOwner);
}

// Drops the raw unit pointers, which would dangle once the teams are replaced. The tile arrays
// stay allocated with count 0; the next ReplaceList or the destructor frees them.
void CLevelManagerLogic::ForgetUnits()
{
    m_pSelected = m_pLastActor = m_pTarget = NULL;
    m_iTileCount = m_iAreaTileCount = m_iAuraTileCount = 0;
}

// A message is logged under its own name and other events under the event's name. Without a debug
// log this does nothing, and a missing owner is logged as id 0.
void CLevelManagerLogic::LogEvent(int iState, int iEvent, GameMessage* pMessage)
{
    if (g_pDebugLog == NULL)
        return;
    const char* pszEvent =
        iEvent == EVENT_Message && pMessage != NULL ? GetMessageName(pMessage->GetKind()) : GetEventName(iEvent);
    g_pDebugLog->Add(m_pOwner != NULL ? m_pOwner->GetObjectId() : 0, pMessage, GetStateName(iState), pszEvent, 1);
}

bool CLevelManagerLogic::HandleEvent(int iEvent, GameMessage* pMessage, int iState)
{
    // The range test relies on STATE_Global being the lowest state and STATE_AIQueryShootTarget
    // the highest. A state added outside these bounds would be rejected here before it reached the
    // switch.
    if (iState < STATE_Global || iState > STATE_AIQueryShootTarget)
    {
        ASSERT(0 && "Invalid State");
        return false;
    }
    // The handlers read pMessage->GetKind() without a null test, so a message event without a
    // message has to stop here.
    if (iEvent == EVENT_Message && pMessage == NULL)
        return false;
    // Likewise, the handlers use the level manager without testing it.
    if (GetLevelManager() == NULL)
        return false;
    bool bHandled = false;
    switch (iState)
    {
    case STATE_Initialize: bHandled = HandleInitialize(iEvent); break;
    case STATE_TextBox: bHandled = HandleTextBox(iEvent, pMessage); break;
    case STATE_QueryCharacter: bHandled = HandleQueryCharacter(iEvent, pMessage); break;
    case STATE_ActionSelect: bHandled = HandleActionSelect(iEvent, pMessage); break;
    case STATE_QueryMoveTarget: bHandled = HandleQueryMoveTarget(iEvent, pMessage); break;
    case STATE_QueryTurnDirection: bHandled = HandleQueryTurnDirection(iEvent, pMessage); break;
    case STATE_QueryShootTarget: bHandled = HandleQueryShootTarget(iEvent, pMessage); break;
    // The menus log themselves, and the computer's states the steps it
    // takes, not the frames it waits.
    case STATE_OptionScreen:
    case STATE_WinScreen:
    case STATE_LoseScreen: return HandleMenuScreen(iState, iEvent, pMessage);
    case STATE_AIQueryCharacter: return HandleAIQueryCharacter(iEvent, pMessage);
    case STATE_AIActionSelect: return HandleAIActionSelect(iEvent, pMessage);
    case STATE_AIQueryMoveTarget: return HandleAIQueryMoveTarget(iEvent, pMessage);
    case STATE_AIQueryTurnDirection: return HandleAIQueryTurnDirection(iEvent, pMessage);
    case STATE_AIQueryShootTarget: return HandleAIQueryShootTarget(iEvent, pMessage);
    default: break;
    }
    // Nothing a player's state runs writes to the log, so its entry may follow it.
    if (bHandled)
        LogEvent(iState, iEvent, pMessage);
    return bHandled;
}

// ---- shared pieces

float CLevelManagerLogic::GetScreenDistance(const D3DXVECTOR3& a, const D3DXVECTOR3& b) const
{
    const CLevelManager* pLevel = GetLevelManager();
    float fAspect = pLevel != NULL ? pLevel->m_fAspect : 1.0f;
    // The vertical part is weighted by 2 minus the aspect. At 4:3 the weight is 0.667, so a
    // vertical offset of 0.1 counts as about 0.082. Above an aspect of 2 the weight turns negative
    // and the sum can too, which is why the root is taken only of a positive value.
    float fSquare = (a.x - b.x) * (a.x - b.x) + (2.0f - fAspect) * (a.y - b.y) * (a.y - b.y);
    return fSquare > 0.0f ? sqrtf(fSquare) : 0.0f;
}

// Screen y grows downwards and the tab sits round the corner (1, 1). The upper part is tested
// first and spans the tab's full width; only what lies below it is split into left and right. The
// split height is scaled by the aspect, the split width is not.
CLevelManagerLogic::TabArea CLevelManagerLogic::TabPart(float fX, float fY) const
{
    if (GetScreenDistance(D3DXVECTOR3(1.0f, 1.0f, 0.0f), D3DXVECTOR3(fX, fY, 0.0f)) > TAB_RADIUS)
        return TAB_Off;
    if (fY < 1.0f - TAB_SPLIT * GetLevelManager()->m_fAspect)
        return TAB_Upper;
    return fX < 1.0f - TAB_SPLIT ? TAB_Left : TAB_Right;
}

// True means the pointer is on the tab, pressed or not, so the caller must stop there instead of
// picking the map cell underneath. The three parts of the tab all act as one back button here.
bool CLevelManagerLogic::OnBackTab(int iBackState)
{
    CLevelManager* pLevel = GetLevelManager();
    if (TabPart(pLevel->m_fMouseX, pLevel->m_fMouseY) == TAB_Off)
    {
        pLevel->m_iTooltip = TIP_Aiming;
        return false;
    }
    pLevel->m_iTooltip = TIP_Back;
    if (pLevel->m_bMouseDown)
        QueueStateChange(iBackState);
    return true;
}

// m_pSelected may be null when this is called from the unit choice, so CycleMember has to accept a
// null start. When it finds no unit, or the same one again, camera and state stay as they are.
void CLevelManagerLogic::CycleSelection(bool bForward)
{
    CLevelManager* pLevel = GetLevelManager();
    CTeamMember* pNext = pLevel->m_PlayerTeam.CycleMember(m_pSelected, bForward);
    if (pNext == NULL || pNext == m_pSelected)
        return;
    m_pSelected = pNext;
    g_pApp->FocusCameraOn(pNext, pLevel->m_pMap);
    QueueStateChange(STATE_ActionSelect);
}

// pOpponents is the other side as seen from pUnit: the enemy team for a player's unit, the
// player's team for an enemy. pUnit must not be null. The new array passes to m_pTiles.
void CLevelManagerLogic::ListMoveTiles(CTeamMember* pUnit, CTeam* pOpponents)
{
    SearchNode* pList = NULL;
    const int iCount = pUnit->GetMoveTiles(GetLevelManager()->m_pMap, &pList, pOpponents);
    ReplaceList(m_pTiles, m_iTileCount, pList, iCount);
}

bool CLevelManagerLogic::IsQueueBusy() const
{
    return g_pApp->m_LevelScript.IsBusy();
}

// Up raises the row and Right raises the column. The step is clamped to the map: on a map 20 wide,
// Right from column 19 gives 20, which is cut back to 19. Without a map, or with an empty one, the
// cursor stays put, since there is no valid cell to clamp to.
void CLevelManagerLogic::MoveCursorByKey(int iKind)
{
    const CLevelMap* pMap = GetLevelManager()->m_pMap;
    if (pMap == NULL || pMap->GetWidth() < 1 || pMap->GetHeight() < 1)
        return;
    int iColumn = m_iCursorColumn;
    int iRow = m_iCursorRow;
    if (iKind == MSG_KeyUp)
        ++iRow;
    else if (iKind == MSG_KeyDown)
        --iRow;
    else if (iKind == MSG_KeyRight)
        ++iColumn;
    else if (iKind == MSG_KeyLeft)
        --iColumn;
    m_iCursorColumn = iColumn < 0 ? 0 : (iColumn >= pMap->GetWidth() ? pMap->GetWidth() - 1 : iColumn);
    m_iCursorRow = iRow < 0 ? 0 : (iRow >= pMap->GetHeight() ? pMap->GetHeight() - 1 : iRow);
}

void CLevelManagerLogic::PickCursorCell()
{
    CLevelManager* pLevel = GetLevelManager();
    std::pair<int, int> cell = g_pApp->PickCell(pLevel->m_fMouseX, pLevel->m_fMouseY, pLevel->m_pMap);
    // (-1, -1) is the answer for a pointer that hits no cell; the cursor then keeps its last cell.
    if (cell.first == -1 && cell.second == -1)
        return;
    m_iCursorColumn = cell.first;
    m_iCursorRow = cell.second;
}

// Lists the cells the "Leader" weapon would reach from the selected unit and keeps them as its
// aura. It does nothing for a unit without the leader skill, or when no such weapon is defined.
void CLevelManagerLogic::ShowAura()
{
    CWeapon* pLeader = LeaderWeapon();
    if (m_pSelected == NULL || !m_pSelected->GetMech()->m_bSkillLeader || pLeader == NULL)
        return;
    SearchNode* pList = NULL;
    int iCount = m_pSelected->GetTargetTiles(GetLevelManager()->m_pMap, &pList, pLeader, -2, -2, 4);
    ReplaceList(m_pAuraTiles, m_iAuraTileCount, pList, iCount);
}

void CLevelManagerLogic::SelectAtCursor()
{
    CLevelManager* pLevel = GetLevelManager();
    m_pSelected = pLevel->m_PlayerTeam.MemberAtTile(m_iCursorColumn, m_iCursorRow);
    if (m_pSelected != NULL)
    {
        // The move tiles may still belong to an enemy looked at earlier, so they are emptied as
        // soon as one of the player's units is picked.
        m_iTileCount = 0;
        if (m_pSelected->IsDead())
            return;
        // One open order, move or attack, is enough to open the gear. A unit that has done both
        // stays selected without a state change and only shows its aura.
        if (!m_pSelected->HasAttacked() || !m_pSelected->HasMoved())
            QueueStateChange(STATE_ActionSelect);
        else
            ShowAura();
        return;
    }
    // An enemy can be selected too, but only to show where it could move, with the player's team
    // as its opponents; no state change follows. m_pSelected is therefore not always one of the
    // player's units.
    m_pSelected = pLevel->m_EnemyTeam.MemberAtTile(m_iCursorColumn, m_iCursorRow);
    if (m_pSelected != NULL)
        ListMoveTiles(m_pSelected, &pLevel->m_PlayerTeam);
    else
        m_iTileCount = 0;
}

void CLevelManagerLogic::CursorOntoFirstUnmoved()
{
    const CTeamMember* pFirst = GetLevelManager()->m_PlayerTeam.FirstUnmovedMember();
    if (pFirst == NULL)
        return;
    m_iCursorColumn = pFirst->GetColumn();
    m_iCursorRow = pFirst->GetRow();
}

// Passes the turn to the side named by bToPlayer. bAuraFirst decides whether the next side's
// leader aura is applied before or after BeginTurn: CheckTurnOver asks for before, EndPlayerTurn
// for after.
void CLevelManagerLogic::HandOverTurn(bool bToPlayer, bool bAuraFirst)
{
    CLevelManager* pLevel = GetLevelManager();
    CTeam& finished = bToPlayer ? pLevel->m_EnemyTeam : pLevel->m_PlayerTeam;
    CTeam& next = bToPlayer ? pLevel->m_PlayerTeam : pLevel->m_EnemyTeam;
    if (bAuraFirst)
        next.ApplyLeaderAura();
    // BeginTurn is called on the side that has just finished, not on the one whose turn starts.
    finished.BeginTurn();
    if (!bAuraFirst)
        next.ApplyLeaderAura();
    QueueStateChange(bToPlayer ? STATE_QueryCharacter : STATE_AIQueryCharacter);
    m_pSelected = NULL;
    m_bPlayerTurn = bToPlayer;
    if (bToPlayer)
        CursorOntoFirstUnmoved();
    pLevel->m_fBannerTimer = 1.5f;
}

// Ends the turn whatever orders are left, so units that have not moved or fired lose them. The
// hand-over comes first, so the computer's turn is prepared with m_bPlayerTurn already false.
void CLevelManagerLogic::EndPlayerTurn()
{
    HandOverTurn(false, false);
    PrepareComputerTurn();
}

// The result reads against the name: true means the side on turn still has an order to give. False
// means the turn has just been handed over, or that neither side has a living unit.
bool CLevelManagerLogic::CheckTurnOver()
{
    CLevelManager* pLevel = GetLevelManager();
    // Neither side can ever move again: handing over would flip-flop for ever.
    if (!HasLivingMember(pLevel->m_PlayerTeam) && !HasLivingMember(pLevel->m_EnemyTeam))
    {
        CheckBattleOver();
        return false;
    }
    const CTeam& side = m_bPlayerTurn ? pLevel->m_PlayerTeam : pLevel->m_EnemyTeam;
    for (int i = 0; i < side.GetCount(); ++i)
    {
        const CTeamMember* pMember = side.GetMember(i);
        // Dead members are passed over, as their unused orders would otherwise keep the turn from
        // ever ending.
        if (!IsLiving(pMember))
            continue;
        // For example, with two units finished and a third that has moved but not fired, the turn
        // goes on.
        if (!pMember->HasMoved() || !pMember->HasAttacked())
            return true;
    }
    HandOverTurn(!m_bPlayerTurn, true);
    return false;
}

// True means the battle goes on. The player's side is tested first, so if both sides are wiped out
// at once it counts as a loss. iLost is 1 when the player has lost and 0 when he has won, and
// travels with the command that ends the battle.
bool CLevelManagerLogic::CheckBattleOver()
{
    CLevelManager* pLevel = GetLevelManager();
    int iLost;
    if (!HasLivingMember(pLevel->m_PlayerTeam))
        iLost = 1;
    else if (!HasLivingMember(pLevel->m_EnemyTeam))
        iLost = 0;
    else
        return true;
    pLevel->m_fBannerTimer = 20.0f;
    g_pApp->m_MechManager.PlayAnimationOnLiving(ANIM_Jump, true, &g_pApp->m_LevelScript);
    g_pApp->m_LevelScript.AddCommand(CMD_BattleOver, false, iLost);
    return false;
}

// ---- STATE_Initialize

bool CLevelManagerLogic::HandleInitialize(int iEvent)
{
    // Enter resets the battle's state. The first update loads the level's opening script, and a
    // later one moves on to the unit choice, so the script gets a chance to open its text box
    // before play begins.
    CLevelManager* pLevel = GetLevelManager();
    switch (iEvent)
    {
    case EVENT_Enter:
        pLevel->SetStoryMode(true);
        m_iCursorColumn = m_iCursorRow = 10;
        m_pSelected = m_pLastActor = m_pTarget = NULL;
        m_iTileCount = m_iAreaTileCount = m_iAuraTileCount = 0;
        pLevel->m_iTooltip = TIP_Idle;
        pLevel->m_fTurnButtonY = HIDDEN_TAB_Y;
        // The panel's unit must not point into an old team, so it becomes the first player unit,
        // or null for an empty team.
        pLevel->m_pShownMember = pLevel->m_PlayerTeam.GetCount() > 0 ? pLevel->m_PlayerTeam.GetMember(0) : NULL;
        m_bIntroPending = true;
        // A battle lost on the computer's turn must not start the next one there.
        m_bPlayerTurn = true;
        m_bUsePrimary = true;
        return true;
    case EVENT_Update:
        if (m_bIntroPending)
        {
            m_bIntroPending = false;
            char szFile[64];
            // Level 3, for instance, gives "Script_Lvl_3_Start.txt". snprintf keeps the name
            // within the buffer.
            snprintf(szFile, sizeof(szFile), "Script_Lvl_%d_Start.txt", GetLevelManager()->m_iLevel);
            g_pApp->m_LevelScript.LoadScript(szFile);
            CursorOntoFirstUnmoved();
        }
        else if (!IsChangePending())
        {
            // A text box the story opened this frame must win: only its state can close it.
            QueueStateChange(STATE_QueryCharacter);
        }
        return true;
    // Both position and target are set to hidden, so the tab starts from there when the unit
    // choice gives it a new target.
    case EVENT_Exit: pLevel->m_fTurnButtonY = pLevel->m_fTurnButtonTargetY = HIDDEN_TAB_Y; return true;
    default: return false;
    }
}

// ---- STATE_TextBox

void CLevelManagerLogic::CloseTextBox(bool bSkipStory)
{
    // The command that opened the box is completed before anything else; only then does bSkipStory
    // drop the rest of the queue. The way back is through the unit choice, whose entry checks
    // whose turn it is.
    g_pApp->m_LevelScript.CompleteCommand(GetLevelManager()->m_iTextBoxCommandId);
    if (bSkipStory)
        g_pApp->m_LevelScript.SkipAll();
    QueueStateChange(STATE_QueryCharacter);
}

bool CLevelManagerLogic::HandleTextBox(int iEvent, GameMessage* pMessage)
{
    const CLevelManager* pLevel = GetLevelManager();
    if (iEvent == EVENT_Exit)
        return true;
    if (iEvent != EVENT_Message)
        return false;
    switch (pMessage->GetKind())
    {
    case MSG_MouseInput:
        // The box reaches 0.35 to each side of its centre and 0.15 up and down. With the default
        // centre (0.35, 0.25) a press counts for x between 0 and 0.7 and y between 0.1 and 0.4,
        // edges excluded. Mouse input elsewhere is swallowed and the box stays open.
        if (pLevel->m_bMouseDown && pLevel->m_fTextBoxX - 0.35f < pLevel->m_fMouseX &&
            pLevel->m_fMouseX < pLevel->m_fTextBoxX + 0.35f && pLevel->m_fTextBoxY - 0.15f < pLevel->m_fMouseY &&
            pLevel->m_fMouseY < pLevel->m_fTextBoxY + 0.15f)
            CloseTextBox(false);
        return true;
    case MSG_KeyEnter: CloseTextBox(false); return true;
    // Enter closes this box only, while Esc skips the remaining story as well.
    case MSG_KeyEsc: CloseTextBox(true); return true;
    default: return false;
    }
}

// ---- STATE_QueryCharacter

bool CLevelManagerLogic::HandleQueryCharacter(int iEvent, GameMessage* pMessage)
{
    CLevelManager* pLevel = GetLevelManager();
    if (iEvent == EVENT_Enter)
    {
        // The order of the two tests matters, because CheckTurnOver may flip m_bPlayerTurn. When
        // the player's last unit is done, it returns false with the flag now false, and the
        // computer's turn is prepared. When the computer's side is done, the flag is true again
        // and nothing is prepared.
        if (!CheckTurnOver() && !m_bPlayerTurn)
            PrepareComputerTurn();
        const UINT uiHeight = g_pApp->GetBackBufferHeight();
        // The tab's hit test and resting height both depend on the aspect, so it is refreshed on
        // each entry. 1600 by 900 gives 1.778; a height of 0 falls back to 4:3 to avoid dividing
        // by zero.
        pLevel->m_fAspect = uiHeight > 0
                                ? static_cast<float>(g_pApp->GetBackBufferWidth()) / static_cast<float>(uiHeight)
                                : 4.0f / 3.0f;
        pLevel->m_fTurnButtonTargetY = 1.0f - TURN_BUTTON_DEPTH * pLevel->m_fAspect;
        pLevel->m_iTooltip = TIP_Idle;
        return true;
    }
    if (iEvent != EVENT_Message)
        return false;
    const int iKind = pMessage->GetKind();
    switch (iKind)
    {
    case MSG_MouseInput:
    {
        // While the queue is busy the pointer counts as off the tab, so neither cycling units nor
        // ending the turn can be clicked; the pointer still moves the cursor.
        const TabArea ePart = IsQueueBusy() ? TAB_Off : TabPart(pLevel->m_fMouseX, pLevel->m_fMouseY);
        if (ePart == TAB_Upper || ePart == TAB_Left)
        {
            pLevel->m_iTooltip = ePart == TAB_Upper ? TIP_NextUnit : TIP_PrevUnit;
            if (pLevel->m_bMouseDown)
                CycleSelection(ePart == TAB_Upper);
        }
        else if (ePart == TAB_Right)
        {
            pLevel->m_iTooltip = TIP_EndTurn;
            if (pLevel->m_bMouseDown)
                EndPlayerTurn();
        }
        else
        {
            pLevel->m_iTooltip = TIP_Idle;
            PickCursorCell();
            if (pLevel->m_bMouseDown)
                SelectAtCursor();
        }
        return true;
    }
    case MSG_KeyUp:
    case MSG_KeyDown:
    case MSG_KeyRight:
    case MSG_KeyLeft: MoveCursorByKey(iKind); return true;
    case MSG_KeyEnter:
        if (!IsQueueBusy())
            SelectAtCursor();
        return true;
    case MSG_KeyEsc:
        if (!IsQueueBusy())
            QueueStateChange(STATE_OptionScreen);
        return true;
    case MSG_KeyTurnOver: EndPlayerTurn(); return true;
    default: return false;
    }
}

// ---- STATE_ActionSelect

bool CLevelManagerLogic::PrimaryAvailable() const
{
    // The null test here also covers SpecialAvailable, which calls this first.
    return m_pSelected != NULL && !m_pSelected->HasAttacked();
}

bool CLevelManagerLogic::SpecialAvailable() const
{
    // The special needs the attack still open and at least 100 RP: a unit with 99 is refused.
    return PrimaryAvailable() && m_pSelected->GetRP() >= 100;
}

bool CLevelManagerLogic::MoveAvailable() const
{
    return m_pSelected != NULL && !m_pSelected->HasMoved();
}

// Undo belongs to the last unit that acted. If unit A moves and then unit B, only B can still be
// taken back.
bool CLevelManagerLogic::UndoAvailable() const
{
    // Not after an attack: the unit would walk away from the spot it fired from.
    return m_pSelected != NULL && m_pSelected->HasMoved() && !m_pSelected->HasAttacked() && m_pSelected == m_pLastActor;
}

// The caller must have checked UndoAvailable, as m_pSelected is used untested. The unit goes back
// first, and its mech is then snapped to the grid to match.
void CLevelManagerLogic::UndoMove()
{
    m_pSelected->UndoMove();
    g_pApp->m_MechManager.SnapToGrid(m_pSelected->GetUnitName(), GetLevelManager()->m_pMap);
}

// Starts a turn of the gear and sends each button to its own angle; it serves both opening and
// closing. The gear's target is half a turn on from its present angle, so a turn begun during
// another carries on from where the gear stands. All highlights are cleared, so a caller that
// wants one must set it afterwards.
void CLevelManagerLogic::TurnGear(const float (&afButtonTarget)[3])
{
    CLevelManager* pLevel = GetLevelManager();
    CMusicManager::GetInstance().PlaySound("MenuGears", "");
    pLevel->m_bGearAtRest = false;
    pLevel->m_fGearTargetAngle = pLevel->m_fGearAngle + 3.14f;
    pLevel->m_fGearSpeed = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        pLevel->m_afButtonTargetAngle[i] = afButtonTarget[i];
        pLevel->m_abButtonArrived[i] = false;
        pLevel->m_abButtonHighlighted[i] = false;
    }
}

// The old highlight goes out before the new one is lit, so choosing the same focus again leaves it
// lit. Going from 1 to 3 clears button 0 and lights button 2; focus 0 lights none.
void CLevelManagerLogic::SetGearFocus(int iFocus)
{
    CLevelManager* pLevel = GetLevelManager();
    // Focus 1, 2, 3 is button 0 (move), 1 (special), 2 (primary).
    if (pLevel->m_iGearFocus >= 1 && pLevel->m_iGearFocus <= 3)
        pLevel->m_abButtonHighlighted[pLevel->m_iGearFocus - 1] = false;
    pLevel->m_iGearFocus = iFocus;
    if (iFocus >= 1 && iFocus <= 3)
        pLevel->m_abButtonHighlighted[iFocus - 1] = true;
}

bool CLevelManagerLogic::HandleActionSelect(int iEvent, GameMessage* pMessage)
{
    CLevelManager* pLevel = GetLevelManager();
    if (iEvent == EVENT_Enter)
    {
        // The buttons are put at their starting angles before TurnGear gives them targets, so each
        // opening begins from the same place.
        const float afStart[3] = {0.314f, 1.571f, 2.827f};
        for (int i = 0; i < 3; ++i)
            pLevel->m_afButtonAngle[i] = afStart[i];
        TurnGear({3.424f, 3.926f, 4.429f});
        // Set directly, not through SetGearFocus: move has the focus for the keys but is not lit
        // yet.
        pLevel->m_iGearFocus = 1;
        pLevel->m_iTooltip = TIP_Gear;
        if (m_pSelected != NULL)
        {
            m_iCursorColumn = m_pSelected->GetColumn();
            m_iCursorRow = m_pSelected->GetRow();
            ShowAura();
        }
        return true;
    }
    if (iEvent == EVENT_Update)
        return true;
    if (iEvent == EVENT_Exit)
    {
        // All three buttons share one target here, so they close up together.
        TurnGear({6.0f, 6.0f, 6.0f});
        return true;
    }
    if (iEvent != EVENT_Message)
        return false;
    const int iKind = pMessage->GetKind();
    const bool bClick = pLevel->m_bMouseDown;
    switch (iKind)
    {
    case MSG_MouseInput:
    {
        const TabArea ePart = IsQueueBusy() ? TAB_Off : TabPart(pLevel->m_fMouseX, pLevel->m_fMouseY);
        if (ePart == TAB_Upper || ePart == TAB_Left)
        {
            pLevel->m_iTooltip = ePart == TAB_Upper ? TIP_GearNextUnit : TIP_GearPrevUnit;
            if (bClick)
                CycleSelection(ePart == TAB_Upper);
            return true;
        }
        if (ePart == TAB_Right)
        {
            pLevel->m_iTooltip = TIP_GearBack;
            if (bClick)
            {
                m_pSelected = NULL;
                QueueStateChange(STATE_QueryCharacter);
            }
            return true;
        }
        pLevel->m_iTooltip = TIP_Gear;
        if (m_pSelected == NULL)
            return true;
        bool bOnButton = false;
        // Buttons in test order: primary (index 2, focus 3), special (1, 2), move (0, 1).
        const int aiButton[3] = {2, 1, 0};
        for (int iButton : aiButton)
        {
            // The move button stays available after a move as long as that move can be undone.
            bool bAvailable = iButton == 2 ? PrimaryAvailable()
                                           : (iButton == 1 ? SpecialAvailable() : (MoveAvailable() || UndoAvailable()));
            if (!bAvailable)
                continue;
            // The positions are those last drawn, so the test follows the buttons while they are
            // still turning.
            const float fX = pLevel->m_afButtonPos[2 * iButton];
            const float fY = pLevel->m_afButtonPos[2 * iButton + 1];
            if (Distance2D(fX, fY, pLevel->m_fMouseX, pLevel->m_fMouseY) > BUTTON_RADIUS)
            {
                pLevel->m_abButtonHighlighted[iButton] = false;
                pLevel->m_iGearFocus = 0;
                continue;
            }
            bOnButton = true;
            pLevel->m_iGearFocus = iButton + 1;
            pLevel->m_abButtonHighlighted[iButton] = true;
            if (!bClick)
                continue;
            // One button with two meanings: it opens the move choice while the move is open, and
            // afterwards takes it back. Undoing queues no state change, so the gear stays up and
            // offers the move again.
            if (iButton == 0)
            {
                if (MoveAvailable())
                    QueueStateChange(STATE_QueryMoveTarget);
                else
                    UndoMove();
            }
            else
            {
                // The choice must be stored before the shooting state is entered, since its entry
                // reads it through ChosenWeapon to list the cells in range.
                m_bUsePrimary = iButton == 2;
                QueueStateChange(STATE_QueryShootTarget);
            }
        }
        // A pointer on a button must not also pick the map cell behind it.
        if (bOnButton)
            return true;
        PickCursorCell();
        if (!bClick)
            return true;
        if (CTeamMember* pPlayer = pLevel->m_PlayerTeam.MemberAtTile(m_iCursorColumn, m_iCursorRow))
        {
            m_pSelected = pPlayer;
            // A dead or finished unit has nothing to offer on the gear, so it stays selected but
            // leads back to the unit choice.
            QueueStateChange(!pPlayer->IsDead() && (!pPlayer->HasAttacked() || !pPlayer->HasMoved())
                                 ? STATE_ActionSelect
                                 : STATE_QueryCharacter);
        }
        else if (CTeamMember* pEnemy = pLevel->m_EnemyTeam.MemberAtTile(m_iCursorColumn, m_iCursorRow))
        {
            m_pSelected = pEnemy;
            // These tiles outlast the state change: neither leaving the gear nor the entry to the
            // unit choice empties the list by itself, so the enemy's reach stays listed there.
            ListMoveTiles(pEnemy, &pLevel->m_PlayerTeam);
            QueueStateChange(STATE_QueryCharacter);
        }
        return true;
    }
    case MSG_KeyUp:
        // Up goes from move to special to primary and stops there. The special is passed over when
        // it is not available: at 60 RP, Up leads from 1 straight to 3.
        if (pLevel->m_iGearFocus == 0)
            SetGearFocus(1);
        else if (pLevel->m_iGearFocus == 1)
            SetGearFocus(SpecialAvailable() ? 2 : 3);
        else if (pLevel->m_iGearFocus == 2 && PrimaryAvailable())
            SetGearFocus(3);
        return true;
    case MSG_KeyDown:
        // Down is the way back: from primary to special, or to move if the special is not
        // available, and it stops at move.
        if (pLevel->m_iGearFocus == 0 || pLevel->m_iGearFocus == 2)
            SetGearFocus(1);
        else if (pLevel->m_iGearFocus == 3)
            SetGearFocus(SpecialAvailable() ? 2 : 1);
        return true;
    case MSG_KeyEnter:
        if (pLevel->m_iGearFocus == 0 || IsQueueBusy() || m_pSelected == NULL)
            return true;
        // The focus can rest on a button that is not available, so each order is checked again
        // before it is carried out.
        if (pLevel->m_iGearFocus == 1)
        {
            if (MoveAvailable())
                QueueStateChange(STATE_QueryMoveTarget);
            else if (UndoAvailable())
                UndoMove();
        }
        else if (pLevel->m_iGearFocus == 2 ? SpecialAvailable() : PrimaryAvailable())
        {
            m_bUsePrimary = pLevel->m_iGearFocus == 3;
            QueueStateChange(STATE_QueryShootTarget);
        }
        return true;
    case MSG_KeyEsc:
        m_pSelected = NULL;
        QueueStateChange(STATE_QueryCharacter);
        return true;
    case MSG_KeyAttack:
        if (PrimaryAvailable())
        {
            m_bUsePrimary = true;
            QueueStateChange(STATE_QueryShootTarget);
        }
        return true;
    case MSG_KeyMove:
        if (MoveAvailable())
            QueueStateChange(STATE_QueryMoveTarget);
        return true;
    default: return false;
    }
}

// ---- STATE_QueryMoveTarget

void CLevelManagerLogic::MoveToCursor()
{
    CLevelManager* pLevel = GetLevelManager();
    if (m_pSelected == NULL)
        return;
    // Choosing the unit's own cell means staying put. It uses up the move without a walk command,
    // still asks for a facing, and can be undone like a real move because m_pLastActor is set.
    if (pLevel->m_PlayerTeam.MemberAtTile(m_iCursorColumn, m_iCursorRow) == m_pSelected)
    {
        m_pLastActor = m_pSelected;
        m_pSelected->SetMoved();
        QueueStateChange(STATE_QueryTurnDirection);
        return;
    }
    // A cell is refused if it holds a member of either team or is outside the listed reach. The
    // state then stays open for another choice.
    if (pLevel->m_PlayerTeam.MemberAtTile(m_iCursorColumn, m_iCursorRow) != NULL ||
        pLevel->m_EnemyTeam.MemberAtTile(m_iCursorColumn, m_iCursorRow) != NULL ||
        !IsCellInTileList(m_iCursorColumn, m_iCursorRow, m_pTiles, m_iTileCount))
        return;
    // Recorded so that UndoAvailable can offer to take this move back.
    m_pLastActor = m_pSelected;
    // The queue keeps its own copy of the name.
    g_pApp->m_LevelScript.AddCommand(CMD_MoveRobot, true, reinterpret_cast<intptr_t>(m_pSelected->GetUnitName()),
                                     m_iCursorColumn, m_iCursorRow);
    QueueStateChange(STATE_QueryTurnDirection);
}

bool CLevelManagerLogic::HandleQueryMoveTarget(int iEvent, GameMessage* pMessage)
{
    CLevelManager* pLevel = GetLevelManager();
    if (iEvent == EVENT_Enter)
    {
        if (m_pSelected != NULL)
            ListMoveTiles(m_pSelected, &pLevel->m_EnemyTeam);
        pLevel->m_iTooltip = TIP_Aiming;
        return true;
    }
    if (iEvent == EVENT_Exit)
    {
        // The reach must not remain listed in the next state. Only the count is reset; the array
        // waits for ReplaceList.
        m_iTileCount = 0;
        return true;
    }
    if (iEvent != EVENT_Message)
        return false;
    const int iKind = pMessage->GetKind();
    switch (iKind)
    {
    case MSG_MouseInput:
        if (OnBackTab(STATE_ActionSelect))
            return true;
        PickCursorCell();
        if (pLevel->m_bMouseDown)
            MoveToCursor();
        return true;
    case MSG_KeyUp:
    case MSG_KeyDown:
    case MSG_KeyRight:
    case MSG_KeyLeft: MoveCursorByKey(iKind); return true;
    case MSG_KeyEnter: MoveToCursor(); return true;
    case MSG_KeyEsc: QueueStateChange(STATE_ActionSelect); return true;
    default: return false;
    }
}

// ---- STATE_QueryTurnDirection

void CLevelManagerLogic::ChooseFacing(int iFacing)
{
    if (m_pSelected == NULL)
        return;
    m_pSelected->SetFacing(iFacing);
    // The gear comes back if the unit can still move or fire; otherwise the selection is dropped,
    // and the unit choice checks on entry whether the turn is over.
    if (!m_pSelected->HasMoved() || !m_pSelected->HasAttacked())
    {
        g_pApp->m_LevelScript.AddCommand(CMD_AnimWalk, true, reinterpret_cast<intptr_t>(m_pSelected->GetUnitName()));
        QueueStateChange(STATE_ActionSelect);
    }
    else
    {
        m_pSelected = NULL;
        QueueStateChange(STATE_QueryCharacter);
    }
}

bool CLevelManagerLogic::HandleQueryTurnDirection(int iEvent, GameMessage* pMessage)
{
    CLevelManager* pLevel = GetLevelManager();
    if (iEvent == EVENT_Enter || iEvent == EVENT_Exit)
    {
        if (iEvent == EVENT_Exit)
            pLevel->m_iArrowHighlight = 0;
        return true;
    }
    if (iEvent != EVENT_Message)
        return false;
    const int iKind = pMessage->GetKind();
    switch (iKind)
    {
    case MSG_MouseInput:
    {
        const bool bBusy = IsQueueBusy();
        // The queue may still be carrying out the walk on arrival here. Until it is done, the
        // pointer is taken to be at (0, 0) instead of its real place.
        const float fX = bBusy ? 0.0f : pLevel->m_fMouseX;
        const float fY = bBusy ? 0.0f : pLevel->m_fMouseY;
        pLevel->m_iArrowHighlight = 0;
        // The first arrow within reach wins and ends the search, so one press cannot choose two
        // facings.
        for (int iFacing = 0; iFacing < 4; ++iFacing)
        {
            if (Distance2D(pLevel->m_afArrowPos[2 * iFacing], pLevel->m_afArrowPos[2 * iFacing + 1], fX, fY) >
                BUTTON_RADIUS)
                continue;
            pLevel->m_iArrowHighlight = iFacing + 1;
            if (pLevel->m_bMouseDown)
                ChooseFacing(iFacing);
            break;
        }
        return true;
    }
    case MSG_KeyUp:
    case MSG_KeyRight:
    case MSG_KeyDown:
    case MSG_KeyLeft:
        // Up, Right, Down and Left give facings 0, 1, 2 and 3, the same numbering as the arrows.
        // Esc has no case in this state, so by keyboard it is left only by choosing a facing.
        if (!IsQueueBusy())
            ChooseFacing(iKind == MSG_KeyUp ? 0 : (iKind == MSG_KeyRight ? 1 : (iKind == MSG_KeyDown ? 2 : 3)));
        return true;
    default: return false;
    }
}

// ---- STATE_QueryShootTarget

CWeapon* CLevelManagerLogic::ChosenWeapon() const
{
    // Since no selection gives null, a non-null weapon also tells the callers that m_pSelected can
    // be used.
    if (m_pSelected == NULL)
        return NULL;
    return m_bUsePrimary ? m_pSelected->GetPrimaryWeapon() : m_pSelected->GetSpecialWeapon();
}

// The enemy is looked up first, then the player's own side, so a friendly unit can be the target
// too. A cell without a living unit gives null.
void CLevelManagerLogic::AimAtCursor()
{
    const CLevelManager* pLevel = GetLevelManager();
    m_pTarget = pLevel->m_EnemyTeam.AliveMemberAtTile(m_iCursorColumn, m_iCursorRow);
    if (m_pTarget == NULL)
        m_pTarget = pLevel->m_PlayerTeam.AliveMemberAtTile(m_iCursorColumn, m_iCursorRow);
}

void CLevelManagerLogic::Fire()
{
    CLevelManager* pLevel = GetLevelManager();
    CWeapon* pWeapon = ChosenWeapon();
    if (m_pSelected == NULL || pWeapon == NULL)
        return;
    // The shot goes to the cursor cell, not to m_pTarget, so a cell in range can be fired at even
    // when nobody stands on it.
    m_pSelected->Attack(pLevel->m_pMap, std::pair<int, int>(m_iCursorColumn, m_iCursorRow), pWeapon,
                        &pLevel->m_EnemyTeam);
    // The special alone costs the unit its RP; the primary weapon leaves them as they are.
    if (!m_bUsePrimary)
        m_pSelected->ResetRP();
    m_pLastActor = m_pSelected;
    // When the battle is over no state change is queued here: CheckBattleOver has already put the
    // closing command in the script's queue.
    const bool bBattleGoesOn = CheckBattleOver();
    if (!bBattleGoesOn)
        return;
    // A unit its own area shot destroyed gets no further orders.
    if (m_pSelected->IsDead())
    {
        m_pSelected = NULL;
        QueueStateChange(STATE_QueryCharacter);
    }
    else if (!m_pSelected->HasMoved() || !m_pSelected->HasAttacked())
    {
        QueueStateChange(STATE_ActionSelect);
    }
    else
    {
        m_pSelected = NULL;
        QueueStateChange(STATE_QueryCharacter);
    }
}

bool CLevelManagerLogic::HandleQueryShootTarget(int iEvent, GameMessage* pMessage)
{
    CLevelManager* pLevel = GetLevelManager();
    switch (iEvent)
    {
    case EVENT_Enter:
    {
        CWeapon* pWeapon = ChosenWeapon();
        if (pWeapon != NULL)
        {
            SearchNode* pList = NULL;
            // The list takes the same range arguments as the aura in ShowAura, but for the chosen
            // weapon.
            int iCount = m_pSelected->GetTargetTiles(pLevel->m_pMap, &pList, pWeapon, -2, -2, 4);
            ReplaceList(m_pTiles, m_iTileCount, pList, iCount);
        }
        else
        {
            m_iTileCount = 0;
        }
        pLevel->m_iTooltip = TIP_Aiming;
        return true;
    }
    case EVENT_Update:
        // The area is worked out again on each update because the cursor may have moved since.
        // Outside the weapon's range there is no area to show.
        if (IsCellInTileList(m_iCursorColumn, m_iCursorRow, m_pTiles, m_iTileCount) && ChosenWeapon() != NULL)
        {
            SearchNode* pList = NULL;
            int iCount = m_pSelected->GetAreaTiles(pLevel->m_pMap, &pList, ChosenWeapon(),
                                                   std::pair<int, int>(m_iCursorColumn, m_iCursorRow), false, NULL);
            ReplaceList(m_pAreaTiles, m_iAreaTileCount, pList, iCount);
        }
        else
        {
            m_iAreaTileCount = 0;
        }
        return true;
    case EVENT_Exit: m_iTileCount = 0; return true;
    case EVENT_Message: break;
    default: return false;
    }
    const int iKind = pMessage->GetKind();
    switch (iKind)
    {
    case MSG_MouseInput:
        if (OnBackTab(STATE_ActionSelect))
            return true;
        PickCursorCell();
        // The mouse aims and fires only at cells in range; anywhere else the target is cleared, so
        // none is left over from an earlier cell.
        if (IsCellInTileList(m_iCursorColumn, m_iCursorRow, m_pTiles, m_iTileCount))
        {
            AimAtCursor();
            if (pLevel->m_bMouseDown)
                Fire();
        }
        else
        {
            m_pTarget = NULL;
        }
        return true;
    case MSG_KeyUp:
    case MSG_KeyDown:
    case MSG_KeyRight:
    case MSG_KeyLeft:
        MoveCursorByKey(iKind);
        AimAtCursor();
        return true;
    case MSG_KeyEnter:
        // The arrow keys can take the cursor out of range, so the range is tested before firing.
        if (IsCellInTileList(m_iCursorColumn, m_iCursorRow, m_pTiles, m_iTileCount))
            Fire();
        return true;
    case MSG_KeyEsc: QueueStateChange(STATE_ActionSelect); return true;
    default: return false;
    }
}
