// The front end's screens driven as a player drives them: input through the
// manager's poll, time through the game clock, frames in the application's
// order, and the battle's hand-backs.
#include "app_probe.h"
#include "battle/LevelManager.h"
#include "battle/LevelManagerLogic.h"
#include "battle/LevelMap.h"
#include "battle/MechDefinitions.h"
#include "battle/WeaponDefinitions.h"
#include "core/CMyD3DApplication.h"
#include "core/DebugLog.h"
#include "core/GameMessage.h"
#include "core/InputManager.h"
#include "core/MusicManager.h"
#include "frontend/GameManager.h"
#include "frontend/GameManagerLogic.h"
#include "frontend_support.h"
#include "support/core_services.h"
#include "support/scoped_app.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

using namespace frontend_test;

namespace
{
// Plays the front end through CGameManager and its logic, with a real level manager whose own
// machine is swapped for an idle one. Frame is the path nearly everything takes: the clock moves,
// UpdateState runs, and PollInput turns keys and cursor into messages for the current screen.
// Hover, Click and Press are built on it, and RunLevel chains them from the menu into a level. The
// battle's side is imitated by calling the hand-back functions directly. This list is shared by
// RecordingApp and the tests; it holds the pause calls in order and is cleared before a part that
// checks them.
std::vector<std::string> g_Calls;

// Stands in for the battle's machine.
class IdleBattleMachine : public StateMachine
{
public:
    explicit IdleBattleMachine(CObject* pOwner) : StateMachine(pOwner) {}
    // Claims every event as handled and does nothing, so no battle logic runs while the front end
    // is under test.
    bool HandleEvent(int, GameMessage*, int) override { return true; }
};

class RecordingApp : public CMyD3DApplication
{
public:
    // Notes the call, then passes it to the base class, so the application's real pause state
    // still changes and can be compared.
    void SetPaused(bool bPause) override
    {
        g_Calls.push_back(bPause ? "app pause" : "app unpause");
        CMyD3DApplication::SetPaused(bPause);
    }
};

// Centres of the screen's regions.
const float PLAY[2] = {0.8f, 0.3f}, OPTIONS[2] = {0.8f, 0.45f}, CREDITS[2] = {0.8f, 0.6f}, QUIT[2] = {0.8f, 0.75f},
            RETURN[2] = {0.8f, 0.9f}, BACK[2] = {0.85f, 0.9f}, VIDEO[2] = {0.5f, 0.3f}, NOWHERE[2] = {0.05f, 0.5f};
// Entry 0 is a filler, so the index is the level number, 1 to 5.
const float LEVEL_MARK[6][2] = {{0, 0},           {0.1f, 0.1f},     {0.437f, 0.15f},
                                {0.332f, 0.372f}, {0.404f, 0.643f}, {0.621f, 0.735f}};

// Owns a complete front end for one test: definitions loaded from the data folder, a level
// manager, an application and a game manager, each published through its global pointer. TearDown
// clears those pointers and takes the objects down in reverse order.
class FrontEndFlow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char szDir[PATH_MAX];
        ASSERT_NE(getcwd(szDir, sizeof(szDir)), nullptr);
        m_strOldDir = szDir;
        // The definition and map files are opened by bare name, so the data folder has to be the
        // working directory before anything is loaded.
        ASSERT_EQ(0, chdir(IV_SOURCE_DIR "/data"));
        ASSERT_TRUE(m_Weapons.Load("def_weapons.txt"));
        ASSERT_TRUE(m_Mechs.Load("def_mechs.txt", &m_Weapons));
        g_pMechDefinitions = &m_Mechs;
        g_pWeaponDefinitions = &m_Weapons;
        m_pLevel = std::make_unique<CLevelManager>();
        // Kept for two reasons: tests read and set the battle's cursor through it, and TearDown
        // puts it back.
        m_pBattleLogic = m_pLevel->m_pLogic;
        m_pLevel->SetStateMachine(&m_Battle);
        g_pLevelManager = m_pLevel.get();
        m_pApp = std::make_unique<RecordingApp>();
        g_pApp = m_pApp.get();
        g_Calls.clear();
        // A fixed seed makes the random choices the same in every run.
        CrtSrand(1);
        m_pManager = std::make_unique<CGameManager>();
        g_pGameManager = m_pManager.get();
    }
    void TearDown() override
    {
        // The global is cleared before its object is destroyed, so nothing running during
        // destruction can reach a half-dead manager through it. The pairs below follow the same
        // order.
        g_pGameManager = nullptr;
        m_pManager.reset();
        g_pApp = nullptr;
        m_pApp.reset();
        g_pLevelManager = nullptr;
        // The level manager gets back the machine it was built with before it is destroyed;
        // m_Battle is a member of this fixture and is not its to keep.
        m_pLevel->SetStateMachine(m_pBattleLogic);
        m_pLevel.reset();
        g_pMechDefinitions = nullptr;
        g_pWeaponDefinitions = nullptr;
        EXPECT_EQ(0, chdir(m_strOldDir.c_str()));
    }

    CGameManager& M() { return *m_pManager; }
    // Asks the manager anew on each call, so it stays right after a test has replaced m_pManager.
    CGameManagerLogic& L() { return *M().GetLogic(); }
    int State() { return L().GetState(); }

    // One frame as the application runs it outside a level.
    void Frame(DWORD dwMs, const InputState& input)
    {
        m_Core.Advance(dwMs);
        // While a level runs just the clock moves: neither the front end's update nor its poll is
        // reached.
        if (M().m_bLevelRunning)
            return;
        // The update comes before the poll, so a press acts after the frame's time has been spent.
        // A fade started by a click therefore does not count the 250 ms of the frame that started
        // it.
        L().UpdateState();
        // Once quitting is decided, no more input is sent to the screens.
        if (m_pApp->m_bQuit)
            return;
        M().PollInput(input);
    }
    void Frame(DWORD dwMs = 20) { Frame(dwMs, m_Input); }
    // At the default 20 ms a frame, 50 frames make a second; the times noted in the tests come
    // from this.
    void Frames(int iCount, DWORD dwMs = 20)
    {
        for (int i = 0; i < iCount; ++i)
            Frame(dwMs);
    }
    // The cursor stays where it was put, so later frames and key presses still poll it there.
    void Hover(const float* pAt)
    {
        m_Input.m_fCursorX = pAt[0];
        m_Input.m_fCursorY = pAt[1];
        Frame();
    }
    // A press after the repeat has lapsed, then the release.
    void Click(const float* pAt)
    {
        m_Input.m_fCursorX = pAt[0];
        m_Input.m_fCursorY = pAt[1];
        m_Input.m_bSelect = true;
        // The 250 ms exceed the 200 ms repeat, so the press is sent even straight after another
        // click. With the 20 ms release frame a click costs 270 ms, which the fade sums in the
        // tests have to include.
        Frame(250);
        m_Input.m_bSelect = false;
        Frame();
    }
    // A pointer to member lets one helper serve every key flag. The flag is cleared again, so
    // nothing stays held for the next step.
    void Press(bool InputState::*pKey)
    {
        m_Input.*pKey = true;
        Frame(250);
        m_Input.*pKey = false;
        Frame();
    }
    // Past the introduction, resting on the main menu.
    void ToMenu()
    {
        Frame();
        // The frame before this has moved the machine from its initial state to the introduction,
        // where Esc means skip. On the menu itself Esc would quit.
        Press(&InputState::m_bEscape);
        ASSERT_EQ(STATE_FrontMenu, State());
    }
    bool Called(const std::string& strCall) const
    {
        return std::find(g_Calls.begin(), g_Calls.end(), strCall) != g_Calls.end();
    }
    // The battle's map is the level's own, read from its file.
    bool HoldsMap(int iLevel) const
    {
        CLevelMap map;
        const CLevelMap& held = *m_pLevel->m_pMap;
        // Compares with a fresh load of the level's file. The width check turns down an emptied
        // map, so after ForgetMap this can be true again only if the level was really loaded.
        return map.Load(("Map_Lvl_" + std::to_string(iLevel) + ".map").c_str()) && held.GetWidth() > 0 &&
               held.GetWidth() == map.GetWidth() && held.GetHeight() == map.GetHeight() &&
               std::string(held.m_szName) == map.m_szName && std::string(held.m_szScriptFile) == map.m_szScriptFile;
    }
    // Empties the battle's map, so that only a new load fills it again.
    void ForgetMap() { m_pLevel->m_pMap->Free(); }
    CMusicManager& Music() { return CMusicManager::GetInstance(); }
    // The music script's variable "played": which intensity routine ran last.
    int Played()
    {
        // Stays -1 if there is no script or the variable cannot be read, so a test expecting 0 or
        // 1 cannot pass by accident.
        int i = -1;
        if (Music().m_pMusicScript == NULL || FAILED(Music().m_pMusicScript->GetNumberVariable("played", &i)))
            return -1;
        return i;
    }
    // Must be called on the main menu with no level running; iLevel indexes LEVEL_MARK and is 1 to
    // 5.
    void RunLevel(int iLevel)
    {
        Click(PLAY);
        // The fade to the map takes half a second; 30 frames give 600 ms.
        Frames(30);
        ASSERT_EQ(STATE_MapMenu, State());
        // The press enters the loading screen, and the release frame inside Click performs the
        // load. The machine is therefore already back in its menu state, with the level running,
        // when this returns.
        Click(LEVEL_MARK[iLevel]);
        ASSERT_EQ(STATE_FrontMenu, State());
        ASSERT_TRUE(M().m_bLevelRunning);
        ASSERT_EQ(iLevel, L().m_iCurrentLevel);
    }

    // Exists before SetUp runs and, as the first member, is destroyed last, so the settings folder
    // outlasts everything that might save to it.
    ScopedSettingsFolder m_Folder;
    TestCoreServices m_Core;
    std::string m_strOldDir;
    CWeaponDefinitions m_Weapons;
    CMechDefinitions m_Mechs;
    std::unique_ptr<CLevelManager> m_pLevel;
    CLevelManagerLogic* m_pBattleLogic = nullptr;
    IdleBattleMachine m_Battle{nullptr};
    CFixtureSounds m_Sounds{IV_SOURCE_DIR "/tests/fixtures/music"};
    std::unique_ptr<RecordingApp> m_pApp;
    std::unique_ptr<CGameManager> m_pManager;
    InputState m_Input;
};

