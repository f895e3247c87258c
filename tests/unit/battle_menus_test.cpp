// The options, victory and defeat menus over the battle: focus, the banner's
// wait, where each item hands the game back to and where the battle machine
// goes.
#include "battle_harness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Each test starts on level 1 with its story skipped, then opens a menu through Open and drives it
// with keys or the mouse. HandedBackTo sums up the flags, the front end's queued state and one
// unit's hit points as a phrase to compare. Start is separate from SetUp so that a test can go
// back to this position after a hand-back.
class BattleMenus : public ::testing::Test
{
protected:
    void SetUp() override { Start(); }
    void Start()
    {
        ASSERT_TRUE(m_Battle.LoadLevel(1));
        m_Battle.SkipStory();
        ASSERT_EQ(STATE_QueryCharacter, m_Battle.State());
        CGameManager& game = *g_pGameManager;
        // These flags and the states below are what a hand-back changes, so they are set again on
        // each Start and not left as the previous round had them.
        game.m_bLevelRunning = 1;
        game.m_bGameInProgress = 0;
        game.m_bEndingCredits = 0;
        // Beyond this level: finishing it saves no progress.
        game.m_iLevelProgress = 5;
        FrontEnd().m_iCurrentLevel = 1;
        FrontEnd().QueueStateChange(STATE_MapMenu); // a state no hand-back goes to
        g_pApp->m_bQuit = false;
        // Hurt, so that a restart shows.
        m_Battle.Unit("El_Director")->GetMech()->m_iHP = 1;
    }
    static CGameManagerLogic& FrontEnd() { return *g_pGameManager->GetLogic(); }
    // Where the battle handed the game back to, as the front end shows it.
    std::string HandedBackTo()
    {
        // The order matters: quitting outranks a running level, and the front end's state counts
        // only once the level has stopped.
        CGameManager& game = *g_pGameManager;
        if (g_pApp->m_bQuit)
            return "quit";
        // Start left this unit at 1 hit point, so more than that means the teams were deployed
        // afresh.
        if (game.m_bLevelRunning)
            return m_Battle.Unit("El_Director")->GetHP() > 1 ? "level built again" : "level";
        // Frame updates the battle machine but not the front end's, so the requested state is
        // still waiting as the next state.
        switch (FrontEnd().GetNextState())
        {
        case STATE_Load: return "loading screen, level " + std::to_string(FrontEnd().m_iCurrentLevel);
        case STATE_FrontMenu: return game.m_bGameInProgress ? "menu with Return" : "menu";
        case STATE_Credits: return game.m_bEndingCredits ? "ending credits" : "credits";
        default: return "state " + std::to_string(FrontEnd().GetNextState());
        }
    }
    void Open(int iState)
    {
        // The change is only queued here; the machine's update in the next frame carries it out.
        m_Battle.Logic().QueueStateChange(iState);
        m_Battle.Frame();
        ASSERT_EQ(iState, m_Battle.State());
    }
    // -1 means that no item has the focus.
    int Hovered() { return m_Battle.Level().m_iHoveredMenuItem; }
    // Item centres: the menu spans y 0.3 to 0.7 in three bands.
    static float ItemY(int i) { return 0.3667f + 0.1333f * i; }

    turns::BattleHarness m_Battle;
};
} // namespace

TEST_F(BattleMenus, FocusWrapsAndTheFirstKeyLandsOnAnEnd)
{
    Open(STATE_OptionScreen);
    EXPECT_EQ(-1, Hovered());
    // With three items and no focus, Up lands on 0; from there Up wraps to 2 and Down wraps back
    // to 0.
    m_Battle.Send(MSG_KeyUp);
    EXPECT_EQ(0, Hovered());
    m_Battle.Send(MSG_KeyUp);
    EXPECT_EQ(2, Hovered());
    m_Battle.Send(MSG_KeyDown);
    EXPECT_EQ(0, Hovered());

    m_Battle.Send(MSG_KeyEsc);
    m_Battle.Frame();
    EXPECT_EQ(STATE_QueryCharacter, m_Battle.State());
    Open(STATE_OptionScreen);
    EXPECT_EQ(-1, Hovered()) << "focus starts over";
    m_Battle.Send(MSG_KeyDown);
    EXPECT_EQ(2, Hovered());
}

