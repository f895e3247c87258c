// The shipped data files: every level must load and be playable as authored.
#include "battle/LevelMap.h"
#include "battle/Mech.h"
#include "battle/MechDefinitions.h"
#include "battle/Team.h"
#include "battle/TeamMember.h"
#include "battle/Weapon.h"
#include "battle/WeaponDefinitions.h"
#include "battle_data_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <set>
#include <string>
#include <vector>

namespace
{
// Each key is looked up in the shipped weapon table with Find, which matches the whole name and
// its case, so a record renamed in the data shows up here by its key.
const char* const kWeaponKeys[] = {
    "Thermite_Cannon", "Thermal_Blast", "Grenade",          "Power_Fist",   "Burst_Shot", "Plasma_Cannon", "Howitzer",
    "Air_Strike",      "Assault_Rifle", "Energy_Discharge", "Super_Charge", "Repair",     "Leader"};
const char* const kSkinnedTypes[] = {"Assaulter", "Striker", "Demolisher", "Hellfire", "Mechanic", "Heavy_Assaulter"};

// Loads both shipped tables afresh for each test. Mechs keep pointers to weapons in m_Weapons, so
// that table has to stay loaded and alive for as long as a mech or a team is in use.
class ShippedContent : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The weapons go first: the mech loader refuses a weapon table that is not loaded.
        ASSERT_TRUE(m_Weapons.Load(ShippedData("def_weapons.txt").c_str()));
        ASSERT_TRUE(m_Mechs.Load(ShippedData("def_mechs.txt").c_str(), &m_Weapons));
    }

    // One level as the game sees it: its map and the two sides. The tests declare a new one for
    // each level, so no unit or cell of the last level can hide a gap in the next.
    struct Level
    {
        CLevelMap map;
        CTeam player;
        CTeam enemy;
    };
    // Fills a level from its three files; level 2 takes Map_Lvl_2.map, Deploy_Lvl_2_Player.txt and
    // Deploy_Lvl_2_Enemy.txt. It returns nothing and fills a parameter instead, because the ASSERT
    // macros leave by a plain return. The first file that fails ends the loading.
    void LoadLevel(int iLevel, Level& level)
    {
        std::string strN = std::to_string(iLevel);
        ASSERT_TRUE(level.map.Load(ShippedData("Map_Lvl_" + strN + ".map").c_str())) << iLevel;
        ASSERT_TRUE(level.player.LoadDeployment(ShippedData("Deploy_Lvl_" + strN + "_Player.txt").c_str(), &m_Mechs))
            << iLevel;
        ASSERT_TRUE(level.enemy.LoadDeployment(ShippedData("Deploy_Lvl_" + strN + "_Enemy.txt").c_str(), &m_Mechs))
            << iLevel;
    }

    // Declared before m_Mechs and therefore destroyed after it, so the weapons outlast the
    // templates that point to them.
    CWeaponDefinitions m_Weapons;
    CMechDefinitions m_Mechs;
};

// Whether a unit may stand on the cell: it exists, is no hole (elevation below 0) and is not
// blocked. CanReach also passes neighbours beyond the map's edge, such as column -1, and relies on
// the null check to turn them down.
bool StandsOn(const CLevelMap& map, int c, int r)
{
    const CMapCell* pCell = map.GetCell(c, r);
    return pCell != NULL && pCell->m_iElevation >= 0 && pCell->m_bPassable;
}

