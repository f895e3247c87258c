// The battle screen's draw list per battle state, on the first level's
// units and map, with the clock where each test puts it.
#include "battle/Mech.h"
#include "battle/Weapon.h"
#include "battle_harness.h"
#include "core/CMyD3DApplication.h"
#include "support/force_state.h"
#include "support/recording_device.h"
#include "support/recording_renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
// Ratio handed to RenderHUDSprites. The expected sprite heights are a screen fraction times K, so
// 0.03 becomes about 0.0533, while widths are compared without it.
const float K = 16.0f / 9.0f;

// Each test sets fields on the level, its logic and the units, calls Draw, and compares what the
// recording renderer collected: sprites in draw order, and texts with font, colour and rectangle.
// Time stands still unless a test moves m_dwClock and ticks g_pTime, so pulses and delays can be
// computed exactly. The fields keep their values from one Draw to the next inside a test, so a
// later step builds on what an earlier one left behind.
class HudDraw : public ::testing::Test
{
protected:
    // Gives the tests a quiet starting screen: no shown, selected or target unit, no cursor, no
    // help, and the enemy's turn. Several tests compare whole sprite or text lists, so anything
    // left on here would turn up in them as an extra entry.
    void SetUp() override
    {
        ASSERT_TRUE(m_Battle.LoadLevel(1));
        // Drops whatever loading the level left in the queue before the state is forced below.
        m_Battle.Queue().Clear();
        m_Cache.SetDevice(&m_Device);
        SetTestClock(&m_dwClock);
        SetNow(100.0f);
        CLevelManager& level = Level();
        level.m_pShownMember = nullptr;
        level.SetStoryMode(false);
        // At -3 the turn or result banner is no longer drawn; the menu test shows it still there
        // at -2.
        level.m_fBannerTimer = -3.0f;
        level.m_fHelpAlpha = 0.0f;
        level.m_bHelpShown = false;
        Logic().m_pSelected = nullptr;
        Logic().m_pTarget = nullptr;
        Logic().m_pLastActor = nullptr;
        // A negative cursor means no cursor cube and no cell height.
        Logic().m_iCursorColumn = Logic().m_iCursorRow = -1;
        Logic().m_bPlayerTurn = false;
        ForceState(Logic(), STATE_QueryCharacter);
    }

    CLevelManager& Level() { return m_Battle.Level(); }
    CLevelManagerLogic& Logic() { return m_Battle.Logic(); }
    CTeamMember* Player(int i = 0) { return Level().m_PlayerTeam.GetMember(i); }
    CTeamMember* Enemy(int i = 0) { return Level().m_EnemyTeam.GetMember(i); }

    // Game time in seconds, give or take a millisecond.
    void SetNow(float fSeconds)
    {
        // The offset equals the clock's starting value, so SetNow(100) puts 101000 milliseconds on
        // the clock. The tick has to follow the write, since Now reads g_pTime and not m_dwClock.
        m_dwClock = 1000 + static_cast<DWORD>(fSeconds * 1000.0f);
        g_pTime->Tick();
    }
    float Now() const { return g_pTime->GetTime(); }
    // Moves on to a moment where the pulses are well away from rest.
    void PulseHigh()
    {
        // The loop ends because a 7 ms step turns the sine by only 0.056 radians, while the
        // stretch above 0.9 is about 0.9 radians wide and cannot be stepped over. One full wave
        // takes about 112 steps.
        while (std::sin(8.0f * Now()) < 0.9f)
        {
            m_dwClock += 7;
            g_pTime->Tick();
        }
    }
    // Expected size factor of a pulsing sprite: 1 when the sine is at -1, up to 1 + 2/15 when it
    // is at 1. After PulseHigh it is at least 1.126, far enough from 1 to tell a pulsing sprite
    // from a resting one.
    float P() const { return 1.0f + (std::sin(8.0f * Now()) + 1.0f) / 15.0f; }

    // Clearing first keeps only the latest frame in the record. Sprites go before text, and the
    // order matters: the text pass can change m_pShownMember, which the sprite pass then sees only
    // in the next Draw.
    void Draw()
    {
        m_Renderer.Clear();
        Level().RenderHUDSprites(m_Renderer, m_Cache, K);
        Level().RenderHUDText(m_Renderer, m_Cache);
    }
    std::vector<std::string> Names() const { return m_Renderer.SpriteNames(); }
    bool Has(const std::string& strName) const { return !m_Renderer.Named(strName).empty(); }
    // Looks up a draw that must occur exactly once, a sprite by its file name or a text by its
    // string; for a text, strName holds the font. A wrong count fails the test without stopping
    // it, and with no match a default record comes back so the caller can still read its fields.
    DrawRecord One(const std::string& strName) const
    {
        const std::vector<DrawRecord> found = m_Renderer.Named(strName);
        EXPECT_EQ(found.size(), 1u) << strName;
        return found.empty() ? DrawRecord() : found[0];
    }

    turns::BattleHarness m_Battle;
    DWORD m_dwClock = 1000;
    RecordingDevice m_Device;
    // Has to stay above m_Renderer, whose initialiser takes it: members are built in the order
    // they are declared.
    CResourceManager m_Cache;
    RecordingRenderer m_Renderer{m_Cache};
};

