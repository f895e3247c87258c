/*
 * Checks how a side of units is read from a deployment text and how it behaves during a turn:
 * moves and undo, life and rage, searches, cycling through units and the leader aura. The fixture
 * loads the weapon and mech tables and publishes the globals the battle code uses, and each test
 * then builds its sides from short generated texts. Many tests set a unit's fields directly to
 * reach a state, call one method on the side, and read the result back. Effects meant for the
 * screen are seen as commands waiting in the script queue, which stays unplayed.
 */
#include "battle/LevelManager.h"
#include "battle/LevelScript.h"
#include "battle/Mech.h"
#include "battle/MechDefinitions.h"
#include "battle/ScriptCommand.h"
#include "battle/Team.h"
#include "battle/TeamMember.h"
#include "battle/Weapon.h"
#include "battle/WeaponDefinitions.h"
#include "battle_data_helpers.h"
#include "support/scoped_app.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace
{
// A plain copy of one queued command. The arguments are machine words that hold either a number or
// a pointer, so the test must know the command type before casting one. Only the word is copied,
// not what it points at.
struct PostedCommand
{
    int iType;
    bool bWait;
    intptr_t aArgs[10];
};

// The sides post into this queue; nothing plays it, so it keeps what they post.
CLevelScript* g_pQueue = NULL;

// Takes a fresh snapshot on each call and leaves the queue as it was. It reads g_pQueue without a
// null check, so it can only be called between SetUp and TearDown.
std::vector<PostedCommand> Posted()
{
    std::vector<PostedCommand> posted;
    for (const auto& pCommand : g_pQueue->GetPending())
    {
        PostedCommand command = {pCommand->m_iType, pCommand->m_bWait, {}};
        for (int i = 0; i < 10; ++i)
            command.aArgs[i] = pCommand->m_aArgs[i];
        posted.push_back(command);
    }
    return posted;
}

void ClearPosted()
{
    g_pQueue->Clear();
}

// A deployment text starts with three heading lines before its "N:" count.
const char* const kHeader = "h1\nh2\nh3\n";

class TeamTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Weapons load first because the mech loader is handed that table, and units later point
        // at entries in it.
        ASSERT_TRUE(m_Weapons.Load(BattleFixture("weapons.txt").c_str()));
        ASSERT_TRUE(m_Mechs.Load(BattleFixture("mechs.txt").c_str(), &m_Weapons));
        g_pMechDefinitions = &m_Mechs;
        g_pQueue = &m_Queue;
    }
    void TearDown() override
    {
        // These globals point at members of the fixture or at locals of a test. Each test gets a
        // new fixture object, so the pointers are cleared before the next one starts.
        g_pMechDefinitions = NULL;
        g_pLevelManager = NULL;
        g_pQueue = NULL;
    }

    bool LoadText(CTeam& team, const std::string& strText)
    {
        return team.LoadDeployment(BattleTempFile("deploy.txt", strText).c_str(), &m_Mechs);
    }
    // n units of type "Walker" on cells (i, 0).
    void MakeTeam(CTeam& team, int iCount)
    {
        // For iCount = 2 the text holds the headings, "N: 2", U0 on (0, 0), U1 on (1, 0) and the
        // end mark. The count must match the number of "Name:" entries, or the load fails.
        std::string strText = std::string(kHeader) + "N: " + std::to_string(iCount) + "\n";
        for (int i = 0; i < iCount; ++i)
            strText += "Name: U" + std::to_string(i) + " Mech: Walker Position: " + std::to_string(i) + " 0\n";
        strText += "END_OF_FILE\n";
        ASSERT_TRUE(LoadText(team, strText));
    }

    // Members are destroyed in reverse order, so the weapons outlive the mech definitions that
    // were loaded against them.
    CWeaponDefinitions m_Weapons;
    CMechDefinitions m_Mechs;
    CScopedApp m_App;
    // Bound to the queue inside m_App, so it has to be declared after it: members are initialised
    // in the order of their declaration.
    CLevelScript& m_Queue = m_App.Queue();
};
} // namespace

