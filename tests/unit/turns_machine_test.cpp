/*
 * Drives the turn-based battle's state machine through a harness that loads a level, steps frames
 * and feeds it mouse, key and message input. The tests check the resulting state, the selection,
 * the cursor and the contents of the script command queue. Two kinds of delay matter throughout: a
 * queued state change takes effect in a later frame, and queued commands take time to play, with
 * some input ignored while the queue is busy. Most tests therefore first play or skip the opening
 * story to reach unit selection with an idle queue.
 */
#include "battle/Mech.h"
#include "battle/ScriptCommand.h"
#include "battle_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace turns;

namespace
{
// A cell is a column and row pair, column first, which is also the order of the ClickCell
// arguments.
bool Contains(const std::vector<Cell>& cells, Cell cell)
{
    return std::find(cells.begin(), cells.end(), cell) != cells.end();
}

// Overload for the command types waiting in the queue.
bool Contains(const std::vector<int>& types, int iType)
{
    return std::find(types.begin(), types.end(), iType) != types.end();
}

// Level 1 with its opening story played through.
class TurnsLevel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fixed seed gives the tests the same random sequence on each run.
        CrtSrand(7);
        ASSERT_TRUE(h.LoadLevel(1));
        h.SkipStory();
        // A fatal failure in SetUp makes the framework skip the test body, so the tests below can
        // rely on unit selection and an idle queue. The tab, Enter and Esc are ignored while the
        // queue is busy.
        ASSERT_EQ(h.State(), STATE_QueryCharacter);
        ASSERT_FALSE(h.Queue().IsBusy());
    }

    // A point on each part of the corner tab, for the level's aspect.
    float UpperY() { return 1.0f - 0.09537f * h.Level().m_fAspect - 0.01f; }
    // The upper part steps forward through the units, the left part steps back and the right part
    // ends the turn. The upper part's y depends on the aspect: at 4/3 it is 1 - 0.127 - 0.01,
    // about 0.863.
    void ClickTabUpper() { h.Click(0.97f, UpperY()); }
    void ClickTabLeft() { h.Click(0.89f, 0.99f); }
    void ClickTabRight() { h.Click(0.97f, 0.99f); }

    BattleHarness h;
};
} // namespace

TEST(TurnsStart, StoryTextBoxOpeningInTheSecondFrameIsKeptAndClosesToUnitSelection)
{
    CrtSrand(1);
    BattleHarness h;
    ASSERT_TRUE(h.LoadLevel(1));
    EXPECT_EQ(h.State(), STATE_Initialize);
    EXPECT_TRUE(h.Level().m_bStoryMode);
    EXPECT_EQ(h.Level().m_pShownMember, h.Level().m_PlayerTeam.GetMember(0));

    h.Frame(); // reads the story script; the cursor goes to the first unit
    EXPECT_EQ(h.State(), STATE_Initialize);
    EXPECT_EQ(h.Cursor(), Cell(9, 1));
    EXPECT_TRUE(h.Queue().IsBusy());

    // The queue opens the first box before the machine's second update.
    h.Frame();
    ASSERT_EQ(h.State(), STATE_TextBox);
    // Lets time pass with no input, since a box that closed by itself would pass the checks on
    // clicks further down.
    h.Run(0.5f);
    EXPECT_EQ(h.State(), STATE_TextBox) << "the box waits for the player";

    // A click outside the box, and a cursor move over it, leave it open.
    h.Click(0.9f, 0.1f);
    // The last argument tells whether the button is pressed, so this is a plain move over the box.
    h.Mouse(h.Level().m_fTextBoxX, h.Level().m_fTextBoxY, false);
    EXPECT_EQ(h.State(), STATE_TextBox);
    // A click inside closes it; the story goes on to Rook's walk and the next box.
    h.Click(h.Level().m_fTextBoxX + 0.3f, h.Level().m_fTextBoxY - 0.1f);
    EXPECT_EQ(h.State(), STATE_QueryCharacter);
    // The limit of 200 frames turns a story that stalls into a failed assertion below instead of
    // an endless loop.
    for (int i = 0; i < 200 && h.State() != STATE_TextBox; ++i)
        h.Frame();
    ASSERT_EQ(h.State(), STATE_TextBox);
    EXPECT_EQ(h.Unit("Rook")->GetMech()->m_iRow, 4);

    // Enter closes it as well; Esc closes the next one and plays the rest at once.
    h.Send(MSG_KeyEnter);
    EXPECT_EQ(h.State(), STATE_QueryCharacter);
    for (int i = 0; i < 200 && h.State() != STATE_TextBox; ++i)
        h.Frame();
    ASSERT_EQ(h.State(), STATE_TextBox);
    // Unlike Enter, Esc ends the whole story: no command is left playing and story mode is off as
    // soon as the message has been handled.
    h.Send(MSG_KeyEsc);
    EXPECT_EQ(h.State(), STATE_QueryCharacter);
    EXPECT_FALSE(h.Queue().IsBusy());
    EXPECT_FALSE(h.Level().m_bStoryMode);
    EXPECT_EQ(h.Unit("Brawler")->GetFacing(), 0);
    EXPECT_EQ(CrtAssertions().size(), 0u);
}