TEST_F(HudDraw, StatusPanelShowsTheUnitsBarsSkillsAndWeapons)
{
    CTeamMember* U = Player();
    CMech& mech = *U->GetMech();
    // Chosen to give different fractions, 30/120 = 0.25 and 75/100 = 0.75, so that swapped bars
    // would be noticed.
    mech.m_iHP = 30, mech.m_iMaxHP = 120, mech.m_iRP = 75, mech.m_iMaxRP = 100;
    // Two skills on and two off: the list below must hold the aim and leader icons and neither of
    // the others.
    mech.m_bSkillAim = true, mech.m_bSkillArmour = false, mech.m_bSkillDodge = false, mech.m_bSkillLeader = true;
    mech.m_iPortrait = 2;
    U->GetPrimaryWeapon()->m_iIcon = 4;
    ASSERT_NE(U->GetSpecialWeapon(), nullptr);
    U->GetSpecialWeapon()->m_iIcon = 9;
    Level().m_pShownMember = U;
    Level().m_fPanelY = 0.915f;
    // The fraction shows that alpha is cut and not rounded: 200.7 gives 200 on the portrait and
    // the texts, and half of it, 100.35, gives 100 on the panel and the bar backs.
    Level().m_fPanelAlpha = 200.7f;
    // Story mode takes the corner tab and the gear off the screen, leaving only the panel in the
    // list.
    Level().SetStoryMode(true);
    Draw();
    EXPECT_EQ(Names(),
              (std::vector<std::string>{"statbar.bmp", "bust_2.bmp", "ivmovesmall.bmp", "ivjumpsmall.bmp",
                                        "healthbarback.bmp", "healthbarback.bmp", "healthbar.bmp", "healthbar.bmp",
                                        "iconaim.bmp", "iconleader.bmp", "ivplasma.bmp", "ivblast.bmp"}));
    const std::vector<DrawRecord> s = m_Renderer.Sprites();
    EXPECT_EQ(s[0].cb, 255);
    EXPECT_EQ(s[0].cr, 0);
    EXPECT_EQ(s[0].ca, 100);
    EXPECT_FLOAT_EQ(s[1].y, 0.865f);
    EXPECT_EQ(s[1].ca, 200);
    EXPECT_EQ(s[4].ca, 100);
    EXPECT_FLOAT_EQ(s[6].w, 0.13f * 0.25f);
    // Positions are centres, so a bar that shrinks towards its left end moves by half its width:
    // 0.2 + 0.065 * 0.25 = 0.21625, and taking off half of 0.0325 gives the fixed left edge 0.2.
    EXPECT_FLOAT_EQ(s[6].x, 0.2f + 0.065f * 0.25f);
    EXPECT_EQ(s[6].cg, 255);
    EXPECT_FLOAT_EQ(s[7].w, 0.13f * 0.75f);
    EXPECT_FLOAT_EQ(s[7].y, 0.93f);
    EXPECT_EQ(s[7].cb, 0);
    EXPECT_FLOAT_EQ(s[8].x, 0.22f);
    EXPECT_FLOAT_EQ(s[9].x, 0.32f);
    EXPECT_FLOAT_EQ(s[9].h, 0.03f * K);
    EXPECT_FLOAT_EQ(s[11].y, 0.915f + 0.06f);

    const std::vector<std::string> texts = m_Renderer.TextStrings();
    ASSERT_EQ(texts.size(), 8u);
    EXPECT_EQ(texts[0], U->GetUnitName());
    EXPECT_EQ(texts[6], "HP: 30/120");
    EXPECT_EQ(texts[7], "RP: 75/100");
    const std::vector<DrawRecord> t = m_Renderer.Texts();
    EXPECT_EQ(t[0].strName, "Bookman Old Style_25");
    EXPECT_EQ(t[0].cr, 255);
    EXPECT_FLOAT_EQ(t[0].t, 0.915f - 0.125f);
    EXPECT_EQ(t[1].cr, 230);
    EXPECT_EQ(t[7].strName, "Bookman Old Style_8");
    EXPECT_EQ(t[7].ca, 200);

    // An enemy's panel is red.
    Level().m_pShownMember = Enemy();
    Draw();
    EXPECT_EQ(m_Renderer.Sprites()[0].cr, 255);
    EXPECT_EQ(m_Renderer.Sprites()[0].cb, 0);
}

TEST_F(HudDraw, PortraitAndWeaponIconTablesFallBackOutsideTheirRange)
{
    struct Case
    {
        int iPortrait, iIcon;
        const char *pszBust, *pszIcon;
    };
    // The first two rows are the ends of both tables, portraits 0 to 8 and icons 0 to 11. The last
    // two step just past each end and must give the fallback pictures.
    const Case cases[] = {{0, 0, "bust_0.bmp", "ivshoot.bmp"},
                          {8, 11, "bust_8.bmp", "ivsupercharge.bmp"},
                          {9, 12, "bust_3.bmp", "attack2.bmp"},
                          {-1, -1, "bust_3.bmp", "attack2.bmp"}};
    Level().SetStoryMode(true);
    for (const Case& c : cases)
    {
        Player()->GetMech()->m_iPortrait = c.iPortrait;
        Player()->GetPrimaryWeapon()->m_iIcon = c.iIcon;
        Level().m_pShownMember = Player();
        Draw();
        // Guards the indexing below, where size() - 2 would wrap round on a short list.
        ASSERT_GE(Names().size(), 11u);
        EXPECT_EQ(Names()[1], c.pszBust);
        // Counted from the back because the number of skill icons before it depends on the unit.
        // The special weapon's icon comes last and the primary's just before it.
        EXPECT_EQ(Names()[Names().size() - 2], c.pszIcon);
    }
}

