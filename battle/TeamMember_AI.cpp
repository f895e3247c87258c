/*
 * Chooses what a computer-controlled unit aims at and which cell it attacks. ChooseGoal scores the
 * shared goal lists, files requests for the better goals, then checks whether the unit's own
 * objective still holds and picks a new one if not. The cell functions rate candidate cells by
 * whom the weapon's area would cover there, and that rating favours the target stored in the
 * objective, so the objective should be settled before cells are compared. Weapon choice depends
 * on the unit's current rage, so the same cell can rate differently once rage changes.
 */
#include "battle/AIManager.h"
#include "battle/LevelManager.h"
#include "battle/LevelMap.h"
#include "battle/Mech.h"
#include "battle/SearchNode.h"
#include "battle/Team.h"
#include "battle/TeamMember.h"
#include "battle/Weapon.h"

#include <windows.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
int Elevation(const CLevelMap* pMap, int iColumn, int iRow)
{
    return pMap != NULL ? pMap->GetElevation(iColumn, iRow) : 0;
}

CLevelMap* Map()
{
    return g_pLevelManager != NULL ? g_pLevelManager->m_pMap : NULL;
}

// Null counts as not alive, which lets callers test an objective that was never set and lets
// PickRandomTarget start from a null target.
bool IsAlive(const CTeamMember* pMember)
{
    return pMember != NULL && pMember->GetHP() > 0;
}

// Rates an attack centred on one cell by the living units its area covers. The objective adds 4
// and other opponents 3; the attacker itself costs 4 and its comrades 2. Covering the objective,
// one more opponent and one comrade gives 4 + 3 - 2 = 5.
int CellScore(int iColumn, int iRow, CTeamMember* pAttacker, const CTeam& ownSide, const CTeam& otherSide,
              CLevelMap* pMap)
{
    const std::pair<int, int> cell(iColumn, iRow);
    int iScore = 0;
    for (int i = 0; i < otherSide.GetCount(); ++i)
    {
        const CTeamMember* pUnit = otherSide.GetMember(i);
        if (!IsAlive(pUnit) || !CanHitFromCell(pAttacker, pUnit, pMap, cell))
            continue;
        iScore += pUnit == pAttacker->m_Objective.m_pTarget ? 4 : 3;
    }
    for (int i = 0; i < ownSide.GetCount(); ++i)
    {
        const CTeamMember* pUnit = ownSide.GetMember(i);
        if (!IsAlive(pUnit) || !CanHitFromCell(pAttacker, pUnit, pMap, cell))
            continue;
        iScore -= pUnit == pAttacker ? 4 : 2;
    }
    return iScore;
}
} // namespace

// GetWeaponRange makes the same choice by the same test, so the two have to change together or the
// range will belong to the other weapon. The result may be null.
CWeapon* CTeamMember::WeaponOfTheMoment() const
{
    return m_pMech->m_iRP == 100 ? m_pMech->m_pSpecialWeapon : m_pMech->m_pPrimaryWeapon;
}

// Estimates distance as the crow flies, not along a walkable path, and adds one for every three
// full units of height difference, up or down. For 3 columns, 4 rows and a height difference of 7
// the cost is 5 + 2 = 7. The fraction is cut off, so slightly different distances can tie.
int CTeamMember::TravelCost(const CTeamMember* pOther) const
{
    const CLevelMap* pMap = Map();
    const int dc = pOther->GetColumn() - GetColumn();
    const int dr = pOther->GetRow() - GetRow();
    const int iClimb =
        abs(Elevation(pMap, pOther->GetColumn(), pOther->GetRow()) - Elevation(pMap, GetColumn(), GetRow())) / 3;
    return static_cast<int>(sqrtf(static_cast<float>(dc * dc + dr * dr)) + static_cast<float>(iClimb));
}

CTeamMember* CTeamMember::NearestAliveMember(const CTeam& side) const
{
    CTeamMember* pBest = NULL;
    int iBest = 0;
    for (int i = 0; i < side.GetCount(); ++i)
    {
        CTeamMember* pUnit = side.GetMember(i);
        if (!IsAlive(pUnit))
            continue;
        const int iCost = TravelCost(pUnit);
        // The strict comparison leaves a tie with the earlier member. If the side passed in is the
        // unit's own, the unit itself takes part with a cost of 0.
        if (pBest == NULL || iCost < iBest)
        {
            pBest = pUnit;
            iBest = iCost;
        }
    }
    return pBest;
}

