// The options, victory and defeat menus over the battle: focus, the banner's
// wait, each item's hand-back and where the battle machine goes.
#include <vector>

#include <gtest/gtest.h>

#include "battle_harness.h"

namespace
{
// Records hand-backs in the order they come, so a test can compare the whole list and notice a
// doubled or missing one as well as a wrong one.
class MenuHarness : public turns::BattleHarness
{
public:
    void HandBack(BattleHandBack eHandBack) override { m_HandBacks.push_back(eHandBack); }
    std::vector<BattleHandBack> m_HandBacks;
};

class BattleMenus : public ::testing::Test
{
protected:
    void SetUp() override { Start(); }
    void Start()
    {
        // A failed ASSERT in a helper leaves just that helper; the calling test body carries on.
        ASSERT_TRUE(m_Battle.LoadLevel(1));
        m_Battle.SkipStory();
        ASSERT_EQ(STATE_QueryCharacter, m_Battle.State());
        // Drops anything handed back while loading, so later comparisons see what the menu itself
        // caused.
        m_Battle.m_HandBacks.clear();
    }
    void Open(int iState)
    {
        // The change is merely queued here; the Frame call below carries it out.
        m_Battle.Logic().QueueStateChange(iState);
        m_Battle.Frame();
        ASSERT_EQ(iState, m_Battle.State());
    }
    int Hovered() { return m_Battle.Level().m_iHoveredMenuItem; }
    // Item centres: the menu spans y 0.3 to 0.7 in three bands.
    static float ItemY(int i) { return 0.3667f + 0.1333f * i; }

    MenuHarness m_Battle;
};
} // namespace

TEST_F(BattleMenus, FocusWrapsAndTheFirstKeyLandsOnAnEnd)
{
    Open(STATE_OptionScreen);
    EXPECT_EQ(-1, Hovered());
    m_Battle.Send(MSG_KeyUp);
    EXPECT_EQ(0, Hovered());
    // Up counts down through the items, so from 0 it wraps to 2, and Down from 2 wraps back to 0.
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
        BattleHandBack eExpected;
        int iNextState;
    };
    // Item 0 tells the two inputs apart: a click hands back Restart, Enter hands back RestartNow.
    // Quit leaves the machine on the option screen.
    for (const Case& c : {Case{0, true, HANDBACK_Restart, STATE_Initialize},
                          Case{0, false, HANDBACK_RestartNow, STATE_Initialize},
                          Case{1, true, HANDBACK_ToMenuResumable, STATE_QueryCharacter},
                          Case{2, false, HANDBACK_Quit, STATE_OptionScreen}})
    {
        SCOPED_TRACE(c.iItem);
        // The previous case may have left the machine in another state, so each one reloads the
        // level and starts with an empty list.
        Start();
        Open(STATE_OptionScreen);
        if (c.bClick)
            m_Battle.Click(0.5f, ItemY(c.iItem));
        else
        {
            // Moving the mouse without pressing sets the focus that Enter then acts on; ItemY(2)
            // is 0.6333.
            m_Battle.Mouse(0.5f, ItemY(c.iItem), false);
            EXPECT_EQ(c.iItem, Hovered());
            m_Battle.Send(MSG_KeyEnter);
        }
        EXPECT_EQ(std::vector<BattleHandBack>{c.eExpected}, m_Battle.m_HandBacks);
        EXPECT_EQ(c.iNextState, m_Battle.State());
    }
}

TEST_F(BattleMenus, ResultScreensWaitForTheBannerThenOfferTheirItems)
{
    for (int iLevel : {1, 5})
    {
        SCOPED_TRACE(iLevel);
        Start();
        // Changed after level 1 has loaded: the number alone decides between the next level and
        // the credits.
        m_Battle.Level().m_iLevel = iLevel;
        Open(STATE_WinScreen);
        EXPECT_TRUE(m_Battle.Level().m_bStoryMode) << "the panels hide";
        EXPECT_EQ(1.5f, m_Battle.Level().m_fBannerTimer);
        // While the banner crosses: the mouse selects nothing, Enter does nothing.
        m_Battle.Level().m_fBannerTimer = -2.99f;
        m_Battle.Click(0.5f, ItemY(0));
        EXPECT_EQ(-1, Hovered());
        m_Battle.Send(MSG_KeyDown);
        EXPECT_EQ(2, Hovered()) << "the keys already move the focus";
        // Wraps the focus from 2 to 0, so the Enter at -3.0 below acts on the first item.
        m_Battle.Send(MSG_KeyDown);
        m_Battle.Send(MSG_KeyEnter);
        EXPECT_TRUE(m_Battle.m_HandBacks.empty());

        m_Battle.Level().m_fBannerTimer = -3.0f;
        m_Battle.Send(MSG_KeyEnter);
        const BattleHandBack eExpected = iLevel == 5 ? HANDBACK_EndingCredits : HANDBACK_NextLevel;
        EXPECT_EQ(std::vector<BattleHandBack>{eExpected}, m_Battle.m_HandBacks);
        EXPECT_EQ(iLevel == 5 ? STATE_WinScreen : STATE_Initialize, m_Battle.State());
    }
}

TEST_F(BattleMenus, DefeatRestartsAtOnceAndIgnoresEsc)
{
    Open(STATE_LoseScreen);
    m_Battle.Level().m_fBannerTimer = -3.0f;
    // The banner wait is already over, so it cannot be what makes Esc do nothing.
    m_Battle.Send(MSG_KeyEsc);
    EXPECT_EQ(STATE_LoseScreen, m_Battle.State());
    m_Battle.Click(0.5f, ItemY(1));
    EXPECT_EQ(std::vector<BattleHandBack>{HANDBACK_ToMenu}, m_Battle.m_HandBacks);
    EXPECT_EQ(STATE_QueryCharacter, m_Battle.State());

    // This half runs on without Start, so the ToMenu entry has to be removed by hand.
    m_Battle.m_HandBacks.clear();
    Open(STATE_LoseScreen);
    m_Battle.Level().m_fBannerTimer = -3.0f;
    m_Battle.Click(0.5f, ItemY(0));
    EXPECT_EQ(std::vector<BattleHandBack>{HANDBACK_RestartNow}, m_Battle.m_HandBacks);
}
