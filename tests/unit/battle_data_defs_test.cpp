/*
 * Checks how the weapon and mech tables read their text files, what lookups return, and what is
 * left after a file is refused. Good input comes from fixture files; bad or odd input is put
 * together from the record helpers, written out by BattleTempFile and loaded by path. The weapon
 * table has to be loaded before the mech table, whose templates point to its weapons. Each test
 * starts with two empty tables, while the tests of bad files run their cases through the same
 * table one after another.
 */
#include "battle/Mech.h"
#include "battle/MechDefinitions.h"
#include "battle/Weapon.h"
#include "battle/WeaponDefinitions.h"
#include "battle_data_helpers.h"

#include <gtest/gtest.h>

namespace
{
// A file opens with three lines of header, then a label and the record count. The tests wrap this
// in std::string before adding to it, since two char pointers cannot be added.
const char* const kHeader = "h1\nh2\nh3\n";
// A whole pattern is 49 numbers, 7 rows of 7. The leading blank parts it from the value before it,
// and the newline ends the record.
const char* const kPattern =
    " P: 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n";

// Builds one valid weapon record in which only the name and the eighth value, the flag, vary. A
// test that passes a bad flag thus knows what the loader objects to. The name must be one word,
// because blanks separate the values.
std::string WeaponRecord(const char* pszName, const char* pszOmni = "1")
{
    return std::string("K: ") + pszName + " D: Shown I: 1 U: 0 Dmg: 20 Max: 4 Min: 1 O: " + pszOmni +
           " U: 0 H: 2 R: 5" + kPattern;
}

// Builds one valid mech record; pszSkill fills the first of the four skill flags at its end, and
// the others stay 0.
std::string MechRecord(const char* pszType, const char* pszSkill = "0")
{
    return std::string("T: ") + pszType +
           " S: x P: Gun Sp: Gun HP: 80 RP: 10 M: 3 J: 1 RPA: 5 A: 0 R: 0 RM: 0 AM: 0 SA: " + pszSkill +
           " SR: 0 SD: 0 SL: 0\n";
}

// Gives each test its own pair of empty tables. m_Weapons is declared first so that it is
// destroyed last, after the templates that point into it.
class DefinitionsTest : public ::testing::Test
{
protected:
    CWeaponDefinitions m_Weapons;
    CMechDefinitions m_Mechs;
};
} // namespace

TEST_F(DefinitionsTest, WeaponRecordsReadInFileOrder)
{
    ASSERT_TRUE(m_Weapons.Load(BattleFixture("weapons.txt").c_str()));
    ASSERT_TRUE(m_Weapons.IsLoaded());
    // An ASSERT, because records 0 and 2 are read below without a further check.
    ASSERT_EQ(m_Weapons.GetCount(), 3);

    const CWeapon* pRifle = m_Weapons.GetWeapon(0);
    EXPECT_EQ(pRifle->m_strName, "Rifle");
    EXPECT_EQ(pRifle->m_strDisplayName, "Test_Rifle");
    EXPECT_EQ(pRifle->m_iIcon, 0);
    // The two reserved fields are numbered against the file's order: value 4 goes to m_iReserved2
    // and value 9 to m_iReserved1. The different numbers 7 and 8 would expose a swap.
    EXPECT_EQ(pRifle->m_iReserved2, 7); // value 4 of the record
    EXPECT_EQ(pRifle->m_iDamage, 25);
    EXPECT_EQ(pRifle->m_iMaxRange, 5);
    EXPECT_EQ(pRifle->m_iMinRange, 1);
    EXPECT_TRUE(pRifle->m_bOmnidirectional);
    EXPECT_EQ(pRifle->m_iReserved1, 8); // value 9
    EXPECT_EQ(pRifle->m_iMaxHeight, 3);
    EXPECT_EQ(pRifle->m_iRageToTarget, 10);
    // Row-major: row 2 holds the 2, row 3 the three 1s, the last element -3.
    EXPECT_EQ(pRifle->m_aiPattern[2][3], 2);
    // The pattern is not symmetric, so mixing up rows and columns would show: [2][3] would then
    // hold 1 and [3][2] would hold 2.
    EXPECT_EQ(pRifle->m_aiPattern[3][2], 1);
    EXPECT_EQ(pRifle->m_aiPattern[3][3], 1);
    EXPECT_EQ(pRifle->m_aiPattern[3][4], 1);
    EXPECT_EQ(pRifle->m_aiPattern[4][3], 0);
    EXPECT_EQ(pRifle->m_aiPattern[6][6], -3);

    const CWeapon* pSecond = m_Weapons.GetWeapon(2);
    // Negative damage is valid and means healing, so the reader has to take a sign here although
    // it refuses a negative count.
    EXPECT_EQ(pSecond->m_iDamage, -40);
    EXPECT_FALSE(pSecond->m_bOmnidirectional);
}

