/*
 * Checks the start script of each of five levels against that level's own data and then plays it
 * through. The first test loads the weapons, units, teams and map, reads the script into a queue
 * that is never updated, and examines each pending command for values in range, existing units and
 * walkable paths. Walks are applied to the units as the list is examined, so the order of the
 * commands matters. The second test runs the same script on a scoped application under a test
 * clock until the queue is idle. Both take the level number as their parameter.
 */
#include "battle/MechDefinitions.h"
#include "battle/WeaponDefinitions.h"
#include "core/Time.h"
#include "rules_support.h"
#include "support/scoped_app.h"
#include "test_clocks.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

using namespace rules;

namespace
{
std::string Data(const std::string& strName)
{
    return std::string(IV_SOURCE_DIR) + "/data/" + strName;
}

// How many lines after the header start with a keyword, up to END_OF_FILE.
int KeywordLines(const std::string& strPath)
{
    // Matching is exact, including case. A keyword the reader accepts but this set lacks makes the
    // size check below fail, so the two must stay in step.
    static const std::set<std::string> keywords = {"Text_Dialogue",    "Wait",
                                                   "Do_Damage",        "Move_Robot",
                                                   "Turn_Robot",       "Anim_Raise_Weapon",
                                                   "Anim_Fire_Weapon", "Anim_Lower_Weapon",
                                                   "Anim_Death",       "Cam_Zoom_To",
                                                   "Cam_Rotate_Left",  "Cam_Rotate_Right"};
    std::ifstream file(strPath);
    std::string strLine;
    int iLine = 0, iCount = 0;
    while (std::getline(file, strLine))
    {
        // The header is three lines long, whatever they contain; blank ones count too.
        if (++iLine <= 3)
            continue;
        std::istringstream words(strLine);
        std::string strFirst;
        words >> strFirst;
        if (strFirst == "END_OF_FILE")
            break;
        // Adds 1 or 0, since a set holds a word at most once. Blank lines leave strFirst empty and
        // add nothing.
        iCount += keywords.count(strFirst) != 0;
    }
    return iCount;
}
} // namespace

class RulesShippedStory : public ::testing::TestWithParam<int>
{};

TEST_P(RulesShippedStory, EveryCommandParsesAndFitsItsLevel)
{
    const int iLevel = GetParam();
    const std::string strLevel = std::to_string(iLevel);
    CWeaponDefinitions weapons;
    CMechDefinitions mechs;
    // Weapons come first because the units are loaded against them, and the deployments in turn
    // need the unit definitions.
    ASSERT_TRUE(weapons.Load(Data("def_weapons.txt").c_str()));
    ASSERT_TRUE(mechs.Load(Data("def_mechs.txt").c_str(), &weapons));
    CScopedLevelManager level;
    ASSERT_TRUE(level->m_PlayerTeam.LoadDeployment(Data("Deploy_Lvl_" + strLevel + "_Player.txt").c_str(), &mechs));
    ASSERT_TRUE(level->m_EnemyTeam.LoadDeployment(Data("Deploy_Lvl_" + strLevel + "_Enemy.txt").c_str(), &mechs));
    ASSERT_TRUE(level->m_pMap->Load(Data("Map_Lvl_" + strLevel + ".map").c_str()));

    const std::string strScript = Data("Script_Lvl_" + strLevel + "_Start.txt");
    CLevelScript queue;
    ASSERT_TRUE(queue.LoadScript(strScript.c_str()));
    // Nothing calls Update in this test, so no command starts and the list stays complete while it
    // is walked.
    const auto& pending = queue.GetPending();
    // Every keyword line became a command, inside the story wrap.
    ASSERT_EQ(static_cast<int>(pending.size()), KeywordLines(strScript) + 3);
    EXPECT_EQ(pending.front()->m_iType, CMD_StoryModeOn);
    EXPECT_EQ(pending.back()->m_iType, CMD_RefreshTeams);

    int iTextBoxes = 0;
    for (const auto& pCommand : pending)
    {
        const ScriptCommand& c = *pCommand;
        SCOPED_TRACE(DescribeCommand(c).substr(0, 80));
        switch (c.m_iType)
        {
        case CMD_TextDialogue:
            ++iTextBoxes;
            // Without the wait flag the next box would take over this one's id.
            EXPECT_TRUE(c.m_bWait);
            // Value 0 is the text, 1 the box and 2 the portrait.
            EXPECT_GE(c.GetInt(1), 0);
            EXPECT_LE(c.GetInt(1), 3);
            EXPECT_GE(c.GetInt(2), 0);
            EXPECT_LE(c.GetInt(2), 8);
            EXPECT_GT(strlen(c.GetText(0)), 0u);
            EXPECT_LE(strlen(c.GetText(0)), 200u) << "more than the box shows";
            break;
        case CMD_MoveRobot:
        {
            CTeamMember* pMember = level->FindMemberByName(c.GetText(0));
            // An assertion that ends the test, because the member is dereferenced right after.
            ASSERT_NE(pMember, nullptr);
            CTeam* pOwn = pMember->GetTeam();
            CTeam* pOpponent = pOwn == &level->m_PlayerTeam ? &level->m_EnemyTeam : &level->m_PlayerTeam;
            SearchNode* pPath = pMember->SearchTiles(level->m_pMap, c.GetInt(1), c.GetInt(2), pOpponent, false, false);
            EXPECT_NE(pPath, nullptr) << "no path to the cell";
            // The path list belongs to the caller and has to be given back here.
            pMember->FreeNodeList(pPath);
            // Checked before the unit is put on the cell, as otherwise the walker itself would be
            // found there.
            EXPECT_EQ(level->m_PlayerTeam.MemberAtTile(c.GetInt(1), c.GetInt(2)), nullptr);
            EXPECT_EQ(level->m_EnemyTeam.MemberAtTile(c.GetInt(1), c.GetInt(2)), nullptr);
            // Later commands see the unit where the walk ends.
            pMember->GetMech()->SetTile(c.GetInt(1), c.GetInt(2));
            break;
        }
        case CMD_TurnRobot:
            EXPECT_GE(c.GetInt(1), 0);
            EXPECT_LE(c.GetInt(1), 3);
            [[fallthrough]];
        case CMD_AnimRaiseWeapon:
        case CMD_AnimLowerWeapon:
        case CMD_AnimFireWeapon:
        case CMD_AnimDeath:
        case CMD_CamZoomTo:
        case CMD_DoDamage:
            EXPECT_NE(level->FindMemberByName(c.GetText(0)), nullptr) << "no unit " << c.GetText(0);
            break;
        default: break;
        }
    }
    // Also catches a missing script: LoadScript still returns true for one, and the size check
    // would pass with 0 + 3 = 3.
    EXPECT_GE(iTextBoxes, 3);
}