TEST_F(FrontEndFlow, TheIntroductionShowsTwoSplashesThenTheMenu)
{
    EXPECT_EQ(STATE_Initialize, State());
    Frame();
    EXPECT_EQ(STATE_Intro, State());
    // The menu's scripts, then their first intensity.
    EXPECT_EQ(Music().m_strEffectsName, "menu");
    EXPECT_EQ(Music().m_iMusicNumber, 0);
    EXPECT_EQ(Played(), 1);

    // Each splash: 1 s in, 2 s held, 1 s out.
    Frames(75); // 1.5 s
    // 75 * 20 ms = 1.5 s, half a second into the hold. The fading-out flag is already set while
    // the brightness is still full.
    EXPECT_EQ(0, M().m_iIntroSplash);
    EXPECT_TRUE(M().m_bIntroFadingOut);
    EXPECT_FLOAT_EQ(1.0f, M().m_fFadeIn);
    // 225 frames in all, 4.5 s: the first splash ended at 4 s and the second is half a second in.
    Frames(150); // 4.5 s
    EXPECT_EQ(1, M().m_iIntroSplash);
    EXPECT_EQ(STATE_Intro, State());
    Frames(170); // 7.9 s
    EXPECT_EQ(STATE_Intro, State());
    // The two splashes end at 8 s, so the change falls between the 395th and the 405th frame.
    Frames(10); // 8.1 s
    EXPECT_EQ(STATE_FrontMenu, State());
    EXPECT_EQ(-1, M().m_iHoveredMenuItem);
}