TEST_F(DefinitionsTest, WeaponLookupIsExactAndFirstRecordWins)
{
    ASSERT_TRUE(m_Weapons.Load(BattleFixture("weapons.txt").c_str()));
    ASSERT_NE(m_Weapons.Find("Rifle"), nullptr);
    EXPECT_EQ(m_Weapons.Find("Rifle")->m_strDisplayName, "Test_Rifle");
    // Compares addresses, not contents: Find hands out the table's own entry, the same one that
    // mechs point to.
    EXPECT_EQ(m_Weapons.Find("Rifle"), m_Weapons.GetWeapon(0));
    EXPECT_EQ(m_Weapons.Find("Leader"), m_Weapons.GetWeapon(1));
    // A different case, a mere beginning of a name and an empty name each find nothing.
    EXPECT_EQ(m_Weapons.Find("rifle"), nullptr);
    EXPECT_EQ(m_Weapons.Find("Rifl"), nullptr);
    EXPECT_EQ(m_Weapons.Find(""), nullptr);
}

TEST_F(DefinitionsTest, BadWeaponFilesLeaveTheTableEmptyAndNotLoaded)
{
    struct Case
    {
        const char* pszWhat;
        std::string strText;
    };
    // The header is whole except in the last two cases. Where the count is at fault, a valid
    // record often follows, so the loader cannot blame the record. The count of 2000000000 has to
    // be refused, not believed.
    const Case aCases[] = {
        {"no records after the count", std::string(kHeader) + "N: 1\n"},
        {"a word where the count is due", std::string(kHeader) + "N: many\n" + WeaponRecord("A")},
        {"a negative count", std::string(kHeader) + "N: -1\n"},
        {"an absurd count", std::string(kHeader) + "N: 2000000000\n" + WeaponRecord("A")},
        {"fewer records than counted", std::string(kHeader) + "N: 2\n" + WeaponRecord("A")},
        {"a flag other than 0 or 1", std::string(kHeader) + "N: 1\n" + WeaponRecord("A", "2")},
        {"a short pattern",
         std::string(kHeader) + "N: 1\nK: A D: A I: 1 U: 0 Dmg: 20 Max: 4 Min: 1 O: 1 U: 0 H: 2 R: 5 P: 0 0 0\n"},
        {"a number with trailing letters", std::string(kHeader) + "N: 1\nK: A D: A I: 1x U: 0" + kPattern},
        {"an integer out of range", std::string(kHeader) + "N: 1\nK: A D: A I: 99999999999 U: 0" + kPattern},
        {"only two header lines", "h1\nh2\n"},
        {"an empty file", ""},
    };
    // The same table takes the cases in turn, so each refusal must also leave it fit for the next
    // load.
    for (const Case& c : aCases)
    {
        std::string strPath = BattleTempFile("weapons_bad.txt", c.strText);
        EXPECT_FALSE(m_Weapons.Load(strPath.c_str())) << c.pszWhat;
        EXPECT_FALSE(m_Weapons.IsLoaded()) << c.pszWhat;
        EXPECT_EQ(m_Weapons.GetCount(), 0) << c.pszWhat;
        // Matters most for the case of one record where two are counted: "A" itself is valid and
        // is read, yet it must not stay behind.
        EXPECT_EQ(m_Weapons.Find("A"), nullptr) << c.pszWhat;
    }
    EXPECT_FALSE(m_Weapons.Load("/nonexistent/def_weapons.txt"));
}

TEST_F(DefinitionsTest, LongHeaderLinesAndLabelsAreAccepted)
{
    std::string strLong(500, 'x');
    // The fourth long word stands where "N:" usually does, directly before the count 1. So the
    // label is skipped whatever it says, and neither it nor a header line may be cut at a length
    // below 500.
    std::string strText = strLong + "\n" + strLong + "\n" + strLong + "\n" + strLong + " 1\n" + WeaponRecord("A");
    EXPECT_TRUE(m_Weapons.Load(BattleTempFile("weapons_long.txt", strText).c_str()));
    EXPECT_NE(m_Weapons.Find("A"), nullptr);
}

TEST_F(DefinitionsTest, ANulByteEndsAWordSoEveryNameCanBeFoundAgain)
{
    std::string strRecord = WeaponRecord("A");
    // "A " is found at index 3 of "K: A D:", so the NUL goes in at index 4, between the name and
    // the blank. The form of insert with a count and a character is used because a "\0" literal
    // would count as empty text.
    strRecord.insert(strRecord.find("A ") + 1, 1, '\0'); // "K: A\0 D: ..."
    std::string strText = "h1\nh2\nh3\nN: 1\n" + strRecord;
    ASSERT_TRUE(m_Weapons.Load(BattleTempFile("weapons_nul.txt", strText).c_str()));
    // Had the NUL stayed in the name, the name would be two characters long and Find("A") would
    // miss it.
    EXPECT_EQ(m_Weapons.GetWeapon(0)->m_strName, "A");
    EXPECT_EQ(m_Weapons.Find("A"), m_Weapons.GetWeapon(0));
}

