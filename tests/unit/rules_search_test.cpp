#include "rules_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace rules;

namespace
{
class RulesSearchTest : public ::testing::Test
{
protected:
    void SetUp() override { Oppose(m_Own, m_Enemy); }

    CTeamMember& Unit() { return m_Own.m_pMembers[0]; }

    Cells MoveTiles()
    {
        SearchNode* pTiles = NULL;
        int iCount = Unit().GetMoveTiles(&m_Map, &pTiles, &m_Enemy);
        Cells cells = ToCells(pTiles, iCount);
        delete[] pTiles;
        return cells;
    }

    Cells Path(int iColumn, int iRow, bool* pbFound = NULL)
    {
        SearchNode* pPath = Unit().SearchTiles(&m_Map, iColumn, iRow, &m_Enemy, false, false);
        if (pbFound != NULL)
            *pbFound = pPath != NULL;
        Cells cells = ListCells(pPath);
        Unit().FreeNodeList(pPath);
        return cells;
    }

    CLevelMap m_Map;
    CTeam m_Own;
    CTeam m_Enemy;
};

Cells Sorted(Cells cells)
{
    std::sort(cells.begin(), cells.end());
    return cells;
}
} // namespace

TEST_F(RulesSearchTest, MoveOneOnLevelGroundListsTheLastExpandedNeighbourFirstAndOwnCellLast)
{
    BuildMap(m_Map, FlatRows(5, 5));
    BuildTeam(m_Own, {{"A", 2, 2, 0, 1, 1, 10}}, true);
    // Expansion follows the distance to (0, 0); equal costs go to the node
    // added most recently.
    EXPECT_EQ(MoveTiles(), (Cells{{3, 2}, {2, 3}, {1, 2}, {2, 1}, {2, 2}}));

    Unit().GetMech()->m_iMove = 0;
    EXPECT_EQ(MoveTiles(), (Cells{{2, 2}}));
}