TEST_F(HudDraw, CornerTabByTooltipWithThePulseAtZeroAndTheTipAfterAPause)
{
    struct Case
    {
        int iTooltip;
        const char* pszTab;
        const char* pszTip; // "" none
    };
    // Tooltip n selects picture bar(n+1). Tooltips 0, 4 and 6 have no tip text, and only 0 adds
    // bar11 on top of its tab.
    const Case cases[] = {{0, "bar1.bmp", ""},          {1, "bar2.bmp", "Prev Unit"}, {2, "bar3.bmp", "End Turn"},
                          {3, "bar4.bmp", "Next Unit"}, {4, "bar5.bmp", ""},          {5, "bar6.bmp", "Back"},
                          {6, "bar7.bmp", ""},          {7, "bar8.bmp", "Prev Unit"}, {8, "bar9.bmp", "Back"},
                          {9, "bar10.bmp", "Next Unit"}};
    Level().m_fTurnButtonY = 0.95f;
    Level().m_fGearAngle = 0.8f;
    for (const Case& c : cases)
    {
        Level().m_iTooltip = c.iTooltip;
        // The two start times lie on either side of the tip's delay: after 0.2 s nothing may show,
        // after 0.35 s the tip must.
        Level().m_fTooltipStart = Now() - 0.2f;
        Draw();
        std::vector<std::string> expected = {c.pszTab};
        if (c.iTooltip == 0)
            expected.push_back("bar11.bmp");
        expected.push_back("gear2.bmp");
        expected.push_back("gear1.bmp");
        ASSERT_EQ(Names(), expected) << c.iTooltip;
        const DrawRecord tab = m_Renderer.Sprites()[0];
        EXPECT_FLOAT_EQ(tab.x, 0.92775f);
        EXPECT_FLOAT_EQ(tab.y, 0.95f);
        EXPECT_FLOAT_EQ(tab.h, 0.1445f * K);
        EXPECT_TRUE(m_Renderer.Texts().empty()) << "too early for a tip";

        Level().m_fTooltipStart = Now() - 0.35f;
        Draw();
        if (*c.pszTip == 0)
        {
            EXPECT_TRUE(m_Renderer.Texts().empty()) << c.iTooltip;
        }
        else
        {
            const DrawRecord tip = One(c.pszTip);
            EXPECT_FLOAT_EQ(tip.l, 0.65f);
            EXPECT_FLOAT_EQ(tip.r, 0.75f);
            EXPECT_EQ(tip.strName, "Bookman Old Style_15");
        }
    }
    Level().m_iTooltip = 0;
    // Moves the sine above 0.9 so that the overlay's alpha is a telling value, 242 or more out of
    // 255, instead of something near zero.
    PulseHigh();
    Draw();
    EXPECT_EQ(One("bar11.bmp").ca, static_cast<int>((std::sin(8.0f * Now()) + 1.0f) * 255.0f / 2.0f));
    // The second gear turns the other way at half the angle of the first: 0.8 gives -0.4.
    EXPECT_FLOAT_EQ(One("gear2.bmp").fAngle, -0.4f);
    EXPECT_FLOAT_EQ(One("gear1.bmp").fAngle, 0.8f);
    EXPECT_FLOAT_EQ(One("gear1.bmp").w, 0.51f);
}