// Alpha sets every key and Bravo almost none, so the pair shows both that a key overrides the mech
// template and that a missing key keeps the template's value.
TEST_F(TeamTest, DeploymentReadsEveryKey)
{
    CTeam team;
    ASSERT_TRUE(team.LoadDeployment(BattleFixture("deploy.txt").c_str(), &m_Mechs));
    ASSERT_EQ(team.GetCount(), 3);

    const CTeamMember* pAlpha = team.GetMember(0);
    const CMech* pMech = pAlpha->GetMech();
    EXPECT_EQ(pAlpha->GetTeam(), &team);
    EXPECT_STREQ(pAlpha->GetUnitName(), "Alpha");
    EXPECT_EQ(pMech->m_strType, "Walker");
    EXPECT_EQ(pMech->m_iColumn, 1);
    EXPECT_EQ(pMech->m_iRow, 2);
    EXPECT_EQ(pMech->m_iFacing, 3);
    EXPECT_EQ(pMech->m_iPortrait, 4);
    // The unit holds a pointer to the entry in the weapon table, not a copy, so comparing
    // addresses is enough.
    EXPECT_EQ(pMech->m_pPrimaryWeapon, m_Weapons.Find("Leader"));
    EXPECT_EQ(pMech->m_pSpecialWeapon, nullptr);
    EXPECT_EQ(pMech->m_iHP, 70);
    EXPECT_EQ(pMech->m_iMaxHP, 70);
    EXPECT_EQ(pMech->m_iRP, 40);
    EXPECT_EQ(pMech->m_iMove, 2); // the last "Move:" wins
    EXPECT_EQ(pMech->m_iJump, 3);
    EXPECT_EQ(pMech->m_iRagePerAttack, 11);
    EXPECT_EQ(pMech->m_iAttackModifier, 12);
    EXPECT_EQ(pMech->m_iRangeModifier, 13);
    EXPECT_EQ(pMech->m_iRageModifier, 14);
    EXPECT_EQ(pMech->m_iAimModifier, 15);
    EXPECT_FALSE(pMech->m_bSkillAim); // overrides the template's 1
    EXPECT_TRUE(pMech->m_bSkillArmour);
    EXPECT_FALSE(pMech->m_bSkillDodge);
    EXPECT_TRUE(pMech->m_bSkillLeader);
    // The deployed cell and facing are also kept as the start values that an undo goes back to.
    EXPECT_EQ(pAlpha->m_iStartColumn, 1);
    EXPECT_EQ(pAlpha->m_iStartRow, 2);
    EXPECT_EQ(pAlpha->m_iStartFacing, 3);

    const CTeamMember* pBravo = team.GetMember(1);
    EXPECT_STREQ(pBravo->GetUnitName(), "Bravo");
    EXPECT_EQ(pBravo->GetFacing(), 0); // no "Direction:"
    EXPECT_EQ(pBravo->GetHP(), 90);    // the template's values
    EXPECT_EQ(pBravo->GetMech()->m_iAimModifier, 4);
    EXPECT_EQ(team.GetMember(2)->GetColumn(), 3);
    EXPECT_EQ(team.GetMember(2)->GetRow(), 1);
}

