/*
 * Runs CGameManagerLogic::LoadLevel on the shipped levels and checks what it sets up and in which
 * order. RecordingApp and RecordingMachine add a line to g_Log at each pause, unpause and entry of
 * the battle machine, with a snapshot of the map and effects at that moment. The fixture points
 * the game's globals at its own objects and moves to the data directory, because level files are
 * opened by bare name; TearDown undoes both. Tests compare the whole log, so a step that is
 * missing, extra or out of order fails.
 */
#include "battle/LevelManager.h"
#include "battle/LevelMap.h"
#include "battle/MechDefinitions.h"
#include "battle/Team.h"
#include "battle/WeaponDefinitions.h"
#include "battle_data_helpers.h"
#include "core/CMyD3DApplication.h"
#include "core/MusicManager.h"
#include "core/MusicScript.h"
#include "frontend/GameManager.h"
#include "frontend/GameManagerLogic.h"
#include "particles/ParticleEmitter.h"
#include "particles/ParticleSystemManager.h"
#include "support/scoped_app.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
// Shared by the recording classes. A test that loads several levels has to clear it before each
// load, or the earlier lines would spoil the comparison.
std::vector<std::string> g_Log;

// What the level set-up has done so far: the battle's map, the effects and
// whether the application is paused.
std::string SetUpSoFar()
{
    // Reads through g_pLevelManager and g_pApp, so both must be set. A map of width 0 counts as
    // none: before the first level this yields "no map, 0 effects", plus ", paused" during a
    // pause.
    const CLevelMap* pMap = g_pLevelManager->m_pMap;
    return std::string(pMap->GetWidth() > 0 ? pMap->m_szName : "no map") + ", " +
           std::to_string(g_pApp->m_ParticleSystems.GetEmitters().size()) + " effects" +
           (g_pApp->IsPaused() ? ", paused" : "");
}

// The application, which notes each pause and what stood then.
class RecordingApp : public CMyD3DApplication
{
public:
    // Running, as after the start-up.
    RecordingApp() { CMyD3DApplication::SetPaused(false); }
    // Calls the base class first, so the line shows the state after the change and a pause reads
    // ", paused". The constructor calls the base version directly, which keeps it from logging
    // while the globals that SetUpSoFar reads are not yet set.
    void SetPaused(bool bPause) override
    {
        CMyD3DApplication::SetPaused(bPause);
        if (!bPause)
        {
            // The music the level leaves playing.
            CMusicManager& music = CMusicManager::GetInstance();
            // Stays -1 when there is no music script, which tells that apart from a script that
            // has played 0 times.
            int iPlayed = -1;
            if (music.m_pMusicScript != NULL)
                music.m_pMusicScript->GetNumberVariable("played", &iPlayed);
            g_Log.push_back("unpause: " + SetUpSoFar() + ", music " + music.m_strEffectsName + " " +
                            std::to_string(music.m_iMusicNumber) + " played " + std::to_string(iPlayed) +
                            " intensity " + std::to_string(static_cast<int>(music.m_fIntensity)));
        }
        else
        {
            g_Log.push_back("pause: " + SetUpSoFar());
        }
    }
};

// An effect of the level: its place, whether it is endless, which way it
// points, and whether the forces and the wind move it.
std::string Describe(const CParticleEmitter& emitter)
{
    const D3DXVECTOR3& v = emitter.GetPosition();
    // Turning the forward axis by the emitter's orientation gives its direction; TransformNormal
    // leaves out any shift in the matrix. "dir 0 0 1" therefore means an effect that is not
    // turned.
    D3DXVECTOR3 vForward(0.0f, 0.0f, 1.0f), vDirection;
    D3DXVec3TransformNormal(&vDirection, &vForward, &emitter.GetOrientation());
    char szText[160];
    // %g drops trailing zeros, so 79.0f is written as "79", the form the expected texts use. " on"
    // needs both the point forces and the wind; with either missing it is " off".
    snprintf(szText, sizeof(szText), "%g %g %g%s dir %g %g %g%s", v.x, v.y, v.z, emitter.IsInfinite() ? " endless" : "",
             vDirection.x, vDirection.y, vDirection.z,
             emitter.UsesPointForces() && emitter.UsesWind() ? " on" : " off");
    return szText;
}

