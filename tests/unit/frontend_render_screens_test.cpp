// The front-end screens' draw lists at chosen times: the introduction, the
// main menu's plates, the map screen's preview, briefing and marks, the
// options dials, the fades and the credits' timeline.
#include "core/statemch.h"
#include "frontend/GameManager.h"
#include "frontend/GameManagerLogic.h"
#include "frontend_support.h"
#include "support/core_services.h"
#include "support/force_state.h"
#include "support/recording_device.h"
#include "support/recording_renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
// Fixture that plays the front end against a test clock and a recording renderer. A test forces a
// state on the manager's logic, pokes the manager's fields, calls Frame and then reads the
// recorded sprites and texts. Frame clears the record first, so what a test reads belongs to the
// latest frame, in drawing order.
class FrontEndDraw : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fixed seed gives each test the same random sequence, whatever ran before it.
        CrtSrand(7);
        m_Cache.SetDevice(&m_Device);
        // The global points at this fixture's own manager, so TearDown resets it before the
        // manager is destroyed.
        g_pGameManager = &m_Manager;
        m_Manager.InitScrollers();
        m_Manager.m_fFadeIn = 2.0f; // no fade-in overlay unless a test wants one
    }
    void TearDown() override { g_pGameManager = nullptr; }

    CGameManagerLogic& L() { return *m_Manager.GetLogic(); }

    // One front-end frame: the clock moves, then both passes draw.
    void Frame(DWORD dwMs = 20)
    {
        // The clock moves before the drawing, so Now() after Frame is the very time the draws were
        // computed with. Expected pulses can therefore be calculated from it exactly.
        m_Core.Advance(dwMs);
        m_Renderer.Clear();
        m_Manager.RenderFrontEnd(m_Renderer, m_Cache);
        m_Manager.RenderFrontEndText(m_Renderer, m_Cache);
    }
    float Now() const { return g_pTime->GetTime(); }

    // Picks out both plate textures in drawing order and drops everything else. A highlighted
    // plate can therefore be told from a plain one by its name at a known index.
    std::vector<DrawRecord> Plates() const
    {
        std::vector<DrawRecord> plates;
        for (const DrawRecord& d : m_Renderer.Sprites())
            if (d.strName == "rust.bmp" || d.strName == "metal.bmp")
                plates.push_back(d);
        return plates;
    }

    // Declaration order matters: m_Renderer binds a reference to m_Cache, so the cache must come
    // first. Destruction runs the other way, and the manager goes while the clock, device and
    // cache still exist.
    TestCoreServices m_Core;
    RecordingDevice m_Device;
    CResourceManager m_Cache;
    RecordingRenderer m_Renderer{m_Cache};
    CGameManager m_Manager;
};

TEST_F(FrontEndDraw, IntroShowsBlackThenTheSplashOfItsStepUnderTheFadeIn)
{
    ForceState(L(), STATE_Intro);
    m_Manager.m_fFadeIn = 0.25f;
    for (int iSplash : {0, 1})
    {
        m_Manager.m_iIntroSplash = iSplash;
        Frame();
        // The first black sprite is the backdrop and the last one is the fade overlay, with the
        // splash between them.
        const std::vector<std::string> expected = {"black.bmp", iSplash == 0 ? "kestrel.bmp" : "logo.bmp", "black.bmp"};
        EXPECT_EQ(m_Renderer.SpriteNames(), expected);
        EXPECT_TRUE(m_Renderer.Texts().empty());
        // The introduction drives its own fade: the frame does not move it.
        EXPECT_FLOAT_EQ(m_Manager.m_fFadeIn, 0.25f);
        // The overlay's alpha is the part of the fade-in still to go: (1 - 0.25) * 255 = 191.25,
        // cut to 191.
        EXPECT_EQ(m_Renderer.Sprites().back().ca, 191);
        for (const DrawRecord& d : m_Renderer.Sprites())
        {
            EXPECT_FLOAT_EQ(d.x, 0.5f);
            EXPECT_FLOAT_EQ(d.w, 1.0f);
            EXPECT_FLOAT_EQ(d.h, 1.0f);
        }
    }
}