TEST_F(FrontEndFlow, TheIntroductionGivesWayToKeysAndClicksButNotToAHover)
{
    struct Case
    {
        const char* pszName;
        bool InputState::*pKey;
    };
    for (const Case& c : {Case{"Esc", &InputState::m_bEscape}, Case{"Enter", &InputState::m_bEnter},
                          Case{"Enter2", &InputState::m_bEnter}, Case{"click", &InputState::m_bSelect}})
    {
        SCOPED_TRACE(c.pszName);
        // A new manager starts from its initial state, so each case sees the introduction again;
        // the global has to follow it.
        m_pManager = std::make_unique<CGameManager>();
        g_pGameManager = m_pManager.get();
        Frame();
        Hover(PLAY);
        Hover(QUIT);
        EXPECT_EQ(STATE_Intro, State());
        Press(c.pKey);
        EXPECT_EQ(STATE_FrontMenu, State());
    }
}

TEST_F(FrontEndFlow, KeysRepeatEveryFifthOfASecondAndTheMouseOnlyWhereItMust)
{
    // A machine that counts what the poll sends.
    struct Counter : public StateMachine
    {
        explicit Counter(CObject* pOwner) : StateMachine(pOwner) {}
        bool HandleEvent(int iEvent, GameMessage* pMessage, int) override
        {
            if (iEvent == EVENT_Message)
                kinds.push_back(pMessage->GetKind());
            return true;
        }
        void Rest(int iState) { m_iCurrentState = iState; }
        std::vector<int> kinds;
    } counter(&M());
    // The poll sends its messages to whichever machine is installed, so the counter receives them
    // in place of the real logic.
    M().SetStateMachine(&counter);
    auto count = [&](int iKind) { return std::count(counter.kinds.begin(), counter.kinds.end(), iKind); };
    InputState input;
    m_Core.Advance(1000); // the game has run a while

    input.m_bEnter = true;
    // 1000 / 60 is 16 in whole milliseconds. Messages go out at polls 0, 13, 26, 39 and 52, the
    // first ones at least 200 ms after the last, which makes five.
    for (int i = 0; i < 60; ++i) // one second at 60 frames a second
        M().PollInput(input), m_Core.Advance(1000 / 60);
    EXPECT_EQ(5, count(MSG_KeyEnter));
    input.m_bEnter = false;
    // Polling once with the key up ends the repeat. The next press is then sent although the clock
    // has not moved at all.
    M().PollInput(input);
    input.m_bEnter = true;
    M().PollInput(input);
    EXPECT_EQ(6, count(MSG_KeyEnter)) << "a new press is sent at once";

    // Every key held in one frame: in the poll's order.
    counter.kinds.clear();
    InputState all;
    all.m_bUp = all.m_bDown = all.m_bLeft = all.m_bRight = all.m_bEnter = all.m_bEscape = true;
    all.m_bAttack = all.m_bMove = all.m_bTurnOver = true;
    m_Core.Advance(500);
    M().PollInput(all);
    EXPECT_EQ((std::vector<int>{MSG_KeyUp, MSG_KeyDown, MSG_KeyLeft, MSG_KeyRight, MSG_KeyEnter, MSG_KeyEsc,
                                MSG_KeyAttack, MSG_KeyMove, MSG_KeyTurnOver}),
              counter.kinds);

    for (int iState : {STATE_FrontMenu, STATE_OptionMenu})
    {
        SCOPED_TRACE(iState);
        // Sets the state number without entering the state, since the poll's treatment of a held
        // button depends on that number.
        counter.Rest(iState);
        counter.kinds.clear();
        InputState held;
        held.m_bSelect = true;
        m_Core.Advance(500);
        // 30 polls of 16 ms. The menu is sent the button at 0, 208 and 416 ms, three times; the
        // options screen gets it at every poll, so that a dial can follow the hand.
        for (int i = 0; i < 30; ++i) // half a second
            M().PollInput(held), m_Core.Advance(1000 / 60);
        EXPECT_EQ(iState == STATE_OptionMenu ? 30 : 3, count(MSG_MouseInput));
        EXPECT_TRUE(M().m_bMouseDown);
    }

    counter.kinds.clear();
    InputState hover;
    // Six polls but three different positions: a cursor that rests sends nothing. The clock stands
    // still here, so movement is not held back by the repeat.
    for (float fX : {0.3f, 0.3f, 0.4f, 0.4f, 0.4f, 0.5f})
    {
        hover.m_fCursorX = fX;
        M().PollInput(hover);
    }
    EXPECT_EQ(3, count(MSG_MouseInput));
    EXPECT_FALSE(M().m_bMouseDown);
    // The counter is a local and is gone when the test returns, so the manager must not be left
    // pointing at it.
    M().SetStateMachine(M().GetLogic());
}

