// Every shipped level played to its end: a scripted player gives each of its
// units the orders a person would (through the battle's own messages), the
// computer plays the other side, and the battle must end within a bound.
#include "battle/Weapon.h"
#include "battle_harness.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

using turns::BattleHarness;
using turns::Cell;

namespace
{
// Plays whole battles by message and checks how they end. For each seed PlayLevel builds a fresh
// harness, seeds the generator and loads the level, then alternates ScriptedPlayer::PlayTurn with
// plain frames until the player may act again. The player works on the harness it was given by
// reference: it sets the cursor, sends a message and reads the state to learn whether the order
// was taken. The final state and the units left go back to the test in an Outcome.
const int MAX_ROUNDS = 60;

int Distance(int c0, int r0, int c1, int r1)
{
    // Counted in steps along columns and rows, not as a straight line: from (1, 1) to (4, 3) it is
    // 3 + 2 = 5.
    return abs(c0 - c1) + abs(r0 - r1);
}

class ScriptedPlayer
{
public:
    // Keeps only a reference, so the harness has to outlive the player.
    explicit ScriptedPlayer(BattleHarness& harness) : h(harness) {}

    // One player turn: every unit that can act, in team order.
    void PlayTurn()
    {
        CTeam& team = h.Level().m_PlayerTeam;
        // The turn and the end are checked again before each unit, because the previous unit's
        // shot may have finished the battle.
        for (int i = 0; i < team.GetCount() && h.Logic().m_bPlayerTurn && !IsOver(); ++i)
        {
            CTeamMember* pUnit = team.GetMember(i);
            if (pUnit->IsDead() || (pUnit->HasMoved() && pUnit->HasAttacked()))
                continue;
            // Units are picked only from this state; a click in another one would not select.
            if (h.State() != STATE_QueryCharacter)
                continue;
            h.ClickCell(pUnit->GetColumn(), pUnit->GetRow());
            if (h.State() != STATE_ActionSelect)
                continue;
            // A unit that can shoot from where it stands does so and stays there. Walking is for
            // those without a target, and they get a second try from the new cell.
            if (!TryAttack(pUnit) && !pUnit->HasMoved())
            {
                Walk(pUnit);
                if (h.State() == STATE_ActionSelect && !pUnit->HasAttacked())
                    TryAttack(pUnit);
            }
            h.RunUntilIdle();
            // Closes a menu left open by a unit with nothing more to do. Otherwise the state check
            // at the top of the loop would pass over the units after it.
            if (h.State() == STATE_ActionSelect)
                h.Send(MSG_KeyEsc);
            h.Frame();
        }
        // The turn may already have passed by itself, so it is ended by hand only while it is
        // still the player's.
        if (h.Logic().m_bPlayerTurn && h.State() == STATE_QueryCharacter && !IsOver())
            h.Send(MSG_KeyTurnOver);
    }

    bool IsOver() const { return h.State() == STATE_WinScreen || h.State() == STATE_LoseScreen; }

    int m_iShots = 0;
    int m_iRound = 0;

private:
    // Equal distances keep the unit earlier in the team; NULL when no enemy is alive.
    const CTeamMember* NearestEnemy(const CTeamMember* pUnit) const
    {
        const CTeam& enemies = h.Level().m_EnemyTeam;
        const CTeamMember* pBest = NULL;
        int iBest = INT_MAX;
        for (int i = 0; i < enemies.GetCount(); ++i)
        {
            const CTeamMember* p = enemies.GetMember(i);
            const int d = Distance(p->GetColumn(), p->GetRow(), pUnit->GetColumn(), pUnit->GetRow());
            if (!p->IsDead() && d < iBest)
            {
                pBest = p;
                iBest = d;
            }
        }
        return pBest;
    }

    // Fires at the weakest enemy in range, or mends a damaged ally; the
    // special weapon first when the rage allows it.
    bool TryAttack(CTeamMember* pUnit)
    {
        // When the special weapon finds no target, the call falls through to the primary one.
        if (pUnit->GetRP() >= 100 && pUnit->GetSpecialWeapon() != NULL && TryAttackWith(pUnit, true))
            return true;
        return TryAttackWith(pUnit, false);
    }