TEST_F(FrontEndDraw, MainMenuPlatesPulsePlayUntilOneIsHoveredAndReturnOnlyWithAGame)
{
    ForceState(L(), STATE_FrontMenu);
    m_Manager.m_iBackdrop = 0;
    Frame();
    std::vector<DrawRecord> plates = Plates();
    // Four resting plates, plus a metal one drawn over Play because nothing is hovered.
    ASSERT_EQ(plates.size(), 5u);
    const float afY[4] = {0.3f, 0.45f, 0.6f, 0.75f};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(plates[i].strName, "rust.bmp");
        EXPECT_FLOAT_EQ(plates[i].x, 0.8f);
        EXPECT_FLOAT_EQ(plates[i].y, afY[i]);
        EXPECT_FLOAT_EQ(plates[i].w, 0.2f);
        EXPECT_FLOAT_EQ(plates[i].h, 0.1f);
    }
    EXPECT_EQ(plates[4].strName, "metal.bmp");
    EXPECT_FLOAT_EQ(plates[4].y, 0.3f);
    // The sine is shifted from -1..1 to 0..2 and scaled by half of 255, so the alpha runs from 0
    // to 255. A sine of 0 gives 127.
    EXPECT_EQ(plates[4].ca, static_cast<int>((std::sin(8.0f * Now()) + 1.0f) * 255.0f * 0.5f));
    EXPECT_EQ(m_Renderer.TextStrings(), (std::vector<std::string>{"Play", "Options", "Credits", "Quit", "v1.0"}));
    // The plates cover the backdrop.
    EXPECT_EQ(m_Renderer.SpriteNames().front(), "sunset.jpg");
    // Sixth from the end: the title comes just before the five plates, which are therefore the
    // last sprites of the frame.
    EXPECT_EQ(m_Renderer.SpriteNames()[m_Renderer.SpriteNames().size() - 6], "title.bmp");

    // Hovering a plate swaps its texture in place and stops the pulse on Play. The count stays at
    // five because the running game adds the Return plate, one more step of 0.15 below Quit, at
    // 0.9.
    m_Manager.m_bGameInProgress = 1;
    m_Manager.m_iHoveredMenuItem = 2;
    Frame();
    plates = Plates();
    ASSERT_EQ(plates.size(), 5u);
    const char* const expected[5] = {"rust.bmp", "rust.bmp", "metal.bmp", "rust.bmp", "rust.bmp"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(plates[i].strName, expected[i]) << i;
    EXPECT_FLOAT_EQ(plates[4].y, 0.9f);
    ASSERT_EQ(m_Renderer.Named("Return").size(), 1u);
    EXPECT_FLOAT_EQ(m_Renderer.Named("Return")[0].l, 0.715f);
}

TEST_F(FrontEndDraw, MainMenuLabelsDarkenWithTheFadeToTheMap)
{
    ForceState(L(), STATE_FrontMenu);
    // The fade is set halfway by hand. The timer counts as the brightness left: red becomes 255 *
    // 0.5 = 127, and the overlay gets (1 - 0.5) * 255 = 127.
    L().m_bFading = 1;
    L().m_fFadeTimer = 0.5f;
    Frame();
    const DrawRecord play = m_Renderer.Named("Play").at(0);
    EXPECT_EQ(play.strName, "Bookman Old Style_20");
    EXPECT_EQ(play.cr, 127);
    EXPECT_EQ(play.cg, 50);
    // The fade's overlay is the last sprite.
    EXPECT_EQ(m_Renderer.Sprites().back().strName, "black.bmp");
    EXPECT_EQ(m_Renderer.Sprites().back().ca, 127);
}