TEST_F(TeamTest, BadDeploymentsFailAndLeaveTheSideEmpty)
{
    // One valid member without the end mark. Keys appended to it still belong to member A, so each
    // case below adds a single mistake to a text that is otherwise good.
    const std::string strOne = std::string(kHeader) + "N: 1\nName: A Mech: Walker Position: 0 0\n";
    struct Case
    {
        const char* pszWhat;
        std::string strText;
    };
    const Case aCases[] = {
        {"an unknown mech type", std::string(kHeader) + "N: 1\nName: A Mech: Flyer Position: 0 0\nEND_OF_FILE\n"},
        {"an unknown key", strOne + "Speed: 3\nEND_OF_FILE\n"},
        {"a key in another case", strOne + "move: 3\nEND_OF_FILE\n"},
        {"more members than counted", strOne + "Name: B Mech: Walker\nEND_OF_FILE\n"},
        {"END_OF_FILE before the last counted member",
         std::string(kHeader) + "N: 2\nName: A Mech: Walker\nEND_OF_FILE\n"},
        {"no END_OF_FILE", strOne},
        {"a word where a number is due", strOne + "Move: far\nEND_OF_FILE\n"},
        {"a skill of 2", strOne + "Skill_Aim: 2\nEND_OF_FILE\n"},
        {"a facing of 4", strOne + "Direction: 4\nEND_OF_FILE\n"},
        {"a facing of -1", strOne + "Direction: -1\nEND_OF_FILE\n"},
        {"a position cut short", strOne + "Position: 3\nEND_OF_FILE\n"},
        {"a negative count", std::string(kHeader) + "N: -2\nEND_OF_FILE\n"},
        {"an absurd count", std::string(kHeader) + "N: 100000000\nName: A Mech: Walker\nEND_OF_FILE\n"},
        {"no count", std::string(kHeader)},
        {"a member with a count of 0", std::string(kHeader) + "N: 0\nName: A Mech: Walker\nEND_OF_FILE\n"},
    };
    for (const Case& c : aCases)
    {
        CTeam team;
        // The side starts with two members, so a failed load must also remove those, not merely
        // add none.
        MakeTeam(team, 2);
        EXPECT_FALSE(LoadText(team, c.strText)) << c.pszWhat;
        EXPECT_EQ(team.GetCount(), 0) << c.pszWhat;
        EXPECT_EQ(team.GetMember(0), nullptr) << c.pszWhat;
    }
    CTeam team;
    EXPECT_FALSE(team.LoadDeployment("/nonexistent/Deploy.txt", &m_Mechs));
    // The file itself is good here; the missing mech definitions alone make the load fail.
    EXPECT_FALSE(team.LoadDeployment(BattleFixture("deploy.txt").c_str(), nullptr));
    EXPECT_EQ(team.GetCount(), 0);
}

// A count of 0 is a valid deployment, unlike a negative one. The living share is then 0 instead of
// a division of zero by zero, and the searches return null.
TEST_F(TeamTest, AnEmptySideReadsAndReportsNoLivingShare)
{
    CTeam team;
    EXPECT_TRUE(LoadText(team, std::string(kHeader) + "N: 0\nEND_OF_FILE\n"));
    EXPECT_EQ(team.GetCount(), 0);
    EXPECT_EQ(team.AliveFraction(), 0.0f);
    EXPECT_EQ(team.CycleMember(nullptr, true), nullptr);
    EXPECT_EQ(team.FirstUnmovedMember(), nullptr);
}

TEST_F(TeamTest, ReloadingReplacesTheMembers)
{
    CTeam team;
    MakeTeam(team, 3);
    MakeTeam(team, 1);
    ASSERT_EQ(team.GetCount(), 1);
    EXPECT_STREQ(team.GetMember(0)->GetUnitName(), "U0");
    team.DeleteMembers();
    EXPECT_EQ(team.GetCount(), 0);
    // Deleting again on a side that is already empty must do nothing.
    team.DeleteMembers();
}

TEST_F(TeamTest, TurnFlagsMovesAndUndo)
{
    CTeam team;
    MakeTeam(team, 2);
    CTeamMember* pUnit = team.GetMember(0);
    // Turned before BeginTurn so that the facing at the start of the turn, 2, differs from the
    // deployed 0. Undo must give 2, not 0 and not the 1 set after the move.
    pUnit->SetFacing(2);
    team.BeginTurn();
    // No map is loaded in this test, so MoveToTile accepts the cell without checking it against a
    // grid. Its only refusal here is the second move in the same turn.
    EXPECT_TRUE(pUnit->MoveToTile(5, 6));
    EXPECT_TRUE(pUnit->HasMoved());
    EXPECT_FALSE(pUnit->MoveToTile(7, 7)); // one move per turn
    EXPECT_EQ(pUnit->GetColumn(), 5);
    EXPECT_EQ(pUnit->GetRow(), 6);
    pUnit->SetFacing(1);
    // Undo restores the cell and the facing and clears the moved flag as well, so the unit has its
    // move back.
    pUnit->UndoMove();
    EXPECT_EQ(pUnit->GetColumn(), 0);
    EXPECT_EQ(pUnit->GetRow(), 0);
    EXPECT_EQ(pUnit->GetFacing(), 2);
    EXPECT_FALSE(pUnit->HasMoved());

    // A move in place followed by an undo restores the facing of the turn's start.
    pUnit->SetMoved();
    pUnit->SetFacing(3);
    pUnit->UndoMove();
    EXPECT_EQ(pUnit->GetFacing(), 2);

    // Facings run from 0 to 3. The setter keeps the old value on a bad one, while the deployment
    // reader rejects the whole file.
    pUnit->SetFacing(7); // out of range: ignored
    EXPECT_EQ(pUnit->GetFacing(), 2);

    pUnit->SetMoved();
    pUnit->SetAttacked();
    team.BeginTurn();
    EXPECT_FALSE(pUnit->HasMoved());
    EXPECT_FALSE(pUnit->HasAttacked());
}