TEST_F(FrontEndFlow, TheMouseReachesALevelThroughTheFadeAndTheMap)
{
    ToMenu();
    Hover(PLAY);
    EXPECT_EQ(0, M().m_iHoveredMenuItem);
    Hover(NOWHERE);
    EXPECT_EQ(-1, M().m_iHoveredMenuItem);
    Hover(RETURN);
    EXPECT_EQ(-1, M().m_iHoveredMenuItem) << "no game to return to";

    Click(PLAY);
    EXPECT_TRUE(L().m_bFading);
    Click(PLAY); // a second click does not restart the fade
    // Brightness falls by 2 a second. Counted are the first click's release frame and both frames
    // of the second click: 0.29 s, which leaves 0.42.
    EXPECT_FLOAT_EQ(1.0f - 2.0f * (0.02f + 0.25f + 0.02f), L().m_fFadeTimer);
    Frames(10); // 0.49 s into the fade
    EXPECT_EQ(STATE_FrontMenu, State());
    // This frame brings the fade to 0.51 s. The map appears, and the timer is held at exactly 0
    // instead of going below it.
    Frames(1);
    EXPECT_EQ(STATE_MapMenu, State());
    EXPECT_FLOAT_EQ(0.0f, L().m_fFadeTimer);
    EXPECT_TRUE(L().m_bFading) << "the map fades back in";
    // 0.52 s at the same rate, enough for the whole way back; the timer stops at 1.
    Frames(26);
    EXPECT_FLOAT_EQ(1.0f, L().m_fFadeTimer);
    EXPECT_FALSE(L().m_bFading);

    Hover(LEVEL_MARK[4]);
    EXPECT_EQ(4, M().m_iHoveredLevel);
    Hover(NOWHERE);
    EXPECT_EQ(-1, M().m_iHoveredLevel);
    Hover(BACK);
    EXPECT_TRUE(M().m_bBackHovered);

    // Beyond the progress, and loaded a frame after the loading screen is entered.
    ForgetMap();
    // Moved away from where a set-up puts the cursor, so the 10 and 10 checked below prove that
    // the set-up ran.
    m_pBattleLogic->m_iCursorColumn = m_pBattleLogic->m_iCursorRow = 3;
    m_Input.m_fCursorX = LEVEL_MARK[3][0];
    m_Input.m_fCursorY = LEVEL_MARK[3][1];
    m_Input.m_bSelect = true;
    // Written out instead of using Click, whose release frame would already carry out the load and
    // hide the loading screen.
    Frame(250);
    m_Input.m_bSelect = false;
    EXPECT_EQ(STATE_Load, State());
    EXPECT_FALSE(M().m_bLevelRunning);
    Frame();
    EXPECT_EQ(STATE_FrontMenu, State());
    EXPECT_TRUE(M().m_bLevelRunning);
    EXPECT_EQ(3, L().m_iCurrentLevel);
    EXPECT_TRUE(HoldsMap(3));
    EXPECT_EQ(10, m_pBattleLogic->m_iCursorColumn);
    EXPECT_EQ(10, m_pBattleLogic->m_iCursorRow);
    // Playing a level beyond the progress does not raise it; that takes a win.
    EXPECT_EQ(1, M().m_iLevelProgress);

    // While the level runs the front end stands still.
    const float fSpeed = M().m_fScrollSpeed;
    Press(&InputState::m_bEscape);
    Frames(50);
    EXPECT_EQ(STATE_FrontMenu, State());
    EXPECT_FALSE(m_pApp->m_bQuit);
    EXPECT_EQ(fSpeed, M().m_fScrollSpeed);
}

