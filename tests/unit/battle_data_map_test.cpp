/*
 * Checks how the battle map is read from text, how its cells are addressed and measured, and how
 * props are set down on it. The map tests load a fixture or a small text written to a temporary
 * file, then compare the grid and the lookups built on it with values worked out by hand. The prop
 * test feeds a loaded map to the scenery manager and replays the shared random generator from the
 * same seed to predict each facing. That generator is global state, so the seeding and the order
 * of draws matter there.
 */
#include "battle/LevelMap.h"
#include "battle/SceneryManager.h"
#include "battle_data_helpers.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace
{
// Builds one cell line of ten numbers: elevation, top texture, four side textures, passable flag,
// prop kind and two spares. CellRecord(4, 0) gives "4 0 0 0 0 0 0 -1 0 0", a blocked cell at
// height 4 with no prop.
std::string CellRecord(int iElevation, int iPassable = 1, int iProp = -1)
{
    return std::to_string(iElevation) + " 0 0 0 0 0 " + std::to_string(iPassable) + " " + std::to_string(iProp) +
           " 0 0\n";
}

const char* const kNames = "Name tiles.png actor script\n";
} // namespace

// Rows are stored from the highest row number down, while columns run left to right. In this map
// of two rows the first four records fill row 1 and the last four fill row 0.
TEST(LevelMap, ReadsTheTopRowFirst)
{
    CLevelMap map;
    ASSERT_TRUE(map.Load(BattleFixture("map_4x2.map").c_str()));
    EXPECT_STREQ(map.m_szName, "Test_Map");
    EXPECT_STREQ(map.m_szTextureFile, "tiles_test.png");
    EXPECT_STREQ(map.m_szActorFile, "actors.txt");
    EXPECT_STREQ(map.m_szScriptFile, "script.txt");
    // The sizes are asserted, not just expected, because the lines below index the cell array
    // directly and would run past a smaller grid.
    ASSERT_EQ(map.m_iWidth, 4);
    ASSERT_EQ(map.m_iHeight, 2);
    EXPECT_EQ(map.m_iSpare, 9);

    // The first record in the file is (row 1, column 0), the last (row 0, column 3).
    const CMapCell* pFirst = map.m_pppCells[1][0];
    EXPECT_EQ(pFirst->m_iElevation, 5);
    EXPECT_EQ(pFirst->m_iTopTexture, 10);
    EXPECT_EQ(pFirst->m_aiSideTexture[0], 11);
    EXPECT_EQ(pFirst->m_aiSideTexture[1], 12);
    EXPECT_EQ(pFirst->m_aiSideTexture[2], 13);
    EXPECT_EQ(pFirst->m_aiSideTexture[3], 14);
    EXPECT_EQ(map.m_pppCells[1][3]->m_iTopTexture, 40);
    EXPECT_EQ(map.m_pppCells[1][3]->m_iSpare1, 8);
    EXPECT_EQ(map.m_pppCells[1][3]->m_iSpare2, 9);
    EXPECT_EQ(map.m_pppCells[0][0]->m_iTopTexture, 50);
    EXPECT_EQ(map.m_pppCells[0][3]->m_iTopTexture, 80);
    // GetCell takes the column first, the array takes the row first: (3, 0) is m_pppCells[0][3].
    EXPECT_EQ(map.GetCell(3, 0), map.m_pppCells[0][3]);

    // Any passable value other than 0 is passable.
    EXPECT_TRUE(map.m_pppCells[1][0]->m_bPassable);  // 1
    EXPECT_TRUE(map.m_pppCells[1][1]->m_bPassable);  // 2
    EXPECT_TRUE(map.m_pppCells[1][2]->m_bPassable);  // -1
    EXPECT_FALSE(map.m_pppCells[1][3]->m_bPassable); // 0
    EXPECT_FALSE(map.m_pppCells[0][1]->m_bPassable);
}

