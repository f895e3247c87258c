// The computer player's turn on a small hand-made level, with the game's
// generator seeded: which unit goes, where it walks, whom it shoots.
#include "battle_data_helpers.h"
#include "battle_harness.h"
#include "rules_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using turns::BattleHarness;
using turns::Cell;

namespace
{
// What a frame of the computer's turn showed: its state, its unit, the
// cursor, the clock, when the state began, and what the queue held.
struct Step
{
    // Held as a number, so a test can compare it with one state or with a range of states.
    int iState;
    std::string strUnit;
    Cell cursor;
    // Less fStateStart, this is how long the state had lasted when the step was taken.
    float fTime;
    float fStateStart;
    std::vector<int> queued;
};

// The count is written as given and not worked out from strUnits, so the two must agree: one unit
// line goes with 1. END_OF_FILE is added with no line break of its own, so the last unit line has
// to end in one.
std::string Deployment(const std::string& strUnits, int iCount)
{
    return "h1\nh2\nh3\nUnits: " + std::to_string(iCount) + "\n" + strUnits + "END_OF_FILE\n";
}

// Deploy lays out the field and both sides, then ComputerTurn plays the turn and returns its
// record. Deploy has to run first, since it replaces the level's map and teams. It returns void
// because the ASSERT macros need that.
class AITurn : public ::testing::Test
{
protected:
    // A flat 10 x 10 field; the sides come from deployment texts.
    void Deploy(const std::string& strPlayer, int iPlayers, const std::string& strEnemy, int iEnemies)
    {
        // Seeded before the level loads, so random draws during loading repeat from run to run as
        // well.
        CrtSrand(7);
        ASSERT_TRUE(h.LoadLevel(1));
        h.SkipStory();
        rules::BuildMap(*h.Level().m_pMap, rules::FlatRows(10, 10));
        ASSERT_TRUE(h.Level().m_PlayerTeam.LoadDeployment(
            BattleTempFile("ai_player.txt", Deployment(strPlayer, iPlayers)).c_str(), g_pMechDefinitions));
        ASSERT_TRUE(h.Level().m_EnemyTeam.LoadDeployment(
            BattleTempFile("ai_enemy.txt", Deployment(strEnemy, iEnemies)).c_str(), g_pMechDefinitions));
        // Runs once both deployments are in. The side flags and the links between the opponents
        // are then set by hand, with each team pointing at the other.
        h.Level().OnTeamsReplaced();
        h.Level().m_PlayerTeam.m_bPlayerSide = true;
        h.Level().m_PlayerTeam.m_pOpponent = &h.Level().m_EnemyTeam;
        h.Level().m_EnemyTeam.m_bPlayerSide = false;
        h.Level().m_EnemyTeam.m_pOpponent = &h.Level().m_PlayerTeam;
        // Drops whatever loading and the story left behind, so the queue contents in the steps
        // date from the turn itself.
        h.Queue().Clear();
    }

    // Ends the player's turn and plays frames until it comes back; each
    // state the computer enters is a step.
    std::vector<Step> ComputerTurn()
    {
        h.Send(MSG_KeyTurnOver);
        std::vector<Step> steps;
        // At 0.02 s a frame this allows 60 s of game time. A turn that never ends stops here, and
        // the caller's check of m_bPlayerTurn then fails.
        for (int i = 0; i < 3000; ++i)
        {
            // The step is taken before the frame runs, and on every pass of the loop. A state that
            // lasts many frames fills many steps, which is why the tests latch the first match
            // with a flag.
            const CTeamMember* pUnit = h.Logic().m_pSelected;
            // No selected unit gives an empty name. The name is copied into the step, so it does
            // not depend on the unit later.
            steps.push_back(Step{h.State(), pUnit != NULL ? pUnit->GetUnitName() : "", h.Cursor(), g_pTime->GetTime(),
                                 h.Logic().m_fStateStartTime, h.QueuedTypes()});
            // Checked after the step is stored, so the last step shows the state that ended the
            // turn.
            if (h.Logic().m_bPlayerTurn || h.State() == STATE_WinScreen || h.State() == STATE_LoseScreen)
                break;
            h.Frame(0.02f);
        }
        return steps;
    }

    BattleHarness h;
};
} // namespace