TEST_F(FrontEndDraw, MapPreviewFadesAtTwoPerSecondAndTheBriefingRestartsOnLeaving)
{
    ForceState(L(), STATE_MapMenu);
    // The height the briefing starts from. It is set here so that the distance scrolled can be
    // worked out below, and it is the value expected again once no mark is hovered.
    m_Manager.m_fBriefingHeight = 0.05f;
    m_Manager.m_iHoveredLevel = 3;
    // 100 ms frames: +0.2 alpha each.
    const int aiAlpha[] = {51, 102, 153, 204, 255, 255};
    for (int i = 0; i < 6; ++i)
    {
        Frame(100);
        const std::vector<DrawRecord> preview = m_Renderer.Named("preview_3.jpg");
        ASSERT_EQ(preview.size(), 1u);
        // The steps are 0.2 * 255 = 51 apart, and the sixth frame shows the alpha stopping at 255.
        // The tolerance of 1 absorbs float sums that fall just under a whole number before they
        // are cut.
        EXPECT_NEAR(preview[0].ca, aiAlpha[i], 1) << i;
        EXPECT_FLOAT_EQ(preview[0].x, 0.78125f);
    }
    const DrawRecord briefing = m_Renderer.Named(CGameManager::LevelBriefing(3)).at(0);
    EXPECT_EQ(briefing.strName, "Bookman Old Style_15");
    // Six frames of 100 ms are 0.6 s of scrolling at 0.15 per second: 0.6 + 0.05 + 0.09 = 0.74.
    EXPECT_NEAR(briefing.b, 0.6f + 0.05f + 0.15f * 0.6f, 1e-4);
    EXPECT_EQ(m_Renderer.Named(CGameManager::LevelTitle(3)).size(), 1u);
    EXPECT_TRUE(m_Renderer.Named("Select A Map").empty());

    // Leaving all marks: the last preview fades out, the prompt blinks.
    m_Manager.m_iHoveredLevel = -1;
    Frame(100);
    ASSERT_EQ(m_Renderer.Named("preview_3.jpg").size(), 1u);
    // One frame of fading out takes the alpha from 1.0 to 0.8, and 0.8 * 255 = 204. The preview is
    // still that of level 3 although the hovered level is already -1.
    EXPECT_NEAR(m_Renderer.Named("preview_3.jpg")[0].ca, 204, 1);
    EXPECT_FLOAT_EQ(m_Manager.m_fBriefingHeight, 0.05f);
    const DrawRecord prompt = m_Renderer.Named("Select A Map").at(0);
    // The cosine form keeps the red between 0 and 254.
    EXPECT_EQ(prompt.cr, static_cast<int>(127.0f - 127.0f * std::cos(8.0f * Now())));

    m_Manager.m_iHoveredLevel = 1;
    Frame(100);
    // The scroll starts over from 0.05 and gains 0.15 * 0.1 = 0.015 in this frame. The new preview
    // replaces the old one at once, even though the old one had not finished fading out.
    EXPECT_NEAR(m_Manager.m_fBriefingHeight, 0.065f, 1e-5);
    EXPECT_EQ(m_Renderer.Named("preview_1.jpg").size(), 1u);
    EXPECT_TRUE(m_Renderer.Named("preview_3.jpg").empty());
}

TEST_F(FrontEndDraw, MapMarksHoveredInRedWithItsBoxAndTheProgressMarkPulsing)
{
    ForceState(L(), STATE_MapMenu);
    m_Manager.m_iLevelProgress = 3;
    Frame();
    std::vector<DrawRecord> marks = m_Renderer.Named("X.bmp");
    ASSERT_EQ(marks.size(), 5u);
    // The pulse factor runs from 1 to 1 + 2/3, so the mark grows from 0.04 to about 0.067 wide and
    // does not shrink below its resting size.
    const float p = 1.0f + (std::sin(8.0f * Now()) + 1.0f) / 3.0f;
    for (int k = 0; k < 5; ++k)
    {
        EXPECT_EQ(marks[k].cr, 0);
        // Levels count from 1 and marks from 0, so progress 3 pulses the mark at index 2. The
        // marks beyond the progress are drawn too.
        EXPECT_NEAR(marks[k].w, k == 2 ? 0.04f * p : 0.04f, 1e-6) << k;
    }
    EXPECT_TRUE(m_Renderer.Named("select_box2.bmp").empty());
    EXPECT_EQ(m_Renderer.SpriteNames().front(), "oldmap2.jpg");
    EXPECT_EQ(m_Renderer.SpriteNames().back(), "rust.bmp");

    // Level 2 is not the progress level, so its mark turns red but keeps the plain width of 0.04.
    m_Manager.m_iHoveredLevel = 2;
    Frame(100);
    marks = m_Renderer.Named("X.bmp");
    ASSERT_EQ(marks.size(), 5u);
    EXPECT_EQ(marks[1].cr, 255);
    EXPECT_FLOAT_EQ(marks[1].w, 0.04f);
    const std::vector<DrawRecord> box = m_Renderer.Named("select_box2.bmp");
    ASSERT_EQ(box.size(), 1u);
    EXPECT_FLOAT_EQ(box[0].x, marks[1].x);
    EXPECT_NEAR(m_Manager.m_fSelectBoxSize, 0.75f, 1e-5);
    // Angle and alpha both follow from the box's size. At 0.75 the angle is 2 * 0.64 = 1.28 and
    // the alpha (1 - 0.64 / 0.89) * 255, cut to 71. At the final size of 0.11 the angle is 0 and
    // the alpha 255.
    EXPECT_NEAR(box[0].fAngle, 2.0f * (0.75f - 0.11f), 1e-5);
    EXPECT_EQ(box[0].ca, static_cast<int>((1.0f - (m_Manager.m_fSelectBoxSize - 0.11f) / 0.89f) * 255.0f));
    EXPECT_EQ(box[0].cg, 164);
    // The box settles on the mark.
    for (int i = 0; i < 5; ++i)
        Frame(100);
    EXPECT_FLOAT_EQ(m_Manager.m_fSelectBoxSize, 0.11f);
    EXPECT_EQ(m_Renderer.Named("select_box2.bmp").at(0).ca, 255);
}