TEST_F(RulesSearchTest, RangeShapeFollowsHeightsHolesAndWalls)
{
    struct Case
    {
        const char* pszWhat;
        std::vector<std::string> rows;
        int iMove, iJump;
        Cells expected; // sorted, own cell included
    };
    const Case cases[] = {
        {"open diamond of radius 2",
         {"00000", "00000", "00000", "00000", "00000"},
         2,
         1,
         {{0, 2}, {1, 1}, {1, 2}, {1, 3}, {2, 0}, {2, 1}, {2, 2}, {2, 3}, {2, 4}, {3, 1}, {3, 2}, {3, 3}, {4, 2}}},
        {"a step of two is not climbed with jump 1, nor jumped down",
         {"00200", "00200", "00000", "00000", "00000"},
         1,
         1,
         {{1, 2}, {2, 2}, {2, 3}, {3, 2}}},
        {"jump 2 climbs the same step",
         {"00200", "00200", "00000", "00000", "00000"},
         1,
         2,
         {{1, 2}, {2, 1}, {2, 2}, {2, 3}, {3, 2}}},
        {"standing high, the step down of two is the same difference",
         {"00000", "00000", "00200", "00000", "00000"},
         1,
         1,
         {{2, 2}}},
        {"holes and impassable cells are never entered or crossed",
         {"00000", "00_00", "0X0_0", "00000", "00000"},
         2,
         1,
         {{1, 3}, {2, 2}, {2, 3}, {2, 4}, {3, 3}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pszWhat);
        BuildMap(m_Map, c.rows);
        BuildTeam(m_Own, {{"A", 2, 2, 0, c.iMove, c.iJump, 10}}, true);
        Cells tiles = MoveTiles();
        EXPECT_EQ(tiles.back(), Cell(2, 2));
        EXPECT_EQ(Sorted(tiles), c.expected);
    }
}

TEST_F(RulesSearchTest, UnitsBlockAndOccupyAsTheirSideAndLifeSay)
{
    // A corridor one cell wide: row 1, walls above and below.
    BuildMap(m_Map, {"XXXXXXX", "0000000", "XXXXXXX"});
    BuildTeam(m_Own, {{"A", 0, 1, 1, 4, 1, 10}, {"Ally", 1, 1, 0, 3, 1, 10}}, true);
    BuildTeam(m_Enemy, {{"Foe", 3, 1, 3, 3, 1, 10}}, false);

    // A living enemy stops the flood; the ally is crossed but is no destination.
    EXPECT_EQ(Sorted(MoveTiles()), (Cells{{0, 1}, {2, 1}}));
    bool bFound = true;
    Path(5, 1, &bFound);
    EXPECT_FALSE(bFound);

    // A dead enemy is walked through, but its cell is still taken.
    m_Enemy.m_pMembers[0].GetMech()->m_iHP = 0;
    EXPECT_EQ(Sorted(MoveTiles()), (Cells{{0, 1}, {2, 1}, {4, 1}}));
    EXPECT_EQ(Path(5, 1), (Cells{{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}));
}

TEST_F(RulesSearchTest, PathRunsFromTheUnitsCellToTheGoalInSteps)
{
    BuildMap(m_Map, {"000000", "0XXXX0", "000000", "0_____", "000000"});
    BuildTeam(m_Own, {{"A", 0, 0, 0, 2, 1, 10}}, true);
    BuildTeam(m_Enemy, {{"Foe", 1, 2, 0, 2, 1, 10}}, false);

    // No move limit in path mode: the walk goes round the wall and the enemy.
    Cells path = Path(2, 2);
    ASSERT_GE(path.size(), 2u);
    EXPECT_EQ(path.front(), Cell(0, 0));
    EXPECT_EQ(path.back(), Cell(2, 2));
    for (size_t i = 1; i < path.size(); ++i)
    {
        int iStep = abs(path[i].first - path[i - 1].first) + abs(path[i].second - path[i - 1].second);
        EXPECT_EQ(iStep, 1) << "between node " << i - 1 << " and " << i;
        EXPECT_NE(path[i], Cell(1, 2));
        EXPECT_NE(m_Map.GetCell(path[i].first, path[i].second)->m_iElevation, -1);
        EXPECT_TRUE(m_Map.GetCell(path[i].first, path[i].second)->m_bPassable);
    }
    EXPECT_EQ(path, (Cells{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {5, 1}, {5, 2}, {4, 2}, {3, 2}, {2, 2}}));

    // The goal is the unit's own cell: a single node.
    EXPECT_EQ(Path(0, 0), (Cells{{0, 0}}));
    // Row 4 lies beyond the holes; the one way there is down column 0.
    EXPECT_EQ(Path(0, 4).back(), Cell(0, 4));
    bool bFound = true;
    Path(2, 1, &bFound); // a wall cell
    EXPECT_FALSE(bFound);
}

TEST_F(RulesSearchTest, AUnitWithoutACellGetsTheGoalAloneAndItsRangeStaysInBounds)
{
    BuildMap(m_Map, FlatRows(3, 3));
    BuildTeam(m_Own, {{"A", -1, -1, 0, 0, 1, 10}}, true);

    SearchNode* pPath = Unit().SearchTiles(&m_Map, 2, 1, &m_Enemy, false, false);
    EXPECT_EQ(ListCells(pPath), (Cells{{2, 1}}));
    Unit().FreeNodeList(pPath);

    // Move 0 would size the range for one cell, yet the flood's node and the
    // own cell make two.
    EXPECT_EQ(MoveTiles(), (Cells{{0, 0}, {-1, -1}}));
}

TEST(RulesSearchNodeLists, LookupsAndTheCheapestNode)
{
    CTeamMember member;
    SearchNode* pC = new SearchNode(3, 0);
    SearchNode* pB = new SearchNode(2, 0);
    SearchNode* pA = new SearchNode(1, 0);
    pA->m_pNext = pB;
    pB->m_pNext = pC;
    pA->m_fF = 2.0f;
    pB->m_fF = 1.5f;
    pC->m_fF = 1.5f;
    EXPECT_EQ(pA->m_fG, -1.0f);
    EXPECT_EQ(pA->m_fH, -1.0f);

    EXPECT_TRUE(member.NodeListContains(2, 0, pA));
    EXPECT_FALSE(member.NodeListContains(0, 2, pA));
    SearchNode* pPrev = pC;
    EXPECT_EQ(member.FindNodeAndPrev(pA, pA, &pPrev), pA);
    EXPECT_EQ(pPrev, nullptr);
    EXPECT_EQ(member.FindNodeAndPrev(pC, pA, &pPrev), pC);
    EXPECT_EQ(pPrev, pB);
    SearchNode stray(1, 0);
    EXPECT_EQ(member.FindNodeAndPrev(&stray, pA, &pPrev), nullptr);
    // Equal costs: the first in list order.
    EXPECT_EQ(member.LowestCostNode(pA), pB);
    EXPECT_EQ(member.LowestCostNode(NULL), nullptr);
    member.FreeNodeList(pA);
}