// A hole has elevation -1, but any cell off the grid reads 0, the same as flat ground. A caller
// that must tell the two apart has to ask IsInside or test GetCell for null. The first two checks
// run before Load, when there is no grid at all.
TEST(LevelMap, LookupsOutsideTheGridAreSafe)
{
    CLevelMap map;
    EXPECT_EQ(map.GetCell(0, 0), nullptr);
    EXPECT_EQ(map.GetElevation(0, 0), 0);
    ASSERT_TRUE(map.Load(BattleFixture("map_4x2.map").c_str()));
    EXPECT_EQ(map.GetElevation(3, 1), -1);
    EXPECT_EQ(map.GetElevation(4, 0), 0);
    EXPECT_EQ(map.GetElevation(0, 2), 0);
    EXPECT_EQ(map.GetElevation(-1, 0), 0);
    EXPECT_EQ(map.GetCell(0, -1), nullptr);
    EXPECT_FALSE(map.IsInside(4, 1));
    EXPECT_TRUE(map.IsInside(3, 1));
}

// What units, props, effects and the camera stand on.
TEST(LevelMap, CellCentresStandOnTheCellsTop)
{
    CLevelMap map;
    ASSERT_TRUE(map.Load(BattleFixture("map_4x2.map").c_str()));
    struct Case
    {
        const CLevelMap* pMap;
        int iColumn, iRow;
        float fAbove;
        D3DXVECTOR3 vCentre;
    } const cases[] = {
        {&map, 0, 1, 0.0f, D3DXVECTOR3(1.0f, 5.0f, 3.0f)},    {&map, 3, 0, 2.0f, D3DXVECTOR3(7.0f, 5.0f, 1.0f)},
        {&map, 3, 1, 0.0f, D3DXVECTOR3(7.0f, -1.0f, 3.0f)},   // a hole
        {&map, 4, 0, 1.5f, D3DXVECTOR3(9.0f, 1.5f, 1.0f)},    // off the grid
        {nullptr, 0, 1, 2.0f, D3DXVECTOR3(1.0f, 2.0f, 3.0f)}, // no map
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.iColumn << ", " << c.iRow);
        // Cells are 2 units wide, so a centre is at 2 * column + 1 and 2 * row + 1, and its height
        // is the elevation plus fAbove. Cell (3, 0) has elevation 3: x = 7, y = 3 + 2 = 5, z = 1.
        // Off the grid or without a map the elevation counts as 0. These small values are exact in
        // a float, so plain equality works.
        const D3DXVECTOR3 v = CellCentre(c.pMap, c.iColumn, c.iRow, c.fAbove);
        EXPECT_EQ(v.x, c.vCentre.x);
        EXPECT_EQ(v.y, c.vCentre.y);
        EXPECT_EQ(v.z, c.vCentre.z);
    }
}

TEST(LevelMap, BadMapsLeaveAnEmptyMap)
{
    const std::string strLongName(50, 'n');
    struct Case
    {
        const char* pszWhat;
        std::string strText;
    };
    const Case aCases[] = {
        {"a cell cut short", std::string(kNames) + "1 2 0\n" + CellRecord(1) + "1 0 0"},
        {"a missing row", std::string(kNames) + "2 2 0\n" + CellRecord(1) + CellRecord(1)},
        {"a width of 0", std::string(kNames) + "0 2 0\n"},
        {"a height of 0", std::string(kNames) + "2 0 0\n"},
        {"a negative width", std::string(kNames) + "-3 2 0\n" + CellRecord(1)},
        {"an absurd size", std::string(kNames) + "100000 100000 0\n" + CellRecord(1)},
        {"a word among the cells", std::string(kNames) + "1 1 0\n1 0 0 0 0 0 yes -1 0 0\n"},
        {"an elevation below -1", std::string(kNames) + "1 1 0\n" + CellRecord(-7)},
        {"an absurd elevation", std::string(kNames) + "1 1 0\n" + CellRecord(2000000000)},
        {"a name of 50 characters", strLongName + " tiles.png actor script\n1 1 0\n" + CellRecord(1)},
        {"three names only", "Name tiles.png actor\n"},
        {"no sizes", std::string(kNames)},
        {"an empty file", ""},
    };
    for (const Case& c : aCases)
    {
        CLevelMap map;
        // A good map is loaded first, so a failing Load has to drop the old grid and sizes as well
        // as refuse the new ones.
        ASSERT_TRUE(map.Load(BattleFixture("map_4x2.map").c_str()));
        EXPECT_FALSE(map.Load(BattleTempFile("bad.map", c.strText).c_str())) << c.pszWhat;
        EXPECT_EQ(map.m_iWidth, 0) << c.pszWhat;
        EXPECT_EQ(map.m_iHeight, 0) << c.pszWhat;
        EXPECT_EQ(map.m_pppCells, nullptr) << c.pszWhat;
    }
    CLevelMap map;
    EXPECT_FALSE(map.Load("/nonexistent/Map_Lvl_9.map"));
    EXPECT_EQ(map.m_pppCells, nullptr);
}