TEST_F(FrontEndDraw, OptionsNeedlesHoldStillAtZeroAndSwingAtFullVolume)
{
    ForceState(L(), STATE_OptionMenu);
    m_Manager.m_iEffectsVolume = 0;
    m_Manager.m_iMusicVolume = 100;
    // Both start outside the dial's range, so the first sample replaces them.
    float fLow = 100.0f, fHigh = 0.0f;
    for (int i = 0; i < 40; ++i)
    {
        // Short frames sample the swing at many points: 40 * 7 ms cover 0.28 s.
        Frame(7);
        const std::vector<DrawRecord> needles = m_Renderer.Named("sound_dial_needle.bmp");
        ASSERT_EQ(needles.size(), 2u);
        EXPECT_FLOAT_EQ(needles[0].x, 0.35f);
        // Needle 0 shows the effects volume and needle 1 the music. At volume 0 the angle must be
        // the same in each of the 40 frames.
        EXPECT_NEAR(needles[0].fAngle, 3.925f + 1.0f / 110.0f, 1e-5);
        EXPECT_FLOAT_EQ(needles[1].x, 0.65f);
        EXPECT_GE(needles[1].fAngle, 8.535f - 1e-4f);
        EXPECT_LE(needles[1].fAngle, 8.735f + 1e-4f);
        fLow = std::min(fLow, needles[1].fAngle);
        fHigh = std::max(fHigh, needles[1].fAngle);
    }
    // The bounds above would also hold for a needle standing still inside the band. This demands
    // that it really covers most of the 0.2 wide swing.
    EXPECT_GT(fHigh - fLow, 0.15f);
    EXPECT_EQ(m_Renderer.Named("sound_dial.bmp").size(), 2u);
    EXPECT_EQ(m_Renderer.TextStrings(), (std::vector<std::string>{"Back", "Video Options", "Effects", "Music"}));
}

TEST_F(FrontEndDraw, OptionsNeedlesOfVolumesOutOfRangeStayOnTheDial)
{
    // Volumes come from the settings file unchecked.
    ForceState(L(), STATE_OptionMenu);
    // Each row gives the band the needle must stay in. Volumes above 100 share the band of full
    // volume, and negative ones stay at the low end.
    const struct
    {
        int iVolume;
        float fLow, fHigh;
    } aCases[] = {{110, 8.535f, 8.735f}, {-40, 3.925f, 3.935f}, {100000, 8.535f, 8.735f}};
    for (const auto& c : aCases)
    {
        m_Manager.m_iEffectsVolume = c.iVolume;
        for (int i = 0; i < 10; ++i)
        {
            Frame(7);
            const float fAngle = m_Renderer.Named("sound_dial_needle.bmp").at(0).fAngle;
            EXPECT_TRUE(std::isfinite(fAngle)) << c.iVolume;
            EXPECT_GE(fAngle, c.fLow - 1e-4f) << c.iVolume;
            EXPECT_LE(fAngle, c.fHigh + 1e-4f) << c.iVolume;
        }
    }
}

