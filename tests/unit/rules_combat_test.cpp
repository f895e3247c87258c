#include "rules_support.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace rules;

namespace
{
// The first seed whose draws satisfy the test; the game's one generator
// makes the rest of the attack repeat exactly.
unsigned int FindSeed(const std::function<bool()>& accept)
{
    // Each candidate is judged on a freshly seeded generator. The search leaves the generator
    // behind those draws, so the caller must seed again with the returned value before attacking.
    // If nothing fits, the failure is recorded and 1 is returned to let the test run on.
    for (unsigned int s = 1; s < 100000; ++s)
    {
        CrtSrand(s);
        if (accept())
            return s;
    }
    ADD_FAILURE() << "no seed found";
    return 1;
}

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const std::vector<std::string>& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Starts each test with unit A on cell (4, 4), the middle of a flat 9 by 9 map, facing 0 with 100
// hit points. The enemy team is left for the test to fill.
class RulesCombatTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        BuildMap(m_Map, FlatRows(9, 9));
        Oppose(m_Own, m_Enemy);
        // The kill test depends on these flags: a kill by the player's side ends with Music(4,
        // ...), one by the computer's side with Music(3, ...).
        m_Own.m_bPlayerSide = true;
        m_Enemy.m_bPlayerSide = false;
        BuildTeam(m_Own, {{"A", 4, 4, 0, 3, 1, 100}}, true);
        // This is set on the mech, so a test that builds m_Own again and checks rage has to set it
        // again.
        m_Own.m_pMembers[0].GetMech()->m_iRagePerAttack = 20;
    }

    // Looked up on each call instead of being kept, so it refers to the current first member after
    // a test has built m_Own again.
    CTeamMember& A() { return m_Own.m_pMembers[0]; }
    CMech& Mech(CTeam& team, int i) { return *team.m_pMembers[i].GetMech(); }

    // With -2, -2 as position the cells are counted from where A stands. A facing of 4 lies
    // outside 0 to 3 and means the mech's own facing; 0 to 3 override it.
    Cells Targets(CWeapon& weapon, int iFacing = 4)
    {
        SearchNode* pNodes = NULL;
        int iCount = A().GetTargetTiles(&m_Map, &pNodes, &weapon, -2, -2, iFacing);
        Cells cells = ToCells(pNodes, iCount);
        // GetTargetTiles allocates the array and the caller has to free it.
        delete[] pNodes;
        return cells;
    }
    Cells Area(CWeapon& weapon, Cell target)
    {
        // With NULL as the last argument GetAreaTiles allocates the array and hands it over
        // through pNodes; a caller's buffer in that place is filled instead.
        SearchNode* pNodes = NULL;
        int iCount = A().GetAreaTiles(&m_Map, &pNodes, &weapon, target, false, NULL);
        Cells cells = ToCells(pNodes, iCount);
        delete[] pNodes;
        return cells;
    }

    CLevelMap m_Map;
    CTeam m_Own;
    CTeam m_Enemy;
    // Declared last, so it is destroyed before the teams and the map.
    CBattleRecorder m_Recorder;
};
} // namespace

// ---- target cells

TEST_F(RulesCombatTest, TargetsFollowTheDiamondOrderRangeAndFacing)
{
    CWeapon weapon;
    SetWeapon(weapon, "Gun", 10, 0, 1, true);
    // Columns left to right, rows upward within each; the own cell only for
    // an omnidirectional weapon of minimum range 0.
    EXPECT_EQ(Targets(weapon), (Cells{{3, 4}, {4, 3}, {4, 4}, {4, 5}, {5, 4}}));

    SetWeapon(weapon, "Gun", 10, 2, 2, true);
    // Distance is columns plus rows: (3, 5) is 1 + 1 = 2 away and counts, while (3, 4) is 1 away
    // and falls below the minimum.
    EXPECT_EQ(Targets(weapon), (Cells{{2, 4}, {3, 3}, {3, 5}, {4, 2}, {4, 6}, {5, 3}, {5, 5}, {6, 4}}));

    // The modifier lowers the maximum from 2 to 1 but leaves the minimum at 2, so no distance
    // fits.
    A().GetMech()->m_iRangeModifier = -1;
    EXPECT_TRUE(Targets(weapon).empty());
    A().GetMech()->m_iRangeModifier = 0;

    // Directional: only straight ahead, whatever the range covers sideways.
    SetWeapon(weapon, "Gun", 10, 0, 3, false);
    // Facing 0 looks toward higher rows, 1 toward higher columns, 2 toward lower rows and 3 toward
    // lower columns. The list keeps its left-to-right, upward order, so for facings 2 and 3 the
    // farthest cell comes first.
    A().GetMech()->m_iFacing = 1;
    EXPECT_EQ(Targets(weapon), (Cells{{5, 4}, {6, 4}, {7, 4}}));
    EXPECT_EQ(Targets(weapon, 0), (Cells{{4, 5}, {4, 6}, {4, 7}}));
    EXPECT_EQ(Targets(weapon, 2), (Cells{{4, 1}, {4, 2}, {4, 3}}));
    EXPECT_EQ(Targets(weapon, 3), (Cells{{1, 4}, {2, 4}, {3, 4}}));

    // A missing weapon is allowed and gives a count of 0.
    EXPECT_EQ(A().GetTargetTiles(&m_Map, NULL, NULL, -2, -2, 4), 0);
}