TEST_F(TeamTest, BeginTurnRestartsTheStandingCycleOfLivingUnitsOnly)
{
    CTeam team;
    MakeTeam(team, 3);
    team.GetMember(1)->GetMech()->m_iHP = 0;
    // The dead unit is flagged by hand so the last check can tell a kept flag from one that was
    // never set.
    team.GetMember(1)->SetMoved();
    // Empties the queue so that the count below covers only what BeginTurn posts.
    ClearPosted();
    team.BeginTurn();
    // Three members with one dead leave two commands, in member order. The first argument is the
    // unit's name, so U1 must be absent.
    ASSERT_EQ(Posted().size(), 2u);
    EXPECT_EQ(Posted()[0].iType, 1);
    EXPECT_TRUE(Posted()[0].bWait);
    EXPECT_STREQ(reinterpret_cast<const char*>(Posted()[0].aArgs[0]), "U0");
    EXPECT_STREQ(reinterpret_cast<const char*>(Posted()[1].aArgs[0]), "U2");
    EXPECT_TRUE(team.GetMember(1)->HasMoved()); // the dead keep their flags
}

TEST_F(TeamTest, LifeHitAndRagePoints)
{
    CTeam team;
    MakeTeam(team, 4);
    CTeamMember* pUnit = team.GetMember(0);
    pUnit->GetMech()->m_iHP = 1;
    EXPECT_FALSE(pUnit->IsDead());
    pUnit->GetMech()->m_iHP = 0;
    EXPECT_TRUE(pUnit->IsDead());
    // The share counts units, not hit points: three of four members are alive, 3 / 4 = 0.75.
    EXPECT_FLOAT_EQ(team.AliveFraction(), 0.75f);
    pUnit->RestoreHP();
    EXPECT_EQ(pUnit->GetHP(), 90);
    // Rage is filled to exactly 100, the level at which the special weapon takes over, whatever
    // the template started with.
    pUnit->RestoreRP();
    EXPECT_EQ(pUnit->GetRP(), 100);
    pUnit->ResetRP();
    EXPECT_EQ(pUnit->GetRP(), 0);
}

// The range follows the weapon the unit would use at its current rage: the primary up to 99, the
// special from 100 on.
TEST_F(TeamTest, WeaponRangeSwitchesToTheSpecialAtExactly100)
{
    CTeam team;
    MakeTeam(team, 1);
    CTeamMember* pUnit = team.GetMember(0);
    pUnit->GetMech()->m_pSpecialWeapon = m_Weapons.Find("Leader"); // range 3; primary "Rifle" range 5
    pUnit->GetMech()->m_iRangeModifier = 2;                        // not added here
    pUnit->GetMech()->m_iRP = 99;
    EXPECT_EQ(pUnit->GetWeaponRange(), 5);
    pUnit->GetMech()->m_iRP = 100;
    EXPECT_EQ(pUnit->GetWeaponRange(), 3);
    // With full rage and no special weapon the range is 0. It does not fall back to the primary's
    // 5, so such a unit reaches nothing.
    pUnit->GetMech()->m_pSpecialWeapon = nullptr;
    EXPECT_EQ(pUnit->GetWeaponRange(), 0);
}