TEST_P(RulesShippedStory, PlaysToTheEndWithEachBoxDismissed)
{
    const std::string strLevel = std::to_string(GetParam());
    CWeaponDefinitions weapons;
    CMechDefinitions mechs;
    ASSERT_TRUE(weapons.Load(Data("def_weapons.txt").c_str()));
    ASSERT_TRUE(mechs.Load(Data("def_mechs.txt").c_str(), &weapons));
    CScopedLevelManager level;
    ASSERT_TRUE(level->m_PlayerTeam.LoadDeployment(Data("Deploy_Lvl_" + strLevel + "_Player.txt").c_str(), &mechs));
    ASSERT_TRUE(level->m_EnemyTeam.LoadDeployment(Data("Deploy_Lvl_" + strLevel + "_Enemy.txt").c_str(), &mechs));
    ASSERT_TRUE(level->m_pMap->Load(Data("Map_Lvl_" + strLevel + ".map").c_str()));

    DWORD dwNow = 0;
    SetTestClock(&dwNow);
    {
        // The inner block destroys the Time object before the test clock is taken away, and dwNow
        // outlives both.
        Time time;
        g_pTime = &time;
        CScopedApp app;
        CLevelScript& queue = app.Queue();
        queue.LoadScript(Data("Script_Lvl_" + strLevel + "_Start.txt").c_str());
        // At most 600 frames of 50 ms, or 30 seconds of game time. A command that never ends fails
        // the check after the loop instead of hanging the test.
        for (int i = 0; i < 600 && queue.IsBusy(); ++i)
        {
            // The clock moves before Tick so that Update sees the new time; PlayFrame then
            // advances what the queue started by the same 50 ms, given in seconds.
            dwNow += 50;
            time.Tick();
            queue.Update();
            app.PlayFrame(0.05f);
        }
        EXPECT_FALSE(queue.IsBusy());
        // Cleared while the local object is still alive, so the global is not left pointing at it.
        g_pTime = NULL;
    }
    SetTestClock(NULL);
}

// Range leaves out its end, so this gives levels 1 to 5.
INSTANTIATE_TEST_SUITE_P(Levels, RulesShippedStory, ::testing::Range(1, 6));