TEST_F(RulesCombatTest, TargetsNeedATileWithinTheHeightDifferenceAndASightline)
{
    BuildMap(m_Map, {"000000000", "000000000", "000000000", "000000000", "000003500", "000000000", "000000000",
                     "000000000", "000000000"});
    CWeapon weapon;
    SetWeapon(weapon, "Gun", 10, 1, 4, false, 3);
    A().GetMech()->m_iFacing = 1;
    // (6, 4) stands 5 above the unit: beyond a height difference of 3.
    EXPECT_EQ(Targets(weapon), (Cells{{5, 4}, {7, 4}, {8, 4}}));

    // The level's terrain hides what lies behind a ridge. The sightline runs
    // 2 above both cells' tops: over a ridge of 1 it passes, a ridge of 3
    // stops it, and the ridge's own top, 3 high, is seen.
    CScopedLevelManager level;
    for (const char* pszRow : {"000001000", "000003000"})
    {
        SCOPED_TRACE(pszRow);
        const std::vector<std::string> rows = {"000000000", "000000000", "000000000", "000000000", pszRow,
                                               "000000000", "000000000", "000000000", "000000000"};
        BuildMap(m_Map, rows);
        BuildMap(*level->m_pMap, rows);
        const bool bLow = pszRow[5] == '1';
        EXPECT_EQ(Targets(weapon), bLow ? (Cells{{5, 4}, {6, 4}, {7, 4}, {8, 4}}) : (Cells{{5, 4}}));
    }
    // A hole and a cell that cannot be entered are no target cells, seen or not.
    const std::vector<std::string> rows = {"000000000", "000000000", "000000000", "000000000", "000001_X0",
                                           "000000000", "000000000", "000000000", "000000000"};
    BuildMap(m_Map, rows);
    BuildMap(*level->m_pMap, rows);
    EXPECT_EQ(Targets(weapon), (Cells{{5, 4}, {8, 4}}));
}

// ---- area cells

