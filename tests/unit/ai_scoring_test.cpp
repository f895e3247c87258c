// The computer player's scores and cell choices on hand-made sides.
#include "rules_support.h"

#include <windows.h>

#include <gtest/gtest.h>

using namespace rules;

namespace
{
// Checks the computer player's choices one function at a time on a small map with two units a
// side. SetUp rebuilds the map, both teams and the shared rifle for each test, so a test may
// change hit points, elevation or objectives freely. The tests call the scoring functions and the
// units' goal methods directly, without running a battle. Where a choice is drawn at random they
// seed the generator first.
class AIScoring : public ::testing::Test
{
protected:
    void SetUp() override
    {
        BuildMap(*m_Level->m_pMap, {"000000", "000000", "006000", "000000", "000000"});
        BuildTeam(m_Level->m_PlayerTeam, {{"P1", 1, 1, 0, 3, 1, 100}, {"P2", 4, 3, 0, 3, 1, 100}}, true);
        BuildTeam(m_Level->m_EnemyTeam, {{"E1", 2, 1, 0, 3, 1, 100}, {"E2", 2, 3, 0, 3, 1, 100}}, false);
        SetWeapon(m_Rifle, "Rifle", 25, 1, 5, true);
        // All four units point at the fixture's one rifle, so a change to it would reach both
        // sides.
        for (CTeam* pTeam : {&m_Level->m_PlayerTeam, &m_Level->m_EnemyTeam})
            for (int i = 0; i < pTeam->GetCount(); ++i)
                pTeam->GetMember(i)->GetMech()->m_pPrimaryWeapon = &m_Rifle;
    }
    CTeamMember* Unit(const char* psz) { return m_Level->FindMemberByName(psz); }

    CScopedLevelManager m_Level;
    CWeapon m_Rifle;
};
} // namespace

TEST_F(AIScoring, TravelCostAndTheNearestLivingUnit)
{
    // Straight distance plus a third of the climb, both truncated.
    EXPECT_EQ(Unit("E1")->TravelCost(Unit("P2")), 2); // sqrt(8) = 2.83
    m_Level->m_pMap->GetCell(4, 3)->m_iElevation = 7;
    // The third is cut to a whole number before the sum: 2.83 + 2 gives 4, while 2.83 + 2.33 would
    // give 5.
    EXPECT_EQ(Unit("E1")->TravelCost(Unit("P2")), 4); // 2.83 + 7 / 3
    EXPECT_EQ(Unit("E1")->NearestAliveMember(m_Level->m_PlayerTeam), Unit("P1"));
    // Zero hit points is what makes a unit dead here; it stays in its team and is passed over.
    Unit("P1")->GetMech()->m_iHP = 0;
    EXPECT_EQ(Unit("E1")->NearestAliveMember(m_Level->m_PlayerTeam), Unit("P2"));
    Unit("P2")->GetMech()->m_iHP = 0;
    EXPECT_EQ(Unit("E1")->NearestAliveMember(m_Level->m_PlayerTeam), nullptr);
}

TEST_F(AIScoring, CellNearTheTargetPrefersItsNeighboursThenItsLines)
{
    // The target in each case is P1 at (1, 1). In the first, (1, 2) is also a neighbour and is
    // listed earlier, yet the left one wins: the order of sides counts before the order of the
    // list. In the third, (3, 3) is nearer, 2.83 against 4, but (5, 1) shares the target's row.
    struct Case
    {
        const char* pszWhat;
        std::vector<Cell> cells;
        Cell expected;
    } aCases[] = {
        {"a neighbour, in the order left, right, below, above", {{3, 5}, {1, 2}, {0, 1}}, {0, 1}},
        {"the first entry's plain distance", {{4, 4}, {5, 5}}, {4, 4}},
        {"a later entry on the target's row wins by 30", {{3, 3}, {5, 1}}, {5, 1}},
        {"equal scores keep the first", {{1, 4}, {1, 4}}, {1, 4}},
    };
    for (const Case& c : aCases)
    {
        std::vector<SearchNode> nodes;
        for (const Cell& cell : c.cells)
            nodes.push_back(SearchNode(cell.first, cell.second));
        EXPECT_EQ(ChooseCellNearTarget(static_cast<int>(nodes.size()), nodes.data(), Unit("P1")), c.expected)
            << c.pszWhat;
    }
    const SearchNode one(2, 2);
    EXPECT_EQ(ChooseCellNearTarget(1, &one, nullptr), Cell(-1, -1)) << "no target: no cell";
}