TEST_F(HudDraw, GearButtonsFollowTheUnitsMoveAttackAndRage)
{
    struct Case
    {
        // bLastActor decides whether a moved unit may take its move back: the unmove button shows
        // only if the unit was also the last to act.
        bool bMoved, bAttacked, bLastActor;
        int iRP;
        // (case picture, icon, pulses) per drawn button, move, special, primary
        std::vector<std::pair<std::string, bool>> buttons;
    };
    CTeamMember* U = Player();
    U->GetPrimaryWeapon()->m_iIcon = 1;
    U->GetSpecialWeapon()->m_iIcon = 10;
    // The special button needs rage: it is there at 100 and absent at 50 and 0. What pulses also
    // depends on rage: the special at 100, the primary at 50, neither at 0. A unit that has
    // attacked loses both weapon buttons, but the last actor keeps its unmove button.
    const Case cases[] = {
        {false, false, false, 0, {{"ivmove.bmp", true}, {"ivpunch.bmp", false}}},
        {true, false, true, 100, {{"ivunmove.bmp", false}, {"ivburst.bmp", true}, {"ivpunch.bmp", false}}},
        {true, false, false, 100, {{"ivburst.bmp", true}, {"ivpunch.bmp", false}}},
        {true, false, true, 50, {{"ivunmove.bmp", false}, {"ivpunch.bmp", true}}},
        {true, true, false, 100, {}},
        {true, true, true, 100, {{"ivunmove.bmp", false}}},
    };
    ForceState(Logic(), STATE_ActionSelect);
    Level().m_pShownMember = U;
    const float afAngle[3] = {3.4f, 3.9f, 4.4f};
    for (int i = 0; i < 3; ++i)
        Level().m_afButtonAngle[i] = afAngle[i];
    // Needed before widths are compared: with the sine near -1 a pulsing button would have the
    // same width as a resting one, and the flags read below would mean nothing.
    PulseHigh();
    int iCase = 0;
    for (const Case& c : cases)
    {
        U->m_bMoved = c.bMoved;
        U->m_bAttacked = c.bAttacked;
        U->GetMech()->m_iRP = c.iRP;
        // Naming an enemy is enough to make U not the last actor.
        Logic().m_pLastActor = c.bLastActor ? U : Enemy();
        Draw();
        std::vector<std::pair<std::string, bool>> drawn;
        const std::vector<DrawRecord> s = m_Renderer.Sprites();
        // Testing i + 1 against the size keeps s[i + 1] inside the list and also copes with an
        // empty one. Each case picture is followed directly by its icon, which must share its
        // centre and width.
        for (size_t i = 0; i + 1 < s.size(); ++i)
            if (s[i].strName == "case2.bmp")
            {
                EXPECT_FLOAT_EQ(s[i + 1].x, s[i].x);
                EXPECT_FLOAT_EQ(s[i + 1].w, s[i].w);
                // Classifies a button by its width: 0.102 at rest, at least 0.1148 when pulsing.
                // The check after it rejects any width that is neither of the two.
                drawn.push_back({s[i + 1].strName, std::fabs(s[i].w - 0.102f * P()) < 1e-5f});
                if (std::fabs(s[i].w - 0.102f) > 1e-5f)
                {
                    EXPECT_NEAR(s[i].w, 0.102f * P(), 1e-5f) << iCase;
                }
            }
        EXPECT_EQ(drawn, c.buttons) << "case " << iCase;
        ++iCase;
    }

    // Centres on the gear's rim, kept for the labels; the hovered one shows its case and, later, its label.
    U->m_bMoved = false, U->m_bAttacked = false;
    // Index 2 is the primary weapon's button, in the order move, special, primary. Highlighting
    // swaps its case2 picture for case1.
    Level().m_abButtonHighlighted[2] = true;
    Level().m_fGearHoverStart = Now() - 0.35f;
    Draw();
    const DrawRecord hovered = One("case1.bmp");
    // The gear's centre is the screen corner (1, 1) and the rim's radius 0.2142, stretched by K
    // vertically. An angle of 4.4 therefore lands at about (0.934, 0.638), up and to the left of
    // the corner.
    EXPECT_NEAR(hovered.x, 1.0f + 0.2142f * std::cos(4.4f), 1e-5);
    EXPECT_NEAR(hovered.y, 1.0f + 0.2142f * std::sin(4.4f) * K, 1e-5);
    // Positions are stored as x, y pairs, so button 2 has its x at index 4.
    EXPECT_FLOAT_EQ(Level().m_afButtonPos[4], hovered.x);
    const DrawRecord label = One("Attack");
    EXPECT_FLOAT_EQ(label.l, hovered.x - 0.17f);
    EXPECT_FLOAT_EQ(label.t, hovered.y - 0.04f);
    EXPECT_EQ(label.cr, 0);
    // The label's delay lies between 0.25 s and 0.35 s, so a hover this young must show nothing.
    Level().m_fGearHoverStart = Now() - 0.25f;
    Draw();
    EXPECT_FALSE(Has("Attack"));

    // A missing weapon has no button.
    U->GetMech()->m_iRP = 100;
    // Both pointers are kept here and put back further down, so the unit has its own weapons again
    // before the last draws.
    CWeapon* pSpecial = U->GetMech()->m_pSpecialWeapon;
    CWeapon* pPrimary = U->GetMech()->m_pPrimaryWeapon;
    U->GetMech()->m_pSpecialWeapon = nullptr;
    Draw();
    // Both pictures are counted because the highlighted primary uses case1 while the other buttons
    // use case2. Without the special, move and primary remain.
    EXPECT_EQ(m_Renderer.Named("case2.bmp").size() + m_Renderer.Named("case1.bmp").size(), 2u);
    EXPECT_FALSE(Has("ivburst.bmp"));
    U->GetMech()->m_pPrimaryWeapon = nullptr;
    Draw();
    EXPECT_EQ(m_Renderer.Named("case2.bmp").size() + m_Renderer.Named("case1.bmp").size(), 1u);
    EXPECT_TRUE(Has("ivmove.bmp"));
    U->GetMech()->m_pSpecialWeapon = pSpecial;
    U->GetMech()->m_pPrimaryWeapon = pPrimary;

    // Out of the action menu the buttons show only while they turn away.
    ForceState(Logic(), STATE_QueryMoveTarget);
    Level().m_abButtonArrived[0] = true;
    Draw();
    EXPECT_FALSE(Has("case2.bmp"));
    Level().m_abButtonArrived[0] = false;
    Draw();
    EXPECT_TRUE(Has("case2.bmp"));
}

TEST_F(HudDraw, StoryModeHidesTabAndGearButKeepsPanelBoxCubeAndVeil)
{
    ForceState(Logic(), STATE_TextBox);
    Level().SetStoryMode(true);
    // Outside the action menu a button that has not arrived would normally be drawn. Setting this
    // makes sure it is story mode that hides the buttons.
    Level().m_abButtonArrived[0] = false;
    Level().m_pShownMember = Player();
    Level().m_iTextBoxPortrait = 6;
    Level().m_fTextBoxX = 0.4f, Level().m_fTextBoxY = 0.3f;
    Level().m_fTextBoxPortraitX = 0.7f, Level().m_fTextBoxPortraitY = 0.28f;
    Level().m_fTextBoxTextX = 0.3f;
    Level().m_pszTextBoxText = "The convoy waits.";
    // The veil follows this alpha by itself; m_bHelpShown is still false here.
    Level().m_fHelpAlpha = 0.6f;
    Logic().m_iCursorColumn = 1, Logic().m_iCursorRow = 1;
    Draw();
    const std::vector<std::string> names = Names();
    // Tests only the start of each name, so statbar and healthbar pass although they contain
    // "bar".
    for (const std::string& strName : names)
        EXPECT_TRUE(strName.rfind("bar", 0) != 0 && strName.rfind("gear", 0) != 0 && strName.rfind("case", 0) != 0)
            << strName;
    ASSERT_GE(names.size(), 4u);
    EXPECT_EQ(names[0], "statbar.bmp");
    // The order of these four matters on screen: the portrait lies on the box, and the veil comes
    // last so that it covers everything before it.
    EXPECT_EQ(std::vector<std::string>(names.end() - 4, names.end()),
              (std::vector<std::string>{"rust.bmp", "bust_6.bmp", "cube.bmp", "white.bmp"}));
    const std::vector<DrawRecord> s = m_Renderer.Sprites();
    const DrawRecord box = s[s.size() - 4], bust = s[s.size() - 3], cube = s[s.size() - 2], veil = s.back();
    EXPECT_FLOAT_EQ(box.x, 0.4f);
    EXPECT_FLOAT_EQ(box.w, 0.7f);
    EXPECT_EQ(box.ca, 180);
    EXPECT_FLOAT_EQ(bust.x, 0.7f);
    EXPECT_FLOAT_EQ(bust.h, 0.4f);
    EXPECT_FLOAT_EQ(cube.h, 0.08f * K);
    EXPECT_EQ(cube.ca, 180);
    // Half the help alpha, cut to a whole number: 0.6 * 0.5 * 255 = 76.5 gives 76.
    EXPECT_EQ(veil.ca, static_cast<int>(0.6f * 0.5f * 255.0f));
    const DrawRecord text = One("The convoy waits.");
    // The text is centred on m_fTextBoxTextX and not on the box: 0.3 plus or minus 0.25 across,
    // and the box's y of 0.3 plus or minus 0.125 down.
    EXPECT_FLOAT_EQ(text.l, 0.05f);
    EXPECT_FLOAT_EQ(text.t, 0.175f);
    EXPECT_FLOAT_EQ(text.r, 0.55f);
    EXPECT_FLOAT_EQ(text.b, 0.425f);
}