TEST_F(FrontEndDraw, FadeOverlaysByFadeTimerAndFadeInIncludingAlphaZeroAtOne)
{
    struct Case
    {
        int iState;
        bool bFading;
        float fFadeTimer, fFadeIn;
        std::vector<int> overlays; // alphas of the black overlays after the screen
    };
    // The first row gives (1 - 0.4) * 255 = 153 and no fade-in overlay, since 2.0 is past the end.
    // A fade-in of exactly 1.0 still draws an overlay with alpha 0, while 1.01 draws none. With
    // both active, the fade's overlay comes before the fade-in's.
    const Case cases[] = {
        {STATE_OptionMenu, true, 0.4f, 2.0f, {153}}, {STATE_OptionMenu, false, 1.0f, 1.0f, {0}},
        {STATE_Load, false, 1.0f, 0.5f, {122}}, // 0.5 + 0.02 this frame
        {STATE_Load, true, 0.0f, 0.5f, {255, 122}},  {STATE_Load, false, 1.0f, 1.01f, {}},
    };
    for (const Case& c : cases)
    {
        ForceState(L(), c.iState);
        L().m_bFading = c.bFading;
        L().m_fFadeTimer = c.fFadeTimer;
        m_Manager.m_fFadeIn = c.fFadeIn;
        Frame();
        std::vector<int> alphas;
        const std::vector<DrawRecord> sprites = m_Renderer.Sprites();
        // Walks back from the last sprite while it is a black one, so black sprites further down
        // are not counted. Inserting at the front restores drawing order. The index is tested
        // before it is decremented, so it is not used once it has passed zero.
        for (size_t i = sprites.size(); i-- > 0 && sprites[i].strName == "black.bmp";)
            alphas.insert(alphas.begin(), sprites[i].ca);
        EXPECT_EQ(alphas, c.overlays) << c.iState << " fade-in " << c.fFadeIn;
        if (c.iState == STATE_Load)
        {
            EXPECT_EQ(sprites.front().strName, "load.jpg");
        }
    }
}

// The credits played frame by frame from their entry, as the machine enters them.
struct CreditsRun
{
    // Times are in seconds from the entry, and -1 means not seen yet. That is how Run records just
    // the first occurrence of each, and how a missing event fails the tests' time checks.
    float fFirstFlash = -1, fFirstEntry = -1, fMenuQueued = -1, fSunsetGone = -1;
    std::vector<std::string> steps; // each entry's text, "" for a blank
    bool bBlankShowedSomething = false;
};

class CreditsDraw : public FrontEndDraw
{
protected:
    // Plays the credits until the main menu is queued and logs what each frame showed. The kind of
    // credits is set before the enter event, so the entry already sees it.
    CreditsRun Run(bool bEnding)
    {
        ForceState(L(), STATE_Credits);
        m_Manager.m_bEndingCredits = bEnding;
        L().HandleEvent(EVENT_Enter, nullptr, STATE_Credits);
        CreditsRun run;
        const float fStart = Now();
        int iLine = m_Manager.m_iCreditsLine;
        // The cap is 2500 frames of 20 ms, or 50 s, longer than either run of credits. A run that
        // does not end leaves fMenuQueued at -1 instead of hanging the test.
        for (int i = 0; i < 50 * 50 && run.fMenuQueued < 0; ++i)
        {
            Frame();
            const float t = Now() - fStart;
            if (run.fFirstFlash < 0 && !m_Renderer.Named("lightning.bmp").empty())
                run.fFirstFlash = t;
            if (run.fSunsetGone < 0 && m_Renderer.SpriteNames().front() == "nightsky.jpg")
                run.fSunsetGone = t;
            // Tested before the line change, so a change of index in the frame that queues the
            // menu is not logged as another step.
            if (L().IsChangePending() && L().GetNextState() == STATE_FrontMenu)
                run.fMenuQueued = t;
            else if (m_Manager.m_iCreditsLine != iLine)
            {
                if (run.fFirstEntry < 0)
                    run.fFirstEntry = t;
                const bool bText = m_Manager.m_pszCreditsLine != nullptr;
                run.steps.push_back(bText ? m_Manager.m_pszCreditsLine : "");
                if (bText)
                {
                    const std::vector<DrawRecord> line = m_Renderer.Named(m_Manager.m_pszCreditsLine);
                    EXPECT_EQ(line.size(), 1u);
                    // The size check above does not stop the test, so an absent line must be kept
                    // from being indexed.
                    if (!line.empty())
                    {
                        EXPECT_EQ(line[0].strName, "Bookman Old Style_30");
                        EXPECT_NEAR(line[0].ca, 255, 2);
                    }
                    EXPECT_EQ(m_Renderer.Named("bolt3.bmp").size(), 1u);
                }
            }
            iLine = m_Manager.m_iCreditsLine;
            // Looks at each frame for as long as the latest step is a blank, not just the one it
            // began in. Neither text nor bolt may appear in that time.
            if (!run.steps.empty() && run.steps.back().empty() &&
                (m_Renderer.Texts().size() != 0 || !m_Renderer.Named("bolt3.bmp").empty()))
                run.bBlankShowedSomething = true;
        }
        return run;
    }
};

