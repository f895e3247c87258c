/*
 * Searches the tile map from a team member's cell, either for a path to a goal or, as a flood, for
 * the cells it can reach. SearchTiles keeps open and closed lists linked through m_pNext, expands
 * the open node with the lowest cost, and records in m_pParent where each cell was entered from. A
 * path search returns a list running from start to goal; a flood returns the closed list.
 * GetMoveTiles turns a flood into an array of cells to stand on. The caller owns what either
 * method hands back.
 */
#include "battle/LevelMap.h"
#include "battle/Mech.h"
#include "battle/SearchNode.h"
#include "battle/Team.h"
#include "battle/TeamMember.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
// Ties between costs are decided by exact comparison of 32-bit floats.
float Distance(int iColumn, int iRow, int iGoalColumn, int iGoalRow)
{
    // Straight-line distance, which cannot exceed the number of four-way steps: 3 columns and 4
    // rows give 5, against 7 steps.
    float fDc = static_cast<float>(iColumn - iGoalColumn);
    float fDr = static_cast<float>(iRow - iGoalRow);
    return sqrtf(fDc * fDc + fDr * fDr);
}

// Which cells have ever been put on the open or closed list. The lists keep
// the order; this only spares the search its linear membership tests, which
// a large map would make far too slow.
class CVisitedCells
{
public:
    explicit CVisitedCells(const CLevelMap* pMap)
        : m_iWidth(pMap->GetWidth()), m_abCells(static_cast<size_t>(pMap->GetWidth()) * pMap->GetHeight(), false)
    {}
    bool Contains(int iColumn, int iRow) const { return m_abCells[Index(iColumn, iRow)]; }
    void Add(int iColumn, int iRow) { m_abCells[Index(iColumn, iRow)] = true; }

private:
    // Row-major and without a range check, so callers must test IsInside first. With a width of
    // 10, column 3 of row 2 is cell 23.
    size_t Index(int iColumn, int iRow) const
    {
        return static_cast<size_t>(iRow) * static_cast<size_t>(m_iWidth) + static_cast<size_t>(iColumn);
    }
    int m_iWidth;
    std::vector<bool> m_abCells;
};
} // namespace

bool CTeamMember::NodeListContains(int iColumn, int iRow, SearchNode* pList)
{
    for (SearchNode* p = pList; p != NULL; p = p->m_pNext)
    {
        if (p->m_iColumn == iColumn && p->m_iRow == iRow)
            return true;
    }
    return false;
}

// Compares addresses, not coordinates. The previous node is null both for the list's head and for
// a node not found; the return value tells the two apart.
SearchNode* CTeamMember::FindNodeAndPrev(SearchNode* pNode, SearchNode* pList, SearchNode** ppPrev)
{
    SearchNode* pPrev = NULL;
    for (SearchNode* p = pList; p != NULL; pPrev = p, p = p->m_pNext)
    {
        if (p == pNode)
        {
            if (ppPrev != NULL)
                *ppPrev = pPrev;
            return p;
        }
    }
    if (ppPrev != NULL)
        *ppPrev = NULL;
    return NULL;
}

SearchNode* CTeamMember::LowestCostNode(SearchNode* pList)
{
    SearchNode* pBest = pList;
    for (SearchNode* p = pList; p != NULL; p = p->m_pNext)
    {
        // Strictly less, so the first of several equal nodes wins. New nodes go to the front of
        // the open list, so that is the newest. An empty list returns null.
        if (p->m_fF < pBest->m_fF)
            pBest = p;
    }
    return pBest;
}

void CTeamMember::FreeNodeList(SearchNode* pList)
{
    while (pList != NULL)
    {
        SearchNode* pNext = pList->m_pNext;
        delete pList;
        pList = pNext;
    }
}

