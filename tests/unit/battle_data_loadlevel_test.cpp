/*
 * Runs CGameManagerLogic::LoadLevel on the shipped levels and checks what it does and in which
 * order. The services it calls are replaced by a recorder, and the battle's state machine by
 * another, both of which add lines to one shared log. The tests compare that log as a whole with
 * the expected sequence. Definition tables, level manager and working directory must be in place
 * before LoadLevel runs, because it works through globals and relative file names.
 */
#include <gtest/gtest.h>

#include "frontend/GameManager.h"
#include "frontend/GameManagerLogic.h"
#include "battle/LevelManager.h"
#include "battle/MechDefinitions.h"
#include "battle/Team.h"
#include "battle/WeaponDefinitions.h"

#include "battle_data_helpers.h"

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
// Shared by the services and the state machine, so the order of calls between the two is kept as
// well. Tests clear it before each further level.
std::vector<std::string> g_Log;

struct RecordingServices : public CNoLevelSetupServices
{
    void SetPaused(bool bPaused) override { g_Log.push_back(bPaused ? "pause" : "unpause"); }
    bool LoadMap(CLevelManager* pLevelManager, const char* pszMapFile) override
    {
        g_Log.push_back(std::string("map ") + pszMapFile);
        // The map is really loaded, not just recorded. It must come first, since the teams are
        // then checked against its cells, and && stops at the first failure.
        return pLevelManager->m_pMap->Load(pszMapFile) &&
               pLevelManager->m_PlayerTeam.AllMembersOnMap(pLevelManager->m_pMap) &&
               pLevelManager->m_EnemyTeam.AllMembersOnMap(pLevelManager->m_pMap);
    }
    void OnTeamsReplaced(CLevelManager*) override { g_Log.push_back("teams"); }
    void CreateEmitterOnTile(const char* pszScript, int iColumn, int iRow, float fHeight, bool bForces,
                             bool bWind) override
    {
        // The height is cut to a whole number, and " on" appears only if both flags are set.
        g_Log.push_back(std::string("tile ") + pszScript + " " + std::to_string(iColumn) + " " +
                        std::to_string(iRow) + " " + std::to_string(static_cast<int>(fHeight)) +
                        (bForces && bWind ? " on" : " off"));
    }
    void CreateInfiniteEmitter(const char* pszScript, const D3DXVECTOR3& vPosition, const D3DXVECTOR3& vDirection,
                               bool bForces, bool bWind) override
    {
        char szText[160];
        // %g drops trailing zeros, so 21.0f is logged as 21. The expected rain text is built with
        // the same format to match.
        snprintf(szText, sizeof(szText), "infinite %s %g %g %g %g %g %g%s", pszScript, vPosition.x, vPosition.y,
                 vPosition.z, vDirection.x, vDirection.y, vDirection.z, bForces && bWind ? " on" : " off");
        g_Log.push_back(szText);
    }
    void LoadLevelScripts(const char* pszBase, const char* pszNumber) override
    {
        g_Log.push_back(std::string("scripts ") + pszBase + " " + pszNumber);
    }
    void OnGameEvent(int iEvent, float fValue) override
    {
        g_Log.push_back("event " + std::to_string(iEvent) + " " + std::to_string(static_cast<int>(fValue)));
    }
    void PlayMusic(const char* pszName) override { g_Log.push_back(std::string("music ") + pszName); }
};

// Stands in for the battle's machine: records when it is entered.
class RecordingMachine : public StateMachine
{
public:
    explicit RecordingMachine(CObject* pOwner) : StateMachine(pOwner) {}
    bool HandleEvent(int iEvent, GameMessage*, int) override
    {
        // Other events are accepted without a log entry.
        if (iEvent == EVENT_Enter)
            g_Log.push_back("enter");
        return true;
    }
};

class LoadLevelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The working directory belongs to the whole process, so it is saved here and put back in
        // TearDown for the tests that follow.
        char szDir[PATH_MAX];
        ASSERT_NE(getcwd(szDir, sizeof(szDir)), nullptr);
        m_strOldDir = szDir;
        ASSERT_EQ(chdir((std::string(IV_SOURCE_DIR) + "/data").c_str()), 0);
        // Plain file names work from here on because of the chdir above.
        ASSERT_TRUE(m_Weapons.Load("def_weapons.txt"));
        ASSERT_TRUE(m_Mechs.Load("def_mechs.txt", &m_Weapons));
        g_pMechDefinitions = &m_Mechs;
        m_pLevelManager = new CLevelManager;
        m_pMachine = new RecordingMachine(m_pLevelManager);
        m_pLevelManager->SetStateMachine(m_pMachine);
        g_pLevelManager = m_pLevelManager;
        // Puts the recorder in place of the real services until TearDown resets this pointer.
        m_pInstall = std::make_unique<SeamInstall<LevelSetupServicesSeam>>(&m_Services);
        m_pLogic = new CGameManagerLogic(&m_GameManager);
        // Cleared last, so nothing logged during set-up reaches a test's comparison.
        g_Log.clear();
    }
    // The logic and the installed services go first, as they use the rest. The globals are set to
    // NULL before the objects they point to are deleted. The fixture deletes the machine itself,
    // so handing it to SetStateMachine does not give up ownership.
    void TearDown() override
    {
        delete m_pLogic;
        m_pInstall.reset();
        g_pLevelManager = NULL;
        g_pMechDefinitions = NULL;
        delete m_pMachine;
        delete m_pLevelManager;
        EXPECT_EQ(chdir(m_strOldDir.c_str()), 0);
    }

    std::string m_strOldDir;
    CWeaponDefinitions m_Weapons;
    CMechDefinitions m_Mechs;
    CLevelManager* m_pLevelManager = nullptr;
    RecordingMachine* m_pMachine = nullptr;
    RecordingServices m_Services;
    std::unique_ptr<SeamInstall<LevelSetupServicesSeam>> m_pInstall;
    CGameManager m_GameManager;
    CGameManagerLogic* m_pLogic = nullptr;
};

// Every level shares the same beginning and end. The middle part holds what differs between
// levels, namely when the machine is entered and which emitters are made.
std::vector<std::string> Expected(const std::vector<std::string>& middle, const char* pszMusicSet, int iLevel)
{
    std::vector<std::string> out = {"pause", "teams", "map Map_Lvl_" + std::to_string(iLevel) + ".map"};
    out.insert(out.end(), middle.begin(), middle.end());
    out.push_back(std::string("scripts combat ") + pszMusicSet);
    out.push_back("event 2 0");
    out.push_back("music IntensityOne");
    out.push_back("unpause");
    return out;
}
} // namespace

// All five levels run one after another on the same objects, so each load also has to replace the
// level before it. The music set changes along the way: "1" for levels 1 and 2, "2" for 3 and 4,
// "3" for 5.
TEST_F(LoadLevelTest, EachLevelIsSetUpInOrder)
{
    m_pLogic->LoadLevel(1);
    EXPECT_EQ(g_Log, Expected({"enter"}, "1", 1));
    EXPECT_EQ(m_GameManager.m_bLevelRunning, 1);
    EXPECT_GT(m_pLevelManager->m_PlayerTeam.GetCount(), 0);
    EXPECT_GT(m_pLevelManager->m_EnemyTeam.GetCount(), 0);
    EXPECT_EQ(m_pLevelManager->m_pMap->m_iLightCount, 3);

    g_Log.clear();
    m_pLogic->LoadLevel(2);
    // In level 2 the emitter is made before the machine is entered, whereas in level 4 all eight
    // come after it.
    EXPECT_EQ(g_Log, Expected({"tile bonfire.txt 39 25 0 on", "enter"}, "1", 2));

    g_Log.clear();
    m_pLogic->LoadLevel(3);
    // Read only after the load, because the height comes from the map of level 3. Cells are 2
    // units wide with their centre at 1, so column 10 gives 2 * 10 + 1 = 21 and row 15 gives 31.
    // The rain starts 40 above that cell.
    const D3DXVECTOR3 vRain = m_pLevelManager->GetCellWorldPosition(10, 15);
    char szRain[160];
    snprintf(szRain, sizeof(szRain), "infinite rain.txt 21 %g 31 0 0 1 on", vRain.y + 40.0f);
    EXPECT_EQ(g_Log, Expected({szRain, "enter"}, "2", 3));

    g_Log.clear();
    m_pLogic->LoadLevel(4);
    EXPECT_EQ(g_Log, Expected({"enter", "tile bonfire2.txt 19 13 0 on", "tile bonfire2.txt 20 13 0 on",
                               "tile bonfire2.txt 19 12 0 on", "tile bonfire2.txt 20 12 0 on",
                               "tile bonfire2.txt 27 13 0 on", "tile bonfire2.txt 28 13 0 on",
                               "tile bonfire2.txt 27 12 0 on", "tile bonfire2.txt 28 12 0 on"},
                              "2", 4));

    g_Log.clear();
    m_pLogic->LoadLevel(5);
    EXPECT_EQ(g_Log, Expected({"enter"}, "3", 5));
}