TEST_F(HudDraw, MenuBoardsAndItemsOnOptionsAndAfterTheResultBanner)
{
    struct Case
    {
        int iState;
        float fBanner;
        int iHovered, iLevel;
        const char* pszFirst; // "" no board
        const char* pszBanner;
    };
    // A result screen shows its banner first and the board only once the timer has run down: -2
    // still gives "Victory!!!", -3 gives the board. Level 5 offers "Bonus Credits" where level 1
    // offers the next map. A hovered item of -1 draws the board without its metal bar.
    const Case cases[] = {
        {STATE_OptionScreen, -3.0f, 1, 1, "Restart Map", ""}, {STATE_OptionScreen, -3.0f, -1, 1, "Restart Map", ""},
        {STATE_WinScreen, -2.0f, 0, 1, "", "Victory!!!"},     {STATE_WinScreen, -3.0f, 0, 1, "Start Next Map", ""},
        {STATE_WinScreen, -3.5f, 2, 5, "Bonus Credits", ""},  {STATE_LoseScreen, 0.5f, 0, 1, "", "Defeat"},
        {STATE_LoseScreen, -3.5f, 2, 1, "Restart Map", ""},
    };
    // Height of the metal bar for each of the three menu items, from top to bottom.
    const float afBarY[3] = {0.366667f, 0.5f, 0.633333f};
    Level().SetStoryMode(true);
    for (const Case& c : cases)
    {
        ForceState(Logic(), c.iState);
        Level().m_fBannerTimer = c.fBanner;
        Level().m_iHoveredMenuItem = c.iHovered;
        Level().m_iLevel = c.iLevel;
        Draw();
        const bool bBoard = *c.pszFirst != 0;
        std::vector<std::string> expected;
        if (bBoard)
            expected.push_back("rust.bmp");
        // A hovered item counts only with a board: the banner rows have item 0 hovered and still
        // expect no sprites.
        if (bBoard && c.iHovered >= 0)
            expected.push_back("metal.bmp");
        EXPECT_EQ(Names(), expected) << c.iState << " " << c.fBanner;
        if (bBoard && c.iHovered >= 0)
        {
            EXPECT_FLOAT_EQ(One("metal.bmp").y, afBarY[c.iHovered]);
        }
        std::vector<std::string> texts;
        if (bBoard)
            texts = {c.pszFirst, "Quit To Menu", "Quit Game"};
        if (*c.pszBanner != 0)
            texts.push_back(c.pszBanner);
        EXPECT_EQ(m_Renderer.TextStrings(), texts) << c.iState << " " << c.fBanner;
        if (bBoard)
        {
            EXPECT_EQ(m_Renderer.Texts()[0].strName, "Bookman Old Style_30");
            EXPECT_EQ(m_Renderer.Texts()[0].cg, 100);
        }
        else
        {
            const DrawRecord banner = One(c.pszBanner);
            // The timer is itself the left edge of the banner's rectangle, so the text slides left
            // as the timer falls.
            EXPECT_FLOAT_EQ(banner.l, c.fBanner);
            EXPECT_EQ(banner.ca, 120);
            EXPECT_EQ(banner.strName, "Bookman Old Style Bold Italic_150");
        }
    }
}

TEST_F(HudDraw, TurnBannerAndHintsFollowTheSide)
{
    Level().SetStoryMode(true);
    Level().m_fBannerTimer = 1.5f;
    Logic().m_bPlayerTurn = true;
    Draw();
    EXPECT_EQ(m_Renderer.TextStrings(), (std::vector<std::string>{"Tab - Help", "Esc - Back/Options", "Player Turn"}));
    // The rectangle is 2.5 wide: a left edge of 1.5 gives a right edge of 4.
    EXPECT_FLOAT_EQ(One("Player Turn").r, 4.0f);
    EXPECT_FLOAT_EQ(One("Esc - Back/Options").t, 0.03f);
    Logic().m_bPlayerTurn = false;
    Draw();
    // On the enemy's turn the two key hints must go along with the change of banner.
    EXPECT_EQ(m_Renderer.TextStrings(), (std::vector<std::string>{"Enemy Turn"}));
}