TEST(TurnsStart, EveryHandledEventIsLoggedAndUnknownStatesAreRefused)
{
    BattleHarness h;
    ASSERT_TRUE(h.LoadLevel(1));
    // Refers to the entry that was last at this moment. Later events append more, so the key test
    // below fetches the last entry again.
    const LogEntry& last = g_pDebugLog->GetEntries().back();
    EXPECT_STREQ(last.m_szStateName, "STATE_Initialize");
    EXPECT_STREQ(last.m_szEventName, "EVENT_Enter");
    EXPECT_EQ(last.m_iObjectId, h.Level().GetObjectId());
    EXPECT_EQ(last.m_iValue, 1);

    h.SkipStory();
    h.Send(MSG_KeyLeft);
    const LogEntry& key = g_pDebugLog->GetEntries().back();
    EXPECT_STREQ(key.m_szStateName, "STATE_QueryCharacter");
    EXPECT_STREQ(key.m_szEventName, "MSG_KeyLeft");
    EXPECT_EQ(key.m_iReceiverId, h.Level().GetObjectId());

    // Not handled: updates in unit selection, messages without a message, other states.
    const size_t uCount = g_pDebugLog->GetEntries().size();
    // A refused event returns false and must add no log entry, which is why the size is compared
    // and not just the result.
    EXPECT_FALSE(h.Logic().HandleEvent(EVENT_Update, NULL, STATE_QueryCharacter));
    EXPECT_FALSE(h.Logic().HandleEvent(EVENT_Message, NULL, STATE_QueryCharacter));
    EXPECT_FALSE(h.Logic().HandleEvent(EVENT_Update, NULL, STATE_Global));
    EXPECT_EQ(g_pDebugLog->GetEntries().size(), uCount);
    // Cleared so that the count of 2 below belongs to the two calls with state numbers the machine
    // does not know, one assertion for each.
    CrtClearAssertions();
    EXPECT_FALSE(h.Logic().HandleEvent(EVENT_Update, NULL, 15));
    EXPECT_FALSE(h.Logic().HandleEvent(EVENT_Update, NULL, -2));
    EXPECT_EQ(CrtAssertions().size(), 2u);
}

TEST(TurnsStart, ANewLevelStartsOnThePlayersTurnAfterALossOnTheComputers)
{
    BattleHarness h;
    ASSERT_TRUE(h.LoadLevel(1));
    h.SkipStory();
    // Leaves the logic as a battle lost during the computer's turn would. Loading the next level
    // into the same harness must reset both flags, or the player would start on the other side's
    // turn.
    h.Logic().m_bPlayerTurn = false;
    h.Logic().m_bUsePrimary = false;
    ASSERT_TRUE(h.LoadLevel(2));
    EXPECT_TRUE(h.Logic().m_bPlayerTurn);
    EXPECT_TRUE(h.Logic().m_bUsePrimary);
    h.SkipStory();
    EXPECT_EQ(h.State(), STATE_QueryCharacter);
}