TEST_F(FrontEndFlow, TheKeysReachTheMapAndEscTakesThemBack)
{
    ToMenu();
    Press(&InputState::m_bEnter);
    Frames(30);
    EXPECT_EQ(STATE_MapMenu, State());
    Press(&InputState::m_bEnter); // nothing on the map
    EXPECT_EQ(STATE_MapMenu, State());
    // By this press more than half a second has passed on the map, so its own fade has ended and
    // the menu comes up at rest.
    Press(&InputState::m_bEscape);
    EXPECT_EQ(STATE_FrontMenu, State());
    EXPECT_FALSE(L().m_bFading);
    EXPECT_FLOAT_EQ(1.0f, L().m_fFadeTimer);
    // Longer than a whole fade, to show that none is left over that would lead to the map again.
    Frames(30);
    EXPECT_EQ(STATE_FrontMenu, State());
}

TEST_F(FrontEndFlow, TheMainMenuFadeRestartsCancelsAndResumes)
{
    ToMenu();
    Press(&InputState::m_bEnter);
    // The second press comes at 0.02 + 0.2 + 0.25 = 0.47 s, just before the map would open at 0.5
    // s.
    Frames(10);
    Press(&InputState::m_bEnter); // from full brightness again
    EXPECT_FLOAT_EQ(1.0f - 2.0f * 0.02f, L().m_fFadeTimer);
    Press(&InputState::m_bEscape); // cancelled, not quit
    EXPECT_FALSE(L().m_bFading);
    EXPECT_FLOAT_EQ(1.0f, L().m_fFadeTimer);
    EXPECT_EQ(STATE_FrontMenu, State());

    // Options during the fade: the fade waits there and ends on the map.
    Click(PLAY);
    Frames(5);
    Click(OPTIONS);
    EXPECT_EQ(STATE_OptionMenu, State());
    // The fade ran for 0.02 + 0.1 + 0.25 = 0.37 s before the options opened, so this is about
    // 0.26.
    const float fReached = L().m_fFadeTimer;
    EXPECT_LT(fReached, 1.0f);
    EXPECT_TRUE(L().m_bFading);
    Frames(10);
    EXPECT_FLOAT_EQ(fReached, L().m_fFadeTimer);
    Click(BACK);
    EXPECT_EQ(STATE_FrontMenu, State());
    // Stops at the frame the map appears, because the next step needs its fade to have barely
    // begun. The limit of 30 keeps a fade that never ends from hanging the test.
    for (int i = 0; i < 30 && State() != STATE_MapMenu; ++i)
        Frame();
    ASSERT_EQ(STATE_MapMenu, State());

    // "Back" while the map still fades in: the menu finishes the fade, back to the map.
    Click(BACK);
    EXPECT_EQ(STATE_FrontMenu, State());
    EXPECT_TRUE(L().m_bFading);
    Frames(30);
    EXPECT_EQ(STATE_MapMenu, State());
}

TEST_F(FrontEndFlow, WinningTheFurthestLevelRaisesAndSavesTheProgress)
{
    ToMenu();
    RunLevel(1);
    // Level 1 was also the progress, so winning it moves the progress to 2 and saves at once,
    // before the next level is loaded.
    L().HandBackNextLevel();
    EXPECT_FALSE(M().m_bLevelRunning);
    EXPECT_EQ(2, M().m_iLevelProgress);
    // One number to a line: effects volume, music volume, progress.
    EXPECT_EQ("100\n80\n2", ReadWhole(m_Folder.File()));
    EXPECT_EQ(2, L().m_iCurrentLevel);
    ForgetMap();
    // The loading screen gets a frame of its own before the load blocks; the map is filled in the
    // frame after.
    Frame(); // the loading screen
    EXPECT_EQ(STATE_Load, State());
    EXPECT_FALSE(HoldsMap(2));
    Frame();
    EXPECT_TRUE(HoldsMap(2));
    EXPECT_TRUE(M().m_bLevelRunning);

    // Winning a level below the progress leaves it where it is.
    L().HandBackToMenu(false);
    Frame();
    RunLevel(1);
    L().HandBackNextLevel();
    EXPECT_EQ(2, M().m_iLevelProgress);
    EXPECT_EQ(2, L().m_iCurrentLevel);
}

TEST_F(FrontEndFlow, LosingOrLeavingComesBackToTheMenuAndOnlyLeavingOffersReturn)
{
    ToMenu();
    RunLevel(2);
    // The argument says whether the level can be resumed. With false the Return plate neither
    // lights up nor takes a click.
    L().HandBackToMenu(false); // from the victory or defeat screen
    EXPECT_FALSE(M().m_bLevelRunning);
    Frame();
    EXPECT_EQ(STATE_FrontMenu, State());
    Hover(RETURN);
    EXPECT_EQ(-1, M().m_iHoveredMenuItem);
    Click(RETURN);
    EXPECT_FALSE(M().m_bLevelRunning);

    RunLevel(2);
    EXPECT_EQ(Music().m_strEffectsName, "combat");
    L().m_bFading = 1;                                      // whatever the level left, the menu comes back at rest
    CLevelManagerLogic::HandBack(HANDBACK_ToMenuResumable); // from the in-level options
    EXPECT_EQ(Music().m_strEffectsName, "menu");
    Frame();
    EXPECT_FALSE(L().m_bFading);
    EXPECT_FLOAT_EQ(1.0f, L().m_fFadeTimer);
    Hover(RETURN);
    // Item 4 is the Return plate, which responds now because the level was left as resumable.
    EXPECT_EQ(4, M().m_iHoveredMenuItem);
    g_Calls.clear();
    // With the map emptied and the call list cleared, either a reload or a set-up would leave a
    // trace for the checks below.
    ForgetMap();
    Click(RETURN);
    EXPECT_TRUE(M().m_bLevelRunning);
    // The flag stands for a level that was left and can be returned to, so returning uses it up.
    EXPECT_FALSE(M().m_bGameInProgress);
    // Resumed, not reloaded: the level's music comes back, and nothing is set up.
    EXPECT_EQ(Music().m_strEffectsName, "combat");
    EXPECT_EQ(Music().m_iMusicNumber, 1);
    EXPECT_FALSE(Music().m_bStateSaved);
    EXPECT_TRUE(g_Calls.empty()) << "no pause for a set-up";
    EXPECT_FALSE(HoldsMap(2)) << "no map load";
    EXPECT_EQ(STATE_FrontMenu, State());

    // Starting a new level forgets the one left.
    L().HandBackToMenu(true);
    Frame();
    RunLevel(4);
    EXPECT_FALSE(M().m_bGameInProgress);
}