TEST_F(TeamTest, FindingMembersByCellAndName)
{
    CTeam team;
    MakeTeam(team, 3);
    team.GetMember(1)->GetMech()->m_iHP = 0;
    // MemberAtTile still finds a dead unit on its cell, while the Alive variants pass over it.
    EXPECT_EQ(team.MemberAtTile(1, 0), team.GetMember(1));
    EXPECT_EQ(team.AliveMemberAtTile(1, 0), nullptr);
    EXPECT_EQ(team.AliveMemberAt(std::make_pair(2, 0)), team.GetMember(2));
    // The pair is (column, row). U1 stands on (1, 0), so a lookup that swapped the two would
    // wrongly find it for (0, 1).
    EXPECT_EQ(team.MemberAt(std::make_pair(0, 1)), nullptr);
    EXPECT_EQ(team.FindMemberByName("U2"), team.GetMember(2));
    EXPECT_EQ(team.FindMemberByName("u2"), nullptr);

    CLevelManager levelManager;
    MakeTeam(levelManager.m_PlayerTeam, 2);
    // The enemy side also has a U1, which makes the search order visible: the player side is
    // searched first and its unit wins. "Boss" exists only on the enemy side, so the search must
    // go on to it. "Position:" may be left out.
    ASSERT_TRUE(LoadText(levelManager.m_EnemyTeam,
                         std::string(kHeader) + "N: 2\nName: U1 Mech: Walker\nName: Boss Mech: Walker\nEND_OF_FILE\n"));
    EXPECT_EQ(levelManager.FindMemberByName("U1"), levelManager.m_PlayerTeam.GetMember(1));
    EXPECT_EQ(levelManager.FindMemberByName("Boss"), levelManager.m_EnemyTeam.GetMember(1));
    EXPECT_EQ(levelManager.FindMemberByName("Nobody"), nullptr);
}

// Moving and attacking are tracked separately. Once units 1 and 2 have moved, no unmoved unit is
// left, yet unit 1 is still the first that has not attacked. Unit 0 never counts because it has no
// hit points.
TEST_F(TeamTest, FirstUnmovedAndUnattackedSkipTheDead)
{
    CTeam team;
    MakeTeam(team, 3);
    team.GetMember(0)->GetMech()->m_iHP = 0;
    EXPECT_EQ(team.FirstUnmovedMember(), team.GetMember(1));
    team.GetMember(1)->SetMoved();
    team.GetMember(2)->SetMoved();
    EXPECT_EQ(team.FirstUnmovedMember(), nullptr); // even though none has attacked
    EXPECT_EQ(team.FirstUnattackedMember(), team.GetMember(1));
    team.GetMember(1)->SetAttacked();
    team.GetMember(2)->SetAttacked();
    EXPECT_EQ(team.FirstUnattackedMember(), nullptr);
}

// A unit qualifies while it is alive and has not both moved and attacked. The search steps from
// the current unit in the given direction, wraps at either end and returns the next unit that
// qualifies.
TEST_F(TeamTest, CyclingThroughUnitsWithActionsLeft)
{
    CTeam team;
    MakeTeam(team, 5);
    CTeamMember* m[5];
    for (int i = 0; i < 5; ++i)
        m[i] = team.GetMember(i);
    m[1]->GetMech()->m_iHP = 0; // dead
    m[2]->SetMoved();           // moved only: still qualifies
    m[3]->SetMoved();
    m[3]->SetAttacked(); // done

    // Units 0, 2 and 4 qualify here, so the forward order is 0, 2, 4, 0 and the backward order is
    // its reverse.
    EXPECT_EQ(team.CycleMember(m[0], true), m[2]);
    EXPECT_EQ(team.CycleMember(m[2], true), m[4]);
    EXPECT_EQ(team.CycleMember(m[4], true), m[0]); // wraps
    EXPECT_EQ(team.CycleMember(m[0], false), m[4]);
    EXPECT_EQ(team.CycleMember(m[4], false), m[2]);
    EXPECT_EQ(team.CycleMember(m[2], false), m[0]);

    // No current member: from the second member forward, from the last backward.
    EXPECT_EQ(team.CycleMember(nullptr, true), m[2]);
    EXPECT_EQ(team.CycleMember(nullptr, false), m[4]);
    // Finishing units 4 and 2 leaves only unit 0. The forward search without a current unit begins
    // at index 1, finds 1 dead and 2 to 4 done, and reaches 0 only by wrapping.
    m[4]->SetMoved();
    m[4]->SetAttacked();
    m[2]->SetAttacked();
    EXPECT_EQ(team.CycleMember(nullptr, true), m[0]);

    // Only the current one qualifies: it comes back both ways; so it does when it is done itself.
    EXPECT_EQ(team.CycleMember(m[0], true), m[0]);
    EXPECT_EQ(team.CycleMember(m[0], false), m[0]);
    EXPECT_EQ(team.CycleMember(m[3], true), m[0]);
    m[0]->SetMoved();
    m[0]->SetAttacked();
    // When nobody qualifies the caller gets its current unit back, even one that is done. Without
    // a current unit the result is null, so callers that pass null must be ready for it.
    EXPECT_EQ(team.CycleMember(m[3], true), m[3]);
    EXPECT_EQ(team.CycleMember(nullptr, true), nullptr);
}