TEST_F(TurnsLevel, ClickOnACellSelectsWhatStandsThere)
{
    // The wreck can still be selected, but it offers no actions, so the state stays at unit
    // selection.
    h.Kill("Sparks");
    // El_Director (leader) finished: stays selected, shows the aura.
    h.Unit("Rook")->SetMoved();
    h.Unit("Rook")->SetAttacked();
    h.Unit("El_Director")->SetMoved();
    h.Unit("El_Director")->SetAttacked();

    struct Case
    {
        const char* pszWhat;
        Cell cell;
        const char* pszSelected; // null: nothing
        int iState;
        bool bRange;
    };
    const Case cases[] = {
        {"living player unit with actions", {13, 1}, "Brawler", STATE_ActionSelect, false},
        {"dead player unit", {11, 2}, "Sparks", STATE_QueryCharacter, false},
        {"finished player unit", {7, 4}, "Rook", STATE_QueryCharacter, false},
        {"enemy unit shows its reach", {8, 17}, "Raider_1", STATE_QueryCharacter, true},
        {"empty cell clears the selection", {3, 3}, nullptr, STATE_QueryCharacter, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pszWhat);
        // Starts each case from a selection that none of them expects. A click that left the
        // selection alone would then fail, also in the case that expects none.
        h.Logic().m_pSelected = h.Unit("Raider_3");
        // Reset so that tiles found after the click must come from that click.
        h.Logic().m_iTileCount = 0;
        h.ClickCell(c.cell.first, c.cell.second);
        EXPECT_EQ(h.Cursor(), c.cell);
        EXPECT_EQ(h.Logic().m_pSelected, c.pszSelected ? h.Unit(c.pszSelected) : nullptr);
        EXPECT_EQ(h.State(), c.iState);
        if (c.bRange)
        {
            EXPECT_GT(h.Logic().m_iTileCount, 0);
            // The cell next to Raider_1, which stands on 8, 17.
            EXPECT_TRUE(Contains(h.Tiles(), Cell(8, 16)));
        }
        else
        {
            EXPECT_EQ(h.Logic().m_iTileCount, 0);
        }
        // Leaves the action menu before the next case. The condition matters: Esc in unit
        // selection with an idle queue opens the option screen instead.
        if (h.State() != STATE_QueryCharacter)
            h.Send(MSG_KeyEsc);
        ASSERT_EQ(h.State(), STATE_QueryCharacter);
    }

    // The finished leader is selected like the finished Rook, but additionally gets its aura
    // tiles; 9, 2 is the cell beside it.
    h.ClickCell(9, 1);
    EXPECT_EQ(h.Logic().m_pSelected, h.Unit("El_Director"));
    EXPECT_EQ(h.State(), STATE_QueryCharacter);
    EXPECT_GT(h.Logic().m_iAuraTileCount, 0);
    EXPECT_TRUE(Contains(h.AuraTiles(), Cell(9, 2)));

    // A cursor move only moves the cursor; a point off the map leaves it.
    h.HoverCell(5, 6);
    EXPECT_EQ(h.Cursor(), Cell(5, 6));
    EXPECT_EQ(h.Logic().m_pSelected, h.Unit("El_Director"));
    // A click off the map leaves the cursor where it was and acts on that cell. Cell 5, 6 is
    // empty, so the selection is cleared.
    h.Mouse(0.6f, 0.6f, true);
    EXPECT_EQ(h.Cursor(), Cell(5, 6));
    EXPECT_EQ(h.Logic().m_pSelected, nullptr);
}

TEST_F(TurnsLevel, EnterSelectsAtTheCursorAndTheCursorKeysStayOnTheMap)
{
    // The cursor keys through the input poll; Up is +row.
    h.Logic().m_iCursorColumn = 0;
    h.Logic().m_iCursorRow = 0;
    // Down and Left at the origin must stop at 0 and not go negative, which would index outside
    // the map.
    h.Press(&InputState::m_bDown);
    h.Press(&InputState::m_bLeft);
    EXPECT_EQ(h.Cursor(), Cell(0, 0));
    h.Press(&InputState::m_bUp);
    h.Press(&InputState::m_bRight);
    EXPECT_EQ(h.Cursor(), Cell(1, 1));
    const int iWidth = h.Level().m_pMap->GetWidth();
    const int iHeight = h.Level().m_pMap->GetHeight();
    // The opposite corner. The last valid cell is width - 1, height - 1, so the steps are refused
    // there as well. This time the messages are sent directly, without the input poll.
    h.Logic().m_iCursorColumn = iWidth - 1;
    h.Logic().m_iCursorRow = iHeight - 1;
    h.Send(MSG_KeyUp);
    h.Send(MSG_KeyRight);
    EXPECT_EQ(h.Cursor(), Cell(iWidth - 1, iHeight - 1));

    // Held for half a second: the press and two repeats.
    h.Logic().m_iCursorColumn = 0;
    h.Logic().m_iCursorRow = 0;
    h.m_Input.m_bUp = true;
    h.Run(0.5f);
    h.m_Input.m_bUp = false;
    // One frame with the key up lets the poll see the release before the next key is pressed.
    h.Frame();
    EXPECT_EQ(h.Cursor(), Cell(0, 3));

    h.Logic().m_iCursorColumn = 13;
    h.Logic().m_iCursorRow = 1;
    h.Press(&InputState::m_bEnter);
    EXPECT_EQ(h.Logic().m_pSelected, h.Unit("Brawler"));
    EXPECT_EQ(h.State(), STATE_ActionSelect);
}