TEST_F(HudDraw, FacingArrowsOnlyWhileTheQueueIsIdle)
{
    ForceState(Logic(), STATE_QueryTurnDirection);
    Level().SetStoryMode(true);
    // Fills the x, y pairs with 0.1 to 0.8, all different, so a mixed-up index shows: arrow 1 must
    // be drawn at (0.3, 0.4).
    for (int i = 0; i < 8; ++i)
        Level().m_afArrowPos[i] = 0.1f * (i + 1);
    Level().m_iArrowHighlight = 2;
    // The arrows turn against the camera's yaw.
    g_pApp->m_CameraController.m_fYaw = 0.6f;
    PulseHigh();
    Draw();
    // The highlight counts from 1: value 2 gives the second arrow the arrow2 picture. The first
    // arrow wears arrow3 here and changes to arrow2 once the highlight is set to 1 below.
    EXPECT_EQ(Names(), (std::vector<std::string>{"arrow3.bmp", "arrow2.bmp", "arrow1.bmp", "arrow1.bmp"}));
    const float yaw = 0.6f;
    // The differences come to about 0, 1.571, 3.141 and 4.712, a quarter turn from one arrow to
    // the next. With the yaw of 0.6 taken off, arrow 1 stands at 0.971.
    const float afTurn[4] = {0.0f, 2.356f - 0.785f, 3.926f - 0.785f, 5.497f - 0.785f};
    const std::vector<DrawRecord> s = m_Renderer.Sprites();
    for (int f = 0; f < 4; ++f)
    {
        EXPECT_FLOAT_EQ(s[f].x, 0.1f * (2 * f + 1));
        EXPECT_FLOAT_EQ(s[f].y, 0.1f * (2 * f + 2));
        EXPECT_NEAR(s[f].fAngle, -yaw + afTurn[f], 1e-5);
        EXPECT_NEAR(s[f].w, 0.08f * P(), 1e-6);
        EXPECT_NEAR(s[f].h, 0.08f * P() * K, 1e-6);
    }
    Level().m_iArrowHighlight = 1;
    Draw();
    EXPECT_EQ(Names()[0], "arrow2.bmp");
}

// Adds a shooter S, a target T and the weapon W to the quiet screen, so that each test only sets
// the damage, facing and skills it is about.
class HudPreview : public HudDraw
{
protected:
    void SetUp() override
    {
        // Has to run first: it loads the level the units come from, and it clears the selection,
        // the target and the state that are set after it.
        HudDraw::SetUp();
        ForceState(Logic(), STATE_QueryShootTarget);
        Level().SetStoryMode(true);
        S = Player(), T = Enemy();
        Logic().m_pSelected = S, Logic().m_pTarget = T;
        Logic().m_bUsePrimary = true;
        Level().m_pShownMember = nullptr;
        // With skills and modifier cleared on both sides, an icon or a change in damage can only
        // come from what the test itself switches on.
        for (CMech* pMech : {S->GetMech(), T->GetMech()})
        {
            pMech->m_bSkillAim = pMech->m_bSkillArmour = pMech->m_bSkillDodge = pMech->m_bSkillLeader = false;
            pMech->m_iAttackModifier = 0;
        }
        // Makes hit points and damage read as percentages: 20 points fill 0.2 of a bar.
        T->GetMech()->m_iMaxHP = 100;
        W = S->GetPrimaryWeapon();
        W->m_bOmnidirectional = false;
    }
    // The preview's sprites: the panel of S comes first, since the text pass shows the selected unit.
    std::vector<DrawRecord> Preview() const
    {
        // Everything from the first rust.bmp to the end is taken as the preview, so a sprite drawn
        // after it would show up in the comparisons. Without a backing the result is empty, and
        // the size assertions then stop a test before it indexes.
        std::vector<DrawRecord> s = m_Renderer.Sprites();
        for (size_t i = 0; i < s.size(); ++i)
            if (s[i].strName == "rust.bmp")
                return std::vector<DrawRecord>(s.begin() + i, s.end());
        return {};
    }
    static std::vector<std::string> NamesOf(const std::vector<DrawRecord>& draws)
    {
        std::vector<std::string> names;
        for (const DrawRecord& d : draws)
            names.push_back(d.strName);
        return names;
    }
    CTeamMember *S = nullptr, *T = nullptr;
    CWeapon* W = nullptr;
};