TEST_F(AIScoring, AttackCellsScoreTargetsAndSpareTheOwnSide)
{
    CTeamMember* pE1 = Unit("E1");
    pE1->m_Objective.m_pTarget = Unit("P2");
    // The rifle's area is its target cell alone.
    const SearchNode cells[] = {SearchNode(2, 3), SearchNode(2, 1), SearchNode(1, 1), SearchNode(4, 3)};
    const CTeam& own = m_Level->m_EnemyTeam;
    const CTeam& other = m_Level->m_PlayerTeam;
    CLevelMap* pMap = m_Level->m_pMap;
    EXPECT_EQ(ChooseBestAttackCell(2, cells, pE1, own, other, pMap), Cell(-1, -1)) << "an ally and itself only";
    EXPECT_EQ(ChooseBestAttackCell(4, cells, pE1, own, other, pMap), Cell(4, 3)) << "the objective scores 4";
    EXPECT_EQ(GetBestAttackScore(4, cells, pE1, own, other, pMap), 4);
    // The objective still points at P2, but a dead unit earns no score, which leaves P1's cell as
    // the best.
    Unit("P2")->GetMech()->m_iHP = 0;
    EXPECT_EQ(ChooseBestAttackCell(4, cells, pE1, own, other, pMap), Cell(1, 1)) << "the living count";
    // Zero is the score that goes with the (-1, -1) cell above.
    EXPECT_EQ(GetBestAttackScore(2, cells, pE1, own, other, pMap), 0);
}

TEST_F(AIScoring, ObjectivesKeepALivingTargetAndDrawOnlyWhenOneLives)
{
    CTeamMember* pE1 = Unit("E1");
    // Fixes the draw; either player unit may come out, so only the presence of a target is
    // checked.
    CrtSrand(5);
    pE1->ChooseGoal(&m_Level->m_PlayerTeam, m_Level->m_AIManager.GetGoalLists());
    CTeamMember* pTarget = pE1->m_Objective.m_pTarget;
    ASSERT_NE(pTarget, nullptr);
    EXPECT_EQ(pE1->m_Objective.m_iKind, 0);
    pE1->ChooseGoal(&m_Level->m_PlayerTeam, m_Level->m_AIManager.GetGoalLists());
    EXPECT_EQ(pE1->m_Objective.m_pTarget, pTarget) << "kept while it lives";

    // A beaten side: the objective stays and no number is drawn.
    Unit("P1")->GetMech()->m_iHP = 0;
    Unit("P2")->GetMech()->m_iHP = 0;
    CrtSrand(5);
    // Takes the number that follows the seed and then seeds again. A single draw inside
    // PickRandomTarget would shift the sequence, and the last check would see a different number.
    const int iNext = CrtRand();
    CrtSrand(5);
    pE1->PickRandomTarget(&m_Level->m_PlayerTeam);
    EXPECT_EQ(pE1->m_Objective.m_pTarget, pTarget);
    EXPECT_EQ(CrtRand(), iNext);

    // Support: the last damaged ally other than itself, else the side's first.
    pE1->PickSupportTarget(&m_Level->m_EnemyTeam);
    // E1 is the first unit of its side, so the fallback names the chooser itself.
    EXPECT_EQ(pE1->m_Objective.m_pTarget, pE1) << "nobody hurt: the first unit";
    EXPECT_EQ(pE1->m_Objective.m_iKind, 1);
    Unit("E2")->GetMech()->m_iHP = 40;
    // A support target is kept only while it is hurt: E1 at full health gives way to E2 at 40, and
    // E2 is dropped again once it is back at 100.
    pE1->ChooseGoal(&m_Level->m_EnemyTeam, m_Level->m_AIManager.GetGoalLists());
    EXPECT_EQ(pE1->m_Objective.m_pTarget, Unit("E2"));
    Unit("E2")->GetMech()->m_iHP = 100;
    pE1->ChooseGoal(&m_Level->m_EnemyTeam, m_Level->m_AIManager.GetGoalLists());
    EXPECT_EQ(pE1->m_Objective.m_pTarget, pE1) << "mended: a new choice";
}

TEST_F(AIScoring, TheBoardGrantsRequestsUpToItsLimit)
{
    CAIManager& board = m_Level->m_AIManager;
    // Offered by a unit other than E1 (the ids here are not registered ones).
    GoalEntry* pGoal = board.CreateGoal(0, 1, Unit("P2"), 5.0f, Unit("E1")->GetObjectId() + 1, Unit("E2"));
    board.AddGoal(0, pGoal);
    // Starts from zero, so the 5 read further down can only have come from the granted goal.
    Unit("E1")->m_Goal.m_fWeight = 0.0f;
    Unit("E1")->ChooseGoal(&m_Level->m_PlayerTeam, board.GetGoalLists());
    // Choosing only files a request with the entry; the objective and weight are read after
    // UpdateGoals has handed out the grants.
    ASSERT_NE(pGoal->m_pRequests, nullptr);
    board.UpdateGoals();
    EXPECT_EQ(Unit("E1")->m_Objective.m_pTarget, Unit("P2"));
    EXPECT_FLOAT_EQ(Unit("E1")->m_Goal.m_fWeight, 5.0f);
    EXPECT_EQ(board.GetGoalLists()[0], nullptr) << "granted to its limit, then removed";
}
