#include "battle/TeamMember.h"

#include "battle/LevelManager.h"
#include "battle/LevelScript.h"
#include "battle/ScriptCommand.h"
#include "battle/Weapon.h"
#include "core/CMyD3DApplication.h"

#include <windows.h>

// The goal list starts as a single entry of 0, so the pointer is valid from the start; the
// destructor frees it along with the mech.
CTeamMember::CTeamMember()
    : m_pMech(NULL), m_bMoved(false), m_bAttacked(false), m_pTeam(NULL), m_iStartColumn(-1), m_iStartRow(-1),
      m_iStartFacing(0), m_piGoalLists(new int[1]), m_iGoalListCount(1), m_bNoGoalRequests(false)
{
    m_Goal.m_iKind = 0;
    m_Goal.m_iLimit = 0;
    m_Goal.m_fWeight = 0.0f;
    m_Goal.m_pTarget = NULL;
    m_Goal.m_iOwnerId = 0;
    m_Goal.m_pOwner = NULL;
    m_Goal.m_pRequests = NULL;
    m_Goal.m_iGranted = 0;
    m_Goal.m_pNext = NULL;
    m_piGoalLists[0] = 0;
}

CTeamMember::~CTeamMember()
{
    delete m_pMech;
    delete[] m_piGoalLists;
}

void CTeamMember::BeginTurn()
{
    if (IsDead())
        return;
    m_bMoved = false;
    m_bAttacked = false;
    m_iStartColumn = m_pMech->m_iColumn;
    m_iStartRow = m_pMech->m_iRow;
    // Also here, so that undoing a move in place never restores a stale facing.
    m_iStartFacing = m_pMech->m_iFacing;
    // The standing cycle of a unit that can act.
    g_pApp->m_LevelScript.AddCommand(CMD_AnimWalk, true, reinterpret_cast<intptr_t>(GetUnitName()));
}

bool CTeamMember::MoveToTile(int iColumn, int iRow)
{
    // A second move in the same turn is refused until UndoMove or BeginTurn clears the flag. The
    // target tile itself is not checked here.
    if (m_bMoved)
        return false;
    m_pMech->SetTile(iColumn, iRow);
    m_bMoved = true;
    return true;
}

// Leaves the attack flag alone, so undoing a move does not give back an attack.
void CTeamMember::UndoMove()
{
    m_pMech->SetTile(m_iStartColumn, m_iStartRow);
    m_pMech->m_iFacing = m_iStartFacing;
    m_bMoved = false;
}

void CTeamMember::RestoreHP()
{
    m_pMech->m_iHP = m_pMech->m_iMaxHP;
}

void CTeamMember::RestoreRP()
{
    m_pMech->m_iRP = m_pMech->m_iMaxRP;
}

void CTeamMember::ResetRP()
{
    m_pMech->m_iRP = 0;
}

// Facings index four-entry tables everywhere; anything else is ignored.
void CTeamMember::SetFacing(int iFacing)
{
    if (iFacing >= 0 && iFacing <= 3)
        m_pMech->m_iFacing = iFacing;
}

// A unit without the weapon (an unknown name in the data) has no range.
int CTeamMember::GetWeaponRange() const
{
    // Only a rage of exactly 100 selects the special weapon; at 99 the primary one counts.
    const CWeapon* pWeapon = m_pMech->m_iRP == 100 ? m_pMech->m_pSpecialWeapon : m_pMech->m_pPrimaryWeapon;
    return pWeapon != NULL ? pWeapon->m_iMaxRange : 0;
}

D3DXVECTOR3 CTeamMember::GetTileCenter() const
{
    return CellCentre(g_pLevelManager != NULL ? g_pLevelManager->m_pMap : NULL, GetColumn(), GetRow());
}