// Whether the unit can walk (ignoring other units) to a cell from which its
// primary weapon reaches the target's cell, range and height considered.
bool CanReach(const CLevelMap& map, const CTeamMember& unit, const CTeamMember& target)
{
    // The mech and its primary weapon are used without a check, so the caller must pass a unit
    // that has both.
    const CMech& mech = *unit.GetMech();
    const CWeapon& weapon = *mech.m_pPrimaryWeapon;
    // One flag per cell, row after row: on a map 20 wide, cell (3, 2) has index 2 * 20 + 3 = 43.
    std::vector<bool> seen(map.m_iWidth * map.m_iHeight, false);
    std::deque<std::pair<int, int>> open = {{unit.GetColumn(), unit.GetRow()}};
    // Cells are marked when they are queued, not when they are taken out. Each one is therefore
    // queued at most once, and the search ends.
    seen[unit.GetRow() * map.m_iWidth + unit.GetColumn()] = true;
    while (!open.empty())
    {
        auto [c, r] = open.front();
        open.pop_front();
        // Distance counts steps along columns and rows: from (4, 7) to (6, 4) it is 2 + 3 = 5.
        int iDistance = abs(c - target.GetColumn()) + abs(r - target.GetRow());
        // The height difference has no sign, so firing down is limited just like firing up.
        int iRise = abs(map.GetElevation(c, r) - map.GetElevation(target.GetColumn(), target.GetRow()));
        // The mech's modifier stretches only the far end of the range: a weapon of 1 to 4 with a
        // modifier of 2 covers 1 to 6. The minimum matters because the walk ignores units and may
        // enter the target's own cell, at distance 0.
        if (iDistance >= weapon.m_iMinRange && iDistance <= weapon.m_iMaxRange + mech.m_iRangeModifier &&
            iRise <= weapon.m_iMaxHeight)
            return true;
        const int aiStep[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
        for (const auto& step : aiStep)
        {
            int nc = c + step[0], nr = r + step[1];
            // StandsOn has to come first: it rejects coordinates off the map before they are
            // turned into an index into seen.
            if (!StandsOn(map, nc, nr) || seen[nr * map.m_iWidth + nc])
                continue;
            // The jump limits climbing and dropping alike. A cell refused here stays unmarked, so
            // the search may still enter it from another neighbour nearer to its height.
            if (abs(map.GetElevation(nc, nr) - map.GetElevation(c, r)) > mech.m_iJump)
                continue;
            seen[nr * map.m_iWidth + nc] = true;
            open.push_back({nc, nr});
        }
    }
    return false;
}
} // namespace

TEST_F(ShippedContent, DefinitionsHoldEveryNamedWeaponAndType)
{
    for (const char* pszKey : kWeaponKeys)
        EXPECT_NE(m_Weapons.Find(pszKey), nullptr) << pszKey;
    for (const char* pszType : kSkinnedTypes)
    {
        // CreateMech hands over a new mech that the caller must delete. The null check is an
        // ASSERT because the next lines read through the pointer.
        CMech* pMech = m_Mechs.CreateMech("Probe", pszType);
        ASSERT_NE(pMech, nullptr) << pszType;
        EXPECT_NE(pMech->m_pPrimaryWeapon, nullptr) << pszType;
        EXPECT_NE(pMech->m_pSpecialWeapon, nullptr) << pszType;
        delete pMech;
    }
    // insert reports false in second when the name is already there. A second record of the same
    // name could not be reached by Find, which returns the first.
    std::set<std::string> names;
    for (int i = 0; i < m_Weapons.GetCount(); ++i)
        EXPECT_TRUE(names.insert(m_Weapons.GetWeapon(i)->m_strName).second) << "weapon named twice";
    std::set<std::string> types;
    for (int i = 0; i < m_Mechs.GetCount(); ++i)
    {
        const CMech* pTemplate = m_Mechs.GetTemplate(i);
        // CreateMech copies the first template of a type, so a repeated type would be data that no
        // unit could use.
        EXPECT_TRUE(types.insert(pTemplate->m_strType).second) << "type defined twice";
        EXPECT_NE(pTemplate->m_pPrimaryWeapon, nullptr) << pTemplate->m_strType;
        EXPECT_NE(pTemplate->m_pSpecialWeapon, nullptr) << pTemplate->m_strType;
        EXPECT_GT(pTemplate->m_iHP, 0);
        EXPECT_GE(pTemplate->m_iRP, 0);
        // The loader keeps the file's value even above 100, so the limit has to be held by the
        // data itself.
        EXPECT_LE(pTemplate->m_iRP, 100);
        EXPECT_GE(pTemplate->m_iMove, 1);
        EXPECT_GE(pTemplate->m_iJump, 1);
    }
}