TEST(LevelMap, CrLfAndExtraTextAreAccepted)
{
    // One column and two rows, so the record with elevation 3 lands in row 1 and the one with 4 in
    // row 0. Blank lines between records are skipped, and text after the last needed cell is not
    // read as an error.
    std::string strText = "Name tiles.png actor script\r\n1 2 0\r\n" + CellRecord(3) + "\r\n" + CellRecord(4, 0) +
                          "\r\ntrailing words\r\n";
    CLevelMap map;
    ASSERT_TRUE(map.Load(BattleTempFile("crlf.map", strText).c_str()));
    EXPECT_EQ(map.m_pppCells[1][0]->m_iElevation, 3);
    EXPECT_EQ(map.m_pppCells[0][0]->m_iElevation, 4);
    EXPECT_FALSE(map.m_pppCells[0][0]->m_bPassable);
}

// Props are visited from row 0 upwards, column by column, which is not the row order of the file.
// Each placed prop takes one draw, so a change in the visiting order would change the facings.
TEST(Scenery, PropsArePlacedInCellOrderWithFacingsFromTheSharedGenerator)
{
    CLevelMap map;
    ASSERT_TRUE(map.Load(BattleFixture("map_4x2.map").c_str()));
    // Props: (0,0) kind 3, (3,0) kind 2, (1,1) kind 7 (no such kind), (3,1) kind 0 on a hole.
    CrtSrand(77);
    int aiExpected[3];
    for (int& i : aiExpected)
        i = CrtRand() % 4;
    // Seeding again rewinds the generator, so the manager meets the same three draws that were
    // just recorded.
    CrtSrand(77);
    CSceneryManager scenery;
    scenery.PlaceFromMap(&map);
    int iNextDraw = CrtRand();

    ASSERT_EQ(scenery.GetProps(3).size(), 1u);
    ASSERT_EQ(scenery.GetProps(2).size(), 1u);
    ASSERT_EQ(scenery.GetProps(1).size(), 0u);
    ASSERT_EQ(scenery.GetProps(0).size(), 1u);
    const COrientation* pPit = scenery.GetProps(3)[0];
    EXPECT_FLOAT_EQ(pPit->GetPosition().x, 1.0f);
    EXPECT_FLOAT_EQ(pPit->GetPosition().y, 0.0f);
    EXPECT_FLOAT_EQ(pPit->GetPosition().z, 1.0f);
    EXPECT_EQ(pPit->GetFacing(), aiExpected[0]);
    const COrientation* pTree = scenery.GetProps(2)[0];
    EXPECT_FLOAT_EQ(pTree->GetPosition().x, 7.0f);
    EXPECT_FLOAT_EQ(pTree->GetPosition().y, 3.0f);
    EXPECT_EQ(pTree->GetFacing(), aiExpected[1]);
    const COrientation* pBarrel = scenery.GetProps(0)[0];
    EXPECT_FLOAT_EQ(pBarrel->GetPosition().x, 7.0f);
    EXPECT_FLOAT_EQ(pBarrel->GetPosition().y, -1.0f); // on the hole
    EXPECT_FLOAT_EQ(pBarrel->GetPosition().z, 3.0f);
    EXPECT_EQ(pBarrel->GetFacing(), aiExpected[2]);
    // The unknown kind drew nothing from the generator.
    CrtSrand(77);
    // With three props placed, the draw taken after PlaceFromMap must be the fourth one for this
    // seed. An extra draw for kind 7 would have made it the fifth.
    for (int i = 0; i < 3; ++i)
        CrtRand();
    EXPECT_EQ(iNextDraw, CrtRand());

    scenery.Clear();
    for (int i = 0; i < CSceneryManager::PROP_KINDS; ++i)
        EXPECT_TRUE(scenery.GetProps(i).empty());
    // A map that was never loaded has no cells, so nothing is placed.
    CLevelMap empty;
    scenery.PlaceFromMap(&empty);
    EXPECT_TRUE(scenery.GetProps(0).empty());
}