TEST_F(DefinitionsTest, MechTemplatesTakeTheirValuesAndWeapons)
{
    ASSERT_TRUE(m_Weapons.Load(BattleFixture("weapons.txt").c_str()));
    ASSERT_TRUE(m_Mechs.Load(BattleFixture("mechs.txt").c_str(), &m_Weapons));
    ASSERT_EQ(m_Mechs.GetCount(), 2);
    // The mech table keeps the address it was given and does not copy the weapons, so the weapon
    // table must outlive it.
    EXPECT_EQ(m_Mechs.GetWeaponDefinitions(), &m_Weapons);

    const CMech* pWalker = m_Mechs.GetTemplate(0);
    EXPECT_EQ(pWalker->m_strType, "Walker");
    EXPECT_EQ(pWalker->m_strSecondText, "Text");
    // A template has a placeholder name; CreateMech puts in the unit's own.
    EXPECT_EQ(pWalker->m_strName, "DEFAULT");
    EXPECT_EQ(pWalker->m_pPrimaryWeapon, m_Weapons.Find("Rifle"));
    // The load still succeeded, so code that uses a special weapon has to expect null.
    EXPECT_EQ(pWalker->m_pSpecialWeapon, nullptr); // "Nothing" is no weapon
    EXPECT_EQ(pWalker->m_iHP, 90);
    // The record has a single HP value, which fills both the current and the highest HP.
    EXPECT_EQ(pWalker->m_iMaxHP, 90);
    EXPECT_EQ(pWalker->m_iRP, 120); // as the file gives it
    EXPECT_EQ(pWalker->m_iMaxRP, 100);
    EXPECT_EQ(pWalker->m_iMove, 4);
    EXPECT_EQ(pWalker->m_iJump, 2);
    EXPECT_EQ(pWalker->m_iRagePerAttack, 20);
    EXPECT_EQ(pWalker->m_iAttackModifier, 1);
    EXPECT_EQ(pWalker->m_iRangeModifier, 2);
    EXPECT_EQ(pWalker->m_iRageModifier, 3);
    EXPECT_EQ(pWalker->m_iAimModifier, 4);
    // The flags alternate, so reading two neighbours in the wrong order would be noticed.
    EXPECT_TRUE(pWalker->m_bSkillAim);
    EXPECT_FALSE(pWalker->m_bSkillArmour);
    EXPECT_TRUE(pWalker->m_bSkillDodge);
    EXPECT_FALSE(pWalker->m_bSkillLeader);
    // A template stands on no cell: -1 is neither a column nor a row of a map.
    EXPECT_EQ(pWalker->m_iColumn, -1);
    EXPECT_EQ(pWalker->m_iRow, -1);
    EXPECT_EQ(pWalker->m_iFacing, 0);
    EXPECT_EQ(pWalker->m_iPortrait, 0);
    EXPECT_EQ(pWalker->m_iKills, 0);
}

TEST_F(DefinitionsTest, CreateMechCopiesTheFirstTemplateAndSharesItsWeapons)
{
    ASSERT_TRUE(m_Weapons.Load(BattleFixture("weapons.txt").c_str()));
    ASSERT_TRUE(m_Mechs.Load(BattleFixture("mechs.txt").c_str(), &m_Weapons));

    // Two mechs of one type show that each call makes a mech of its own; both belong to the test,
    // which deletes them at the end.
    CMech* pA = m_Mechs.CreateMech("Alpha", "Walker");
    CMech* pB = m_Mechs.CreateMech("Bravo", "Walker");
    ASSERT_NE(pA, nullptr);
    ASSERT_NE(pB, nullptr);
    EXPECT_EQ(pA->m_strName, "Alpha");
    EXPECT_EQ(pB->m_strName, "Bravo");
    EXPECT_EQ(pA->m_strSecondText, "Text"); // the first "Walker", not the second
    EXPECT_EQ(pA->m_iHP, 90);
    EXPECT_EQ(pA->m_iAimModifier, 4);
    EXPECT_EQ(pA->m_pPrimaryWeapon, m_Mechs.GetTemplate(0)->m_pPrimaryWeapon);
    // The weapon itself is shared, so deleting a mech must leave it alone, and a change to it
    // would reach each mech that carries it.
    EXPECT_EQ(pA->m_pPrimaryWeapon, pB->m_pPrimaryWeapon);
    // Naming the copies must not write back into the template.
    EXPECT_EQ(m_Mechs.GetTemplate(0)->m_strName, "DEFAULT");
    // The type must match in case as well. An unknown type gives null, so there is nothing to
    // delete.
    EXPECT_EQ(m_Mechs.CreateMech("Charlie", "walker"), nullptr);
    EXPECT_EQ(m_Mechs.CreateMech("Charlie", "Runner"), nullptr);
    delete pA;
    delete pB;
}