int CTeamMember::GetAttackPositions(CLevelMap* pMap, SearchNode** ppOut, CWeapon* pWeapon, bool bAroundOwnSide)
{
    // Cleared before any early return, so the caller can free the result even when the count is 0.
    if (ppOut != NULL)
        *ppOut = NULL;
    const CTeam* pSide = bAroundOwnSide ? m_pTeam : (m_pTeam != NULL ? m_pTeam->m_pOpponent : NULL);
    if (pSide == NULL || pWeapon == NULL || pMap == NULL)
        return 0;
    std::vector<std::pair<int, int>> kept;
    const D3DXVECTOR3 vFrom = CellCentre(pMap, GetColumn(), GetRow(), 2.0f);
    for (int i = 0; i < pSide->GetCount(); ++i)
    {
        const CTeamMember* pUnit = pSide->GetMember(i);
        SearchNode* pArea = NULL;
        // Lays the weapon's area around the unit's cell and treats the covered cells as candidate
        // aim points.
        const int iCount =
            GetAreaTiles(pMap, &pArea, pWeapon, std::pair<int, int>(pUnit->GetColumn(), pUnit->GetRow()), false, NULL);
        for (int k = 0; pArea != NULL && k < iCount; ++k)
        {
            const int c = pArea[k].m_iColumn;
            const int r = pArea[k].m_iRow;
            // Range is counted in columns plus rows from this unit's present cell. With a range of
            // 2 to 4, a cell 2 columns and 1 row away is at 3 and stays, while a directly adjacent
            // one is at 1 and drops out.
            const int iDistance = abs(c - GetColumn()) + abs(r - GetRow());
            if (iDistance > pWeapon->m_iMaxRange || iDistance < pWeapon->m_iMinRange)
                continue;
            const D3DXVECTOR3 vTo = CellCentre(pMap, c, r, 2.0f);
            if (g_pLevelManager != NULL && !g_pLevelManager->HasLineOfSight(vFrom, vTo, true, NULL, NULL))
                continue;
            // Duplicates are not removed: a cell near two units is listed once for each.
            kept.push_back(std::pair<int, int>(c, r));
        }
        delete[] pArea;
    }
    if (kept.empty())
        return 0;
    SearchNode* pOut = new SearchNode[kept.size()];
    // Copies from the back, so cells collected as A, B, C come out as C, B, A.
    // ChooseBestAttackCell keeps the first of equal scores, so this order decides ties there.
    for (size_t i = 0; i < kept.size(); ++i)
        pOut[i] = SearchNode(kept[kept.size() - 1 - i].first, kept[kept.size() - 1 - i].second);
    if (ppOut != NULL)
        *ppOut = pOut;
    else
        delete[] pOut;
    return static_cast<int>(kept.size());
}

float CTeamMember::GoalDistance(const GoalEntry& goal) const
{
    // Distance 0 leaves a goal of another kind, or one without a target, at its full weight in
    // GoalScore.
    if ((goal.m_iKind != 0 && goal.m_iKind != 1) || goal.m_pTarget == NULL)
        return 0.0f;
    const float dc = static_cast<float>(goal.m_pTarget->GetColumn() - GetColumn());
    const float dr = static_cast<float>(goal.m_pTarget->GetRow() - GetRow());
    return sqrtf(dc * dc + dr * dr);
}

// Weight fades with distance but never reaches zero: weight 1 gives 1.0 on the spot, 0.5 at 10
// cells and 0.25 at 30.
float CTeamMember::GoalScore(const GoalEntry& goal) const
{
    return goal.m_fWeight / (GoalDistance(goal) / 10.0f + 1.0f);
}

// Returns the first highest positive score, or index 0 when none is positive. Index 0 is also the
// answer for an empty array, so the caller has to rule that case out first.
int CTeamMember::IndexOfMax(const float* pfScores, int iCount)
{
    int iBest = -1;
    for (int i = 0; i < iCount; ++i)
    {
        if (pfScores[i] > 0.0f && (iBest < 0 || pfScores[i] > pfScores[iBest]))
            iBest = i;
    }
    return iBest < 0 ? 0 : iBest;
}