TEST_F(FrontEndFlow, RestartingShowsTheLoadingScreenAndBuildsTheSameLevel)
{
    ToMenu();
    RunLevel(3);
    ForgetMap();
    // The current level number stays and the loading screen is entered again, so the map is read
    // anew from its file.
    L().HandBackRestart();
    EXPECT_FALSE(M().m_bLevelRunning);
    Frame();
    EXPECT_EQ(STATE_Load, State());
    Frame();
    EXPECT_EQ(STATE_FrontMenu, State());
    EXPECT_TRUE(M().m_bLevelRunning);
    EXPECT_EQ(3, L().m_iCurrentLevel);
    EXPECT_TRUE(HoldsMap(3));
}

TEST_F(FrontEndFlow, ALevelPickedWhileTheMapFadesInStillLoadsTheNextOrTheSameLevel)
{
    struct Case
    {
        BattleHandBack eItem;
        int iLoaded;
    };
    ToMenu();
    for (const Case& c : {Case{HANDBACK_NextLevel, 3}, Case{HANDBACK_Restart, 2}})
    {
        SCOPED_TRACE(c.eItem);
        Click(PLAY);
        // The fade has run 0.02 + 0.24 = 0.26 s here. The next press frame adds 0.25 s and crosses
        // the half second, so its update opens the map and its poll then delivers the press there,
        // with the brightness still at 0.
        Frame(240);
        // The press lands in the frame the map screen appears, before its fade moves.
        Click(LEVEL_MARK[2]);
        Frame();
        ASSERT_TRUE(M().m_bLevelRunning);
        ASSERT_EQ(2, L().m_iCurrentLevel);
        // Emptied again, so the map found later must come from the hand-back's load and not from
        // the first one.
        ForgetMap();
        CLevelManagerLogic::HandBack(c.eItem);
        Frame();
        EXPECT_EQ(STATE_Load, State());
        Frame();
        EXPECT_TRUE(M().m_bLevelRunning);
        EXPECT_TRUE(HoldsMap(c.iLoaded));
        EXPECT_EQ(STATE_FrontMenu, State());
        // Back to the menu for the next case.
        L().HandBackToMenu(false);
        Frame();
    }
}

TEST_F(FrontEndFlow, TheFifthLevelEndsInCreditsThatRunToTheirEnd)
{
    M().m_iLevelProgress = 5;
    ToMenu();
    RunLevel(5);
    // Zeroed as a marker: if the music were started afresh for the credits, an intensity routine
    // would change it.
    Music().m_pMusicScript->SetNumberVariable("played", 0);
    L().HandBackEndingCredits();
    EXPECT_FALSE(M().m_bLevelRunning);
    Frame();
    EXPECT_EQ(STATE_Credits, State());
    EXPECT_TRUE(M().m_bEndingCredits);
    // The last level's music plays on.
    EXPECT_EQ(Music().m_strEffectsName, "combat");
    EXPECT_EQ(Music().m_iMusicNumber, 3);
    EXPECT_EQ(Played(), 0);
    EXPECT_FLOAT_EQ(6.0f, M().m_fCreditsLineTimer);
    // Esc, Enter and a click are tried in turn, then four seconds pass: the ending credits ignore
    // them all, unlike the ones opened from the menu.
    Press(&InputState::m_bEscape);
    Press(&InputState::m_bEnter);
    Click(PLAY);
    Frames(200);
    EXPECT_EQ(STATE_Credits, State());
    EXPECT_FLOAT_EQ(0.009f, M().m_fScrollSpeed);
    EXPECT_EQ(5, M().m_iLevelProgress);

    // The credits' last entry sends the menu back.
    M().m_pszCreditsLine = "the end";
    // The change is only queued here; the next frame's update carries it out.
    L().QueueStateChange(STATE_FrontMenu);
    Frame();
    EXPECT_EQ(STATE_FrontMenu, State());
    EXPECT_FALSE(M().m_bEndingCredits);
    EXPECT_EQ(nullptr, M().m_pszCreditsLine);

    // "Start Next Map" cannot run past the last level.
    RunLevel(5);
    // There is no level 6, so winning the fifth leads to the credits, and both the level and the
    // progress stay at 5.
    L().HandBackNextLevel();
    Frame();
    EXPECT_EQ(STATE_Credits, State());
    EXPECT_TRUE(M().m_bEndingCredits);
    EXPECT_EQ(5, L().m_iCurrentLevel);
    EXPECT_EQ(5, M().m_iLevelProgress);
}