// Keeps the manager's order of emitters, so comparing the lists also checks the order in which
// effects were started.
std::vector<std::string> Effects()
{
    std::vector<std::string> effects;
    for (const CParticleEmitter* pEmitter : g_pApp->m_ParticleSystems.GetEmitters())
        effects.push_back(Describe(*pEmitter));
    return effects;
}

// Stands in for the battle's machine: records when it is entered.
class RecordingMachine : public StateMachine
{
public:
    explicit RecordingMachine(CObject* pOwner) : StateMachine(pOwner) {}
    // Logs the entry alone and reports any event as handled, so no real battle logic runs during
    // these tests.
    bool HandleEvent(int iEvent, GameMessage*, int) override
    {
        if (iEvent == EVENT_Enter)
            g_Log.push_back("enter: " + SetUpSoFar());
        return true;
    }
};

// Wires up as much of the game as LoadLevel needs. Members are destroyed in reverse order, so
// m_Sounds, declared before m_App, is there before the application and outlasts it.
class LoadLevelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char szDir[PATH_MAX];
        ASSERT_NE(getcwd(szDir, sizeof(szDir)), nullptr);
        m_strOldDir = szDir;
        // A level that fails says so in a box: printed, not waited on.
        const char* pszCi = getenv("CI");
        // Unset and empty are different states of a variable, so the flag is kept beside the text
        // for TearDown to restore the right one.
        m_bCiSet = pszCi != NULL;
        // Copied into a string before setenv, which may make the pointer from getenv invalid.
        m_strOldCi = m_bCiSet ? pszCi : "";
        setenv("CI", "1", 1);
        // From here on relative names mean the shipped data, beginning with the two definition
        // files below.
        ASSERT_EQ(chdir((std::string(IV_SOURCE_DIR) + "/data").c_str()), 0);
        ASSERT_TRUE(m_Weapons.Load("def_weapons.txt"));
        ASSERT_TRUE(m_Mechs.Load("def_mechs.txt", &m_Weapons));
        // LoadLevel takes no tables or managers as parameters; the set-up reaches these objects
        // through the globals.
        g_pMechDefinitions = &m_Mechs;
        g_pApp = &m_App;
        m_pLevelManager = new CLevelManager;
        m_pMachine = new RecordingMachine(m_pLevelManager);
        m_pLevelManager->SetStateMachine(m_pMachine);
        g_pLevelManager = m_pLevelManager;
        m_pLogic = new CGameManagerLogic(&m_GameManager);
        // Last, so that a test starts with an empty log whatever the steps above have added.
        g_Log.clear();
    }
    void TearDown() override
    {
        delete m_pLogic;
        // The emitters and the level script are held by m_App, which lives on past this function,
        // so they are emptied while the globals still point to live objects.
        m_App.m_ParticleSystems.DeleteAllEmitters();
        m_App.m_LevelScript.Clear();
        g_pLevelManager = NULL;
        g_pMechDefinitions = NULL;
        // The test made the machine and deletes it itself; the manager was only given the pointer.
        delete m_pMachine;
        delete m_pLevelManager;
        g_pApp = NULL;
        // An EXPECT and not an ASSERT, so that the CI variable is restored even if this fails.
        EXPECT_EQ(chdir(m_strOldDir.c_str()), 0);
        if (m_bCiSet)
            setenv("CI", m_strOldCi.c_str(), 1);
        else
            unsetenv("CI");
    }

    std::string m_strOldDir;
    bool m_bCiSet = false;
    std::string m_strOldCi;
    CWeaponDefinitions m_Weapons;
    CMechDefinitions m_Mechs;
    CLevelManager* m_pLevelManager = nullptr;
    RecordingMachine* m_pMachine = nullptr;
    CFixtureSounds m_Sounds{IV_SOURCE_DIR "/tests/fixtures/music"};
    RecordingApp m_App;
    CGameManager m_GameManager;
    CGameManagerLogic* m_pLogic = nullptr;
};

