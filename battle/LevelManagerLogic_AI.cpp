// The computer player: five battle states that pick an enemy unit, walk it,
// turn it and fire, pausing so that each step can be seen.
#include "battle/LevelManager.h"
#include "battle/LevelManagerLogic.h"
#include "battle/LevelMap.h"
#include "battle/LevelScript.h"
#include "battle/Mech.h"
#include "battle/ScriptCommand.h"
#include "battle/SearchNode.h"
#include "battle/Team.h"
#include "battle/TeamMember.h"
#include "battle/Weapon.h"
#include "core/CMyD3DApplication.h"
#include "core/Time.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

namespace
{
// Smallest gap between choosing a destination and queueing the walk to it. SHOT_PAUSE does the
// same between aiming and firing. Both are counted from m_fStateStartTime, which the Enter event
// sets.
const float MOVE_PAUSE = 0.8f;
const float SHOT_PAUSE = 1.5f;

// Reads 0 while there is no clock, so callers need no null check of their own.
float Now()
{
    return g_pTime != NULL ? g_pTime->GetTime() : 0.0f;
}

// Accepts null, so a GetMember result can be passed straight in.
bool IsAlive(const CTeamMember* pMember)
{
    return pMember != NULL && pMember->GetHP() > 0;
}

bool IsType(const CTeamMember* pMember, const char* pszType)
{
    return pMember->GetMech()->m_strType == pszType;
}

// A unit without a primary weapon matches no name.
bool PrimaryIs(const CTeamMember* pMember, const char* pszName)
{
    const CWeapon* pWeapon = pMember->GetPrimaryWeapon();
    return pWeapon != NULL && pWeapon->m_strName == pszName;
}
} // namespace

// Gives every enemy unit a goal before any of them acts. Here the mech type decides which side the
// goal is sought on; when a unit is picked to act, the name of its primary weapon decides instead.
void CLevelManagerLogic::PrepareComputerTurn()
{
    CLevelManager* pLevel = GetLevelManager();
    CTeam& enemies = pLevel->m_EnemyTeam;
    for (int i = 0; i < enemies.GetCount(); ++i)
    {
        CTeamMember* pUnit = enemies.GetMember(i);
        pUnit->ChooseGoal(IsType(pUnit, "Mechanic") ? &enemies : &pLevel->m_PlayerTeam,
                          pLevel->m_AIManager.GetGoalLists());
    }
}

// Start of the loop for one unit: pick it here, then HandleAIActionSelect sends it to move or
// shoot, and each of those comes back there until both actions are spent, which leads here again
// for the next unit.
bool CLevelManagerLogic::HandleAIQueryCharacter(int iEvent, GameMessage* pMessage)
{
    if (iEvent != EVENT_Enter)
        return false;
    LogEvent(STATE_AIQueryCharacter, iEvent, pMessage);
    CLevelManager* pLevel = GetLevelManager();
    // Both checks have side effects: the first may hand the turn over, the second may start the
    // end of the battle. When either returns false no unit is picked and no AI state is queued
    // here.
    if (CheckTurnOver() && CheckBattleOver())
    {
        CTeam& enemies = pLevel->m_EnemyTeam;
        CTeamMember* pPick = NULL;
        // Units that can still move come first, in team order. With unit 0 moved but yet to attack
        // and unit 1 unmoved, unit 1 is picked.
        for (int i = 0; i < enemies.GetCount() && pPick == NULL; ++i)
        {
            if (IsAlive(enemies.GetMember(i)) && !enemies.GetMember(i)->HasMoved())
                pPick = enemies.GetMember(i);
        }
        // Runs only if the first pass found nobody, and collects living units that have moved but
        // still have their attack.
        for (int i = 0; i < enemies.GetCount() && pPick == NULL; ++i)
        {
            if (IsAlive(enemies.GetMember(i)) && !enemies.GetMember(i)->HasAttacked())
                pPick = enemies.GetMember(i);
        }
        m_pSelected = pPick;
        if (pPick != NULL)
        {
            // The goal is chosen again because units that acted earlier in this turn may have
            // changed the field since PrepareComputerTurn.
            pPick->ChooseGoal(PrimaryIs(pPick, "Repair") ? &enemies : &pLevel->m_PlayerTeam,
                              pLevel->m_AIManager.GetGoalLists());
            QueueStateChange(STATE_AIActionSelect);
        }
    }
    pLevel->m_fTurnButtonTargetY = 1.0f + TURN_BUTTON_DEPTH * pLevel->m_fAspect;
    return true;
}

