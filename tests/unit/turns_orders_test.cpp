#include "battle/Mech.h"
#include "battle/ScriptCommand.h"
#include "battle_harness.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace turns;

namespace
{
bool Contains(const std::vector<Cell>& cells, Cell cell)
{
    return std::find(cells.begin(), cells.end(), cell) != cells.end();
}

// Level 1 after its story, with a unit's gear menu open.
class TurnsOrders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CrtSrand(11);
        ASSERT_TRUE(h.LoadLevel(1));
        h.SkipStory();
        ASSERT_EQ(h.State(), STATE_QueryCharacter);
    }

    // Needs STATE_QueryCharacter and a unit with an action left, since a finished unit opens no
    // menu. A failed assertion leaves only this helper, and the calling test goes on.
    void Open(const char* pszName)
    {
        CTeamMember* pUnit = h.Unit(pszName);
        h.ClickCell(pUnit->GetColumn(), pUnit->GetRow());
        ASSERT_EQ(h.State(), STATE_ActionSelect);
        ASSERT_EQ(h.Logic().m_pSelected, pUnit);
    }

    // Where the HUD drew the gear buttons and the facing arrows.
    void LayOutHud()
    {
        // The values are x, y pairs in the order move, special, primary, so the move button lies
        // at (0.80, 0.70) and the primary button at (0.90, 0.50).
        const float afButtons[6] = {0.80f, 0.70f, 0.85f, 0.60f, 0.90f, 0.50f};
        std::copy(afButtons, afButtons + 6, h.Level().m_afButtonPos);
        // Four x, y pairs, one for each facing. The second pair, (0.6, 0.8), belongs to facing 1.
        const float afArrows[8] = {0.5f, 0.7f, 0.6f, 0.8f, 0.5f, 0.9f, 0.4f, 0.8f};
        std::copy(afArrows, afArrows + 8, h.Level().m_afArrowPos);
    }

    BattleHarness h;
};
} // namespace

TEST_F(TurnsOrders, WalkThenFacingThenUndoMove)
{
    CFixtureSounds sounds(IV_SOURCE_DIR "/tests/fixtures/music");
    Open("Brawler");
    EXPECT_EQ(h.Cursor(), Cell(13, 1));
    EXPECT_EQ(h.Level().m_iGearFocus, 1);
    EXPECT_EQ(h.Level().m_iTooltip, 6);
    EXPECT_FALSE(h.Level().m_bGearAtRest);
    EXPECT_EQ(sounds.Take(), 7) << "the gears' sound";

    h.Send(MSG_KeyMove);
    ASSERT_EQ(h.State(), STATE_QueryMoveTarget);
    EXPECT_EQ(h.Level().m_iTooltip, 4);
    ASSERT_TRUE(Contains(h.Tiles(), Cell(13, 3)));

    // Cells with a unit on them (a wreck too) or out of reach are refused.
    h.Kill("Sparks");
    for (Cell refused : {Cell(11, 2), Cell(9, 1), Cell(13, 15)})
    {
        SCOPED_TRACE(refused.first * 100 + refused.second);
        h.ClickCell(refused.first, refused.second);
        EXPECT_EQ(h.State(), STATE_QueryMoveTarget);
        EXPECT_FALSE(h.Queue().IsBusy());
    }

    h.ClickCell(13, 3);
    ASSERT_EQ(h.State(), STATE_QueryTurnDirection);
    EXPECT_EQ(h.Logic().m_iTileCount, 0);
    EXPECT_EQ(h.Logic().m_pLastActor, h.Unit("Brawler"));
    ASSERT_EQ(h.QueuedTypes(), std::vector<int>{CMD_MoveRobot});
    EXPECT_TRUE(h.Queue().GetPending().front()->m_bWait);

    // No facing until the walk has arrived, by key or by arrow. Without
    // robots a walk arrives in the frame that starts it, so these come
    // while it is still on the queue.
    LayOutHud();
    h.Send(MSG_KeyRight);
    h.Click(0.6f, 0.8f);
    EXPECT_EQ(h.State(), STATE_QueryTurnDirection);
    EXPECT_EQ(h.Level().m_iArrowHighlight, 0);
    ASSERT_TRUE(h.RunUntilIdle());
    EXPECT_EQ(h.Cursor(), Cell(13, 3));
    EXPECT_EQ(h.Unit("Brawler")->GetColumn(), 13);
    EXPECT_EQ(h.Unit("Brawler")->GetRow(), 3);
    EXPECT_TRUE(h.Unit("Brawler")->HasMoved());

    h.Mouse(0.6f, 0.8f, false);
    EXPECT_EQ(h.Level().m_iArrowHighlight, 2);
    h.Click(0.6f, 0.8f);
    EXPECT_EQ(h.Unit("Brawler")->GetFacing(), 1);
    EXPECT_EQ(h.State(), STATE_ActionSelect);
    EXPECT_EQ(h.Level().m_iArrowHighlight, 0);
    ASSERT_TRUE(h.RunUntilIdle()) << "the walk cycle resumes at once";

    // The move button is now "Undo Move", with the key focus on it. The
    // robots stand where the units do now.
    ASSERT_TRUE(h.CreateRobots());
    ASSERT_EQ(h.Level().m_iGearFocus, 1);
    h.Send(MSG_KeyEnter);
    EXPECT_EQ(h.State(), STATE_ActionSelect);
    EXPECT_EQ(h.Unit("Brawler")->GetColumn(), 13);
    EXPECT_EQ(h.Unit("Brawler")->GetRow(), 1);
    EXPECT_EQ(h.Unit("Brawler")->GetFacing(), 0);
    EXPECT_FALSE(h.Unit("Brawler")->HasMoved());
    // The robot is back on its cell at once.
    D3DXVECTOR3 vRobot;
    h.App().m_MechManager.FindByName("Brawler")->GetPosition(&vRobot);
    EXPECT_EQ(vRobot, D3DXVECTOR3(27.0f, static_cast<float>(h.Level().m_pMap->GetElevation(13, 1)), 3.0f));
    h.Send(MSG_KeyMove);
    EXPECT_EQ(h.State(), STATE_QueryMoveTarget) << "it can move again this turn";
}