// Stores pointers to the list's own entries, not copies, so a request made through the array
// reaches the shared goal. Entries beyond iMax are left out.
int CTeamMember::GoalListToArray(GoalEntry* pHead, GoalEntry** ppOut, int iMax)
{
    int iCount = 0;
    for (GoalEntry* p = pHead; p != NULL && iCount < iMax; p = p->m_pNext)
        ppOut[iCount++] = p;
    return iCount;
}

void CTeamMember::RequestGoal(GoalEntry& goal, float fScore)
{
    if (m_bNoGoalRequests)
        return;
    // The new request goes to the front of the goal's list, with the former head linked behind it.
    goal.m_pRequests = new GoalRequest{fScore, this, goal.m_pRequests};
}

// The side passed in supplies the possible targets: a player side is attacked, any other side is
// supported. Requests come first and are measured against the goal held on entry, before a new
// target can overwrite it.
void CTeamMember::ChooseGoal(CTeam* pSide, GoalEntry** apGoalLists)
{
    if (pSide == NULL)
        return;
    enum
    {
        MAX_GOALS = 64
    };
    for (int i = 0; apGoalLists != NULL && i < m_iGoalListCount; ++i)
    {
        const int iList = m_piGoalLists[i];
        // Only lists 0 and 1 are accepted, which keeps a stray number from indexing outside the
        // caller's table.
        if (iList < 0 || iList > 1)
            continue;
        GoalEntry* apEntries[MAX_GOALS];
        const int iCount = GoalListToArray(apGoalLists[iList], apEntries, MAX_GOALS);
        if (iCount == 0)
            continue;
        float afScores[MAX_GOALS];
        for (int k = 0; k < iCount; ++k)
            afScores[k] = GoalScore(*apEntries[k]);
        const int iBest = IndexOfMax(afScores, iCount);
        // A request needs a score strictly above the current goal's, and a goal this unit already
        // owns is not requested again. A fresh unit's goal has weight 0, so any positive score
        // beats it.
        if (GoalScore(m_Goal) < afScores[iBest] && apEntries[iBest]->m_iOwnerId != GetObjectId())
            RequestGoal(*apEntries[iBest], afScores[iBest]);
    }

    CTeamMember* pTarget = m_Objective.m_pTarget;
    if (!pSide->m_bPlayerSide)
    {
        // A support target is kept only while it is alive and damaged; once repaired to full it is
        // replaced. An attack target below is kept until it dies.
        if (!(IsAlive(pTarget) && pTarget->GetHP() < pTarget->GetMaxHP()))
            PickSupportTarget(pSide);
    }
    else if (!IsAlive(pTarget))
    {
        PickRandomTarget(pSide);
    }
}

void CTeamMember::PickSupportTarget(CTeam* pSide)
{
    if (pSide == NULL || pSide->GetCount() == 0)
        return;
    CTeamMember* pTarget = NULL;
    for (int i = 0; i < pSide->GetCount(); ++i)
    {
        CTeamMember* pUnit = pSide->GetMember(i);
        // The loop runs on after a match, so the last damaged unit in array order is taken.
        if (pUnit != this && pUnit->GetHP() < pUnit->GetMaxHP())
            pTarget = pUnit;
    }
    if (pTarget == NULL)
        pTarget = pSide->GetMember(0);
    // Objective and goal are set together, so the cell rating and the goal comparison refer to the
    // same unit.
    m_Objective.m_pTarget = pTarget;
    m_Objective.m_iKind = 1;
    m_Goal.m_iKind = 1;
    m_Goal.m_fWeight = 1.0f;
    m_Goal.m_pTarget = pTarget;
    m_bNoGoalRequests = false;
}

void CTeamMember::PickRandomTarget(CTeam* pSide)
{
    if (pSide == NULL)
        return;
    // Drawing until a living unit comes out would never end on a beaten side.
    bool bAnyAlive = false;
    // An empty side also leaves the flag false, so the remainder by the member count below never
    // divides by zero.
    for (int i = 0; i < pSide->GetCount(); ++i)
        bAnyAlive = bAnyAlive || IsAlive(pSide->GetMember(i));
    if (!bAnyAlive)
        return;
    CTeamMember* pTarget = NULL;
    while (!IsAlive(pTarget))
        pTarget = pSide->GetMember(CrtRand() % pSide->GetCount());
    m_Objective.m_pTarget = pTarget;
    m_Objective.m_iKind = 0;
    m_Goal.m_iKind = 0;
    m_Goal.m_fWeight = 1.0f;
    m_Goal.m_pTarget = pTarget;
    m_bNoGoalRequests = false;
}