TEST_F(TurnsLevel, CornerTabCyclesUnitsAndEndsTheTurn)
{
    h.Logic().m_pSelected = h.Unit("El_Director");
    // Sets the position and sends the raw message with no button pressed, so the tooltip must
    // follow from hovering alone.
    h.Level().m_fMouseX = 0.97f;
    h.Level().m_fMouseY = UpperY();
    h.Send(MSG_MouseInput);
    EXPECT_EQ(h.Level().m_iTooltip, 3);
    EXPECT_EQ(h.State(), STATE_QueryCharacter) << "hovering does nothing";

    ClickTabUpper();
    EXPECT_EQ(h.Logic().m_pSelected, h.Unit("Rook"));
    EXPECT_EQ(h.State(), STATE_ActionSelect);
    // The camera sets off to look at Rook's cell.
    const CCameraController& camera = h.App().m_CameraController;
    // The offset below describes a camera move, so it means something only if one has been
    // started.
    ASSERT_TRUE(camera.m_bMoving);
    const D3DXVECTOR3 vOffset = camera.m_vMoveTarget - camera.m_vMoveStart;
    // Cells are 2 units wide with the centre 1 unit in, measured from 64. Rook at column 7, row 4
    // gives 15 - 64 = -49 and 9 - 64 = -55.
    EXPECT_NEAR(vOffset.x, 2.0f * h.Unit("Rook")->GetColumn() + 1.0f - 64.0f, 1e-3f);
    EXPECT_NEAR(vOffset.z, 2.0f * h.Unit("Rook")->GetRow() + 1.0f - 64.0f, 1e-3f);
    h.Send(MSG_KeyEsc);

    // Selects the leader again so that the left part starts from the same unit as the upper part
    // did. The leader stands on the first unit's cell, so stepping back wraps round to Brawler.
    h.Logic().m_pSelected = h.Unit("El_Director");
    h.Mouse(0.89f, 0.99f, false);
    EXPECT_EQ(h.Level().m_iTooltip, 1);
    ClickTabLeft();
    EXPECT_EQ(h.Logic().m_pSelected, h.Unit("Brawler"));
    h.Send(MSG_KeyEsc);

    // Gives Rook a used action, so that the check after the handover can see it being returned.
    h.Unit("Rook")->SetMoved();
    h.Mouse(0.97f, 0.99f, false);
    EXPECT_EQ(h.Level().m_iTooltip, 2);
    ClickTabRight();
    // The computer picks its first unit at once.
    EXPECT_GE(h.State(), STATE_AIQueryCharacter);
    EXPECT_LE(h.State(), STATE_AIQueryShootTarget);
    EXPECT_FALSE(h.Logic().m_bPlayerTurn);
    ASSERT_NE(h.Logic().m_pSelected, nullptr);
    EXPECT_EQ(h.Logic().m_pSelected->GetTeam(), &h.Level().m_EnemyTeam);
    EXPECT_FLOAT_EQ(h.Level().m_fBannerTimer, 1.5f);
    EXPECT_FALSE(h.Unit("Rook")->HasMoved()) << "the player's units get their actions back";
    // Each enemy unit has been given its objective for the coming turn.
    for (int i = 0; i < h.Level().m_EnemyTeam.GetCount(); ++i)
        EXPECT_NE(h.Level().m_EnemyTeam.GetMember(i)->m_Objective.m_pTarget, nullptr) << i;
}