TEST_F(TurnsOrders, MoveInPlaceNeedsNoWaitAndOnlyTheLastActorMayUndo)
{
    LayOutHud();
    Open("Rook");
    const int iFacing = h.Unit("Rook")->GetFacing();
    h.Send(MSG_KeyMove);
    h.Send(MSG_KeyEnter); // the cursor is on Rook itself
    ASSERT_EQ(h.State(), STATE_QueryTurnDirection);
    EXPECT_TRUE(h.Unit("Rook")->HasMoved());
    // A move to the unit's own cell queues no walk, so the facing can be chosen in the same
    // moment.
    EXPECT_FALSE(h.Queue().IsBusy());
    h.Send(MSG_KeyLeft);
    EXPECT_EQ(h.Unit("Rook")->GetFacing(), 3);
    ASSERT_EQ(h.State(), STATE_ActionSelect);
    h.RunUntilIdle();

    // Another unit is the last actor now: Rook's move button offers nothing.
    h.Logic().m_pLastActor = h.Unit("Sparks");
    h.Click(0.80f, 0.70f);
    EXPECT_EQ(h.Unit("Rook")->GetFacing(), 3);
    EXPECT_TRUE(h.Unit("Rook")->HasMoved());

    // Nor after an attack.
    h.Logic().m_pLastActor = h.Unit("Rook");
    // Undo needs three things at once: the unit has moved, it is the last actor and it has not
    // attacked. The case above breaks the second condition, this one the third.
    h.Unit("Rook")->SetAttacked();
    h.Click(0.80f, 0.70f);
    EXPECT_TRUE(h.Unit("Rook")->HasMoved());
    // The flag is cleared directly to bring the unit back to where undo is allowed. If the clicks
    // above closed the menu, it is opened again first.
    h.Unit("Rook")->m_bAttacked = false;
    if (h.State() != STATE_ActionSelect)
        Open("Rook");

    h.Click(0.80f, 0.70f);
    EXPECT_EQ(h.Unit("Rook")->GetFacing(), iFacing) << "a move in place undoes to the facing of the turn's start";
    EXPECT_FALSE(h.Unit("Rook")->HasMoved());
}