// Returns null when a path search finds no way. With a missing cell or map it returns one node
// carrying the goal's coordinates, before m_pMech is read.
SearchNode* CTeamMember::SearchTiles(CLevelMap* pMap, int iGoalColumn, int iGoalRow, CTeam* pBlockingTeam,
                                     bool bLimitByMove, bool bFlood)
{
    const int iStartColumn = GetColumn();
    const int iStartRow = GetRow();
    if (iStartColumn == -1 || iStartRow == -1 || iGoalColumn == -1 || iGoalRow == -1 || pMap == NULL ||
        pMap->GetWidth() <= 0)
        return new SearchNode(iGoalColumn, iGoalRow);

    const int iMove = m_pMech->m_iMove;
    const int iJump = m_pMech->m_iJump;
    CVisitedCells visited(pMap);

    SearchNode* pStart = new SearchNode(iStartColumn, iStartRow);
    pStart->m_fG = pStart->m_fH = pStart->m_fF = 0.0f;
    SearchNode* pOpen = pStart;
    SearchNode* pClosed = NULL;
    if (pMap->IsInside(iStartColumn, iStartRow))
        visited.Add(iStartColumn, iStartRow);

    static const int s_aiStep[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (;;)
    {
        SearchNode* pCurrent = LowestCostNode(pOpen);
        if (pCurrent == NULL)
        {
            // Open is empty, so a flood has closed every cell it reached, the start among them.
            if (bFlood)
                return pClosed;
            FreeNodeList(pClosed);
            return NULL;
        }

        if (!bFlood && pCurrent->m_iColumn == iGoalColumn && pCurrent->m_iRow == iGoalRow)
        {
            // The goal gets a fresh node because pCurrent is still on the open list, which is
            // freed next. Its ancestors were all expanded earlier and so sit on the closed list.
            SearchNode* pPath = new SearchNode(iGoalColumn, iGoalRow);
            pPath->m_pParent = pCurrent->m_pParent;
            FreeNodeList(pOpen);
            // Walk back through the parents, taking each out of the closed list.
            while (pPath->m_pParent != NULL)
            {
                SearchNode* pPrev = NULL;
                SearchNode* pParent = FindNodeAndPrev(pPath->m_pParent, pClosed, &pPrev);
                if (pParent == NULL)
                    break;
                if (pPrev != NULL)
                    pPrev->m_pNext = pParent->m_pNext;
                else
                    pClosed = pParent->m_pNext;
                // Prepending each parent turns the backward chain into a forward one; if start and
                // goal coincide, the path is one node.
                pParent->m_pNext = pPath;
                pPath = pParent;
            }
            FreeNodeList(pClosed);
            return pPath;
        }

        const int iElevation = pMap->GetElevation(pCurrent->m_iColumn, pCurrent->m_iRow);
        for (const int* piStep : s_aiStep)
        {
            const int iColumn = pCurrent->m_iColumn + piStep[0];
            const int iRow = pCurrent->m_iRow + piStep[1];
            if (pBlockingTeam != NULL && pBlockingTeam->AliveMemberAtTile(iColumn, iRow) != NULL)
                continue;
            if (!pMap->IsInside(iColumn, iRow))
                continue;
            // Cost counts steps, so with a move of 3 a node at cost 2 may still expand and one at
            // cost 3 may not.
            if (bLimitByMove && !(static_cast<float>(iMove) > pCurrent->m_fG))
                continue;
            const CMapCell* pCell = pMap->GetCell(iColumn, iRow);
            // The limit holds for climbing and dropping alike. Widening to long long keeps the
            // subtraction from overflowing. A cell refused here is not marked visited, so a
            // neighbour at another height may still enter it.
            if (std::abs(static_cast<long long>(iElevation) - pCell->m_iElevation) > iJump)
                continue;
            if (visited.Contains(iColumn, iRow))
                continue;
            if (pCell->m_iElevation == -1 || !pCell->m_bPassable)
                continue;

            SearchNode* pNode = new SearchNode(iColumn, iRow);
            pNode->m_pParent = pCurrent;
            pNode->m_fG = pCurrent->m_fG + 1.0f;
            pNode->m_fH = Distance(iColumn, iRow, iGoalColumn, iGoalRow);
            pNode->m_fF = pNode->m_fG + pNode->m_fH;
            pNode->m_pNext = pOpen;
            pOpen = pNode;
            visited.Add(iColumn, iRow);
        }

        // The predecessor is looked up only now, since the nodes just added stand in front of
        // pCurrent. It must leave open before m_pNext is reused for the closed list.
        SearchNode* pPrev = NULL;
        FindNodeAndPrev(pCurrent, pOpen, &pPrev);
        if (pPrev != NULL)
            pPrev->m_pNext = pCurrent->m_pNext;
        else
            pOpen = pCurrent->m_pNext;
        pCurrent->m_pNext = pClosed;
        pClosed = pCurrent;
    }
}

int CTeamMember::GetMoveTiles(CLevelMap* pMap, SearchNode** ppOut, CTeam* pBlockingTeam)
{
    SearchNode* pFlood = SearchTiles(pMap, 0, 0, pBlockingTeam, true, true);

    // Sized from the flood itself: a unit without a cell floods to one node
    // and still gets its own cell appended.
    int iFloodLength = 0;
    for (SearchNode* p = pFlood; p != NULL; p = p->m_pNext)
        ++iFloodLength;
    SearchNode* pOut = new SearchNode[iFloodLength + 1];

    int iCount = 0;
    for (SearchNode* p = pFlood; p != NULL; p = p->m_pNext)
    {
        // Teammates do not block the way in the flood, but a cell held by either team is no place
        // to stop.
        bool bTaken = (m_pTeam != NULL && m_pTeam->MemberAtTile(p->m_iColumn, p->m_iRow) != NULL) ||
                      (pBlockingTeam != NULL && pBlockingTeam->MemberAtTile(p->m_iColumn, p->m_iRow) != NULL);
        if (bTaken)
            continue;
        pOut[iCount].m_iColumn = p->m_iColumn;
        pOut[iCount].m_iRow = p->m_iRow;
        ++iCount;
    }
    FreeNodeList(pFlood);

    // The unit's own cell goes last, past the filter, so the count is at least 1. The caller
    // releases the array with delete[].
    pOut[iCount].m_iColumn = m_pMech->m_iColumn;
    pOut[iCount].m_iRow = m_pMech->m_iRow;
    ++iCount;
    if (ppOut != NULL)
        *ppOut = pOut;
    else
        delete[] pOut;
    return iCount;
}