TEST_F(ShippedContent, WeaponsStayWithinTheRulesLimits)
{
    for (int i = 0; i < m_Weapons.GetCount(); ++i)
    {
        const CWeapon& weapon = *m_Weapons.GetWeapon(i);
        const std::string& strName = weapon.m_strName;
        // Only the discharge, fired on the unit's own cell, spares its centre.
        if (strName != "Energy_Discharge")
        {
            // The pattern is 7 by 7, so [3][3] is its centre, the cell aimed at.
            EXPECT_NE(weapon.m_aiPattern[3][3], 0) << strName;
        }
        EXPECT_GE(weapon.m_iMaxRange, weapon.m_iMinRange) << strName;
        EXPECT_GE(weapon.m_iIcon, 0) << strName;
        EXPECT_LE(weapon.m_iIcon, 11) << strName;
        // Armour takes 15 off a damaging weapon; healing must survive three promotions (+30).
        if (weapon.m_iDamage > 0)
        {
            // With 15 damage, armour leaves 15 - 15 = 0; with 14 the result would be -1, and
            // negative damage heals.
            EXPECT_GE(weapon.m_iDamage, 15) << strName;
        }
        if (weapon.m_iDamage < 0)
        {
            // At -30, three promotions bring it to 0 at worst; at -29 they would make +1, and the
            // repair would hurt.
            EXPECT_LE(weapon.m_iDamage, -30) << strName;
        }
    }
    const CWeapon* pLeader = m_Weapons.Find("Leader");
    ASSERT_NE(pLeader, nullptr);
    EXPECT_TRUE(pLeader->m_bOmnidirectional);
    EXPECT_GE(pLeader->m_iMaxHeight, 10);
    EXPECT_LE(m_Weapons.Find("Howitzer")->m_iMaxRange, 15); // the shell's reach at launch speed 20
}

TEST_F(ShippedContent, EveryLevelLoadsWithItsUnitsOnTheirOwnPassableCells)
{
    std::set<std::string> campaignNames;
    for (int iLevel = 1; iLevel <= 5; ++iLevel)
    {
        Level level;
        LoadLevel(iLevel, level);
        const CLevelMap& map = level.map;
        // Columns and rows count from 0, so index 10 needs at least 11 of them.
        EXPECT_GE(map.m_iWidth, 11) << iLevel; // the cursor starts on (10, 10)
        EXPECT_GE(map.m_iHeight, 11) << iLevel;
        EXPECT_NE(map.m_szTextureFile[0], '\0') << iLevel;
        // An ASSERT, since with an empty enemy team the reach check below would pass without
        // testing anything.
        ASSERT_GT(level.player.GetCount(), 0) << iLevel;
        ASSERT_GT(level.enemy.GetCount(), 0) << iLevel;

        // Both sets span the two teams, so a name or a cell shared by a player unit and an enemy
        // is caught too. They start empty for each level, because a unit may return in a later
        // one.
        std::set<std::string> names;
        std::set<std::pair<int, int>> cells;
        for (const CTeam* pTeam : {&level.player, &level.enemy})
        {
            for (int i = 0; i < pTeam->GetCount(); ++i)
            {
                const CTeamMember& unit = *pTeam->GetMember(i);
                std::string strName = unit.GetUnitName();
                campaignNames.insert(strName);
                EXPECT_TRUE(names.insert(strName).second) << iLevel << ": " << strName << " twice";
                EXPECT_LT(strName.size(), 64u) << strName;
                EXPECT_TRUE(StandsOn(map, unit.GetColumn(), unit.GetRow())) << iLevel << ": " << strName;
                EXPECT_TRUE(cells.insert({unit.GetColumn(), unit.GetRow()}).second)
                    << iLevel << ": " << strName << " shares a cell";
                EXPECT_GE(unit.GetFacing(), 0);
                EXPECT_LE(unit.GetFacing(), 3);
                EXPECT_GE(unit.GetMech()->m_iPortrait, 0);
                EXPECT_LE(unit.GetMech()->m_iPortrait, 8);
                EXPECT_NE(unit.GetPrimaryWeapon(), nullptr) << iLevel << ": " << strName;
                EXPECT_NE(unit.GetSpecialWeapon(), nullptr) << iLevel << ": " << strName;
                EXPECT_GT(unit.GetHP(), 0);
                EXPECT_LE(unit.GetRP(), 100);
            }
        }
        // Every enemy can be fought: some player unit can walk within its weapon's reach.
        for (int e = 0; e < level.enemy.GetCount(); ++e)
        {
            // One player unit is enough, so the loop stops at the first that gets there and spares
            // further searches over the map.
            bool bReached = false;
            for (int p = 0; p < level.player.GetCount() && !bReached; ++p)
                bReached = CanReach(map, *level.player.GetMember(p), *level.enemy.GetMember(e));
            EXPECT_TRUE(bReached) << iLevel << ": nobody can reach " << level.enemy.GetMember(e)->GetUnitName();
        }
    }
    // Checked after the loop, as these two need to appear in just one of the levels, on either
    // side.
    EXPECT_TRUE(campaignNames.count("El_Director"));
    EXPECT_TRUE(campaignNames.count("El_Presidente"));
}