// ---- cells

bool IsCellInNodeArray(int iColumn, int iRow, int iCount, const SearchNode* pCells)
{
    for (int i = 0; pCells != NULL && i < iCount; ++i)
    {
        if (pCells[i].m_iColumn == iColumn && pCells[i].m_iRow == iRow)
            return true;
    }
    return false;
}

std::pair<int, int> ChooseCellNearTarget(int iCount, const SearchNode* pCells, const CTeamMember* pTarget)
{
    if (pTarget == NULL || pCells == NULL || iCount < 1)
        return std::pair<int, int>(-1, -1);
    const int c = pTarget->GetColumn();
    const int r = pTarget->GetRow();
    static const int s_aiNeighbour[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    // Neighbours are tried in table order: the column before, the column after, the row before,
    // the row after. The first one listed wins outright, without scoring.
    for (const auto& d : s_aiNeighbour)
    {
        if (IsCellInNodeArray(c + d[0], r + d[1], iCount, pCells))
            return std::pair<int, int>(c + d[0], r + d[1]);
    }
    int iBest = 0;
    int iBestScore = 0;
    for (int i = 0; i < iCount; ++i)
    {
        const int dc = pCells[i].m_iColumn - c;
        const int dr = pCells[i].m_iRow - r;
        int iScore = dc * dc + dr * dr;
        if (i == 0)
        {
            iBestScore = iScore;
            continue;
        }
        // Cells in line with the target are preferred even when farther away. An entry 6 columns
        // off in the same row scores 36 - 30 = 6 and beats a diagonal one at 2 and 2, which scores
        // 8.
        if (dc == 0 || dr == 0)
            iScore -= 30;
        if (iScore < iBestScore)
        {
            iBest = i;
            iBestScore = iScore;
        }
    }
    return std::pair<int, int>(pCells[iBest].m_iColumn, pCells[iBest].m_iRow);
}

// Tells whether the weapon's area, laid around the given cell, covers the target's present cell.
// It does not check that the attacker can reach that cell with the weapon; range and sight are
// tested in GetAttackPositions.
bool CanHitFromCell(CTeamMember* pAttacker, const CTeamMember* pTarget, CLevelMap* pMap, std::pair<int, int> Cell)
{
    CWeapon* pWeapon = pAttacker->WeaponOfTheMoment();
    if (pWeapon == NULL)
        return false;
    SearchNode* pArea = NULL;
    const int iCount = pAttacker->GetAreaTiles(pMap, &pArea, pWeapon, Cell, false, NULL);
    const bool bHit = IsCellInNodeArray(pTarget->GetColumn(), pTarget->GetRow(), iCount, pArea);
    // The area array is allocated for this call and is freed here.
    delete[] pArea;
    return bHit;
}

std::pair<int, int> ChooseBestAttackCell(int iCount, const SearchNode* pCells, CTeamMember* pAttacker,
                                         const CTeam& ownSide, const CTeam& otherSide, CLevelMap* pMap)
{
    std::pair<int, int> best(-1, -1);
    int iBestScore = 0;
    for (int i = 0; pCells != NULL && i < iCount; ++i)
    {
        const int iScore = CellScore(pCells[i].m_iColumn, pCells[i].m_iRow, pAttacker, ownSide, otherSide, pMap);
        // Starting from 0 with a strict comparison rejects cells that would hurt the own side as
        // much as the other, and keeps the first of equals: scores of 3, 5, 5 choose the second
        // cell.
        if (iScore > iBestScore)
        {
            iBestScore = iScore;
            best = std::pair<int, int>(pCells[i].m_iColumn, pCells[i].m_iRow);
        }
    }
    return best;
}

// Repeats the scan of ChooseBestAttackCell but returns the score. A result of 0 therefore goes
// with (-1, -1) there, as long as both apply the same comparison.
int GetBestAttackScore(int iCount, const SearchNode* pCells, CTeamMember* pAttacker, const CTeam& ownSide,
                       const CTeam& otherSide, CLevelMap* pMap)
{
    int iBestScore = 0;
    for (int i = 0; pCells != NULL && i < iCount; ++i)
    {
        const int iScore = CellScore(pCells[i].m_iColumn, pCells[i].m_iRow, pAttacker, ownSide, otherSide, pMap);
        if (iScore > iBestScore)
            iBestScore = iScore;
    }
    return iBestScore;
}