TEST_F(DefinitionsTest, MechTableNeedsALoadedWeaponTable)
{
    // m_Weapons is deliberately left unloaded here. An unloaded table is refused like a null one,
    // even though the mech file itself can be read.
    EXPECT_FALSE(m_Mechs.Load(BattleFixture("mechs.txt").c_str(), &m_Weapons));
    EXPECT_FALSE(m_Mechs.Load(BattleFixture("mechs.txt").c_str(), nullptr));
    EXPECT_FALSE(m_Mechs.IsLoaded());
    EXPECT_EQ(m_Mechs.CreateMech("A", "Walker"), nullptr);
}

TEST_F(DefinitionsTest, BadMechFilesLeaveTheTableNotLoaded)
{
    // Loaded properly, so that each refusal below is due to the mech file.
    ASSERT_TRUE(m_Weapons.Load(BattleFixture("weapons.txt").c_str()));
    struct Case
    {
        const char* pszWhat;
        std::string strText;
    };
    const Case aCases[] = {
        {"a record cut short", std::string(kHeader) + "N: 1\nT: Walker S: x P: Rifle Sp: Rifle HP: 80\n"},
        {"a skill of 2", std::string(kHeader) + "N: 1\n" + MechRecord("Walker", "2")},
        {"fewer records than counted", std::string(kHeader) + "N: 3\n" + MechRecord("Walker")},
        {"a negative count", std::string(kHeader) + "N: -5\n"},
        {"no count", std::string(kHeader)},
    };
    for (const Case& c : aCases)
    {
        std::string strPath = BattleTempFile("mechs_bad.txt", c.strText);
        EXPECT_FALSE(m_Mechs.Load(strPath.c_str(), &m_Weapons)) << c.pszWhat;
        EXPECT_FALSE(m_Mechs.IsLoaded()) << c.pszWhat;
        // In the case that counts 3 records and has one, Walker is complete, yet no mech may be
        // made from it.
        EXPECT_EQ(m_Mechs.CreateMech("A", "Walker"), nullptr) << c.pszWhat;
    }
    EXPECT_FALSE(m_Mechs.Load("/nonexistent/def_mechs.txt", &m_Weapons));
}

TEST_F(DefinitionsTest, CopyingAMechCopiesEveryStat)
{
    CMech source;
    source.m_strType = "T";
    source.m_strSecondText = "S";
    source.m_strName = "N";
    // The numeric stats from here to the row run from 3 to 16 without following the defaults, so a
    // value that arrives is recognisable.
    source.m_iPortrait = 3;
    source.m_iHP = 5;
    source.m_iRP = 6;
    source.m_iMaxHP = 7;
    source.m_iMove = 8;
    source.m_iJump = 9;
    source.m_iRagePerAttack = 10;
    source.m_iAttackModifier = 11;
    source.m_iRangeModifier = 12;
    source.m_iRageModifier = 13;
    source.m_iAimModifier = 14;
    source.m_bSkillAim = source.m_bSkillArmour = source.m_bSkillDodge = source.m_bSkillLeader = true;
    source.m_iColumn = 15;
    source.m_iRow = 16;
    source.m_iFacing = 2;
    source.m_iKills = 3;
    CMech copy;
    // Assigns to a mech that already exists, so this exercises the assignment operator and not the
    // copy constructor.
    copy = source;
    EXPECT_EQ(copy.m_strType, "T");
    EXPECT_EQ(copy.m_strSecondText, "S");
    EXPECT_EQ(copy.m_strName, "N");
    EXPECT_EQ(copy.m_iPortrait, 3);
    // The sums come to 35 here and 60 below when each stat has arrived.
    EXPECT_EQ(copy.m_iHP + copy.m_iRP + copy.m_iMaxHP + copy.m_iMove + copy.m_iJump, 5 + 6 + 7 + 8 + 9);
    EXPECT_EQ(copy.m_iRagePerAttack + copy.m_iAttackModifier + copy.m_iRangeModifier + copy.m_iRageModifier +
                  copy.m_iAimModifier,
              10 + 11 + 12 + 13 + 14);
    EXPECT_TRUE(copy.m_bSkillAim && copy.m_bSkillArmour && copy.m_bSkillDodge && copy.m_bSkillLeader);
    EXPECT_EQ(copy.m_iColumn, 15);
    EXPECT_EQ(copy.m_iRow, 16);
    EXPECT_EQ(copy.m_iFacing, 2);
    EXPECT_EQ(copy.m_iKills, 3);
}