TEST_F(HudPreview, KillingBlowFromBehindOnAnArmouredTarget)
{
    W->m_iDamage = 40;
    T->GetMech()->m_iHP = 20;
    T->GetMech()->m_bSkillArmour = true;
    // Equal facings mean that the shooter stands behind the target.
    S->GetMech()->m_iFacing = 1, T->GetMech()->m_iFacing = 1;
    // The expected damage: a quarter more from behind, then 15 off for the armour, which is 50 -
    // 15 = 35. That exceeds the 20 hit points left, hence the deathblow sprite.
    const int D = 40 * 5 / 4 - 15;
    PulseHigh();
    Draw();
    const std::vector<DrawRecord> p = Preview();
    EXPECT_EQ(NamesOf(p),
              (std::vector<std::string>{"rust.bmp", "healthbarback.bmp", "healthbarback.bmp", "healthbar.bmp",
                                        "healthbar.bmp", "deathblow.bmp", "healthbar.bmp", "iconarmor.bmp", "minus.bmp",
                                        "iconbackattack.bmp", "plus.bmp", "plus.bmp"}));
    ASSERT_EQ(p.size(), 12u);
    EXPECT_EQ(p[0].ca, 128);
    EXPECT_EQ(p[1].cr, 0);
    EXPECT_FLOAT_EQ(p[3].w, 0.25f * 0.2f);
    EXPECT_FLOAT_EQ(p[3].x, 0.125f * 0.2f);
    // The damage bar shows the full 35, 0.0875 wide, and is not cut to the 20 points the target
    // has left.
    EXPECT_FLOAT_EQ(p[4].w, 0.25f * D / 100.0f);
    EXPECT_EQ(p[4].cr, 255);
    EXPECT_EQ(p[4].cb, 0);
    // The mark's brightness swings between 127 and 255 on a cosine of its own, at 6 radians a
    // second instead of the 8 of the other pulses.
    const int g = static_cast<int>(128.0f * (std::cos(6.0f * Now()) / 2.0f + 0.5f) + 127.0f);
    EXPECT_EQ(p[5].cr, g);
    EXPECT_EQ(p[5].cb, g);
    EXPECT_FLOAT_EQ(p[5].h, 0.05f * K);
    // Asks the game for the chance, so this checks that the bar follows HitChanceAgainst and
    // leaves open what the chance should be.
    const float c = S->HitChanceAgainst(T, W) / 100.0f;
    EXPECT_FLOAT_EQ(p[6].w, 0.25f * c);
    EXPECT_EQ(p[6].cb, 0);
    EXPECT_EQ(p[8].cg, 0);
    // An attack from behind gets two plus signs, one without green at 0.83 and one with full green
    // at 0.87. The side attack tested further down gets a single one, midway at 0.85.
    EXPECT_FLOAT_EQ(p[10].y, 0.83f);
    EXPECT_EQ(p[10].cg, 0);
    EXPECT_FLOAT_EQ(p[11].y, 0.87f);
    EXPECT_EQ(p[11].cg, 255);
    const std::vector<std::string> texts = m_Renderer.TextStrings();
    // Only the end of the list is compared, because the selected unit's panel puts its own texts
    // before these.
    EXPECT_EQ(std::vector<std::string>(texts.end() - 4, texts.end()),
              (std::vector<std::string>{"Damage/Health", "Hit/Miss", "Armor", "BackAttack"}));
    // The text pass points the panel at the selected unit.
    EXPECT_EQ(Level().m_pShownMember, S);
}

TEST_F(HudPreview, AHealShowsBlueAndNeverTheKillingBlow)
{
    // The size of the heal, 30, is more than the 10 hit points, so a test for a killing blow that
    // ignored the sign would wrongly show the mark.
    W->m_iDamage = -30;
    T->GetMech()->m_iHP = 10;
    S->GetMech()->m_iFacing = 0, T->GetMech()->m_iFacing = 2;
    Draw();
    const std::vector<DrawRecord> p = Preview();
    EXPECT_EQ(NamesOf(p), (std::vector<std::string>{"rust.bmp", "healthbarback.bmp", "healthbarback.bmp",
                                                    "healthbar.bmp", "healthbar.bmp", "healthbar.bmp"}));
    ASSERT_EQ(p.size(), 6u);
    // The bar's width uses the heal without its sign, 0.25 * 0.3 = 0.075; blue in place of red
    // tells it from damage.
    EXPECT_FLOAT_EQ(p[4].w, 0.25f * 0.3f);
    EXPECT_EQ(p[4].cb, 255);
    EXPECT_EQ(p[4].cr, 0);
}

TEST_F(HudPreview, ATargetWithoutMaximumHitPointsShowsEmptyBars)
{
    W->m_iDamage = 40;
    T->GetMech()->m_iHP = 20;
    // With a maximum of zero there is no fraction to compute, and both bars must come out with
    // zero width at x = 0.
    T->GetMech()->m_iMaxHP = 0;
    Draw();
    const std::vector<DrawRecord> p = Preview();
    // Only a lower bound, since the facings are left as loaded and may add marks after the bars.
    ASSERT_GE(p.size(), 5u);
    EXPECT_EQ(p[3].strName, "healthbar.bmp");
    EXPECT_FLOAT_EQ(p[3].w, 0.0f);
    EXPECT_FLOAT_EQ(p[4].w, 0.0f);
    EXPECT_FLOAT_EQ(p[4].x, 0.0f);
}

TEST_F(HudPreview, SideOnSpecialWithDodgeAimAndAnOmnidirectionalWeapon)
{
    CWeapon* pSpecial = S->GetSpecialWeapon();
    ASSERT_NE(pSpecial, nullptr);
    pSpecial->m_iDamage = 25;
    pSpecial->m_bOmnidirectional = false;
    // Switches the preview to the special weapon, so W plays no part in this test.
    Logic().m_bUsePrimary = false;
    T->GetMech()->m_iHP = 25; // the special's damage exactly
    T->GetMech()->m_bSkillDodge = true;
    S->GetMech()->m_bSkillAim = true;
    // Facings 0 and 3 are a quarter turn apart, which makes this a side attack.
    S->GetMech()->m_iFacing = 0, T->GetMech()->m_iFacing = 3;
    Draw();
    std::vector<DrawRecord> p = Preview();
    EXPECT_EQ(NamesOf(p),
              (std::vector<std::string>{"rust.bmp", "healthbarback.bmp", "healthbarback.bmp", "healthbar.bmp",
                                        "healthbar.bmp", "deathblow.bmp", "healthbar.bmp", "iconbackattack.bmp",
                                        "plus.bmp", "icondodge.bmp", "minus.bmp", "iconaim.bmp", "plus.bmp"}));
    ASSERT_EQ(p.size(), 13u);
    // A side attack adds no damage: 25 stays 25 out of 100.
    EXPECT_FLOAT_EQ(p[4].w, 0.25f * 0.25f);
    EXPECT_FLOAT_EQ(p[8].y, 0.85f);
    EXPECT_EQ(p[10].cg, 255);
    EXPECT_FLOAT_EQ(p[12].x, 0.385f);
    std::vector<std::string> texts = m_Renderer.TextStrings();
    // The labels come in another order than the icons: the strike's label is last, although its
    // icon comes before those for dodge and aim.
    EXPECT_EQ(std::vector<std::string>(texts.end() - 5, texts.end()),
              (std::vector<std::string>{"Damage/Health", "Hit/Miss", "Dodge", "Aim", "SideStrike"}));

    // An omnidirectional weapon loses the rear mark but not its label; a player-side target never dodges.
    pSpecial->m_bOmnidirectional = true;
    T = Player(1);
    ASSERT_NE(T, nullptr);
    T->GetMech()->m_bSkillDodge = true;
    T->GetMech()->m_iFacing = 3;
    // T is only the fixture's own pointer; the preview follows the logic's target, which has to be
    // set as well.
    Logic().m_pTarget = T;
    Draw();
    p = Preview();
    for (const DrawRecord& d : p)
        EXPECT_TRUE(d.strName != "iconbackattack.bmp" && d.strName != "icondodge.bmp") << d.strName;
    texts = m_Renderer.TextStrings();
    EXPECT_EQ(texts.back(), "SideStrike");
    EXPECT_TRUE(std::find(texts.begin(), texts.end(), "Dodge") == texts.end());
}