    bool TryAttackWith(CTeamMember* pUnit, bool bSpecial)
    {
        if (bSpecial)
        {
            // The special weapon is chosen through the menu focus and Enter, the primary one by
            // its own key.
            h.Level().m_iGearFocus = 2;
            h.Send(MSG_KeyEnter);
        }
        else
        {
            h.Send(MSG_KeyAttack);
        }
        if (h.State() != STATE_QueryShootTarget)
            return false;
        const CWeapon* pWeapon = bSpecial ? pUnit->GetSpecialWeapon() : pUnit->GetPrimaryWeapon();
        // Negative damage marks a weapon that mends, which turns the search to the player's own
        // team.
        const bool bHeals = pWeapon->m_iDamage < 0;
        const CTeam& targets = bHeals ? h.Level().m_PlayerTeam : h.Level().m_EnemyTeam;
        // A column of -1 stands for no target found.
        Cell best(-1, -1);
        int iBestHP = INT_MAX;
        for (const Cell& cell : h.Tiles())
        {
            const CTeamMember* p = targets.AliveMemberAt(cell);
            if (p == NULL || p == pUnit || (bHeals && p->GetHP() >= p->GetMaxHP()))
                continue;
            if (p->GetHP() < iBestHP)
            {
                best = cell;
                iBestHP = p->GetHP();
            }
        }
        // Backs out of targeting, so that a walk or the other weapon can still be tried.
        if (best.first < 0)
        {
            h.Send(MSG_KeyEsc);
            return false;
        }
        h.Logic().m_iCursorColumn = best.first;
        h.Logic().m_iCursorRow = best.second;
        h.Send(MSG_KeyEnter);
        // Counts mending as well as firing.
        ++m_iShots;
        h.RunUntilIdle();
        return true;
    }

    // The nearest damaged ally for a healer, else the nearest enemy.
    const CTeamMember* WalkGoal(const CTeamMember* pUnit) const
    {
        if (pUnit->GetPrimaryWeapon()->m_iDamage >= 0)
            return NearestEnemy(pUnit);
        const CTeam& allies = h.Level().m_PlayerTeam;
        const CTeamMember* pBest = NULL;
        int iBest = INT_MAX;
        for (int i = 0; i < allies.GetCount(); ++i)
        {
            const CTeamMember* p = allies.GetMember(i);
            const int d = Distance(p->GetColumn(), p->GetRow(), pUnit->GetColumn(), pUnit->GetRow());
            if (p != pUnit && !p->IsDead() && p->GetHP() < p->GetMaxHP() && d < iBest)
            {
                pBest = p;
                iBest = d;
            }
        }
        // With nobody hurt, a healer follows the nearest enemy like the others.
        return pBest != NULL ? pBest : NearestEnemy(pUnit);
    }

    // Toward its goal, keeping the weapon's least range, then facing it. The
    // side holds its ground until an enemy comes within a walk and a shot.
    void Walk(CTeamMember* pUnit)
    {
        const CTeamMember* pEnemy = WalkGoal(pUnit);
        const CTeamMember* pNearest = NearestEnemy(pUnit);
        if (pEnemy == NULL || pNearest == NULL)
            return;
        // With a move range of 4 and a weapon range of 5 the reach is 11, so an enemy 12 steps
        // away is left alone through round 7. From round 8 the unit advances anyway, which keeps
        // two waiting sides from using up the rounds. A healer on its way to an ally is not held
        // back.
        const int iReach = pUnit->GetMoveRange() + pUnit->GetPrimaryWeapon()->m_iMaxRange + 2;
        if (pEnemy == pNearest && m_iRound < 8 &&
            Distance(pNearest->GetColumn(), pNearest->GetRow(), pUnit->GetColumn(), pUnit->GetRow()) > iReach)
            return;
        h.Send(MSG_KeyMove);
        if (h.State() != STATE_QueryMoveTarget)
            return;
        const int iMinRange = pUnit->GetPrimaryWeapon()->m_iMinRange;
        // Starts as the unit's own cell, which stays the choice when no free tile is offered.
        Cell best(pUnit->GetColumn(), pUnit->GetRow());
        int iBest = INT_MAX;
        for (const Cell& cell : h.Tiles())
        {
            if (h.Level().IsCellOccupied(cell.first, cell.second))
                continue;
            const int d = Distance(cell.first, cell.second, pEnemy->GetColumn(), pEnemy->GetRow());
            // Cells that are too close stay possible but come last: for a least range of 2,
            // distance 1 scores 101 and distance 2 scores 2.
            const int iScore = d < iMinRange ? 100 + d : d;
            if (iScore < iBest)
            {
                best = cell;
                iBest = iScore;
            }
        }
        h.Logic().m_iCursorColumn = best.first;
        h.Logic().m_iCursorRow = best.second;
        h.Send(MSG_KeyEnter);
        if (h.State() != STATE_QueryTurnDirection)
        {
            h.Send(MSG_KeyEsc);
            return;
        }
        // The walk has to finish first, since the facing is worked out from the cell the unit
        // reached.
        h.RunUntilIdle();
        const int dc = pEnemy->GetColumn() - pUnit->GetColumn();
        const int dr = pEnemy->GetRow() - pUnit->GetRow();
        // Faces along the longer axis, columns on a tie: dc = -3 and dr = 2 gives left. A larger
        // row counts as up.
        if (abs(dc) >= abs(dr))
            h.Send(dc > 0 ? MSG_KeyRight : MSG_KeyLeft);
        else
            h.Send(dr > 0 ? MSG_KeyUp : MSG_KeyDown);
        h.RunUntilIdle();
    }