// Sends the selected unit to whichever action it has left. With both left, a Mechanic walks first
// and any other unit tries to shoot first; the shooting state itself passes an unmoved unit on to
// walking when it finds no target.
bool CLevelManagerLogic::HandleAIActionSelect(int iEvent, GameMessage* pMessage)
{
    if (iEvent != EVENT_Enter)
        return false;
    LogEvent(STATE_AIActionSelect, iEvent, pMessage);
    const CTeamMember* pUnit = m_pSelected;
    // A unit its own area shot destroyed gets no further orders.
    if (pUnit == NULL || pUnit->IsDead() || (pUnit->HasMoved() && pUnit->HasAttacked()))
        QueueStateChange(STATE_AIQueryCharacter);
    else if (pUnit->HasMoved())
        QueueStateChange(STATE_AIQueryShootTarget);
    else if (pUnit->HasAttacked())
        QueueStateChange(STATE_AIQueryMoveTarget);
    else
        QueueStateChange(IsType(pUnit, "Mechanic") ? STATE_AIQueryMoveTarget : STATE_AIQueryShootTarget);
    return true;
}

// Enter chooses the destination and keeps it in the cursor; Update waits for the pause and queues
// the walk to that cursor cell. Nothing in between may move the cursor.
bool CLevelManagerLogic::HandleAIQueryMoveTarget(int iEvent, GameMessage* pMessage)
{
    CLevelManager* pLevel = GetLevelManager();
    CTeamMember* pUnit = m_pSelected;
    if (iEvent == EVENT_Enter)
    {
        LogEvent(STATE_AIQueryMoveTarget, iEvent, pMessage);
        if (pUnit == NULL)
        {
            QueueStateChange(STATE_AIQueryCharacter);
            return true;
        }
        g_pApp->FocusCameraOn(pUnit, pLevel->m_pMap);
        m_fStateStartTime = Now();
        SearchNode* pReach = NULL;
        const int iReach = pUnit->GetMoveTiles(pLevel->m_pMap, &pReach, &pLevel->m_PlayerTeam);
        ReplaceList(m_pTiles, m_iTileCount, pReach, iReach);
        // The unit's own cell is the default, so with no target or no reachable tile the walk
        // leads nowhere and the turn still goes on.
        std::pair<int, int> cell(pUnit->GetColumn(), pUnit->GetRow());
        // With the attack still to come the unit closes in on a target; once it has attacked it
        // wanders to a random reachable tile.
        if (!pUnit->HasAttacked())
        {
            const CWeapon* pPrimary = pUnit->GetPrimaryWeapon();
            // Negative damage marks a healing weapon, which turns the search to the unit's own
            // side.
            const bool bHeals = pPrimary != NULL && pPrimary->m_iDamage < 0;
            const CTeam& targets = bHeals ? pLevel->m_EnemyTeam : pLevel->m_PlayerTeam;
            const CTeamMember* pBest = NULL;
            // Also a ceiling: a target whose travel cost is 100 or more is not taken, whatever the
            // ranges.
            int iBestCost = 100;
            for (int i = 0; i < targets.GetCount(); ++i)
            {
                const CTeamMember* pOther = targets.GetMember(i);
                if (!IsAlive(pOther))
                    continue;
                const bool bFull = pOther->GetHP() >= pOther->GetMaxHP();
                // A healer passes over units at full health, itself included, but may choose
                // itself when damaged.
                if ((bHeals && bFull) || (pOther == pUnit && bFull))
                    continue;
                const int iCost = pUnit->TravelCost(pOther);
                // Keeps the cheapest target that walking and weapon range together can cover. With
                // a move range of 4 and a weapon range of 3, a cost of 6 qualifies and 7 does not.
                // On equal costs the earlier member stays.
                if (iCost < pUnit->GetMoveRange() + pUnit->GetWeaponRange() && iCost < iBestCost)
                {
                    pBest = pOther;
                    iBestCost = iCost;
                }
            }
            // An objective without a target leaves the unit where it is.
            const CTeamMember* pGoal = pBest != NULL ? pBest : pUnit->m_Objective.m_pTarget;
            if (pGoal != NULL && m_iTileCount > 0)
                cell = ChooseCellNearTarget(m_iTileCount, m_pTiles, pGoal);
        }
        else if (m_iTileCount > 0)
        {
            // The count check above keeps this remainder from dividing by zero.
            const SearchNode& entry = m_pTiles[CrtRand() % m_iTileCount];
            cell = std::pair<int, int>(entry.m_iColumn, entry.m_iRow);
        }
        m_iCursorColumn = cell.first;
        m_iCursorRow = cell.second;
        return true;
    }
    if (iEvent == EVENT_Update)
    {
        // The pause runs from Enter, so time spent waiting for a busy queue counts towards it.
        if (pUnit == NULL || IsQueueBusy() || Now() - m_fStateStartTime < MOVE_PAUSE)
            return true;
        LogEvent(STATE_AIQueryMoveTarget, iEvent, pMessage);
        // The walk is only queued here. The facing state that follows waits for the queue to empty
        // before it reads the unit's position.
        g_pApp->m_LevelScript.AddCommand(CMD_MoveRobot, true, reinterpret_cast<intptr_t>(pUnit->GetUnitName()),
                                         m_iCursorColumn, m_iCursorRow);
        QueueStateChange(STATE_AIQueryTurnDirection);
        return true;
    }
    return iEvent == EVENT_Exit;
}