TEST_F(TurnsOrders, GearFocusAndButtonsFollowWhatTheUnitCanDo)
{
    LayOutHud();
    struct Case
    {
        int iRage;
        int iFocusAfterUp;
        bool bUsePrimary;
    };
    // One point of rage decides the case. At 99 the Up key skips the special button and stops at
    // primary (3); at 100 it stops at special (2), and Enter then prepares that weapon.
    for (const Case& c : {Case{99, 3, true}, Case{100, 2, false}})
    {
        SCOPED_TRACE(c.iRage);
        h.Unit("El_Director")->GetMech()->m_iRP = c.iRage;
        Open("El_Director");
        h.Send(MSG_KeyUp);
        EXPECT_EQ(h.Level().m_iGearFocus, c.iFocusAfterUp);
        // The focus counts from 1 and the highlight array from 0, so focus 3 lights entry 2.
        EXPECT_TRUE(h.Level().m_abButtonHighlighted[c.iFocusAfterUp - 1]);
        EXPECT_FALSE(h.Level().m_abButtonHighlighted[0]);
        h.Send(MSG_KeyEnter);
        ASSERT_EQ(h.State(), STATE_QueryShootTarget);
        EXPECT_EQ(h.Logic().m_bUsePrimary, c.bUsePrimary);
        EXPECT_GT(h.Logic().m_iTileCount, 0);
        h.Send(MSG_KeyEsc);
        ASSERT_EQ(h.State(), STATE_ActionSelect);
        EXPECT_EQ(h.Logic().m_iTileCount, 0);
        // Hovering the special button: only with the rage for it.
        h.Mouse(0.85f, 0.60f, false);
        EXPECT_EQ(h.Level().m_abButtonHighlighted[1], c.iRage >= 100);
        h.Send(MSG_KeyEsc);
        ASSERT_EQ(h.State(), STATE_QueryCharacter);
    }

    // Hovering primary, which is tested before special and move, leaves the focus at 0.
    Open("El_Director");
    h.Mouse(0.90f, 0.50f, false);
    EXPECT_TRUE(h.Level().m_abButtonHighlighted[2]);
    EXPECT_EQ(h.Level().m_iGearFocus, 0);
    // With the focus at 0 no button is chosen, so Enter must leave the menu as it is.
    h.Send(MSG_KeyEnter);
    EXPECT_EQ(h.State(), STATE_ActionSelect);
    // The attack key always prepares the primary weapon; the tab's right part goes back.
    h.Send(MSG_KeyAttack);
    EXPECT_EQ(h.State(), STATE_QueryShootTarget);
    EXPECT_TRUE(h.Logic().m_bUsePrimary);
    h.Click(0.97f, 0.99f);
    EXPECT_EQ(h.State(), STATE_ActionSelect);
    // The tab goes back one step per click: the first left aiming for the menu, and this one
    // closes the menu and drops the selection.
    h.Click(0.97f, 0.99f);
    EXPECT_EQ(h.State(), STATE_QueryCharacter);
    EXPECT_EQ(h.Logic().m_pSelected, nullptr);
}

TEST_F(TurnsOrders, AimingAndFiring)
{
    // El_Director stands on (9, 1), so the three Up keys below bring the cursor from row 1 to row
    // 4 and onto Raider_1.
    h.Unit("Raider_1")->GetMech()->SetTile(9, 4);
    Open("El_Director");
    h.Send(MSG_KeyAttack);
    ASSERT_EQ(h.State(), STATE_QueryShootTarget);
    ASSERT_TRUE(Contains(h.Tiles(), Cell(9, 4)));

    // Keys aim whether in range or not; the area follows the cursor each frame.
    h.Send(MSG_KeyUp);
    h.Send(MSG_KeyUp);
    h.Send(MSG_KeyUp);
    EXPECT_EQ(h.Logic().m_pTarget, h.Unit("Raider_1"));
    // The target changes with the message, but the area tiles are worked out during the frame, so
    // one has to pass before they are counted.
    h.Frame();
    EXPECT_GT(h.Logic().m_iAreaTileCount, 0);
    h.HoverCell(19, 19);
    EXPECT_EQ(h.Logic().m_pTarget, nullptr);
    h.Frame();
    EXPECT_EQ(h.Logic().m_iAreaTileCount, 0);

    const int iHP = h.Unit("Raider_1")->GetHP();
    h.ClickCell(9, 4);
    EXPECT_TRUE(h.Unit("El_Director")->HasAttacked());
    EXPECT_EQ(h.Logic().m_pLastActor, h.Unit("El_Director"));
    EXPECT_EQ(h.State(), STATE_ActionSelect) << "it can still move";
    EXPECT_TRUE(h.Queue().IsBusy());
    // A shot may miss, so the hit points may stay the same but must not rise.
    EXPECT_LE(h.Unit("Raider_1")->GetHP(), iHP);
    h.Send(MSG_KeyAttack);
    EXPECT_EQ(h.State(), STATE_ActionSelect) << "one attack per turn";

    // Moving afterwards ends the unit's order in unit selection.
    ASSERT_TRUE(h.RunUntilIdle());
    // Move, Enter on the unit's own cell and a facing key use up the move. With the attack already
    // spent, no order remains.
    h.Send(MSG_KeyMove);
    h.Send(MSG_KeyEnter);
    h.Send(MSG_KeyDown);
    EXPECT_EQ(h.State(), STATE_QueryCharacter);
    EXPECT_EQ(h.Logic().m_pSelected, nullptr);
}