TEST_F(FrontEndFlow, TheNormalCreditsPlayTheMenuMusicAndLeaveOnAnyKeyOrClick)
{
    ToMenu();
    // Esc, Enter and a click, one for each pass. The hover before them shows that movement alone
    // does not leave.
    for (int iWay = 0; iWay < 3; ++iWay)
    {
        SCOPED_TRACE(iWay);
        Click(CREDITS);
        ASSERT_EQ(STATE_Credits, State());
        g_Calls.clear();
        Hover(PLAY);
        EXPECT_EQ(STATE_Credits, State());
        if (iWay == 0)
            Press(&InputState::m_bEscape);
        else if (iWay == 1)
            Press(&InputState::m_bEnter);
        else
            Click(PLAY);
        EXPECT_EQ(STATE_FrontMenu, State());
    }
}

TEST_F(FrontEndFlow, TheDialsTurnTheVolumesAndLeavingTheOptionsSavesThem)
{
    ToMenu();
    Click(OPTIONS);
    ASSERT_EQ(STATE_OptionMenu, State());
    struct Case
    {
        const char* pszName;
        float fDx, fDy;
        int iVolume; // -1: unchanged
    };
    // Offsets from the dial's centre, with y growing downwards. The results fit a sweep of 270
    // degrees starting at the lower left: left is 45 / 270 = 16.7 percent, above 135 / 270 = 50,
    // right 225 / 270 = 83.3. Directly below lies in the gap, and its edge at the lower left does
    // not turn the dial either.
    const Case cases[] = {
        {"left", -0.1f, 0.0f, 16},
        {"above", 0.0f, -0.1f, 50},
        {"right", 0.1f, 0.0f, 83},
        {"below", 0.0f, 0.1f, -1},
        {"lower left diagonal", -0.05f, 0.05f, -1},
    };
    for (bool bMusic : {false, true})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.pszName) + (bMusic ? " music" : " effects"));
            // A reference, so the assignment below and the later checks work on the manager's own
            // member.
            int& iVolume = bMusic ? M().m_iMusicVolume : M().m_iEffectsVolume;
            // 7 matches none of the results in the table, so an unchanged volume can be told from
            // a turned one. lUnset does the same for the music manager's two values.
            iVolume = 7;
            const LONG lUnset = 12345;
            Music().m_iEffectsVolume = Music().m_iMusicVolume = lUnset;
            const float at[2] = {(bMusic ? 0.65f : 0.35f) + c.fDx, 0.65f + c.fDy};
            Hover(at);
            EXPECT_EQ(7, iVolume) << "a hover only moves the angle";
            m_Input.m_bSelect = true;
            Frame(); // the options screen takes a press every frame
            m_Input.m_bSelect = false;
            Frame();
            const LONG lTurned = bMusic ? Music().m_iMusicVolume : Music().m_iEffectsVolume;
            const LONG lOther = bMusic ? Music().m_iEffectsVolume : Music().m_iMusicVolume;
            EXPECT_EQ(lOther, lUnset) << "only the turned dial's volume changes";
            if (c.iVolume < 0)
            {
                EXPECT_EQ(7, iVolume);
                EXPECT_EQ(lTurned, lUnset);
                continue;
            }
            EXPECT_EQ(c.iVolume, iVolume);
            // The dial's share, which the whole percent rounds down.
            EXPECT_GE(lTurned, CMusicManager::VolumeFromPercent(static_cast<float>(c.iVolume)));
            EXPECT_LT(lTurned, CMusicManager::VolumeFromPercent(static_cast<float>(c.iVolume + 1)));
        }
    }
    // In floats 0.65 - 0.75 is not exactly -0.1, and the angle must not depend on that difference.
    EXPECT_FLOAT_EQ(AngleBetween(0.35f - 0.35f, 0.65f - 0.75f, 1, 1), AngleBetween(0.0f, -0.1f, 1, 1));

    // Holding the button and moving turns the dial without a release.
    m_Input.m_bSelect = true;
    // Both points are 0.1 from the effects dial's centre at (0.35, 0.65).
    const float left[2] = {0.25f, 0.65f}, above[2] = {0.35f, 0.55f};
    Hover(left);
    EXPECT_EQ(16, M().m_iEffectsVolume);
    Hover(above);
    EXPECT_EQ(50, M().m_iEffectsVolume);
    m_Input.m_bSelect = false;
    Frame();

    M().m_iMusicVolume = 33;
    Press(&InputState::m_bEscape);
    EXPECT_EQ(STATE_FrontMenu, State());
    EXPECT_FLOAT_EQ(1.0f, M().m_fNightBlend);
    // 50 was left by the dial, 33 was set directly, and 1 is the untouched progress.
    EXPECT_EQ("50\n33\n1", ReadWhole(m_Folder.File()));
}