// The two stand eight rows apart in column 4. A walk from row 0 to row 4 leaves four rows between
// them, and the shot is made across those.
TEST_F(AITurn, OutOfRangeItWalksFirstThenShootsItsTarget)
{
    Deploy("Name: Target Mech: Assaulter Position: 4 8 Direction: 2\n", 1,
           "Name: Raider Mech: Assaulter Position: 4 0 Direction: 0\n", 1);
    CTeamMember* pTarget = h.Unit("Target");
    CTeamMember* pRaider = h.Unit("Raider");

    // Taken before the turn. The last check allows equal hit points, so the test does not depend
    // on the shot doing damage.
    const int iHP = pTarget->GetHP();
    const std::vector<Step> steps = ComputerTurn();
    ASSERT_TRUE(h.Logic().m_bPlayerTurn);
    // No cell in reach of the rifle: it walks four cells toward its target,
    // keeps its facing (the rifle fires every way) and shoots from there.
    EXPECT_EQ(pRaider->m_Objective.m_pTarget, pTarget);
    EXPECT_EQ(Cell(pRaider->GetColumn(), pRaider->GetRow()), Cell(4, 4));
    EXPECT_EQ(pRaider->GetFacing(), 0);

    bool bWalked = false, bShot = false;
    for (const Step& s : steps)
    {
        // Only the first step in this state is looked at: the walk has just been queued, and the
        // time since the state began is the delay before it.
        if (s.iState == STATE_AIQueryTurnDirection && !bWalked)
        {
            bWalked = true;
            EXPECT_EQ(s.cursor, Cell(4, 4));
            EXPECT_EQ(s.queued.front(), CMD_MoveRobot);
            EXPECT_GE(s.fTime - s.fStateStart, 0.8f) << "the walk starts no sooner than 0.8 s in";
        }
        // The state can show up with nothing queued yet. The first step that holds commands is the
        // one whose delay is measured.
        if (s.iState == STATE_AIQueryShootTarget && !s.queued.empty() && !bShot)
        {
            bShot = true;
            EXPECT_TRUE(bWalked) << "it shoots after the walk";
            // The cursor has moved from the walk's goal to the target's own cell.
            EXPECT_EQ(s.cursor, Cell(4, 8));
            EXPECT_GE(s.fTime - s.fStateStart, 1.5f) << "the shot no sooner than 1.5 s in";
            // The whole queue is searched, since the fire command need not be the first one in it.
            EXPECT_TRUE(std::find(s.queued.begin(), s.queued.end(), CMD_AnimFireWeapon) != s.queued.end());
        }
    }
    EXPECT_TRUE(bWalked);
    EXPECT_TRUE(bShot);
    EXPECT_LE(pTarget->GetHP(), iHP);
}

// First at (2, 2) has Near three rows away in its own column, while Far stands in the opposite
// corner. First can therefore fire without walking.
TEST_F(AITurn, ShootsFirstWhenInRangeAndEachUnitFinishesBeforeTheNext)
{
    Deploy("Name: Near Mech: Assaulter Position: 2 5 Direction: 2\n"
           "Name: Far Mech: Assaulter Position: 9 9 Direction: 2\n",
           2,
           "Name: First Mech: Assaulter Position: 2 2 Direction: 0\n"
           "Name: Second Mech: Striker Position: 7 2 Direction: 0\n",
           2);
    const std::vector<Step> steps = ComputerTurn();
    ASSERT_TRUE(h.Logic().m_bPlayerTurn);
    std::vector<std::string> order;
    // A negative column means no shot has been seen yet.
    Cell firstShot(-1, -1);
    for (const Step& s : steps)
    {
        // Relies on the computer's states being numbered from STATE_AIActionSelect upwards.
        // Repeats in a row are folded into one entry, so going back to First after Second would
        // give three entries and fail the comparison below.
        if (s.iState >= STATE_AIActionSelect && !s.strUnit.empty() && (order.empty() || order.back() != s.strUnit))
            order.push_back(s.strUnit);
        if (s.iState == STATE_AIQueryShootTarget && firstShot.first < 0)
        {
            firstShot = s.cursor;
            EXPECT_EQ(s.strUnit, "First");
            EXPECT_TRUE(s.queued.empty() || s.queued.front() != CMD_MoveRobot) << "it shoots before it walks";
        }
        if (s.iState == STATE_AIQueryTurnDirection && s.strUnit == "First")
        {
            // Had First walked before shooting, firstShot would still hold -1 here.
            EXPECT_GE(firstShot.first, 0) << "it shoots before it walks";
        }
    }
    EXPECT_EQ(order, (std::vector<std::string>{"First", "Second"}));
    EXPECT_EQ(firstShot, Cell(2, 5)) << "Near stands within the rifle's reach";
}