// The level set-up places effects at fixed cells, so an edited map has to keep something fitting
// there. Cell (39, 25) becomes world position 2 * 39 + 1 = 79 and 2 * 25 + 1 = 51.
TEST_F(ShippedContent, TheCellsTheLevelSetUpNamesExist)
{
    Level level2, level3, level4;
    LoadLevel(2, level2);
    LoadLevel(3, level3);
    LoadLevel(4, level4);

    // The bonfire and its light, which hangs at height 4 above it.
    const CMapCell* pBonfire = level2.map.GetCell(39, 25);
    ASSERT_NE(pBonfire, nullptr);
    // Elevation 3 is the highest that keeps the ground below the light.
    EXPECT_LT(pBonfire->m_iElevation, 4);
    EXPECT_GE(pBonfire->m_iElevation, 0);
    EXPECT_EQ(pBonfire->m_iProp, 3);
    EXPECT_FALSE(pBonfire->m_bPassable);

    EXPECT_NE(level3.map.GetCell(10, 15), nullptr); // the rain's centre

    // Two blocks of 2 by 2 cells, at columns 19 to 20 and 27 to 28 on rows 12 to 13. They must be
    // blocked so that no unit can walk into a fire.
    const int aiFires[8][2] = {{19, 13}, {20, 13}, {19, 12}, {20, 12}, {27, 13}, {28, 13}, {27, 12}, {28, 12}};
    for (const auto& fire : aiFires)
    {
        const CMapCell* pCell = level4.map.GetCell(fire[0], fire[1]);
        ASSERT_NE(pCell, nullptr);
        EXPECT_GE(pCell->m_iElevation, 0);
        EXPECT_FALSE(pCell->m_bPassable) << fire[0] << "," << fire[1];
    }
}

TEST_F(ShippedContent, MapsAreVariedAndPropsStandOnTiles)
{
    for (int iLevel = 1; iLevel <= 5; ++iLevel)
    {
        Level level;
        LoadLevel(iLevel, level);
        const CLevelMap& map = level.map;
        // The limits start outside the accepted elevations, so the first tile replaces both. A map
        // made of holes alone would give -1 - 100 = -101 and fail the spread check.
        int iHoles = 0, iProps = 0, iMinElevation = 100, iMaxElevation = -1;
        for (int r = 0; r < map.m_iHeight; ++r)
        {
            for (int c = 0; c < map.m_iWidth; ++c)
            {
                const CMapCell& cell = *map.GetCell(c, r);
                // -1 stands for no prop.
                EXPECT_GE(cell.m_iProp, -1);
                EXPECT_LE(cell.m_iProp, 3);
                EXPECT_LE(cell.m_iElevation, 11) << "walls deeper than the atlas strip";
                EXPECT_GE(cell.m_iTopTexture, 0);
                EXPECT_LE(cell.m_iTopTexture, 35);
                // Holes are left out of the lowest and highest elevation; otherwise a hole beside
                // flat ground would count as a height difference.
                if (cell.m_iElevation < 0)
                {
                    ++iHoles;
                    EXPECT_FALSE(cell.m_bPassable);
                    EXPECT_EQ(cell.m_iProp, -1);
                }
                else
                {
                    iMinElevation = std::min(iMinElevation, cell.m_iElevation);
                    iMaxElevation = std::max(iMaxElevation, cell.m_iElevation);
                }
                if (cell.m_iProp >= 0)
                {
                    ++iProps;
                    EXPECT_FALSE(cell.m_bPassable) << "props block their cell";
                }
            }
        }
        EXPECT_GT(iHoles, 0) << iLevel;
        EXPECT_GT(iProps, 0) << iLevel;
        // The tiles must span three steps of height, for instance from 1 to 4.
        EXPECT_GE(iMaxElevation - iMinElevation, 3) << iLevel;
    }
}