    BattleHarness& h;
};

class AILevels : public ::testing::TestWithParam<int>
{};

// Result of one game; bWon is false for an unfinished game too, so read bEnded first.
struct Outcome
{
    bool bEnded;
    bool bWon;
    int iRounds;
    int iPlayerLeft, iPlayerCount, iEnemyLeft, iEnemyCount;
    int iShots;
};

Outcome PlayLevel(int iLevel, unsigned int uiSeed)
{
    // All zero, so a level that fails to load comes back as not ended and fails the test's first
    // check.
    Outcome outcome = {};
    BattleHarness h;
    CrtSrand(uiSeed);
    if (!h.LoadLevel(iLevel))
        return outcome;
    h.SkipStory();
    ScriptedPlayer player(h);
    while (!player.IsOver() && outcome.iRounds < MAX_ROUNDS)
    {
        ++outcome.iRounds;
        player.m_iRound = outcome.iRounds;
        // At 0.02 seconds a frame this allows 1200 seconds of game time, so a stuck turn cannot
        // hang the test.
        player.PlayTurn();
        // The computer's turn, until the player may act again or the battle ends.
        for (int i = 0; i < 60000 && !player.IsOver(); ++i)
        {
            // The queue must be idle as well, or the next orders would be sent while commands are
            // still running.
            if (h.Logic().m_bPlayerTurn && h.State() == STATE_QueryCharacter && !h.Queue().IsBusy())
                break;
            h.Frame(0.02f);
        }
    }
    outcome.bEnded = player.IsOver();
    outcome.bWon = h.State() == STATE_WinScreen;
    outcome.iShots = player.m_iShots;
    outcome.iPlayerCount = h.Level().m_PlayerTeam.GetCount();
    outcome.iEnemyCount = h.Level().m_EnemyTeam.GetCount();
    for (int i = 0; i < outcome.iPlayerCount; ++i)
        outcome.iPlayerLeft += h.Level().m_PlayerTeam.GetMember(i)->IsDead() ? 0 : 1;
    for (int i = 0; i < outcome.iEnemyCount; ++i)
        outcome.iEnemyLeft += h.Level().m_EnemyTeam.GetMember(i)->IsDead() ? 0 : 1;
    return outcome;
}
} // namespace

// Six games a level, each with its own seed: every game ends, the player
// wins some, and the level costs it units.
TEST_P(AILevels, AScriptedPlayerAndTheComputerPlayTheLevelToItsEnd)
{
    const int iLevel = GetParam();
    int iWins = 0;
    bool bCostly = false;
    for (unsigned int uiSeed = 1; uiSeed <= 6; ++uiSeed)
    {
        SCOPED_TRACE(uiSeed);
        const Outcome o = PlayLevel(iLevel, uiSeed);
        printf("level %d, seed %u: %s after %d rounds (player units left %d of %d, enemy %d of %d; %d shots)\n", iLevel,
               uiSeed, !o.bEnded ? "unfinished" : (o.bWon ? "won" : "lost"), o.iRounds, o.iPlayerLeft, o.iPlayerCount,
               o.iEnemyLeft, o.iEnemyCount, o.iShots);
        // Leaves the test at the first unfinished game; the remaining seeds are not played.
        ASSERT_TRUE(o.bEnded) << "still running after " << MAX_ROUNDS << " rounds";
        EXPECT_EQ(o.bWon ? o.iEnemyLeft : o.iPlayerLeft, 0) << "the loser has no unit left";
        EXPECT_GT(o.iRounds, 1) << "not over at once";
        iWins += o.bWon ? 1 : 0;
        // Once set it stays set, and a lost game counts as costly too.
        bCostly = bCostly || o.iPlayerLeft < o.iPlayerCount;
    }
    RecordProperty("wins", iWins);
    EXPECT_GE(iWins, 1) << "the level can be won";
    EXPECT_TRUE(bCostly) << "and not without losses";
}

INSTANTIATE_TEST_SUITE_P(ShippedLevels, AILevels, ::testing::Values(1, 2, 3, 4, 5));