TEST_F(RulesCombatTest, AreaPatternTurnsWithTheAttackersFacing)
{
    CWeapon weapon;
    SetWeapon(weapon, "Blast", 10, 0, 3, true, 2);
    struct Case
    {
        Cell element;
        Cell expected[4]; // for facings 0 to 3, target (4, 4)
    };
    // Elements are (row, column) with the target at (3, 3), and a smaller row lies farther ahead.
    // Element {3, 0} is three columns to the left: facing 0 puts it at (4 - 3, 4) = (1, 4), and
    // facing 1, whose left is toward higher rows, at (4, 4 + 3) = (4, 7).
    const Case cases[] = {
        // One beyond the target, as the attacker looks.
        {{2, 3}, {{4, 5}, {5, 4}, {4, 3}, {3, 4}}},
        // The attacker's leftmost column of the target's row.
        {{3, 0}, {{1, 4}, {4, 7}, {7, 4}, {4, 1}}},
    };
    for (const Case& c : cases)
    {
        SetPattern(weapon, {c.element});
        for (int f = 0; f < 4; ++f)
        {
            A().GetMech()->m_iFacing = f;
            EXPECT_EQ(Area(weapon, {4, 4}), (Cells{c.expected[f]}))
                << "element " << c.element.first << "," << c.element.second << " facing " << f;
        }
    }

    // Rows upward, columns left to right; heights against the target cell's.
    SetPattern(weapon, {{2, 2}, {2, 3}, {2, 4}, {3, 2}, {3, 3}, {3, 4}, {4, 2}, {4, 3}, {4, 4}});
    A().GetMech()->m_iFacing = 0;
    // Three of the nine cells drop out: (5, 5) is 3 above the target where the weapon allows 2,
    // (3, 3) has no tile and (4, 3) is impassable.
    m_Map.GetCell(5, 5)->m_iElevation = 3;
    m_Map.GetCell(3, 3)->m_iElevation = -1;
    m_Map.GetCell(4, 3)->m_bPassable = false;
    EXPECT_EQ(Area(weapon, {4, 4}), (Cells{{5, 3}, {3, 4}, {4, 4}, {5, 4}, {3, 5}, {4, 5}}));

    // A target off the map gives no cells.
    EXPECT_EQ(A().GetAreaTiles(&m_Map, NULL, &weapon, {-1, 4}, false, NULL), 0);
    // Room for the whole 7 by 7 pattern. The nodes go straight into this buffer, so pNodes may be
    // NULL and nothing has to be freed. In the corner, 4 of the 9 pattern cells lie on the map.
    SearchNode aBuffer[49];
    EXPECT_EQ(A().GetAreaTiles(&m_Map, NULL, &weapon, {0, 0}, true, aBuffer), 4);
    EXPECT_EQ(ToCells(aBuffer, 4), (Cells{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
}

// ---- numbers

TEST_F(RulesCombatTest, HitChanceFromSkillsModifiersAndTheSideStruck)
{
    BuildTeam(m_Enemy, {{"T", 4, 5, 0, 3, 1, 100}}, false);
    CWeapon directional, omni, repair, charge;
    SetWeapon(directional, "Fist", 10, 1, 1, false);
    SetWeapon(omni, "Gun", 10, 1, 1, true);
    SetWeapon(repair, "Repair", -40, 0, 3, true);
    SetWeapon(charge, "Super_Charge", -35, 0, 3, true);
    struct Case
    {
        bool bAim;
        int iAimModifier;
        bool bDodge;
        CWeapon* pWeapon;
        int iTargetFacing; // attacker faces 0
        int iExpected;
    };
    const Case cases[] = {
        {false, 0, false, &omni, 2, 65},        {true, 0, false, &omni, 2, 90},
        {false, 0, true, &omni, 2, 40},         {false, 0, false, &directional, 2, 65}, // head-on
        {false, 0, false, &directional, 1, 90},                                         // side-on
        {false, 0, false, &directional, 3, 90}, {false, 0, false, &directional, 0, 90}, // from behind
        {false, 0, false, &omni, 0, 65},                                                // no bonus without a direction
        {true, 20, true, &directional, 0, 100},                                         // 110 clamped
        {false, -80, false, &omni, 2, 0},                                               // clamped at 0
        {false, 5, true, &repair, 2, 70},                                               // support is not dodged
        {false, 0, true, &charge, 2, 65},
    };
    for (const Case& c : cases)
    {
        A().GetMech()->m_bSkillAim = c.bAim;
        A().GetMech()->m_iAimModifier = c.iAimModifier;
        Mech(m_Enemy, 0).m_bSkillDodge = c.bDodge;
        Mech(m_Enemy, 0).m_iFacing = c.iTargetFacing;
        EXPECT_EQ(A().HitChance(&Mech(m_Enemy, 0), c.pWeapon), c.iExpected)
            << c.pWeapon->m_strName << " aim " << c.bAim << " mod " << c.iAimModifier << " dodge " << c.bDodge
            << " facing " << c.iTargetFacing;
        EXPECT_EQ(A().HitChanceAgainst(&m_Enemy.m_pMembers[0], c.pWeapon), c.iExpected);
    }
    // Against itself no side counts.
    A().GetMech()->m_bSkillAim = false;
    A().GetMech()->m_iAimModifier = 0;
    EXPECT_FALSE(A().IsSameFacing(A().GetMech()));
    EXPECT_FALSE(A().IsSideOn(A().GetMech()));
    EXPECT_EQ(A().HitChance(A().GetMech(), &directional), 65);
}

TEST_F(RulesCombatTest, DamageWithRearBonusArmourAndAttackModifier)
{
    BuildTeam(m_Enemy, {{"T", 4, 5, 0, 3, 1, 100}}, false);
    struct Case
    {
        int iDamage;
        bool bOmni;
        int iTargetFacing; // attacker faces 0
        bool bArmour;
        int iAttackModifier;
        int iExpected;
    };
    // The rear bonus of a quarter is applied first, then armour takes 15 off positive damage, then
    // the attack modifier is added. The last row depends on this order: 40 * 1.25 = 50, less 15,
    // plus 5 is 40, whereas taking armour off first would give 36. Negative results are kept, not
    // raised to 0.
    const Case cases[] = {
        {10, false, 0, false, 0, 12},   // 12.5 truncated
        {-10, false, 0, false, 0, -12}, // a heal from behind, toward zero
        {10, false, 1, false, 0, 10},   // side-on: no damage bonus
        {10, true, 0, false, 0, 10},    // omnidirectional: none either
        {10, false, 2, true, 0, -5},    // armour turns a weak hit into a gain
        {-40, true, 2, true, 0, -40},   // armour does not stop healing
        {-40, true, 2, false, 5, -35},  // the modifier works on heals too
        {40, false, 0, true, 5, 40},    // 50 - 15 + 5
    };
    for (const Case& c : cases)
    {
        CWeapon weapon;
        SetWeapon(weapon, "W", c.iDamage, 1, 1, c.bOmni);
        Mech(m_Enemy, 0).m_iFacing = c.iTargetFacing;
        Mech(m_Enemy, 0).m_bSkillArmour = c.bArmour;
        A().GetMech()->m_iAttackModifier = c.iAttackModifier;
        EXPECT_EQ(A().ComputeDamage(&weapon, &Mech(m_Enemy, 0)), c.iExpected)
            << c.iDamage << " omni " << c.bOmni << " facing " << c.iTargetFacing << " armour " << c.bArmour;
    }
}

// ---- the attack

TEST_F(RulesCombatTest, AssaultRifleHitPostsItsWholeSequenceWithTheDrawsInOrder)
{
    BuildTeam(m_Enemy, {{"E", 4, 6, 2, 3, 1, 100}}, false);
    CWeapon rifle;
    SetWeapon(rifle, "Assault_Rifle", 25, 1, 5, true, 3, 10);

    unsigned int uiSeed = FindSeed([] { return CrtRand() % 100 <= 65; });
    CrtSrand(uiSeed);
    CrtRand();
    int d[9];
    for (int& v : d)
        v = CrtRand() % 10;

    CrtSrand(uiSeed);
    ASSERT_TRUE(A().Attack(&m_Map, {4, 6}, &rifle, &m_Enemy));
    // Each round strikes the target's cell, spread by the draws, facing back
    // towards the attacker.
    auto Hit = [](int d1, int d2, int d3) {
        return Format("Spawn(assaulthit.txt,%.3f,%.3f,%.3f)", 9.0f + d3 / 10.0f, 3.0f + d2 / 10.0f, 13.0f + d1 / 10.0f);
    };
    // The muzzle in model space, turned half round for facing 0 and put on the
    // robot's cell (4, 4).
    const std::string strMuzzle = "Spawn(muzzleblast.txt,9.720,3.052,10.547)";
    const std::vector<std::string> expected = {"Raise(A)+",
                                               "Sound(Assault_Rifle,)",
                                               "Fire(A)",
                                               "Wait(400)+",
                                               strMuzzle,
                                               "Wait(150)+",
                                               strMuzzle,
                                               "Wait(150)+",
                                               strMuzzle,
                                               "Lower(A)+",
                                               "Walk(A)+",
                                               Hit(d[0], d[1], d[2]),
                                               "Wait(150)+",
                                               Hit(d[3], d[4], d[5]),
                                               "Wait(150)+",
                                               Hit(d[6], d[7], d[8]),
                                               "Sound(Assault_Rifle,Hit)",
                                               "Popup(25,4,6,5,255,0,0)+"};
    EXPECT_EQ(m_Recorder.Log(), expected);
    // The music hears of a hit that took a quarter of the target's points.
    EXPECT_FLOAT_EQ(m_Recorder.Music().m_fIntensity, 3.0f + 0.25f - 0.3f);
    EXPECT_EQ(Mech(m_Enemy, 0).m_iHP, 75);
    EXPECT_EQ(Mech(m_Enemy, 0).m_iRP, 10);
    EXPECT_EQ(A().GetRP(), 20);
    EXPECT_TRUE(A().HasAttacked());

    // A second attack in the same turn does nothing.
    m_Recorder.Log().clear();
    EXPECT_FALSE(A().Attack(&m_Map, {4, 6}, &rifle, &m_Enemy));
    EXPECT_TRUE(m_Recorder.Log().empty());
    EXPECT_EQ(Mech(m_Enemy, 0).m_iHP, 75);
}

TEST_F(RulesCombatTest, ShotsWithTheirOwnHitSoundAndNoFire)
{
    BuildTeam(m_Enemy, {{"E", 4, 6, 2, 3, 1, 200}}, false);
    struct Case
    {
        const char* pszWeapon;
        std::vector<std::string> shot; // between the first sound and the lowering
        std::vector<std::string> hit;  // after the lowering and the walk
    };
    // Each effect as it posts itself, from the muzzle or on the target.
    const D3DXVECTOR3 vMuzzle(9.72f, 3.052f, 10.547f), vTarget(9.0f, 0.0f, 13.0f), vStrike(9.0f, 3.0f, 13.0f);
    const unsigned int uiSeed = FindSeed([] { return CrtRand() % 100 <= 65; });
    auto Fx = [&](void (CTeamMember::*pFx)(float, float, float), const D3DXVECTOR3& v) {
        // The air strike's trails draw from the generator as in the attack.
        CrtSrand(uiSeed);
        return m_Recorder.Effect([&] { (A().*pFx)(v.x, v.y, v.z); });
    };
    const std::vector<std::string> mortar =
        m_Recorder.Effect([&] { A().FxMortar(vMuzzle.x, vMuzzle.y, vMuzzle.z, Cell(4, 6)); });
    const std::vector<std::string> strike =
        m_Recorder.Effect([&] { A().FxAssaultHit(vStrike.x, vStrike.y, vStrike.z, 2); });
    const Case cases[] = {
        {"Grenade",
         Join({{"Fire(A)", "Wait(500)+"},
               Fx(&CTeamMember::FxMuzzleBlast2, vMuzzle),
               {"Wait(2000)+"},
               Fx(&CTeamMember::FxGrenade, vTarget),
               {"Sound(Grenade,Hit)"}}),
         {"Popup(30,4,6,5,255,0,0)+"}},
        {"Air_Strike",
         Join({{"Sound(Air_Strike,)+", "Wait(4000)+", "Sound(Air_Strike,Hit)+", "Wait(700)+"},
               Fx(&CTeamMember::FxAirStrike, vTarget)}),
         {"Popup(30,4,6,5,255,0,0)+"}},
        {"Howitzer",
         Join({{"Fire(A)", "Wait(500)+"}, Fx(&CTeamMember::FxMuzzleBlast2, vMuzzle), mortar, {"Sound(Howitzer,Hit)"}}),
         {"Popup(30,4,6,5,255,0,0)+"}},
        {"Energy_Discharge",
         Join({Fx(&CTeamMember::FxRandomEnergy, vMuzzle),
               Fx(&CTeamMember::FxImplode, vMuzzle),
               {"Fire(A)", "Wait(500)+", "Sound(Energy_Discharge,Hit)+"},
               Fx(&CTeamMember::FxEnergyDischarge, vMuzzle)}),
         {"Popup(30,4,6,5,255,0,0)+"}},
        {"Plasma_Cannon", Join({{"Fire(A)", "Wait(500)+"}, Fx(&CTeamMember::FxPlasmaBlast, vMuzzle)}),
         Join({strike, {"Sound(Plasma_Cannon,Hit)", "Popup(30,4,6,5,255,0,0)+"}})},
        {"Cannon_Of_Our_Own",
         Join({{"Fire(A)", "Wait(500)+"}, Fx(&CTeamMember::FxMuzzleBlast2, vMuzzle)}),
         {"Sound(Cannon_Of_Our_Own,Hit)", "Popup(30,4,6,5,255,0,0)+"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pszWeapon);
        CWeapon weapon;
        SetWeapon(weapon, c.pszWeapon, 30, 1, 12, true, 9, 0);
        A().m_bAttacked = false;
        A().m_bMoved = true; // no walk after a move
        Mech(m_Enemy, 0).m_iHP = 200;
        m_Recorder.Log().clear();
        m_Recorder.Music().m_fIntensity = 3.0f;
        CrtSrand(uiSeed);
        ASSERT_TRUE(A().Attack(&m_Map, {4, 6}, &weapon, &m_Enemy));
        std::vector<std::string> expected = {"Raise(A)+", std::string("Sound(") + c.pszWeapon + ",)"};
        expected.insert(expected.end(), c.shot.begin(), c.shot.end());
        expected.push_back("Lower(A)+");
        expected.insert(expected.end(), c.hit.begin(), c.hit.end());
        EXPECT_EQ(m_Recorder.Log(), expected);
        // The weapon's own particles are in the shot.
        EXPECT_NE(std::count_if(c.shot.begin(), c.shot.end(),
                                [](const std::string& l) { return l.compare(0, 6, "Spawn(") == 0; }),
                  0);
        EXPECT_FLOAT_EQ(m_Recorder.Music().m_fIntensity, 3.0f + 0.15f - 0.3f);
    }
}

TEST_F(RulesCombatTest, EveryUnitInTheAreaRollsItsOwnHitInAreaOrder)
{
    // Two enemies and an ally in a 3 x 3 blast; the ally's cell comes first in
    // area order, and allies are hit like enemies.
    BuildTeam(m_Own, {{"A", 4, 4, 0, 3, 1, 100}, {"Ally", 3, 5, 0, 3, 1, 100}}, true);
    A().GetMech()->m_iRagePerAttack = 20;
    BuildTeam(m_Enemy, {{"E1", 5, 6, 2, 3, 1, 100}, {"E2", 4, 7, 2, 3, 1, 100}, {"Dead", 4, 6, 2, 3, 1, 0}}, false);
    CWeapon blast;
    SetWeapon(blast, "Thermal_Blast", 40, 2, 4, true, 3, 20);
    SetPattern(blast, {{2, 2}, {2, 3}, {2, 4}, {3, 2}, {3, 3}, {3, 4}, {4, 2}, {4, 3}, {4, 4}});

    // Ally and E1 are hit, E2 is missed.
    CrtSrand(FindSeed([] {
        int a = CrtRand() % 100, b = CrtRand() % 100, c = CrtRand() % 100;
        return a <= 65 && b <= 65 && c > 65;
    }));
    ASSERT_TRUE(A().Attack(&m_Map, {4, 6}, &blast, &m_Enemy));
    const std::vector<std::string> expected = {"Raise(A)+",
                                               "Sound(Thermal_Blast,)",
                                               "Fire(A)",
                                               "Wait(500)+",
                                               "Wait(200)+",
                                               "Lower(A)+",
                                               "Walk(A)+",
                                               "Sound(Thermal_Blast,Hit)",
                                               "Popup(40,3,5,5,255,0,0)",
                                               "Wait(250)+",
                                               "Sound(Thermal_Blast,Hit)",
                                               "Popup(40,5,6,5,255,0,0)",
                                               "Wait(250)+",
                                               "Popup(-1,4,7,5,255,0,0)+"};
    EXPECT_EQ(m_Recorder.Commands(), expected);
    EXPECT_EQ(Mech(m_Own, 1).m_iHP, 60);
    EXPECT_EQ(Mech(m_Enemy, 0).m_iHP, 60);
    EXPECT_EQ(Mech(m_Enemy, 1).m_iHP, 100);
    EXPECT_EQ(Mech(m_Enemy, 1).m_iRP, 0);
    EXPECT_EQ(A().GetRP(), 20);
}

TEST_F(RulesCombatTest, RageComesFromAttackingAndFromBeingHitCappedAt100)
{
    BuildTeam(m_Enemy, {{"E", 4, 6, 2, 3, 1, 100}}, false);
    CWeapon gun;
    SetWeapon(gun, "Gun", 10, 1, 5, true, 3, 30);

    // Every roll missed: the attacker still gains its rage.
    A().GetMech()->m_iRP = 90;
    // Both sums would pass the limit: 90 + 20 for the attacker and 80 + 30 for the target make 110
    // each and must stop at 100.
    Mech(m_Enemy, 0).m_iRP = 80;
    CrtSrand(FindSeed([] { return CrtRand() % 100 > 65; }));
    ASSERT_TRUE(A().Attack(&m_Map, {4, 6}, &gun, &m_Enemy));
    EXPECT_EQ(A().GetRP(), 100);
    // The shot missed, so the target's rage stays where it was.
    EXPECT_EQ(Mech(m_Enemy, 0).m_iRP, 80);

    A().m_bAttacked = false;
    CrtSrand(FindSeed([] { return CrtRand() % 100 <= 65; }));
    ASSERT_TRUE(A().Attack(&m_Map, {4, 6}, &gun, &m_Enemy));
    EXPECT_EQ(Mech(m_Enemy, 0).m_iRP, 100);

    // An empty area: no rage, no popups, no draws.
    A().m_bAttacked = false;
    A().GetMech()->m_iRP = 0;
    m_Recorder.Log().clear();
    // Notes the first number of seed 9 and seeds again. If the attack drew anything, the next
    // CrtRand() would return a later number of the sequence.
    CrtSrand(9);
    int iNext = CrtRand();
    CrtSrand(9);
    ASSERT_TRUE(A().Attack(&m_Map, {1, 1}, &gun, &m_Enemy));
    EXPECT_EQ(CrtRand(), iNext);
    EXPECT_EQ(A().GetRP(), 0);
    for (const std::string& s : m_Recorder.Log())
        EXPECT_EQ(s.find("Popup"), std::string::npos) << s;
}

TEST_F(RulesCombatTest, ThreeWeaponsNeverMissAndRepairRollsLikeAnyOther)
{
    for (const char* pszWeapon : {"Energy_Discharge", "Air_Strike", "Super_Charge"})
    {
        SCOPED_TRACE(pszWeapon);
        BuildTeam(m_Enemy, {{"E", 4, 6, 2, 3, 1, 100}}, false);
        Mech(m_Enemy, 0).m_bSkillDodge = true;
        CWeapon weapon;
        SetWeapon(weapon, pszWeapon, 10, 0, 5, true);
        A().m_bAttacked = false;
        A().GetMech()->m_iAimModifier = -100; // a chance of 0
        // No hit roll: the attack draws only what its effects draw (the air
        // strike's trails).
        const D3DXVECTOR3 vTarget(9.0f, 0.0f, 13.0f);
        CrtSrand(3);
        m_Recorder.Effect([&] {
            if (std::string(pszWeapon) == "Air_Strike")
                A().FxAirStrike(vTarget.x, vTarget.y, vTarget.z);
        });
        int iNext = CrtRand();
        CrtSrand(3);
        ASSERT_TRUE(A().Attack(&m_Map, {4, 6}, &weapon, &m_Enemy));
        EXPECT_EQ(CrtRand(), iNext);
        EXPECT_EQ(Mech(m_Enemy, 0).m_iHP, 90);
    }

    // Repair heals an ally, shows the amount in green, stops at the maximum,
    // and can miss.
    BuildTeam(m_Own, {{"A", 4, 4, 0, 3, 1, 100}, {"Ally", 4, 5, 0, 3, 1, 80}}, true);
    CWeapon repair;
    SetWeapon(repair, "Repair", -40, 0, 3, true);
    Mech(m_Own, 1).m_iHP = 50;
    CrtSrand(FindSeed([] { return CrtRand() % 100 <= 65; }));
    ASSERT_TRUE(A().Attack(&m_Map, {4, 5}, &repair, &m_Enemy));
    EXPECT_EQ(Mech(m_Own, 1).m_iHP, 80);
    EXPECT_EQ(m_Recorder.Commands().back(), "Popup(40,4,5,5,0,255,0)+");

    A().m_bAttacked = false;
    Mech(m_Own, 1).m_iHP = 50;
    CrtSrand(FindSeed([] { return CrtRand() % 100 > 65; }));
    ASSERT_TRUE(A().Attack(&m_Map, {4, 5}, &repair, &m_Enemy));
    EXPECT_EQ(Mech(m_Own, 1).m_iHP, 50);
    EXPECT_EQ(m_Recorder.Commands().back(), "Popup(-1,4,5,5,255,0,0)+");
}

TEST_F(RulesCombatTest, ANegativeResultShowsItsSizeNotAHugeNumberOrAWord)
{
    // A weak hit on armour gives hit points back; the popup shows 5 (red, as
    // for any damaging weapon), never -5 read as unsigned, -1 or -2.
    BuildTeam(m_Enemy, {{"E", 4, 6, 2, 3, 1, 100}}, false);
    Mech(m_Enemy, 0).m_bSkillArmour = true;
    // Below the maximum, so that the gain is visible: the damage is 10 - 15 = -5 and 90 becomes
    // 95.
    Mech(m_Enemy, 0).m_iHP = 90;
    CWeapon gun;
    SetWeapon(gun, "Gun", 10, 1, 5, true);
    CrtSrand(FindSeed([] { return CrtRand() % 100 <= 65; }));
    ASSERT_TRUE(A().Attack(&m_Map, {4, 6}, &gun, &m_Enemy));
    EXPECT_EQ(Mech(m_Enemy, 0).m_iHP, 95);
    EXPECT_EQ(m_Recorder.Commands().back(), "Popup(5,4,6,5,255,0,0)+");

    // A heal that a promoted healer's attack modifier turns into damage.
    BuildTeam(m_Own, {{"A", 4, 4, 0, 3, 1, 100}, {"Ally", 4, 5, 0, 3, 1, 80}}, true);
    // The heal becomes -40 + 50 = 10 damage and takes Ally from 80 to 70. The popup stays green
    // because the colour follows the weapon's own sign, not the result.
    A().GetMech()->m_iAttackModifier = 50;
    CWeapon repair;
    SetWeapon(repair, "Repair", -40, 0, 3, true);
    CrtSrand(FindSeed([] { return CrtRand() % 100 <= 65; }));
    ASSERT_TRUE(A().Attack(&m_Map, {4, 5}, &repair, &m_Enemy));
    EXPECT_EQ(Mech(m_Own, 1).m_iHP, 70);
    EXPECT_EQ(m_Recorder.Commands().back(), "Popup(10,4,5,5,0,255,0)+");
}

TEST_F(RulesCombatTest, AKillPlaysDeathPromotesAndReportsTheSurvivingShare)
{
    BuildTeam(m_Enemy, {{"E", 4, 5, 2, 3, 1, 45}, {"E2", 0, 0, 2, 3, 1, 100}}, false);
    CWeapon fist;
    SetWeapon(fist, "Power_Fist", 45, 1, 1, false, 2, 20);
    CrtSrand(FindSeed([] { return CrtRand() % 100 <= 65; }));
    ASSERT_TRUE(A().Attack(&m_Map, {4, 5}, &fist, &m_Enemy));

    const std::vector<std::string> tail = {"Sound(Power_Fist,Hit)", "Popup(45,4,5,5,255,0,0)+", "Death(E)",
                                           "Popup(-2,4,4,5,255,0,0)", "Sound(Death,)"};
    ASSERT_GE(m_Recorder.Log().size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(m_Recorder.Log().end() - tail.size(), m_Recorder.Log().end()), tail);
    EXPECT_EQ(Mech(m_Enemy, 0).m_iHP, 0);
    EXPECT_TRUE(m_Enemy.m_pMembers[0].IsDead());
    EXPECT_EQ(A().GetMech()->m_iKills, 1);
    EXPECT_EQ(A().GetMech()->m_iAttackModifier, 10);
    EXPECT_EQ(A().GetMech()->m_iAimModifier, 10);
    // The music hears of a hit that took all the target had, and of the
    // enemy side's half that is left.
    EXPECT_FLOAT_EQ(m_Recorder.Music().m_fIntensity, 3.0f + 1.0f - 0.3f);
    EXPECT_FLOAT_EQ(m_Recorder.Music().m_fEnemyShare, 0.5f);
    EXPECT_FLOAT_EQ(m_Recorder.Music().m_fPlayerShare, 1.0f);

    // The computer's kill reports the player's share instead.
    m_Recorder.Log().clear();
    m_Enemy.m_pMembers[1].GetMech()->SetTile(4, 3);
    m_Enemy.m_pMembers[1].GetMech()->m_iFacing = 0;
    Mech(m_Own, 0).m_iHP = 1;
    CrtSrand(FindSeed([] { return CrtRand() % 100 <= 65; }));
    ASSERT_TRUE(m_Enemy.m_pMembers[1].Attack(&m_Map, {4, 4}, &fist, &m_Own));
    EXPECT_EQ(m_Recorder.Log().back(), "Sound(Death,)");
    EXPECT_FLOAT_EQ(m_Recorder.Music().m_fPlayerShare, 0.0f);
    EXPECT_FLOAT_EQ(m_Recorder.Music().m_fEnemyShare, 0.5f);
}

TEST_F(RulesCombatTest, PromotionStepsUpToThreeKillsAndLeadership)
{
    BuildTeam(m_Enemy, {{"E1", 4, 6, 2, 3, 1, 1}, {"E2", 5, 6, 2, 3, 1, 1}, {"E3", 4, 7, 2, 3, 1, 1}}, false);
    CWeapon blast;
    SetWeapon(blast, "Thermal_Blast", 40, 2, 4, true, 3, 20);
    // The target's cell and the one to its right, (4, 6) and (5, 6). E3 on (4, 7) lies outside and
    // takes no roll, so two draws decide the attack.
    SetPattern(blast, {{3, 3}, {3, 4}});
    // One earlier kill lets the two kills below end exactly on the limit of three.
    A().GetMech()->m_iKills = 1;

    // Two kills by one shot: two promotions, the second gives leadership.
    CrtSrand(FindSeed([] { return CrtRand() % 100 <= 65 && CrtRand() % 100 <= 65; }));
    ASSERT_TRUE(A().Attack(&m_Map, {4, 6}, &blast, &m_Enemy));
    int iLevelUps = 0;
    for (const std::string& s : m_Recorder.Log())
        iLevelUps += s == "Popup(-2,4,4,5,255,0,0)";
    EXPECT_EQ(iLevelUps, 2);
    EXPECT_EQ(A().GetMech()->m_iKills, 3);
    EXPECT_TRUE(A().GetMech()->m_bSkillLeader);
    // Two promotions of 10 each; the kill set by hand above brought no modifiers.
    EXPECT_EQ(A().GetMech()->m_iAttackModifier, 20);
    EXPECT_EQ(A().GetMech()->m_iAimModifier, 20);

    // At three kills nothing more, and no popup.
    m_Recorder.Log().clear();
    // Called directly, as no attack is needed to show that the limit holds.
    A().Promote();
    EXPECT_EQ(A().GetMech()->m_iKills, 3);
    EXPECT_EQ(A().GetMech()->m_iAttackModifier, 20);
    EXPECT_TRUE(m_Recorder.Log().empty());
}

TEST_F(RulesCombatTest, TheAttackerInItsOwnBlastIsHitToo)
{
    BuildTeam(m_Enemy, {{"E", 4, 5, 2, 3, 1, 100}}, false);
    CWeapon discharge;
    // With range 0 to 0 the only possible target is the attacker's own cell. This weapon never
    // rolls, so no seed is needed.
    SetWeapon(discharge, "Energy_Discharge", 150, 0, 0, true, 2, 15);
    // The attacker's own cell and the one ahead of it, (4, 5), where E stands.
    SetPattern(discharge, {{3, 3}, {2, 3}});
    ASSERT_TRUE(A().Attack(&m_Map, {4, 4}, &discharge, &m_Enemy));
    // 150 damage against 100 hit points stops at 0 and does not go negative.
    EXPECT_EQ(A().GetHP(), 0);
    EXPECT_EQ(Mech(m_Enemy, 0).m_iHP, 0);
    // Killing itself promotes it as well.
    EXPECT_EQ(A().GetMech()->m_iKills, 2);
}