// Plays level 2 twice from the same seed and compares where every unit ended up, as text. A unit
// at column 4, row 5, facing 2 with 7 hit points gives its name followed by "4,5 f2 hp7".
TEST(AIReplay, TheSameSeedPlaysTheSameTurn)
{
    std::vector<std::string> runs[2];
    for (std::vector<std::string>& run : runs)
    {
        // Built anew in each pass, so the second run inherits nothing from the first through the
        // harness.
        BattleHarness other;
        CrtSrand(99);
        ASSERT_TRUE(other.LoadLevel(2));
        other.SkipStory();
        other.Send(MSG_KeyTurnOver);
        for (int i = 0; i < 5000 && !other.Logic().m_bPlayerTurn; ++i)
            other.Frame(0.02f);
        // Player side first, then the enemy, in member order, so equal positions in the two lists
        // describe the same unit.
        for (int t = 0; t < 2; ++t)
        {
            const CTeam& team = t == 0 ? other.Level().m_PlayerTeam : other.Level().m_EnemyTeam;
            for (int i = 0; i < team.GetCount(); ++i)
            {
                const CTeamMember* p = team.GetMember(i);
                run.push_back(std::string(p->GetUnitName()) + " " + std::to_string(p->GetColumn()) + "," +
                              std::to_string(p->GetRow()) + " f" + std::to_string(p->GetFacing()) + " hp" +
                              std::to_string(p->GetHP()));
            }
        }
    }
    EXPECT_EQ(runs[0], runs[1]);
}

// Puts the logic straight into the state that picks a move, with the unit selected by hand and its
// objective emptied.
TEST_F(AITurn, AnObjectiveWithoutATargetLeavesTheUnitInPlace)
{
    Deploy("Name: Target Mech: Assaulter Position: 9 9 Direction: 2\n", 1,
           "Name: Raider Mech: Assaulter Position: 0 0 Direction: 0\n", 1);
    CTeamMember* pRaider = h.Unit("Raider");
    pRaider->m_Objective.m_pTarget = NULL;
    h.Logic().m_bPlayerTurn = false;
    h.Logic().m_pSelected = pRaider;
    h.Logic().QueueStateChange(STATE_AIQueryMoveTarget);
    // One frame lets the queued state change take effect. The cursor then rests on the unit's own
    // cell.
    h.Frame();
    EXPECT_EQ(h.Cursor(), Cell(0, 0));
    // Long enough for a walk to show, if one had been queued.
    h.Run(2.0f);
    EXPECT_EQ(pRaider->GetColumn(), 0);
    EXPECT_EQ(pRaider->GetRow(), 0);
}

TEST(AIFaults, AWalkThatCannotBeMadeStillEndsTheComputersTurn)
{
    BattleHarness h;
    CrtSrand(3);
    ASSERT_TRUE(h.LoadLevel(1));
    h.SkipStory();
    h.Send(MSG_KeyTurnOver);
    // Every walk goes off the map before it starts: it reports its end at
    // once and leaves the unit where it stood.
    int iWalks = 0;
    for (int i = 0; i < 5000 && !h.Logic().m_bPlayerTurn; ++i)
    {
        // The commands are changed in place while they wait in the queue, before the frame that
        // could start them.
        for (const auto& pCommand : h.Queue().GetPending())
        {
            // Arguments 1 and 2 are the goal's column and row. A command already sent to -1 is
            // passed over, so one that waits several frames is counted once.
            if (pCommand->m_iType == CMD_MoveRobot && pCommand->m_aArgs[1] != -1)
            {
                pCommand->m_aArgs[1] = pCommand->m_aArgs[2] = -1;
                ++iWalks;
            }
        }
        h.Frame(0.02f);
    }
    // Without this the test would also pass if the computer never tried to walk.
    EXPECT_GT(iWalks, 0);
    EXPECT_TRUE(h.Logic().m_bPlayerTurn);
}

// The selected unit is already destroyed when the state that picks an action begins. Selection
// must pass to Next within one frame, and the wreck must not be marked as having moved.
TEST_F(AITurn, AUnitDestroyedInItsOwnTurnGetsNoFurtherOrders)
{
    Deploy("Name: Target Mech: Assaulter Position: 9 9 Direction: 2\n", 1,
           "Name: Wreck Mech: Assaulter Position: 0 0 Direction: 0\n"
           "Name: Next Mech: Assaulter Position: 5 0 Direction: 0\n",
           2);
    h.Logic().m_bPlayerTurn = false;
    h.Unit("Wreck")->SetAttacked();
    h.Kill("Wreck");
    h.Logic().m_pSelected = h.Unit("Wreck");
    h.Logic().QueueStateChange(STATE_AIActionSelect);
    h.Frame();
    EXPECT_EQ(h.Logic().m_pSelected, h.Unit("Next"));
    EXPECT_FALSE(h.Unit("Wreck")->HasMoved());
}