TEST_F(FrontEndFlow, LeavingTheOptionsUntouchedStillSavesAndVideoOptionsPausesAroundTheDialog)
{
    ToMenu();
    // With the file deleted, the text read at the end must have been written on leaving the
    // options.
    unlink(m_Folder.File().c_str());
    Click(OPTIONS);
    Hover(VIDEO);
    EXPECT_TRUE(M().m_bVideoOptionsHovered);
    g_Calls.clear();
    // The calls must come as a pair and leave the application as paused or unpaused as it was
    // before the dialog.
    const bool bWasPaused = m_pApp->IsPaused();
    Click(VIDEO);
    EXPECT_EQ((std::vector<std::string>{"app pause", "app unpause"}), g_Calls);
    EXPECT_EQ(bWasPaused, m_pApp->IsPaused());
    Hover(NOWHERE);
    EXPECT_FALSE(M().m_bVideoOptionsHovered);
    Click(BACK);
    EXPECT_EQ(STATE_FrontMenu, State());
    EXPECT_EQ("100\n80\n1", ReadWhole(m_Folder.File()));
}

TEST_F(FrontEndFlow, QuittingSetsTheQuitFlag)
{
    struct Case
    {
        const char* pszName;
        int iScreen; // where Esc is held
    };
    for (const Case& c : {Case{"Quit plate", -1}, Case{"Esc on the menu", STATE_FrontMenu},
                          Case{"Esc held on the options", STATE_OptionMenu}, Case{"Esc held on the map", STATE_MapMenu},
                          Case{"Esc held in the credits", STATE_Credits}})
    {
        SCOPED_TRACE(c.pszName);
        // The flag belongs to the application, which lives on from case to case while the manager
        // is replaced, so it has to be reset by hand.
        m_pApp->m_bQuit = false;
        m_pManager = std::make_unique<CGameManager>();
        g_pGameManager = m_pManager.get();
        ToMenu();
        if (c.iScreen == -1)
            Click(QUIT);
        else
        {
            if (c.iScreen == STATE_OptionMenu)
                Click(OPTIONS);
            else if (c.iScreen == STATE_Credits)
                Click(CREDITS);
            else if (c.iScreen == STATE_MapMenu)
            {
                Press(&InputState::m_bEnter);
                Frames(30);
            }
            ASSERT_EQ(c.iScreen, State());
            m_Input.m_bEscape = true;
            // The first Esc leaves the screen for the menu and a later repeat quits from there. A
            // second spans several 200 ms repeats, which leaves room for one that merely cancels a
            // fade.
            Frames(20, 50); // one second held
            m_Input.m_bEscape = false;
        }
        Frame();
        EXPECT_TRUE(m_pApp->m_bQuit);
        EXPECT_EQ(STATE_Quit, State());
    }
}

TEST_F(FrontEndFlow, TheApplicationFrameStartsTheIntroductionAndPollsTheManager)
{
    // Starts away from 0, so finding 0 afterwards proves that the application's frame polled the
    // manager.
    M().m_fMouseX = 0.5f; // the input manager without a device reports the cursor at 0
    m_Core.Advance(20);
    EXPECT_EQ(S_OK, CMyD3DApplicationProbe::UpdateFrameBy(*m_pApp, 0.02f));
    EXPECT_EQ(STATE_Intro, State());
    EXPECT_EQ(0.0f, M().m_fMouseX);
}

TEST_F(FrontEndFlow, EveryHandledEventIsLoggedUnderItsStateAndAnUnknownStateAsserts)
{
    ToMenu();
    // Copies out the log entries recorded under one event name, in the order they were logged.
    auto logged = [](const char* pszEvent) {
        std::vector<LogEntry> found;
        for (const LogEntry& entry : g_pDebugLog->GetEntries())
            if (std::string(entry.m_szEventName) == pszEvent)
                found.push_back(entry);
        return found;
    };
    Press(&InputState::m_bDown);
    const std::vector<LogEntry> down = logged("MSG_KeyDown");
    // The 270 ms of a press hold a single key message, as the key is down for just one poll.
    ASSERT_EQ(1u, down.size());
    EXPECT_STREQ("STATE_FrontMenu", down[0].m_szStateName);
    EXPECT_EQ(M().GetObjectId(), down[0].m_iObjectId);
    EXPECT_EQ(1, down[0].m_iValue);

    Press(&InputState::m_bLeft); // no front-end state takes it
    // Events that no state takes leave no entry, so a missing name here means unhandled, not
    // unsent.
    EXPECT_TRUE(logged("MSG_KeyLeft").empty());
    EXPECT_FALSE(logged("EVENT_Update").empty());

    // Empties the collected assertions, so the one counted below comes from this call.
    CrtClearAssertions();
    // The state is passed in directly, without being entered. For one that the front end does not
    // know, the handler records an assertion and reports the event as not handled.
    EXPECT_FALSE(L().HandleEvent(EVENT_Update, nullptr, STATE_QueryCharacter));
    ASSERT_EQ(1u, CrtAssertions().size());
    EXPECT_EQ("0 && \"Invalid State\"", CrtAssertions()[0].expression);
}
} // namespace