TEST_F(TurnsLevel, TurnPassesBothWaysWithTheLeadersRage)
{
    // Every enemy unit done too: the computer's turn is over as soon as it starts.
    CTeamMember* pSparks = h.Unit("Sparks");
    // Starting from 0 makes the aura's gift readable: the 25 expected below is one helping, so the
    // leader's aura was applied once for the new turn.
    pSparks->GetMech()->m_iRP = 0;
    // Sparks stands within the leader's reach of El_Director.
    ASSERT_TRUE(h.Unit("El_Director")->GetMech()->m_bSkillLeader);

    // Every player unit done: entering unit selection hands the turn over.
    h.SetDone(h.Level().m_PlayerTeam);
    h.SetDone(h.Level().m_EnemyTeam);
    // The change is queued and carried out in the next frame. Entering unit selection is what
    // checks for a finished turn, so that single frame covers the handover to the computer and
    // back again.
    h.Logic().QueueStateChange(STATE_QueryCharacter);
    h.Frame();
    EXPECT_EQ(h.State(), STATE_QueryCharacter) << "and the computer's finished turn hands it back";
    EXPECT_TRUE(h.Logic().m_bPlayerTurn);
    EXPECT_FALSE(h.Unit("Raider_1")->HasMoved());
    EXPECT_FALSE(h.Unit("El_Director")->HasMoved());
    EXPECT_EQ(pSparks->GetRP(), 25) << "the player's leader gave its aura for the new turn";
    EXPECT_EQ(h.Cursor(), Cell(9, 1));
    EXPECT_TRUE(Contains(h.QueuedTypes(), CMD_ShowPopup));
    EXPECT_EQ(CrtAssertions().size(), 0u);

    // A unit with an action left keeps the turn.
    h.Unit("El_Director")->SetMoved();
    EXPECT_TRUE(h.Logic().CheckTurnOver());
    EXPECT_EQ(h.State(), STATE_QueryCharacter);
}

TEST_F(TurnsLevel, BusyQueueIgnoresTheTabEnterAndEscButNotClicksOnUnitsOrTheTurnKey)
{
    // A pulse of half a minute keeps the queue busy.
    static D3DXVECTOR3 vAt(1.0f, 0.0f, 1.0f);
    static float fStrength = 1.0f, fDuration = 30.0f;
    h.Queue().AddCommand(CMD_ForcePulse, true, reinterpret_cast<intptr_t>(&vAt), reinterpret_cast<intptr_t>(&fStrength),
                         reinterpret_cast<intptr_t>(&fDuration));
    h.Frame();
    ASSERT_TRUE(h.Queue().IsBusy());

    // The tab does not react; the click falls through to the map, whose
    // cursor cell is empty here.
    h.Logic().m_iCursorColumn = 3;
    h.Logic().m_iCursorRow = 3;
    ClickTabRight();
    ClickTabUpper();
    EXPECT_EQ(h.State(), STATE_QueryCharacter);
    EXPECT_TRUE(h.Logic().m_bPlayerTurn);
    EXPECT_EQ(h.Level().m_iTooltip, 0);

    // Puts the cursor on a unit that could act. If Enter were handled it would open the action
    // menu, and Esc would open the option screen, so an unchanged state shows that both were
    // ignored.
    h.Logic().m_iCursorColumn = 13;
    h.Logic().m_iCursorRow = 1;
    h.Send(MSG_KeyEnter);
    h.Send(MSG_KeyEsc);
    EXPECT_EQ(h.State(), STATE_QueryCharacter);
    EXPECT_EQ(h.Logic().m_pSelected, nullptr);

    // Clicks on units and the turn key work even though the pulse is still playing.
    h.ClickCell(8, 17);
    EXPECT_EQ(h.Logic().m_pSelected, h.Unit("Raider_1"));
    h.Send(MSG_KeyTurnOver);
    EXPECT_FALSE(h.Logic().m_bPlayerTurn);
    EXPECT_GE(h.State(), STATE_AIQueryCharacter) << "the computer's turn";
}

TEST_F(TurnsLevel, EscOpensTheOptionScreenWhenIdle)
{
    // The counterpart of the busy case: the fixture leaves the queue idle, so the same key is now
    // accepted.
    h.Send(MSG_KeyEsc);
    EXPECT_EQ(h.State(), STATE_OptionScreen);
}