// Chooses a facing in three steps, each tried only if the one before gave none: a player unit on a
// neighbouring cell, a facing that scores better than the present one, then the nearest living
// player unit. Facings are 0 for the next row, 1 for the next column, 2 for the previous row and 3
// for the previous column.
bool CLevelManagerLogic::HandleAIQueryTurnDirection(int iEvent, GameMessage* pMessage)
{
    if (iEvent != EVENT_Update)
        return iEvent == EVENT_Enter || iEvent == EVENT_Exit;
    CTeamMember* pUnit = m_pSelected;
    if (IsQueueBusy())
        return true;
    LogEvent(STATE_AIQueryTurnDirection, iEvent, pMessage);
    if (pUnit == NULL)
    {
        QueueStateChange(STATE_AIQueryCharacter);
        return true;
    }
    // The walk is over: one that could not be made still uses up the move,
    // or the unit would be sent walking again without end.
    if (!pUnit->HasMoved())
        pUnit->SetMoved();
    CLevelManager* pLevel = GetLevelManager();
    CTeam& players = pLevel->m_PlayerTeam;
    CWeapon* pWeapon = pUnit->WeaponOfTheMoment();
    // Only a weapon tied to the facing needs a turn; otherwise the unit keeps the facing it has.
    if (pWeapon != NULL && !pWeapon->m_bOmnidirectional)
    {
        const int c = pUnit->GetColumn();
        const int r = pUnit->GetRow();
        int iFacing = -1;
        // The first neighbour in team order decides. For a unit at column 5, row 5, a player unit
        // at column 4, row 5 gives facing 3.
        for (int i = 0; i < players.GetCount() && iFacing < 0; ++i)
        {
            const CTeamMember* pOther = players.GetMember(i);
            if (pOther->GetColumn() == c - 1 && pOther->GetRow() == r)
                iFacing = 3;
            else if (pOther->GetColumn() == c + 1 && pOther->GetRow() == r)
                iFacing = 1;
            else if (pOther->GetColumn() == c && pOther->GetRow() == r - 1)
                iFacing = 2;
            else if (pOther->GetColumn() == c && pOther->GetRow() == r + 1)
                iFacing = 0;
        }
        if (iFacing < 0)
        {
            SearchNode* apLists[4] = {NULL, NULL, NULL, NULL};
            int aiCounts[4];
            for (int f = 0; f < 4; ++f)
                aiCounts[f] = pUnit->GetTargetTiles(pLevel->m_pMap, &apLists[f], pWeapon, c, r, f);
            // The mask keeps the facing within 0 to 3, as it indexes both arrays.
            const int iCurrent = pUnit->GetFacing() & 3;
            const int iCurrentScore = GetBestAttackScore(aiCounts[iCurrent], apLists[iCurrent], pUnit,
                                                         pLevel->m_EnemyTeam, players, pLevel->m_pMap);
            bool bAnyScore = iCurrentScore > 0;
            // Stops at the first facing that beats the present one, not at the best. If the
            // present facing 0 scores 2, facing 1 scores 3 and facing 2 scores 9, the unit turns
            // to 1.
            for (int f = 0; f < 4 && iFacing < 0; ++f)
            {
                if (f == iCurrent)
                    continue;
                const int iScore =
                    GetBestAttackScore(aiCounts[f], apLists[f], pUnit, pLevel->m_EnemyTeam, players, pLevel->m_pMap);
                // Covers all four facings only if the loop ran to its end, which is the only case
                // where it is read below.
                bAnyScore = bAnyScore || iScore > 0;
                if (iScore > iCurrentScore)
                    iFacing = f;
            }
            // The four lists belong to this function; entries left null are harmless to delete.
            for (SearchNode* pList : apLists)
                delete[] pList;
            // When the present facing scores and none beats it, the unit stays as it is. Only when
            // no facing scores does it turn towards the nearest player unit.
            if (iFacing < 0 && !bAnyScore)
            {
                if (const CTeamMember* pNearest = pUnit->NearestAliveMember(players))
                {
                    const int dc = abs(pNearest->GetColumn() - c);
                    const int dr = abs(pNearest->GetRow() - r);
                    const int iByColumn = pNearest->GetColumn() < c ? 3 : (pNearest->GetColumn() > c ? 1 : -1);
                    const int iByRow = pNearest->GetRow() < r ? 2 : (pNearest->GetRow() > r ? 0 : -1);
                    // The longer distance decides, and a tie goes to the column. From column 5,
                    // row 5 towards column 8, row 4 the distances are 3 and 1, so the facing is 1.
                    if (dc >= dr)
                        iFacing = iByColumn >= 0 ? iByColumn : iByRow;
                    else
                        iFacing = iByRow >= 0 ? iByRow : iByColumn;
                }
            }
        }
        if (iFacing >= 0)
            pUnit->SetFacing(iFacing);
    }
    QueueStateChange(STATE_AIActionSelect);
    return true;
}