TEST_F(LoadLevelTest, TheLevelsLights)
{
    m_pLogic->LoadLevel(2);
    // This reference is read again after level 3 is loaded, so the test relies on the level
    // manager keeping the same map object.
    const CLevelMap& map = *m_pLevelManager->m_pMap;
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
    // The light is centred on cell (39, 25): 2 * 39 + 1 = 79 and 2 * 25 + 1 = 51.
    EXPECT_FLOAT_EQ(bonfire.Position.x, 79.0f);
    EXPECT_FLOAT_EQ(bonfire.Position.y, 4.0f);
    EXPECT_FLOAT_EQ(bonfire.Position.z, 51.0f);
    EXPECT_FLOAT_EQ(bonfire.Range, 50.0f);
    EXPECT_FLOAT_EQ(bonfire.Attenuation0, 0.0f);
    EXPECT_FLOAT_EQ(bonfire.Attenuation1, 1.0f);
    EXPECT_FLOAT_EQ(bonfire.Attenuation2, 0.0f);

    m_pLogic->LoadLevel(3);
    // Going from four lights to three only lowers the count; code that uses the lights must go by
    // the count, not by what a slot contains.
    EXPECT_EQ(map.m_iLightCount, 3);
    EXPECT_FLOAT_EQ(map.m_Lights[0].Ambient.r, 0.0f);
    EXPECT_FLOAT_EQ(map.m_Lights[1].Specular.r, 0.25f);
    EXPECT_FLOAT_EQ(map.m_Lights[1].Specular.b, 0.5f);
    EXPECT_FLOAT_EQ(map.m_Lights[3].Range, 50.0f); // unused slot keeps the old light
}

TEST_F(LoadLevelTest, ALevelThatCannotBeSetUpReturnsToTheMenu)
{
    // Only the file's folder matters: cutting the path at the last slash gives a directory without
    // level files, so the relative names lead nowhere.
    std::string strEmpty = BattleTempFile("placeholder.txt", "");
    ASSERT_EQ(chdir(strEmpty.substr(0, strEmpty.rfind('/')).c_str()), 0);
    m_pLogic->LoadLevel(1);
    EXPECT_EQ(m_GameManager.m_bLevelRunning, 0);
    EXPECT_TRUE(m_pLogic->IsChangePending());
    EXPECT_EQ(m_pLogic->GetNextState(), STATE_FrontMenu);
    // The attempt ends before the map is requested, yet the game is still unpaused, so the menu
    // does not start out paused.
    EXPECT_EQ(g_Log, (std::vector<std::string>{"pause", "teams", "unpause"}));
    EXPECT_EQ(m_pLevelManager->m_PlayerTeam.GetCount(), 0);
}

TEST_F(LoadLevelTest, LevelsOutsideTheCampaignDoNothing)
{
    // The two numbers just outside 1 to 5. Not even a pause may be logged, so the range check has
    // to come before any other step.
    m_pLogic->LoadLevel(0);
    m_pLogic->LoadLevel(6);
    EXPECT_TRUE(g_Log.empty());
    EXPECT_EQ(m_GameManager.m_bLevelRunning, 0);
}
