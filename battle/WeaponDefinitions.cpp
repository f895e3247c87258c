/*
 * Fills an array of weapon records from a text file and hands them out by key name or index. Load
 * drops the old table, takes the record count from the header, then lets ReadWeapon fill the
 * records in file order. Find and GetWeapon return pointers into that array, so they last only
 * until the next Load or the destructor.
 */
#include "battle/WeaponDefinitions.h"

#include "battle/Weapon.h"
#include "battle/WordReader.h"

#include <windows.h>

#include <new>

CWeaponDefinitions* g_pWeaponDefinitions = NULL;

namespace
{
// Far more weapons than the game defines; a larger count is a damaged file.
const int MAX_WEAPONS = 1000;

bool ReadWeapon(CWordReader& reader, CWeapon& weapon)
{
    // A label word before each value is skipped unread, so this order must match the file's. The
    // && chain stops reading at the first failure.
    bool bOk = reader.SkipWord() && reader.ReadWord(weapon.m_strName);
    bOk = bOk && reader.SkipWord() && reader.ReadWord(weapon.m_strDisplayName);
    bOk = bOk && reader.SkipWord() && reader.ReadInt(weapon.m_iIcon);
    bOk = bOk && reader.SkipWord() && reader.ReadInt(weapon.m_iReserved2);
    bOk = bOk && reader.SkipWord() && reader.ReadInt(weapon.m_iDamage);
    bOk = bOk && reader.SkipWord() && reader.ReadInt(weapon.m_iMaxRange);
    bOk = bOk && reader.SkipWord() && reader.ReadInt(weapon.m_iMinRange);
    bOk = bOk && reader.SkipWord() && reader.ReadFlag(weapon.m_bOmnidirectional);
    bOk = bOk && reader.SkipWord() && reader.ReadInt(weapon.m_iReserved1);
    bOk = bOk && reader.SkipWord() && reader.ReadInt(weapon.m_iMaxHeight);
    bOk = bOk && reader.SkipWord() && reader.ReadInt(weapon.m_iRageToTarget);
    // One label covers all 49 pattern numbers, which follow row by row.
    bOk = bOk && reader.SkipWord();
    for (int i = 0; i < 7 && bOk; ++i)
        for (int j = 0; j < 7 && bOk; ++j)
            bOk = reader.ReadInt(weapon.m_aiPattern[i][j]);
    return bOk;
}
} // namespace

CWeaponDefinitions::CWeaponDefinitions() : m_pWeapons(NULL), m_iCount(0), m_bLoaded(false) {}

CWeaponDefinitions::~CWeaponDefinitions()
{
    Free();
}

void CWeaponDefinitions::Free()
{
    delete[] m_pWeapons;
    m_pWeapons = NULL;
    m_iCount = 0;
    m_bLoaded = false;
}

// A file that cannot be read whole leaves the table empty and not loaded:
// half-read records would give the battle weapons with made-up values.
bool CWeaponDefinitions::Load(const char* pszFileName)
{
    Free();
    CWordReader reader(pszFileName);
    if (!reader.IsOpen())
        return false;

    int iCount = 0;
    if (!reader.ReadHeaderAndCount(iCount, MAX_WEAPONS))
        return false;

    // A count of 0 still yields a non-null array, so a table with no records loads successfully.
    m_pWeapons = new (std::nothrow) CWeapon[iCount];
    if (m_pWeapons == NULL)
        return false;
    m_iCount = iCount;
    for (int i = 0; i < m_iCount; ++i)
    {
        if (!ReadWeapon(reader, m_pWeapons[i]))
        {
            Free();
            return false;
        }
    }
    m_bLoaded = true;
    return true;
}

CWeapon* CWeaponDefinitions::Find(const char* pszName) const
{
    // Comparing a std::string with a null pointer is undefined.
    if (pszName == NULL)
        return NULL;
    for (int i = 0; i < m_iCount; ++i)
    {
        if (m_pWeapons[i].m_strName == pszName)
            return &m_pWeapons[i];
    }
    return NULL;
}

CWeapon* CWeaponDefinitions::GetWeapon(int iIndex) const
{
    return (iIndex >= 0 && iIndex < m_iCount) ? &m_pWeapons[iIndex] : NULL;
}
