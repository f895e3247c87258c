/*
 * Builds one side of the battle from a deployment file and answers questions about its units.
 * LoadDeployment allocates the member array, ReadMembers gives each member a mech and ApplyKey
 * fills in its stats one key at a time. A load either ends with a mech in every member or leaves
 * the side empty, and the other methods depend on that because they read through the mech pointer
 * unchecked. Apart from the leader aura, which changes rage and queues script commands, the later
 * methods are mostly linear searches in array order, so the file's order decides which unit is
 * found first.
 */
#include "battle/Team.h"

#include "battle/LevelManager.h"
#include "battle/LevelScript.h"
#include "battle/MechDefinitions.h"
#include "battle/ScriptCommand.h"
#include "battle/TeamMember.h"
#include "battle/Weapon.h"
#include "battle/WeaponDefinitions.h"
#include "battle/WordReader.h"
#include "core/CMyD3DApplication.h"

#include <windows.h>

#include <cstdlib>
#include <new>
#include <string>

namespace
{
const int AURA_RAGE = 25;

bool IsAlive(const CTeamMember& member)
{
    return !member.IsDead();
}

// A living unit stays selectable until it has both moved and attacked; one of the two alone is not
// enough to drop it from the cycle.
bool HasActionLeft(const CTeamMember& member)
{
    return IsAlive(member) && (!member.HasMoved() || !member.HasAttacked());
}

CWeapon* FindWeapon(const CMechDefinitions* pDefinitions, const std::string& strName)
{
    const CWeaponDefinitions* pWeapons = pDefinitions != NULL ? pDefinitions->GetWeaponDefinitions() : NULL;
    return pWeapons != NULL ? pWeapons->Find(strName.c_str()) : NULL;
}

// Applies one key entry to a unit's stats; false for a word that is no key or
// a value that cannot be read.
bool ApplyKey(const std::string& strKey, CWordReader& reader, CMech& mech, const CMechDefinitions* pDefinitions)
{
    struct IntKey
    {
        const char* pszKey;
        int CMech::*pField;
    };
    // Each key is tied to the field it fills by a pointer to member, so another plain integer stat
    // needs only a new row here. The match is exact, including case and the trailing colon.
    static const IntKey s_aIntKeys[] = {
        {"Portrait:", &CMech::m_iPortrait},
        {"Rage_Level_Initial:", &CMech::m_iRP},
        {"Move:", &CMech::m_iMove},
        {"Jump:", &CMech::m_iJump},
        {"Rage_Per_Attack:", &CMech::m_iRagePerAttack},
        {"Attack_Modifier:", &CMech::m_iAttackModifier},
        {"Range_Modifier:", &CMech::m_iRangeModifier},
        {"Rage_Modifier:", &CMech::m_iRageModifier},
        {"Aim_Modifier:", &CMech::m_iAimModifier},
    };
    struct FlagKey
    {
        const char* pszKey;
        bool CMech::*pField;
    };
    static const FlagKey s_aFlagKeys[] = {
        {"Skill_Aim:", &CMech::m_bSkillAim},
        {"Skill_Armour:", &CMech::m_bSkillArmour},
        {"Skill_Dodge:", &CMech::m_bSkillDodge},
        {"Skill_Leader:", &CMech::m_bSkillLeader},
    };

    for (const IntKey& key : s_aIntKeys)
    {
        if (strKey == key.pszKey)
            return reader.ReadInt(mech.*key.pField);
    }
    for (const FlagKey& key : s_aFlagKeys)
    {
        if (strKey == key.pszKey)
            return reader.ReadFlag(mech.*key.pField);
    }
    if (strKey == "Position:")
    {
        // Both numbers are read before the tile is set, so a position with only one readable value
        // leaves the unit where it was.
        int iColumn = 0, iRow = 0;
        if (!reader.ReadInt(iColumn) || !reader.ReadInt(iRow))
            return false;
        mech.SetTile(iColumn, iRow);
        return true;
    }
    if (strKey == "Hit_Points_Initial:")
    {
        if (!reader.ReadInt(mech.m_iHP))
            return false;
        // The file gives one number for both: a unit entered with 40 points starts at 40 of 40.
        mech.m_iMaxHP = mech.m_iHP;
        return true;
    }
    if (strKey == "Direction:")
    {
        // Facings index four-entry tables: anything else is a damaged file.
        int iFacing = 0;
        if (!reader.ReadInt(iFacing) || iFacing < 0 || iFacing > 3)
            return false;
        mech.m_iFacing = iFacing;
        return true;
    }
    if (strKey == "Main_Weapon:" || strKey == "Special_Weapon:")
    {
        std::string strWeapon;
        if (!reader.ReadWord(strWeapon))
            return false;
        // A null result is stored and the key still counts as read, so a weapon that is not found
        // does not fail the load. Code that uses either weapon pointer must allow for null.
        CWeapon* pWeapon = FindWeapon(pDefinitions, strWeapon);
        if (strKey == "Main_Weapon:")
            mech.m_pPrimaryWeapon = pWeapon;
        else
            mech.m_pSpecialWeapon = pWeapon;
        return true;
    }
    return false;
}
} // namespace