// Paused first (over what the last level left); the battle machine entered
// on the level's map, with the effects started so far; the level's music at
// its first intensity when the pause ends.
std::vector<std::string> Expected(const std::string& strBefore, const std::string& strMap, int iEffectsAtEntry,
                                  int iEffects, const char* pszMusicSet)
{
    // The first line still names the last level's map and effects, which proves that the pause
    // comes before anything is replaced. Effects are counted separately at entry and at the end
    // because they may start in between: level 4 has 0, then 8.
    return {"pause: " + strBefore + ", paused",
            "enter: " + strMap + ", " + std::to_string(iEffectsAtEntry) + " effects, paused",
            "unpause: " + strMap + ", " + std::to_string(iEffects) + " effects, music combat " + pszMusicSet +
                " played 1 intensity 1"};
}

// The name that the level's map file gives its map.
std::string MapName(int iLevel)
{
    // Reads the file into a map of its own, so the expected name does not depend on the level
    // manager. It needs the data directory as the current one.
    CLevelMap map;
    return map.Load(("Map_Lvl_" + std::to_string(iLevel) + ".map").c_str()) ? map.m_szName : "unreadable";
}
} // namespace

TEST_F(LoadLevelTest, EachLevelIsSetUpInOrder)
{
    // The five levels are loaded in turn on one set of objects, so each also has to clear away
    // what the one before it left.
    m_pLogic->LoadLevel(1);
    EXPECT_EQ(g_Log, Expected("no map, 0 effects", MapName(1), 0, 0, "1"));
    EXPECT_EQ(m_GameManager.m_bLevelRunning, 1);
    EXPECT_GT(m_pLevelManager->m_PlayerTeam.GetCount(), 0);
    EXPECT_GT(m_pLevelManager->m_EnemyTeam.GetCount(), 0);
    // The shown member must point into the team just loaded, not to a unit of an earlier one.
    EXPECT_EQ(m_pLevelManager->m_pShownMember, m_pLevelManager->m_PlayerTeam.GetMember(0)) << "the new sides";
    EXPECT_EQ(m_pLevelManager->m_pMap->m_iLightCount, 3);
    EXPECT_TRUE(Effects().empty());

    g_Log.clear();
    m_pLogic->LoadLevel(2);
    EXPECT_EQ(g_Log, Expected(MapName(1) + ", 0 effects", MapName(2), 1, 1, "1"));
    // The height is taken from the loaded map, so reshaping the ground there does not break the
    // test. The place is fixed: cell (39, 25) gives 2 * 39 + 1 = 79 and 2 * 25 + 1 = 51.
    const float fFire = static_cast<float>(m_pLevelManager->m_pMap->GetElevation(39, 25));
    char szFire[160];
    snprintf(szFire, sizeof(szFire), "79 %g 51 endless dir 0 0 1 on", fFire);
    EXPECT_EQ(Effects(), std::vector<std::string>{szFire});

    g_Log.clear();
    m_pLogic->LoadLevel(3);
    // One effect before and one after, but not the same one: the bonfire must be gone, which the
    // comparison of the full list below shows.
    EXPECT_EQ(g_Log, Expected(MapName(2) + ", 1 effects", MapName(3), 1, 1, "2"));
    const D3DXVECTOR3 vRain = m_pLevelManager->GetCellWorldPosition(10, 15);
    char szRain[160];
    // The rain is centred on cell (10, 15), hence 21 and 31, and starts 40 above the ground there.
    snprintf(szRain, sizeof(szRain), "21 %g 31 endless dir 0 0 1 on", vRain.y + 40.0f);
    EXPECT_EQ(Effects(), std::vector<std::string>{szRain});

    g_Log.clear();
    m_pLogic->LoadLevel(4);
    // The fires start after the battle machine is entered.
    EXPECT_EQ(g_Log, Expected(MapName(3) + ", 1 effects", MapName(4), 0, 8, "2"));
    std::vector<std::string> fires;
    // The order matters, as the effects are compared as a list. Cell (19, 13) stands for position
    // 39, 27.
    for (const auto& cell :
         {std::make_pair(19, 13), std::make_pair(20, 13), std::make_pair(19, 12), std::make_pair(20, 12),
          std::make_pair(27, 13), std::make_pair(28, 13), std::make_pair(27, 12), std::make_pair(28, 12)})
    {
        char szText[160];
        snprintf(szText, sizeof(szText), "%d %g %d endless dir 0 0 1 on", 2 * cell.first + 1,
                 static_cast<float>(m_pLevelManager->m_pMap->GetElevation(cell.first, cell.second)),
                 2 * cell.second + 1);
        fires.push_back(szText);
    }
    EXPECT_EQ(Effects(), fires);

    g_Log.clear();
    m_pLogic->LoadLevel(5);
    // All eight fires of level 4 must be gone, and level 5 starts none.
    EXPECT_EQ(g_Log, Expected(MapName(4) + ", 8 effects", MapName(5), 0, 0, "3"));
}