TEST(TurnsEnd, BattleEndsInVictoryOrDefeatWhenTheQueueGetsThere)
{
    struct Case
    {
        const char* pszWhat;
        bool bPlayerDead;
        bool bEnemyDead;
        // The argument of the queued battle-over command: 0 for a win, 1 for a loss. It decides
        // which screen follows.
        int iBattleOverArg;
        int iScreen;
    };
    const Case cases[] = {
        {"enemy destroyed", false, true, 0, STATE_WinScreen},
        {"player destroyed", true, false, 1, STATE_LoseScreen},
        {"both destroyed is a loss", true, true, 1, STATE_LoseScreen},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pszWhat);
        BattleHarness battle;
        ASSERT_TRUE(battle.LoadLevel(1));
        battle.SkipStory();
        // The robots have to exist before the battle ends, because the victory jump is checked on
        // them.
        ASSERT_TRUE(battle.CreateRobots());
        // True means that the battle goes on. With both sides alive the call must also queue
        // nothing.
        EXPECT_TRUE(battle.Logic().CheckBattleOver());
        EXPECT_TRUE(battle.QueuedTypes().empty());
        for (CTeam* pTeam : {&battle.Level().m_PlayerTeam, &battle.Level().m_EnemyTeam})
        {
            if ((pTeam == &battle.Level().m_PlayerTeam) ? c.bPlayerDead : c.bEnemyDead)
            {
                // Sets the hit points directly, which makes wrecks without running the commands
                // that a real hit would queue.
                for (int i = 0; i < pTeam->GetCount(); ++i)
                    pTeam->GetMember(i)->GetMech()->m_iHP = 0;
            }
        }
        // Keeps the queue occupied ahead of the battle-over command. The wait outlasts one frame
        // but is over within half a second, which separates the two state checks at the end.
        battle.Queue().AddCommand(CMD_Wait, true, 300);
        EXPECT_FALSE(battle.Logic().CheckBattleOver());
        EXPECT_FLOAT_EQ(battle.Level().m_fBannerTimer, 20.0f);
        // The living robots jump for joy, held; the wrecks do not.
        CAMechManager& robots = battle.App().m_MechManager;
        ASSERT_GT(robots.GetMechCount(), 0);
        for (int i = 0; i < robots.GetMechCount(); ++i)
        {
            const CAMech& robot = *robots.GetMech(i);
            const bool bJumping = robot.IsAnimating() && robot.m_eAnimation == ANIM_Jump && robot.m_bHold;
            // Covers both directions: a living robot must be jumping and a dead one must not. When
            // both sides are destroyed, no robot may jump.
            EXPECT_EQ(bJumping, !robot.GetTeamMember()->IsDead()) << robot.GetTeamMember()->GetUnitName();
        }
        ASSERT_FALSE(battle.Queue().GetPending().empty());
        // The command must be last in the queue, behind the wait, so that what was already queued
        // plays out before the screen changes.
        const ScriptCommand& over = *battle.Queue().GetPending().back();
        EXPECT_EQ(over.m_iType, CMD_BattleOver);
        EXPECT_FALSE(over.m_bWait);
        EXPECT_EQ(over.GetInt(0), c.iBattleOverArg);
        battle.Frame();
        EXPECT_EQ(battle.State(), STATE_QueryCharacter) << "the screen waits for the queue";
        battle.Run(0.5f);
        EXPECT_EQ(battle.State(), c.iScreen);
    }
}

TEST(TurnsNoHang, ASideWithoutUnitsAndALevelWithNoLivingUnitEndTheBattle)
{
    // Neither side has a living unit, from the start of the level.
    for (bool bEmpty : {false, true})
    {
        SCOPED_TRACE(bEmpty ? "no units at all" : "only wrecks");
        BattleHarness h;
        ASSERT_TRUE(h.LoadLevel(1));
        h.SkipStory();
        if (bEmpty)
        {
            h.Level().m_PlayerTeam.DeleteMembers();
            h.Level().m_EnemyTeam.DeleteMembers();
            // The members have been deleted, so a selection still pointing at one of them would
            // dangle.
            h.Logic().m_pSelected = NULL;
        }
        else
        {
            for (CTeam* pTeam : {&h.Level().m_PlayerTeam, &h.Level().m_EnemyTeam})
                for (int i = 0; i < pTeam->GetCount(); ++i)
                    pTeam->GetMember(i)->GetMech()->m_iHP = 0;
        }
        CrtClearAssertions();
        h.Logic().QueueStateChange(STATE_QueryCharacter);
        // One frame is enough to show the danger: a side with no unit able to act has finished its
        // turn, and handing it to another such side would go back and forth without end. The
        // battle-over check has to come first.
        h.Frame();
        EXPECT_EQ(CrtAssertions().size(), 0u) << "no flip-flop between the sides";
        EXPECT_FALSE(h.Logic().IsChangePending());
        EXPECT_TRUE(Contains(h.QueuedTypes(), CMD_BattleOver));
        h.Run(0.2f);
        // With nobody alive on either side the result is a loss, as in the case where both sides
        // are destroyed.
        EXPECT_EQ(h.State(), STATE_LoseScreen);
        EXPECT_EQ(CrtAssertions().size(), 0u);
    }
}