TEST_F(TeamTest, LeaderAuraGivesRageToEveryMemberInRange)
{
    CLevelManager levelManager;
    // The aura's commands carry heights taken from the map, so the level manager and its map must
    // be in place before ApplyLeaderAura runs.
    g_pLevelManager = &levelManager;
    ASSERT_TRUE(levelManager.m_pMap->Load(BattleFixture("map_4x2.map").c_str()));

    CTeam team;
    MakeTeam(team, 4); // on (0,0) (1,0) (2,0) (3,0); "Leader" range 3
    CTeamMember* m[4];
    for (int i = 0; i < 4; ++i)
        m[i] = team.GetMember(i);
    m[0]->GetMech()->m_bSkillLeader = true;
    m[0]->GetMech()->m_iRP = 10;
    // Starts 1 below the cap: 99 + 25 would be 124, and the result must stop at 100.
    m[1]->GetMech()->m_iRP = 99;
    m[2]->GetMech()->m_iRP = 0;
    m[2]->GetMech()->m_iHP = 0; // dead, still gains
    // Distance is counted in steps along columns and rows: from (0, 0) to (2, 1) is 2 + 1 = 3,
    // just within the range of 3.
    m[3]->GetMech()->SetTile(2, 1);
    m[3]->GetMech()->m_iRP = 0; // distance 3: in range

    team.ApplyLeaderAura();
    EXPECT_EQ(m[0]->GetRP(), 10); // not itself
    EXPECT_EQ(m[1]->GetRP(), 100);
    EXPECT_EQ(m[2]->GetRP(), 25);
    EXPECT_EQ(m[3]->GetRP(), 25);
    // Each member reached shows its popup, then the aura's sparkle on its cell.
    const std::vector<PostedCommand> posted = Posted();
    // Three members reached with two commands each make six, in member order. Indexes 4 and 5
    // therefore belong to unit 3, the one on cell (2, 1). Loading the deployment has posted
    // nothing itself.
    ASSERT_EQ(posted.size(), 6u);
    for (size_t i = 0; i < posted.size(); ++i)
        EXPECT_EQ(posted[i].iType, i % 2 == 0 ? CMD_ShowPopup : CMD_SpawnParticles) << i;
    const PostedCommand popup = posted[4];
    EXPECT_EQ(popup.iType, 19);
    EXPECT_FALSE(popup.bWait);
    EXPECT_EQ(popup.aArgs[0], 25);
    EXPECT_EQ(popup.aArgs[1], 2);
    EXPECT_EQ(popup.aArgs[2], 1);
    EXPECT_EQ(popup.aArgs[3], 2 + 5); // elevation of cell (2, 1) is 2
    EXPECT_EQ(popup.aArgs[4], 255);
    EXPECT_EQ(popup.aArgs[5], 255);
    EXPECT_EQ(popup.aArgs[6], 0);
    const PostedCommand sparkle = posted[5];
    EXPECT_STREQ(reinterpret_cast<const char*>(sparkle.aArgs[0]), "leader.txt");
    // The argument is a pointer to a vector. It holds the centre of cell (2, 1): 2 * 2 + 1 = 5,
    // the cell's elevation 2, and 2 * 1 + 1 = 3.
    const D3DXVECTOR3& vSparkle = *reinterpret_cast<const D3DXVECTOR3*>(sparkle.aArgs[1]);
    EXPECT_FLOAT_EQ(vSparkle.x, 5.0f);
    EXPECT_FLOAT_EQ(vSparkle.y, 2.0f);
    EXPECT_FLOAT_EQ(vSparkle.z, 3.0f);

    // A deployment may start a unit at any rage: the cap holds without overflow.
    m[1]->GetMech()->m_iRP = INT_MAX;
    // Adding 25 to INT_MAX first and capping afterwards would overflow a signed int, so the cap
    // has to be applied in a way that avoids that sum. A value above 100 is brought down to it.
    team.ApplyLeaderAura();
    EXPECT_EQ(m[1]->GetRP(), 100);

    // Two leaders add up; a leader with no hit points gives nothing.
    m[3]->GetMech()->m_bSkillLeader = true;
    // Back on (3, 0), the second leader is 2 cells from unit 1 and 1 cell from unit 2. Both units
    // are in range of both leaders, so each gains 25 + 25 = 50.
    m[3]->GetMech()->SetTile(3, 0);
    m[1]->GetMech()->m_iRP = 0;
    m[2]->GetMech()->m_iRP = 0;
    team.ApplyLeaderAura();
    EXPECT_EQ(m[1]->GetRP(), 50);
    EXPECT_EQ(m[2]->GetRP(), 50);
    // Hit points matter for the giver only: a dead leader gives no rage, though a dead member
    // still receives it.
    m[0]->GetMech()->m_iHP = 0;
    m[3]->GetMech()->m_iHP = 0;
    m[1]->GetMech()->m_iRP = 0;
    ClearPosted();
    team.ApplyLeaderAura();
    EXPECT_EQ(m[1]->GetRP(), 0);
    EXPECT_TRUE(Posted().empty());
}