TEST_F(HudDraw, CursorCellHeightMovesLeftForTwoDigitsAndHidesForHoles)
{
    Level().SetStoryMode(true);
    Logic().m_iCursorColumn = 2, Logic().m_iCursorRow = 3;
    CMapCell* pCell = Level().m_pMap->GetCell(2, 3);
    ASSERT_NE(pCell, nullptr);
    struct Case
    {
        int iElevation;
        const char* pszText;
        float fLeft;
    };
    // A second digit moves the text 0.02 to the left, from 0.037 to 0.017. For the hole at -1 the
    // cube is still drawn, without a number, and fLeft is not read.
    const Case cases[] = {{0, "0", 0.037f}, {9, "9", 0.037f}, {10, "10", 0.017f}, {12, "12", 0.017f}, {-1, "", 0}};
    for (const Case& c : cases)
    {
        pCell->m_iElevation = c.iElevation;
        Draw();
        EXPECT_EQ(Names(), (std::vector<std::string>{"cube.bmp"}));
        if (*c.pszText == 0)
        {
            EXPECT_TRUE(m_Renderer.Texts().empty());
        }
        else
        {
            ASSERT_EQ(m_Renderer.Texts().size(), 1u);
            const DrawRecord t = m_Renderer.Texts()[0];
            EXPECT_EQ(t.strText, c.pszText);
            EXPECT_FLOAT_EQ(t.l, c.fLeft);
            EXPECT_FLOAT_EQ(t.t, 0.031f);
            EXPECT_EQ(t.strName, "Bookman Old Style_25");
            EXPECT_EQ(t.cr, 0);
        }
    }
    // A cursor off the map shows the cube but reads no cell.
    Logic().m_iCursorColumn = 500, Logic().m_iCursorRow = 500;
    Draw();
    EXPECT_EQ(Names(), (std::vector<std::string>{"cube.bmp"}));
    EXPECT_TRUE(m_Renderer.Texts().empty());
    // One negative coordinate is enough to switch the cursor off: the column is still 500, and now
    // not even the cube is drawn.
    Logic().m_iCursorRow = -1;
    Draw();
    EXPECT_TRUE(m_Renderer.m_Draws.empty());
}

TEST_F(HudDraw, HelpTextOfTheStateInItsRectangle)
{
    struct Case
    {
        int iState;
        float l, t, r;
        const char* pszStart; // "" none
    };
    // The rectangles are centred, left and right adding up to 1, and reach down to the bottom
    // edge. The options screen has no help, so its zeros are never compared.
    const Case cases[] = {{STATE_QueryCharacter, 0.09f, 0.15f, 0.91f, "Select which character"},
                          {STATE_ActionSelect, 0.15f, 0.15f, 0.85f, "Now you must choose"},
                          {STATE_QueryMoveTarget, 0.25f, 0.25f, 0.75f, "You have chosen to move"},
                          {STATE_QueryTurnDirection, 0.25f, 0.25f, 0.75f, "Having just moved"},
                          {STATE_QueryShootTarget, 0.25f, 0.25f, 0.75f, "You have chosen to fire"},
                          {STATE_TextBox, 0.25f, 0.25f, 0.75f, "Click on the box"},
                          {STATE_OptionScreen, 0, 0, 0, ""}};
    Level().SetStoryMode(true);
    Level().m_bHelpShown = true;
    for (const Case& c : cases)
    {
        ForceState(Logic(), c.iState);
        Draw();
        std::vector<DrawRecord> help;
        for (const DrawRecord& d : m_Renderer.Texts())
            if (d.strName == "Bookman Old Style_15" && d.cr == 0)
                help.push_back(d);
        if (*c.pszStart == 0)
        {
            EXPECT_TRUE(help.empty());
            continue;
        }
        ASSERT_EQ(help.size(), 1u) << c.iState;
        // Zero from this search means that the text begins with the expected words; the rest of
        // the wording is left free.
        EXPECT_EQ(help[0].strText.rfind(c.pszStart, 0), 0u) << help[0].strText;
        EXPECT_FLOAT_EQ(help[0].l, c.l);
        EXPECT_FLOAT_EQ(help[0].t, c.t);
        EXPECT_FLOAT_EQ(help[0].r, c.r);
        EXPECT_FLOAT_EQ(help[0].b, 1.0f);
    }
}
} // namespace