TEST_F(BattleMenus, TheOptionsItemsHandBackByClickAndByEnter)
{
    struct Case
    {
        int iItem;
        bool bClick;
        const char* pszExpected;
        int iNextState;
    };
    // Item 0 appears twice because the ways differ: a click goes through the loading screen, while
    // Enter rebuilds the level in place.
    for (const Case& c :
         {Case{0, true, "loading screen, level 1", STATE_Initialize},
          Case{0, false, "level built again", STATE_Initialize},
          Case{1, true, "menu with Return", STATE_QueryCharacter}, Case{2, false, "quit", STATE_OptionScreen}})
    {
        SCOPED_TRACE(c.iItem);
        Start();
        Open(STATE_OptionScreen);
        if (c.bClick)
            m_Battle.Click(0.5f, ItemY(c.iItem));
        else
        {
            // Enter acts on the focused item, so the pointer has to hover over it first.
            m_Battle.Mouse(0.5f, ItemY(c.iItem), false);
            EXPECT_EQ(c.iItem, Hovered());
            m_Battle.Send(MSG_KeyEnter);
        }
        EXPECT_EQ(c.pszExpected, HandedBackTo());
        // No frame has run since the input, so the battle machine must have changed state while
        // handling the message itself.
        EXPECT_EQ(c.iNextState, m_Battle.State());
    }
}

TEST_F(BattleMenus, ResultScreensWaitForTheBannerThenOfferTheirItems)
{
    for (int iLevel : {1, 5})
    {
        SCOPED_TRACE(iLevel);
        Start();
        // Only the level number changes; the units and map are still those of level 1. Level 5
        // leads to the ending credits, level 1 to level 2.
        m_Battle.Level().m_iLevel = iLevel;
        Open(STATE_WinScreen);
        EXPECT_TRUE(m_Battle.Level().m_bStoryMode) << "the panels hide";
        EXPECT_EQ(1.5f, m_Battle.Level().m_fBannerTimer);
        // While the banner crosses: the mouse selects nothing, Enter does nothing.
        m_Battle.Level().m_fBannerTimer = -2.99f;
        m_Battle.Click(0.5f, ItemY(0));
        EXPECT_EQ(-1, Hovered());
        // From no focus Down lands on 2, and the second Down wraps to 0, the item Enter is then
        // tried on.
        m_Battle.Send(MSG_KeyDown);
        EXPECT_EQ(2, Hovered()) << "the keys already move the focus";
        m_Battle.Send(MSG_KeyDown);
        m_Battle.Send(MSG_KeyEnter);
        EXPECT_EQ("level", HandedBackTo());

        // -2.99 was still too early and -3.0 is enough, which fixes the limit from both sides. The
        // focus is still on item 0.
        m_Battle.Level().m_fBannerTimer = -3.0f;
        m_Battle.Send(MSG_KeyEnter);
        EXPECT_EQ(iLevel == 5 ? "ending credits" : "loading screen, level 2", HandedBackTo());
        EXPECT_EQ(iLevel == 5 ? STATE_WinScreen : STATE_Initialize, m_Battle.State());
    }
}

TEST_F(BattleMenus, DefeatRestartsAtOnceAndIgnoresEsc)
{
    Open(STATE_LoseScreen);
    m_Battle.Level().m_fBannerTimer = -3.0f;
    m_Battle.Send(MSG_KeyEsc);
    EXPECT_EQ(STATE_LoseScreen, m_Battle.State());
    m_Battle.Click(0.5f, ItemY(1));
    // Unlike the same item of the options menu, this one offers no Return, since a lost battle is
    // not kept in progress.
    EXPECT_EQ("menu", HandedBackTo());
    EXPECT_EQ(STATE_QueryCharacter, m_Battle.State());

    // The hand-back to the menu stopped the level, so the second choice needs a new start.
    Start();
    Open(STATE_LoseScreen);
    m_Battle.Level().m_fBannerTimer = -3.0f;
    m_Battle.Click(0.5f, ItemY(0));
    EXPECT_EQ("level built again", HandedBackTo());
}
