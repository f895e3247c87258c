/*
 * Reads a table of unit templates from a definition file and makes units by copying them. Load
 * needs a loaded weapon table first, because each record names its weapons and ReadMech turns the
 * names into pointers. The loaded flag is set only after the last record has been read, and
 * CreateMech returns null until then. Free restores the empty state for the destructor, a reload
 * and a failed load.
 */
#include "battle/MechDefinitions.h"

#include "battle/Mech.h"
#include "battle/WeaponDefinitions.h"
#include "battle/WordReader.h"

#include <windows.h>

#include <new>

CMechDefinitions* g_pMechDefinitions = NULL;

namespace
{
// Far more types than the game defines; a larger count is a damaged file.
const int MAX_MECHS = 1000;

// A record is 17 pairs of a label and a value in fixed order. The labels are skipped unchecked, so
// position alone decides which field a value fills. After the first failure the && chain stops
// further reads.
bool ReadMech(CWordReader& reader, CMech& mech, const CWeaponDefinitions& weapons)
{
    std::string strPrimary, strSpecial;
    bool bOk = reader.SkipWord() && reader.ReadWord(mech.m_strType);
    bOk = bOk && reader.SkipWord() && reader.ReadWord(mech.m_strSecondText);
    bOk = bOk && reader.SkipWord() && reader.ReadWord(strPrimary);
    bOk = bOk && reader.SkipWord() && reader.ReadWord(strSpecial);
    if (!bOk)
        return false;
    // An unknown weapon name leaves null here and does not fail the record.
    mech.m_pPrimaryWeapon = weapons.Find(strPrimary.c_str());
    mech.m_pSpecialWeapon = weapons.Find(strSpecial.c_str());
    bOk = reader.SkipWord() && reader.ReadInt(mech.m_iHP);
    mech.m_iMaxHP = mech.m_iHP;
    bOk = bOk && reader.SkipWord() && reader.ReadInt(mech.m_iRP);
    mech.m_iMaxRP = 100;
    bOk = bOk && reader.SkipWord() && reader.ReadInt(mech.m_iMove);
    bOk = bOk && reader.SkipWord() && reader.ReadInt(mech.m_iJump);
    bOk = bOk && reader.SkipWord() && reader.ReadInt(mech.m_iRagePerAttack);
    bOk = bOk && reader.SkipWord() && reader.ReadInt(mech.m_iAttackModifier);
    bOk = bOk && reader.SkipWord() && reader.ReadInt(mech.m_iRangeModifier);
    bOk = bOk && reader.SkipWord() && reader.ReadInt(mech.m_iRageModifier);
    bOk = bOk && reader.SkipWord() && reader.ReadInt(mech.m_iAimModifier);
    bOk = bOk && reader.SkipWord() && reader.ReadFlag(mech.m_bSkillAim);
    bOk = bOk && reader.SkipWord() && reader.ReadFlag(mech.m_bSkillArmour);
    bOk = bOk && reader.SkipWord() && reader.ReadFlag(mech.m_bSkillDodge);
    bOk = bOk && reader.SkipWord() && reader.ReadFlag(mech.m_bSkillLeader);
    mech.m_strName = "DEFAULT";
    mech.m_iColumn = -1;
    mech.m_iRow = -1;
    mech.m_iFacing = 0;
    return bOk;
}
} // namespace

CMechDefinitions::CMechDefinitions() : m_pMechs(NULL), m_iCount(0), m_bLoaded(false), m_pWeaponDefinitions(NULL) {}

CMechDefinitions::~CMechDefinitions()
{
    Free();
}

void CMechDefinitions::Free()
{
    delete[] m_pMechs;
    m_pMechs = NULL;
    m_iCount = 0;
    m_bLoaded = false;
}

// As with the weapons, a file that cannot be read whole leaves the table
// empty and not loaded, so no unit is made from a half-read template.
bool CMechDefinitions::Load(const char* pszFileName, CWeaponDefinitions* pWeapons)
{
    if (pWeapons == NULL || !pWeapons->IsLoaded())
        return false;
    // The old table survives a missing weapon table but not a bad file, since it is dropped before
    // the file is opened.
    Free();
    m_pWeaponDefinitions = pWeapons;
    CWordReader reader(pszFileName);
    if (!reader.IsOpen())
        return false;

    int iCount = 0;
    if (!reader.ReadHeaderAndCount(iCount, MAX_MECHS))
        return false;

    m_pMechs = new (std::nothrow) CMech[iCount];
    if (m_pMechs == NULL)
        return false;
    m_iCount = iCount;
    for (int i = 0; i < m_iCount; ++i)
    {
        if (!ReadMech(reader, m_pMechs[i], *pWeapons))
        {
            // If record 3 of 5 fails, the two already read are dropped as well.
            Free();
            return false;
        }
    }
    m_bLoaded = true;
    return true;
}

CMech* CMechDefinitions::CreateMech(const char* pszUnitName, const char* pszType) const
{
    if (!m_bLoaded || pszType == NULL)
        return NULL;
    for (int i = 0; i < m_iCount; ++i)
    {
        // With duplicate types the first record wins.
        if (m_pMechs[i].m_strType == pszType)
        {
            CMech* pMech = new CMech;
            *pMech = m_pMechs[i];
            pMech->m_strName = pszUnitName != NULL ? pszUnitName : "";
            return pMech;
        }
    }
    return NULL;
}

// The pointer leads into the table itself, so it dies when the table is freed or reloaded, and
// changes made through it show up in units created later.
CMech* CMechDefinitions::GetTemplate(int iIndex) const
{
    return (iIndex >= 0 && iIndex < m_iCount) ? &m_pMechs[iIndex] : NULL;
}