TEST_F(LoadLevelTest, TheLevelsLights)
{
    m_pLogic->LoadLevel(2);
    // This reference is used again after level 3 is loaded, so the test relies on the manager
    // refilling the same map object.
    const CLevelMap& map = *m_pLevelManager->m_pMap;
    // Levels 1 and 3 have three lights; the bonfire adds a fourth, in slot 3.
    ASSERT_EQ(map.m_iLightCount, 4);
    EXPECT_EQ(map.m_Lights[0].Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_FLOAT_EQ(map.m_Lights[0].Direction.x, -0.2f);
    EXPECT_FLOAT_EQ(map.m_Lights[0].Direction.y, -1.0f);
    EXPECT_FLOAT_EQ(map.m_Lights[0].Direction.z, 0.5f);
    EXPECT_FLOAT_EQ(map.m_Lights[0].Diffuse.g, 0.1f);
    EXPECT_FLOAT_EQ(map.m_Lights[1].Direction.x, 0.3f);
    EXPECT_FLOAT_EQ(map.m_Lights[1].Ambient.r, 0.2f);
    EXPECT_FLOAT_EQ(map.m_Lights[1].Ambient.b, 0.5f);
    EXPECT_FLOAT_EQ(map.m_Lights[2].Direction.z, 0.4f);
    const D3DLIGHT9& bonfire = map.m_Lights[3];
    EXPECT_EQ(bonfire.Type, D3DLIGHT_POINT);
    EXPECT_FLOAT_EQ(bonfire.Diffuse.r, 10.0f);
    EXPECT_FLOAT_EQ(bonfire.Diffuse.b, 10.0f);
    EXPECT_FLOAT_EQ(bonfire.Specular.r, 0.0f);
    // The same spot as the fire effect, cell (39, 25), but at a fixed height of 4 and not at
    // ground level.
    EXPECT_FLOAT_EQ(bonfire.Position.x, 79.0f);
    EXPECT_FLOAT_EQ(bonfire.Position.y, 4.0f);
    EXPECT_FLOAT_EQ(bonfire.Position.z, 51.0f);
    EXPECT_FLOAT_EQ(bonfire.Range, 50.0f);
    // With only the second factor set, the light fades with 1 / distance: a diffuse value of 10 is
    // down to 2 at distance 5. Beyond the range of 50 it has no effect.
    EXPECT_FLOAT_EQ(bonfire.Attenuation0, 0.0f);
    EXPECT_FLOAT_EQ(bonfire.Attenuation1, 1.0f);
    EXPECT_FLOAT_EQ(bonfire.Attenuation2, 0.0f);

    m_pLogic->LoadLevel(3);
    // The count alone decides which lights belong to the level, so it has to drop back from 4.
    EXPECT_EQ(map.m_iLightCount, 3);
    EXPECT_FLOAT_EQ(map.m_Lights[0].Ambient.r, 0.0f);
    EXPECT_FLOAT_EQ(map.m_Lights[1].Specular.r, 0.25f);
    EXPECT_FLOAT_EQ(map.m_Lights[1].Specular.b, 0.5f);
    EXPECT_FLOAT_EQ(map.m_Lights[3].Range, 50.0f); // unused slot keeps the old light
}

TEST_F(LoadLevelTest, ALevelThatCannotBeSetUpReturnsToTheMenu)
{
    // Known music is put in place first, so the log can show that the failed level did not replace
    // it.
    CMusicManager::GetInstance().LoadLevelScripts("menu", "0");
    std::string strEmpty = BattleTempFile("placeholder.txt", "");
    // The empty file serves only to find the temporary directory, its path up to the last slash.
    // No level files are there, so the first one already fails to open.
    ASSERT_EQ(chdir(strEmpty.substr(0, strEmpty.rfind('/')).c_str()), 0);
    m_pLogic->LoadLevel(1);
    EXPECT_EQ(m_GameManager.m_bLevelRunning, 0);
    // The return to the menu is requested as a pending change of state and is not carried out
    // within LoadLevel.
    EXPECT_TRUE(m_pLogic->IsChangePending());
    EXPECT_EQ(m_pLogic->GetNextState(), STATE_FrontMenu);
    // Nothing of the level is set up, and its music is not loaded.
    EXPECT_EQ(g_Log, (std::vector<std::string>{"pause: no map, 0 effects, paused",
                                               "unpause: no map, 0 effects, music menu 0 played 0 intensity 1"}));
    EXPECT_EQ(m_pLevelManager->m_PlayerTeam.GetCount(), 0);
}

// The player is told which file stopped the level, and why.
TEST_F(LoadLevelTest, ALevelThatCannotBeSetUpSaysWhichFileAndWhy)
{
    struct Case
    {
        std::vector<std::string> copied; // from the shipped data
        std::string garbage;             // a file of the level that holds nonsense
        const char* box;
    };
    // The cases follow the order of loading: player deployment, enemy deployment, map. Each copies
    // the files that must succeed and lets the next one be missing, or hold garbage, so the
    // message has to name exactly that file and tell the two reasons apart.
    const Case cases[] = {
        {{}, "", "Level 1 cannot be played: the file \"Deploy_Lvl_1_Player.txt\" could not be opened."},
        {{"Deploy_Lvl_1_Player.txt"},
         "Deploy_Lvl_1_Enemy.txt",
         "Level 1 cannot be played: \"Deploy_Lvl_1_Enemy.txt\" is not a deployment file the game can read."},
        {{"Deploy_Lvl_1_Player.txt", "Deploy_Lvl_1_Enemy.txt"},
         "",
         "Level 1 cannot be played: the file \"Map_Lvl_1.map\" could not be opened."},
        {{"Deploy_Lvl_1_Player.txt", "Deploy_Lvl_1_Enemy.txt"},
         "Map_Lvl_1.map",
         "Level 1 cannot be played: \"Map_Lvl_1.map\" is not a map the game can read."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.box);
        // An array and not a pointer to a literal, because mkdtemp writes the final name over the
        // X's. It is declared inside the loop so that each case begins with the pattern again.
        char szDir[] = "/tmp/ivtests_levelbox_XXXXXX";
        ASSERT_NE(mkdtemp(szDir), nullptr);
        const std::string strData = std::string(IV_SOURCE_DIR) + "/data/";
        for (const std::string& strName : c.copied)
            std::filesystem::copy_file(strData + strName, std::string(szDir) + "/" + strName);
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before the level is loaded.
        if (!c.garbage.empty())
            std::ofstream(std::string(szDir) + "/" + c.garbage) << "h1\nh2\nh3\nnothing here\n";
        ASSERT_EQ(chdir(szDir), 0);
        ::testing::internal::CaptureStderr();
        // With CI set, the message box is printed to stderr, where the capture picks it up.
        m_pLogic->LoadLevel(1);
        const std::string strErr = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(strErr.find(std::string("[Ironvale] ") + c.box), std::string::npos) << strErr;
        EXPECT_EQ(m_GameManager.m_bLevelRunning, 0);
        EXPECT_EQ(m_pLogic->GetNextState(), STATE_FrontMenu);
        // Leaves the directory before it is removed, so the process is not left in one that no
        // longer exists.
        ASSERT_EQ(chdir(m_strOldDir.c_str()), 0);
        std::filesystem::remove_all(szDir);
    }
}

TEST_F(LoadLevelTest, LevelsOutsideTheCampaignDoNothing)
{
    // 0 and 6 are the nearest numbers outside levels 1 to 5. They must be turned away before the
    // pause, as even that would leave a line in the log.
    m_pLogic->LoadLevel(0);
    m_pLogic->LoadLevel(6);
    EXPECT_TRUE(g_Log.empty());
    EXPECT_EQ(m_GameManager.m_bLevelRunning, 0);
}