// Enter picks the weapon and the cell, or gives the shot up; Update fires after the pause and then
// stays in this state until the queue is idle, so the next order does not start before the shot
// has played out.
bool CLevelManagerLogic::HandleAIQueryShootTarget(int iEvent, GameMessage* pMessage)
{
    CLevelManager* pLevel = GetLevelManager();
    CTeamMember* pUnit = m_pSelected;
    CTeam& players = pLevel->m_PlayerTeam;
    CTeam& enemies = pLevel->m_EnemyTeam;
    if (iEvent == EVENT_Enter)
    {
        LogEvent(STATE_AIQueryShootTarget, iEvent, pMessage);
        if (pUnit == NULL)
        {
            QueueStateChange(STATE_AIQueryCharacter);
            return true;
        }
        // Kept until Update so that the weapon fired is the one the cell was chosen for.
        m_pAIWeapon = pUnit->WeaponOfTheMoment();
        m_fStateStartTime = Now();
        // The early returns below leave no area showing from the previous shot.
        m_iAreaTileCount = 0;
        SearchNode* pRange = NULL;
        const int iRange = m_pAIWeapon != NULL
                               ? pUnit->GetTargetTiles(pLevel->m_pMap, &pRange, m_pAIWeapon, pUnit->GetColumn(),
                                                       pUnit->GetRow(), pUnit->GetFacing())
                               : 0;
        ReplaceList(m_pTiles, m_iTileCount, pRange, iRange);
        // Column and row both at -1 mean that no target was found.
        std::pair<int, int> cell(-1, -1);
        if (m_pAIWeapon != NULL && !m_pAIWeapon->m_bOmnidirectional)
        {
            // A directional weapon can only choose among the tiles it covers from the present cell
            // and facing.
            cell = ChooseBestAttackCell(m_iTileCount, m_pTiles, pUnit, enemies, players, pLevel->m_pMap);
        }
        else if (m_pAIWeapon != NULL)
        {
            const bool bHarms = m_pAIWeapon->m_iDamage > 0;
            SearchNode* pCandidates = NULL;
            const int iCandidates = pUnit->GetAttackPositions(pLevel->m_pMap, &pCandidates, m_pAIWeapon, !bHarms);
            // For a weapon that does no harm the two sides swap places, so the unit's own side is
            // scored as the target.
            cell = bHarms ? ChooseBestAttackCell(iCandidates, pCandidates, pUnit, enemies, players, pLevel->m_pMap)
                          : ChooseBestAttackCell(iCandidates, pCandidates, pUnit, players, enemies, pLevel->m_pMap);
            delete[] pCandidates;
        }
        if (cell.first == -1 && cell.second == -1)
        {
            // The attack is not used up here: the unit walks and turns first, then comes back to
            // this state and looks again.
            if (!pUnit->HasMoved())
            {
                m_iCursorColumn = m_iCursorRow = -1;
                QueueStateChange(STATE_AIQueryMoveTarget);
                return true;
            }
            // Last resort for a unit that has already moved: a harmful weapon with a minimum range
            // of at most 1 may still hit a living player unit directly ahead.
            if (m_pAIWeapon != NULL && m_pAIWeapon->m_iDamage > 0 && m_pAIWeapon->m_iMinRange <= 1)
            {
                // Column and row steps, indexed by the same facing numbers as in the turning
                // state. Facing 1 at column 5, row 5 looks at column 6, row 5.
                static const int s_aiAhead[4][2] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
                const int f = pUnit->GetFacing() & 3;
                const int c = pUnit->GetColumn() + s_aiAhead[f][0];
                const int r = pUnit->GetRow() + s_aiAhead[f][1];
                if (players.AliveMemberAtTile(c, r) != NULL)
                    cell = std::pair<int, int>(c, r);
            }
            if (cell.first == -1 && cell.second == -1)
            {
                m_iCursorColumn = m_iCursorRow = -1;
                // Giving up spends the attack; otherwise HandleAIActionSelect would send the moved
                // unit straight back here.
                pUnit->SetAttacked();
                QueueStateChange(STATE_AIActionSelect);
                return true;
            }
        }
        m_iCursorColumn = cell.first;
        m_iCursorRow = cell.second;
        SearchNode* pArea = NULL;
        const int iArea = pUnit->GetAreaTiles(pLevel->m_pMap, &pArea, m_pAIWeapon, cell, false, NULL);
        ReplaceList(m_pAreaTiles, m_iAreaTileCount, pArea, iArea);
        g_pApp->FocusCameraOn(pUnit, pLevel->m_pMap);
        return true;
    }
    if (iEvent == EVENT_Update)
    {
        if (pUnit == NULL || IsQueueBusy())
            return true;
        // Reached once the shot has been made and the queue has emptied.
        if (pUnit->HasAttacked())
        {
            LogEvent(STATE_AIQueryShootTarget, iEvent, pMessage);
            QueueStateChange(STATE_AIActionSelect);
            return true;
        }
        if (Now() - m_fStateStartTime < SHOT_PAUSE)
            return true;
        LogEvent(STATE_AIQueryShootTarget, iEvent, pMessage);
        pUnit->Attack(pLevel->m_pMap, std::pair<int, int>(m_iCursorColumn, m_iCursorRow), m_pAIWeapon, &players);
        // Taking a shot with the special weapon resets the unit's RP, whatever came of the attack.
        if (m_pAIWeapon != NULL && m_pAIWeapon == pUnit->GetSpecialWeapon())
            pUnit->ResetRP();
        // An attack that could not be made must not be tried for ever.
        pUnit->SetAttacked();
        return true;
    }
    return iEvent == EVENT_Exit;
}