TEST_F(CreditsDraw, NormalCreditsNightFlashEntriesAndReturnToTheMenu)
{
    const CreditsRun run = Run(false);
    EXPECT_NEAR(run.fSunsetGone, 3.34f, 0.05f);
    EXPECT_NEAR(run.fFirstFlash, 4.0f, 0.03f);
    EXPECT_NEAR(run.fFirstEntry, 6.0f, 0.03f);
    // Each step restarts its timer at 3 s, so a step may lose up to one frame.
    EXPECT_NEAR(run.fMenuQueued, 42.0f, 13 * 0.021f);
    ASSERT_EQ(run.steps.size(), 12u);
    for (size_t i = 0; i < 11; ++i)
        EXPECT_FALSE(run.steps[i].empty()) << i;
    EXPECT_TRUE(run.steps[11].empty());
    EXPECT_FALSE(run.bBlankShowedSomething);
}

TEST_F(CreditsDraw, EndingCreditsTakeTenStepsWithBlanksAtTheSixthAndTenth)
{
    const CreditsRun run = Run(true);
    EXPECT_NEAR(run.fFirstEntry, 6.0f, 0.03f);
    // Ten steps here: 6 + 30 = 36 s.
    EXPECT_NEAR(run.fMenuQueued, 36.0f, 11 * 0.021f);
    ASSERT_EQ(run.steps.size(), 10u);
    for (size_t i = 0; i < 10; ++i)
        EXPECT_EQ(run.steps[i].empty(), i == 5 || i == 9) << i;
    EXPECT_FALSE(run.bBlankShowedSomething);
}

TEST_F(CreditsDraw, TheLandscapeBrightensWithTheFlashAndTheEntry)
{
    ForceState(L(), STATE_Credits);
    L().HandleEvent(EVENT_Enter, nullptr, STATE_Credits);
    m_Manager.m_fNightBlend = 1.0f;
    m_Manager.m_fLightningTimer = 100.0f;
    // The strips are drawn from far to near, so the last one recorded is the nearest. It needs a
    // drawn frame to look at.
    auto NearestStripGrey = [&] { return m_Renderer.Named("ground_strip.bmp").back().cr; };
    Frame();
    EXPECT_EQ(NearestStripGrey(), 127); // night: L = 0.5
    m_Manager.m_fFlash = 0.05f;
    Frame();
    EXPECT_EQ(NearestStripGrey(), 255);
    // The flash is cleared so that the entry's alpha is the one cause of the brightness checked
    // next.
    m_Manager.m_fFlash = 0.0f;
    m_Manager.m_fCreditsLineAlpha = 0.5f;
    Frame();
    // The entry fills half of the gap between night and full light: 0.5 + 0.5 * 0.5 = 0.75. The
    // bolt below shows 0.48, because the frame's 20 ms have by then been taken off the alpha,
    // while the landscape still used 0.5.
    EXPECT_EQ(NearestStripGrey(), static_cast<int>(255.0f * 0.75f));
    const std::vector<DrawRecord> bolt = m_Renderer.Named("bolt3.bmp");
    ASSERT_EQ(bolt.size(), 1u);
    EXPECT_EQ(bolt[0].ca, static_cast<int>(0.48f * 255.0f));
}
} // namespace