CTeam::CTeam() : m_iCount(0), m_pMembers(NULL), m_bPlayerSide(false), m_pOpponent(NULL) {}

CTeam::~CTeam()
{
    DeleteMembers();
}

// Each member's destructor deletes its mech, so deleting the array is all.
void CTeam::DeleteMembers()
{
    // Clearing the pointer and the count makes a second call harmless, which matters because a
    // load calls this first and the destructor calls it again.
    delete[] m_pMembers;
    m_pMembers = NULL;
    m_iCount = 0;
}

// A file that fails leaves the side empty rather than half-built: members
// without a mech would be read all over the battle.
bool CTeam::LoadDeployment(const char* pszFileName, CMechDefinitions* pDefinitions)
{
    // The old units go before the file is even opened, so a failed load does not bring the
    // previous side back. Pointers to former members are invalid from here on.
    DeleteMembers();
    CWordReader reader(pszFileName);
    if (!reader.IsOpen())
        return false;

    int iCount = 0;
    if (!reader.ReadHeaderAndCount(iCount, MAX_MEMBERS))
        return false;
    m_pMembers = new (std::nothrow) CTeamMember[iCount];
    if (m_pMembers == NULL)
        return false;
    // The count is set only once the array exists, so the two fields never describe members that
    // were not allocated.
    m_iCount = iCount;
    for (int i = 0; i < m_iCount; ++i)
        m_pMembers[i].m_pTeam = this;

    bool bOk = ReadMembers(reader, pDefinitions);
    if (!bOk)
    {
        // Members not yet reached still hold a null mech, which their destructor can delete
        // without effect.
        DeleteMembers();
        return false;
    }
    for (int i = 0; i < m_iCount; ++i)
    {
        CTeamMember& member = m_pMembers[i];
        // Records the deployed cell and facing as the place an undo returns to, so UndoMove has
        // valid values even before the first BeginTurn. This has to wait until the whole file is
        // read, since the position and direction keys may come in any order.
        member.m_iStartColumn = member.m_pMech->m_iColumn;
        member.m_iStartRow = member.m_pMech->m_iRow;
        member.m_iStartFacing = member.m_pMech->m_iFacing;
    }
    return true;
}

// Reads a flat stream of words in which the next "Name:" or "END_OF_FILE" closes the current
// member. It succeeds only when the end marker arrives while the last counted member is being
// read, so too few and too many members both fail.
bool CTeam::ReadMembers(CWordReader& reader, CMechDefinitions* pDefinitions)
{
    std::string strWord;
    // An empty side is valid if the end marker follows at once, and it needs no mech definitions.
    if (m_iCount == 0)
        return reader.ReadWord(strWord) && strWord == "END_OF_FILE";
    if (pDefinitions == NULL)
        return false;

    // The first member's "Name:" may be any word; the later ones were read
    // as the end of the member before.
    if (!reader.SkipWord())
        return false;
    for (int i = 0;;)
    {
        std::string strName, strType;
        // Takes the name, skips one label word without checking it, then takes the type.
        if (!(reader.ReadWord(strName) && reader.SkipWord() && reader.ReadWord(strType)))
            return false;
        CMech* pMech = pDefinitions->CreateMech(strName.c_str(), strType.c_str());
        if (pMech == NULL)
            return false;
        // Handed to the member before its keys are read, so that DeleteMembers also frees this
        // mech if a later key fails.
        m_pMembers[i].m_pMech = pMech;

        for (;;)
        {
            if (!reader.ReadWord(strWord))
                return false;
            if (strWord == "Name:")
                break;
            if (strWord == "END_OF_FILE")
                return i == m_iCount - 1; // fewer members than counted is a damaged file
            if (!ApplyKey(strWord, reader, *pMech, pDefinitions))
                return false;
        }
        // Another "Name:" after the last counted member would index past the array, so it ends the
        // load instead.
        if (++i >= m_iCount)
            return false;
    }
}

void CTeam::BeginTurn()
{
    for (int i = 0; i < m_iCount; ++i)
        m_pMembers[i].BeginTurn();
}

CTeamMember* CTeam::FirstUnmovedMember() const
{
    for (int i = 0; i < m_iCount; ++i)
    {
        if (IsAlive(m_pMembers[i]) && !m_pMembers[i].HasMoved())
            return &m_pMembers[i];
    }
    return NULL;
}

CTeamMember* CTeam::FirstUnattackedMember() const
{
    for (int i = 0; i < m_iCount; ++i)
    {
        if (IsAlive(m_pMembers[i]) && !m_pMembers[i].HasAttacked())
            return &m_pMembers[i];
    }
    return NULL;
}