TEST_F(TeamTest, NoLeaderWeaponMeansNoAura)
{
    // This table holds a single weapon, "Gun", so there is no "Leader" entry to give the aura its
    // range. The mech fixture must still load against it.
    CWeaponDefinitions weapons;
    ASSERT_TRUE(weapons.Load(BattleTempFile("one_weapon.txt", std::string(kHeader) +
                                                                  "N: 1\nK: Gun D: Gun I: 0 U: 0 Dmg: 20 Max: 4 "
                                                                  "Min: 1 O: 1 U: 0 H: 2 R: 5 P: 0 0 0 0 0 0 0 0 0 0 "
                                                                  "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1 0 0 0 0 0 0 0 0 0 "
                                                                  "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n")
                                 .c_str()));
    CMechDefinitions mechs;
    ASSERT_TRUE(mechs.Load(BattleFixture("mechs.txt").c_str(), &weapons));
    // Replaces the fixture's definitions, which were loaded with a table that does contain
    // "Leader". TearDown clears the pointer again.
    g_pMechDefinitions = &mechs;
    CTeam team;
    ASSERT_TRUE(team.LoadDeployment(
        BattleTempFile("deploy2.txt", std::string(kHeader) + "N: 2\nName: A Mech: Walker Skill_Leader: 1\nName: B "
                                                             "Mech: Walker\nEND_OF_FILE\n")
            .c_str(),
        &mechs));
    team.ApplyLeaderAura();
    // Walker starts with 120 rage, above the cap of 100. An aura that reached unit B would have
    // pulled it down to 100, so 120 shows that the value was not touched at all.
    EXPECT_EQ(team.GetMember(1)->GetRP(), 120);
    EXPECT_TRUE(Posted().empty());
}

// Returns (x, z) for a cell given as (column, row). For (39, 25) that is 2 * 39 + 1 = 79 and 2 *
// 25 + 1 = 51, and no map is needed because height is not part of the result.
TEST(TileToWorld, CellCentres)
{
    EXPECT_EQ(TileToWorldXZ(0, 0), std::make_pair(1.0f, 1.0f));
    EXPECT_EQ(TileToWorldXZ(39, 25), std::make_pair(79.0f, 51.0f));
}