TEST_F(TurnsOrders, TheShotThatDestroysTheLastEnemyWaitsForTheVictoryScreen)
{
    h.Kill("Raider_2");
    h.Kill("Raider_3");
    h.Unit("Raider_1")->GetMech()->SetTile(9, 3);
    h.Unit("Raider_1")->GetMech()->m_iHP = 1;
    Open("El_Director");
    ASSERT_TRUE(h.CreateRobots());
    h.Send(MSG_KeyAttack);
    // Fire until the rifle hits; each miss gives the turn back to the gear.
    for (int i = 0; i < 20 && !h.Unit("Raider_1")->IsDead(); ++i)
    {
        h.Logic().m_iCursorColumn = 9;
        h.Logic().m_iCursorRow = 3;
        h.Send(MSG_KeyEnter);
        if (h.Unit("Raider_1")->IsDead())
            break;
        h.RunUntilIdle();
        h.Unit("El_Director")->BeginTurn();
        h.Logic().QueueStateChange(STATE_QueryShootTarget);
        h.Frame();
    }
    ASSERT_TRUE(h.Unit("Raider_1")->IsDead());
    EXPECT_EQ(h.State(), STATE_QueryShootTarget);
    EXPECT_FLOAT_EQ(h.Level().m_fBannerTimer, 20.0f);
    // The living robots jump for joy, held; the wrecks do not.
    CAMechManager& robots = h.App().m_MechManager;
    for (int i = 0; i < robots.GetMechCount(); ++i)
    {
        const CAMech& robot = *robots.GetMech(i);
        SCOPED_TRACE(robot.GetTeamMember()->GetUnitName());
        const bool bJumping = robot.IsAnimating() && robot.m_eAnimation == ANIM_Jump && robot.m_bHold;
        EXPECT_EQ(bJumping, !robot.GetTeamMember()->IsDead());
    }
    ASSERT_TRUE(h.RunUntilIdle());
    h.Frame();
    EXPECT_EQ(h.State(), STATE_WinScreen);
}

TEST_F(TurnsOrders, AUnitDestroyedByItsOwnShotGetsNoFurtherOrders)
{
    // A thermal blast at a diagonal cell two steps away catches its own cell.
    CTeamMember* pBrawler = h.Unit("Brawler");
    pBrawler->GetMech()->m_pPrimaryWeapon = g_pWeaponDefinitions->Find("Thermal_Blast");
    ASSERT_NE(pBrawler->GetPrimaryWeapon(), nullptr);
    // A shot may fail to destroy the shooter, so up to 40 are tried. Each round restores the
    // actions, sets one hit point and lets the queue empty before the menu is opened.
    for (int i = 0; i < 40 && !pBrawler->IsDead(); ++i)
    {
        pBrawler->BeginTurn();
        pBrawler->GetMech()->m_iHP = 1;
        h.RunUntilIdle();
        Open("Brawler");
        h.Send(MSG_KeyAttack);
        ASSERT_EQ(h.State(), STATE_QueryShootTarget);
        // Brawler stands on (13, 1), so (14, 2) is one column and one row away, the two steps
        // mentioned above.
        ASSERT_TRUE(Contains(h.Tiles(), Cell(14, 2)));
        h.Logic().m_iCursorColumn = 14;
        h.Logic().m_iCursorRow = 2;
        h.Send(MSG_KeyEnter);
        h.RunUntilIdle();
        if (!pBrawler->IsDead())
        {
            ASSERT_EQ(h.State(), STATE_ActionSelect);
            h.Send(MSG_KeyEsc);
        }
    }
    ASSERT_TRUE(pBrawler->IsDead());
    EXPECT_EQ(h.State(), STATE_QueryCharacter);
    EXPECT_EQ(h.Logic().m_pSelected, nullptr);
}

TEST_F(TurnsOrders, ASpecialAttackSpendsTheRage)
{
    h.Unit("Raider_1")->GetMech()->SetTile(9, 4);
    h.Unit("El_Director")->GetMech()->m_iRP = 100;
    Open("El_Director");
    h.Send(MSG_KeyUp);
    ASSERT_EQ(h.Level().m_iGearFocus, 2);
    h.Send(MSG_KeyEnter);
    ASSERT_EQ(h.State(), STATE_QueryShootTarget);
    ASSERT_TRUE(Contains(h.Tiles(), Cell(9, 4)));
    h.HoverCell(9, 4);
    EXPECT_EQ(h.Logic().m_pTarget, h.Unit("Raider_1"));
    // The special attack takes the whole 100 points and also uses up the unit's attack, but leaves
    // its move, so the menu opens again.
    h.Send(MSG_KeyEnter);
    EXPECT_TRUE(h.Unit("El_Director")->HasAttacked());
    EXPECT_EQ(h.Unit("El_Director")->GetRP(), 0);
    EXPECT_EQ(h.State(), STATE_ActionSelect);
}