// Finds the next or previous unit that can still act, wrapping round the array. If no other unit
// qualifies, the current one is returned even when it has nothing left to do; null comes back only
// when there is no current member and nobody can act.
CTeamMember* CTeam::CycleMember(CTeamMember* pCurrent, bool bForward) const
{
    if (m_iCount == 0)
        return NULL;
    int iCurrent = -1;
    for (int i = 0; i < m_iCount; ++i)
    {
        if (&m_pMembers[i] == pCurrent)
            iCurrent = i;
    }
    // Stepping back is done by adding count - 1, which keeps the remainder from going negative.
    // With 4 members and current index 0, backward gives (0 + 3) % 4 = 3, then (0 + 6) % 4 = 2.
    int iStep = bForward ? 1 : m_iCount - 1;
    if (iCurrent >= 0)
    {
        for (int k = 1; k < m_iCount; ++k)
        {
            int i = (iCurrent + k * iStep) % m_iCount;
            if (HasActionLeft(m_pMembers[i]))
                return &m_pMembers[i];
        }
        return pCurrent;
    }
    // No current member: from the second member forward, or from the last backward.
    int iStart = bForward ? 1 % m_iCount : m_iCount - 1;
    for (int k = 0; k < m_iCount; ++k)
    {
        int i = (iStart + k * iStep) % m_iCount;
        if (HasActionLeft(m_pMembers[i]))
            return &m_pMembers[i];
    }
    return NULL;
}

// Fallen units still have a cell and are found too; use AliveMemberAtTile where only living ones
// count.
CTeamMember* CTeam::MemberAtTile(int iColumn, int iRow) const
{
    for (int i = 0; i < m_iCount; ++i)
    {
        if (m_pMembers[i].GetColumn() == iColumn && m_pMembers[i].GetRow() == iRow)
            return &m_pMembers[i];
    }
    return NULL;
}

CTeamMember* CTeam::AliveMemberAtTile(int iColumn, int iRow) const
{
    for (int i = 0; i < m_iCount; ++i)
    {
        if (IsAlive(m_pMembers[i]) && m_pMembers[i].GetColumn() == iColumn && m_pMembers[i].GetRow() == iRow)
            return &m_pMembers[i];
    }
    return NULL;
}

// A side without members reports 0, not a division by zero.
float CTeam::AliveFraction() const
{
    if (m_iCount <= 0)
        return 0.0f;
    int iDead = 0;
    for (int i = 0; i < m_iCount; ++i)
    {
        if (m_pMembers[i].IsDead())
            ++iDead;
    }
    return static_cast<float>(m_iCount - iDead) / static_cast<float>(m_iCount);
}

// Each living leader gives rage to the other members within the "Leader" weapon's maximum range,
// counted in columns plus rows. The effects add up: a unit near two leaders is raised twice, and
// two leaders in reach raise each other.
void CTeam::ApplyLeaderAura()
{
    const CWeapon* pLeader = FindWeapon(g_pMechDefinitions, "Leader");
    if (pLeader == NULL)
        return;
    const CLevelMap* pMap = g_pLevelManager != NULL ? g_pLevelManager->m_pMap : NULL;
    for (int i = 0; i < m_iCount; ++i)
    {
        const CMech* pLeaderMech = m_pMembers[i].GetMech();
        if (!pLeaderMech->m_bSkillLeader || pLeaderMech->m_iHP < 1)
            continue;
        for (int j = 0; j < m_iCount; ++j)
        {
            if (j == i)
                continue;
            CTeamMember& member = m_pMembers[j];
            CMech* pMech = member.GetMech();
            int iDistance = abs(pMech->m_iColumn - pLeaderMech->m_iColumn) + abs(pMech->m_iRow - pLeaderMech->m_iRow);
            if (iDistance > pLeader->m_iMaxRange)
                continue;
            // Capped before the add: a deployment may start a unit at any rage.
            pMech->m_iRP = pMech->m_iRP > 100 - AURA_RAGE ? 100 : pMech->m_iRP + AURA_RAGE;
            int iElevation = pMap != NULL ? pMap->GetElevation(pMech->m_iColumn, pMech->m_iRow) : 0;
            g_pApp->m_LevelScript.AddCommand(CMD_ShowPopup, false, AURA_RAGE, pMech->m_iColumn, pMech->m_iRow,
                                             iElevation + 5, 255, 255, 0);
            const D3DXVECTOR3 vPosition = CellCentre(pMap, pMech->m_iColumn, pMech->m_iRow);
            member.FxLeader(vPosition.x, vPosition.y, vPosition.z);
        }
    }
}

CTeamMember* CTeam::FindMemberByName(const char* pszName) const
{
    if (pszName == NULL)
        return NULL;
    for (int i = 0; i < m_iCount; ++i)
    {
        if (m_pMembers[i].GetMech()->m_strName == pszName)
            return &m_pMembers[i];
    }
    return NULL;
}

CTeamMember* CTeam::GetMember(int iIndex) const
{
    return (iIndex >= 0 && iIndex < m_iCount) ? &m_pMembers[iIndex] : NULL;
}

// An empty side passes even without a map; a side with units fails when the map is null.
bool CTeam::AllMembersOnMap(const CLevelMap* pMap) const
{
    for (int i = 0; i < m_iCount; ++i)
    {
        const CMech* pMech = m_pMembers[i].GetMech();
        if (pMap == NULL || !pMap->IsInside(pMech->m_iColumn, pMech->m_iRow))
            return false;
    }
    return true;
}
