/*
 * Works out where a weapon reaches, which cells its blast covers, how likely it hits and how hard,
 * and carries out a whole attack. Attack ties these together: it posts the firing sequence,
 * collects the units under the blast pattern, then rolls, damages and rewards them one by one. Hit
 * points, rage and promotions change during the call, while animations, sounds, popups and waits
 * go to the level script's queue and play later, so the order of posting is the order seen. Sums
 * are made in long long and clamped, so extreme modifiers cannot overflow an int.
 */
#include "battle/LevelManager.h"
#include "battle/LevelMap.h"
#include "battle/LevelScript.h"
#include "battle/Mech.h"
#include "battle/MechWorldMatrix.h"
#include "battle/ScriptCommand.h"
#include "battle/SearchNode.h"
#include "battle/Team.h"
#include "battle/TeamMember.h"
#include "battle/Weapon.h"
#include "core/CMyD3DApplication.h"
#include "core/MusicManager.h"

#include <windows.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

typedef std::vector<std::pair<int, int>> CellList;

const intptr_t NO_SUFFIX = reinterpret_cast<intptr_t>("");
const intptr_t HIT_SUFFIX = reinterpret_cast<intptr_t>("Hit");

bool IsWeapon(const CWeapon* pWeapon, const char* pszName)
{
    // Weapons are told apart by name alone, so a renamed weapon loses its special rules and gets
    // the default firing sequence in Attack.
    return pWeapon != NULL && pWeapon->m_strName == pszName;
}

intptr_t Text(const char* psz)
{
    // Only the address goes into the argument word; no copy of the text is made here.
    return reinterpret_cast<intptr_t>(psz);
}

int ClampToInt(long long llValue)
{
    return static_cast<int>(llValue < INT_MIN ? INT_MIN : (llValue > INT_MAX ? INT_MAX : llValue));
}

SearchNode* NewNodeArray(const CellList& cells)
{
    // The caller owns the array and must release it with delete[]. An empty list still yields an
    // array of length zero, not null.
    SearchNode* pNodes = new SearchNode[cells.size()];
    for (size_t i = 0; i < cells.size(); ++i)
    {
        pNodes[i].m_iColumn = cells[i].first;
        pNodes[i].m_iRow = cells[i].second;
    }
    return pNodes;
}

void Hand(SearchNode** ppOut, const CellList& cells)
{
    // A caller that wants only the count passes null, and nothing is allocated.
    if (ppOut != NULL)
        *ppOut = NewNodeArray(cells);
}

void PostPopup(int iValue, int iColumn, int iRow, int iHeight, int iRed, int iGreen, int iBlue, bool bWait)
{
    // Values from 0 up are shown as numbers; -1 stands for a miss and -2 for a promotion.
    g_pApp->m_LevelScript.AddCommand(CMD_ShowPopup, bWait, iValue, iColumn, iRow, iHeight, iRed, iGreen, iBlue);
}

void PostWait(int iMilliseconds)
{
    // This delays the queue's playback, not the calling code.
    g_pApp->m_LevelScript.AddCommand(CMD_Wait, true, iMilliseconds);
}

// One promotion after a kill; the popup stands on the map the unit fights on.
void PromoteOn(CMech& mech, const CLevelMap* pMap)
{
    // The count stops at 3 and with it the rewards: three kills give +30 attack and +30 aim in
    // all, the third also the leader skill, and later ones nothing.
    if (mech.m_iKills >= 3)
        return;
    if (mech.m_iKills == 2)
    {
        mech.m_iKills = 3;
        mech.m_bSkillLeader = true;
    }
    else
        ++mech.m_iKills;
    mech.m_iAttackModifier = ClampToInt(static_cast<long long>(mech.m_iAttackModifier) + 10);
    mech.m_iAimModifier = ClampToInt(static_cast<long long>(mech.m_iAimModifier) + 10);
    int iElevation = pMap != NULL ? pMap->GetElevation(mech.m_iColumn, mech.m_iRow) : 0;
    PostPopup(-2, mech.m_iColumn, mech.m_iRow, iElevation + 5, 255, 0, 0, false);
}

int OppositeFacing(int iFacing)
{
    // The mask wraps the result into 0 to 3: facing 3 gives 5 and so 1.
    return (iFacing + 2) & 3;
}
} // namespace

// ---- where a weapon reaches

int CTeamMember::GetTargetTiles(CLevelMap* pMap, SearchNode** ppOut, CWeapon* pWeapon, int iColumn, int iRow,
                                int iFacing)
{
    CellList cells;
    if (pMap == NULL || pWeapon == NULL || pMap->GetWidth() <= 0)
    {
        Hand(ppOut, cells);
        return 0;
    }
    // A column or row of -2 and a facing of 4 stand for the unit's own, so a caller can also ask
    // about a place the unit has not reached yet.
    const int c0 = iColumn == -2 ? GetColumn() : iColumn;
    const int r0 = iRow == -2 ? GetRow() : iRow;
    const int f = iFacing == 4 ? GetFacing() : iFacing;
    const long long e0 = pMap->GetElevation(c0, r0);
    const long long llRange = static_cast<long long>(pWeapon->m_iMaxRange) + m_pMech->m_iRangeModifier;

    // The diamond of radius R around the unit, in its order, but only over the
    // map: cells outside it are never kept, and a huge range stays cheap.
    CellList candidates;
    // With the unit in column 1, a range of 3 and a map 10 wide, columns 0 to 4 are searched. A
    // negative range puts the first column past the last, and nothing is found.
    long long llFirstColumn = c0 - llRange < 0 ? 0 : c0 - llRange;
    long long llLastColumn = c0 + llRange > pMap->GetWidth() - 1 ? pMap->GetWidth() - 1 : c0 + llRange;
    for (long long c = llFirstColumn; c <= llLastColumn; ++c)
    {
        // What is left of the range after the column steps bounds the rows: at column distance 2
        // of range 3 only one row either way remains.
        long long k = llRange - std::llabs(c - c0);
        long long llFirstRow = r0 - k < 0 ? 0 : r0 - k;
        long long llLastRow = r0 + k > pMap->GetHeight() - 1 ? pMap->GetHeight() - 1 : r0 + k;
        for (long long r = llFirstRow; r <= llLastRow; ++r)
        {
            const CMapCell* pCell = pMap->GetCell(static_cast<int>(c), static_cast<int>(r));
            if (pCell == NULL || pCell->m_iElevation == -1 || !pCell->m_bPassable)
                continue;
            // Distance counts steps along columns and rows, not the straight line. With a minimum
            // range of 0 an omnidirectional weapon can reach the unit's own cell.
            if (std::llabs(c - c0) + std::llabs(r - r0) < pWeapon->m_iMinRange)
                continue;
            if (std::llabs(pCell->m_iElevation - e0) > pWeapon->m_iMaxHeight)
                continue;
            if (!pWeapon->m_bOmnidirectional)
            {
                // Facing 0 looks toward higher rows, 1 toward higher columns, 2 toward lower rows
                // and 3 toward lower columns. The strict comparisons leave out the unit's own
                // cell.
                bool bAhead = (f == 0 && c == c0 && r > r0) || (f == 1 && r == r0 && c > c0) ||
                              (f == 2 && c == c0 && r < r0) || (f == 3 && r == r0 && c < c0);
                if (!bAhead)
                    continue;
            }
            candidates.push_back(std::pair<int, int>(static_cast<int>(c), static_cast<int>(r)));
        }
    }

    const D3DXVECTOR3 vFrom = CellCentre(pMap, c0, r0, 2.0f);
    for (const std::pair<int, int>& cell : candidates)
    {
        const D3DXVECTOR3 vTo = CellCentre(pMap, cell.first, cell.second, 2.0f);
        // Sight is tested last, on the cells that passed everything else. Without a level manager
        // they all count as visible.
        if (g_pLevelManager == NULL || g_pLevelManager->HasLineOfSight(vFrom, vTo, true, NULL, NULL))
            cells.push_back(cell);
    }
    Hand(ppOut, cells);
    return static_cast<int>(cells.size());
}

// The pattern is drawn as the attacker sees it looking along its facing: the
// first row farthest ahead, the first column its leftmost.
int CTeamMember::GetAreaTiles(CLevelMap* pMap, SearchNode** ppOut, CWeapon* pWeapon, std::pair<int, int> Cell,
                              bool bIntoBuffer, SearchNode* pBuffer)
{
    CellList cells;
    const int iFacing = GetFacing();
    // A coordinate of -1 means no cell is aimed at. The facing must be 0 to 3, since the switch
    // below treats whatever is left over as 3.
    if (pMap != NULL && pWeapon != NULL && Cell.first != -1 && Cell.second != -1 && iFacing >= 0 && iFacing <= 3)
    {
        // Height is compared with the aimed cell, not with the attacker's, so a blast on a plateau
        // does not spill over a tall cliff.
        const long long llTargetElevation = pMap->GetElevation(Cell.first, Cell.second);
        for (int i = 0; i < 7; ++i)
        {
            for (int l = 0; l < 7; ++l)
            {
                long long c = static_cast<long long>(Cell.first) - 3 + l;
                long long r = static_cast<long long>(Cell.second) - 3 + i;
                if (c < INT_MIN || c > INT_MAX || r < INT_MIN || r > INT_MAX)
                    continue;
                const CMapCell* pCell = pMap->GetCell(static_cast<int>(c), static_cast<int>(r));
                if (pCell == NULL)
                    continue;
                if (std::llabs(pCell->m_iElevation - llTargetElevation) > pWeapon->m_iMaxHeight)
                    continue;
                if (pCell->m_iElevation == -1 || !pCell->m_bPassable)
                    continue;
                int iElement = 0;
                // Row 3, column 3 of the pattern falls on the aimed cell under every facing. For
                // facing 1 the cell one column farther on has l = 4 and i = 3 and reads
                // m_aiPattern[2][3], one row nearer the far edge.
                switch (iFacing)
                {
                case 0: iElement = pWeapon->m_aiPattern[6 - i][l]; break;
                case 1: iElement = pWeapon->m_aiPattern[6 - l][6 - i]; break;
                case 2: iElement = pWeapon->m_aiPattern[i][6 - l]; break;
                default: iElement = pWeapon->m_aiPattern[l][i]; break;
                }
                if (iElement != 0)
                    cells.push_back(std::pair<int, int>(static_cast<int>(c), static_cast<int>(r)));
            }
        }
    }
    // The buffer needs room for 49 nodes, as its size is not checked. In this mode ppOut is left
    // untouched; otherwise the caller gets an array to release.
    if (bIntoBuffer)
    {
        if (pBuffer == NULL)
            return 0;
        for (size_t i = 0; i < cells.size(); ++i)
        {
            pBuffer[i].m_iColumn = cells[i].first;
            pBuffer[i].m_iRow = cells[i].second;
        }
    }
    else
        Hand(ppOut, cells);
    return static_cast<int>(cells.size());
}

// ---- numbers

bool CTeamMember::IsSideOn(CMech* pTarget)
{
    if (pTarget == NULL || pTarget == m_pMech)
        return false;
    // Facings are a ring, so 0 and 3 differ by 3 yet are neighbours. A difference of 2 means
    // opposite facings and is not side-on.
    int iDifference = std::abs(pTarget->m_iFacing - m_pMech->m_iFacing);
    return iDifference == 1 || iDifference == 3;
}

bool CTeamMember::IsSameFacing(CMech* pTarget)
{
    // For a target straight ahead, an equal facing means its back is turned to the attacker.
    return pTarget != NULL && pTarget != m_pMech && pTarget->m_iFacing == m_pMech->m_iFacing;
}

int CTeamMember::HitChance(CMech* pTarget, CWeapon* pWeapon)
{
    if (pTarget == NULL || pWeapon == NULL)
        return 0;
    // For example 65, less 25 for a dodging target, plus 25 for a directional weapon from the
    // side, plus 10 for one promotion gives 75.
    long long llChance = m_pMech->m_bSkillAim ? 90 : 65;
    if (pTarget->m_bSkillDodge && !IsWeapon(pWeapon, "Repair") && !IsWeapon(pWeapon, "Super_Charge"))
        llChance -= 25;
    if (!pWeapon->m_bOmnidirectional && (IsSideOn(pTarget) || IsSameFacing(pTarget)))
        llChance += 25;
    llChance += m_pMech->m_iAimModifier;
    return static_cast<int>(llChance < 0 ? 0 : (llChance > 100 ? 100 : llChance));
}

int CTeamMember::HitChanceAgainst(CTeamMember* pTarget, CWeapon* pWeapon)
{
    return pTarget != NULL ? HitChance(pTarget->GetMech(), pWeapon) : 0;
}

int CTeamMember::ComputeDamage(CWeapon* pWeapon, CMech* pTarget)
{
    if (pWeapon == NULL || pTarget == NULL)
        return 0;
    // A weapon damage of 50 from behind becomes 62, armour brings it to 47 and an attack modifier
    // of 10 to 57. Negative weapon damage heals, and armour leaves it alone.
    long long llDamage = pWeapon->m_iDamage;
    // From behind: a quarter more, truncated toward zero.
    if (!pWeapon->m_bOmnidirectional && IsSameFacing(pTarget))
        llDamage = llDamage * 5 / 4;
    if (pTarget->m_bSkillArmour && pWeapon->m_iDamage > 0)
        llDamage -= 15;
    llDamage += m_pMech->m_iAttackModifier;
    return ClampToInt(llDamage);
}

void CTeamMember::Promote()
{
    // Attack calls PromoteOn directly with its own map; this entry uses the level's map, if there
    // is one.
    PromoteOn(*m_pMech, g_pLevelManager != NULL ? g_pLevelManager->m_pMap : NULL);
}

// ---- the attack: every number changes at once; the queue plays the
// sequence afterwards

bool CTeamMember::Attack(CLevelMap* pMap, std::pair<int, int> Cell, CWeapon* pWeapon, CTeam* pOtherTeam)
{
    // A refused attack changes nothing and posts nothing. Past this point the attack is spent,
    // even if it hits nobody.
    if (m_bAttacked || pWeapon == NULL)
        return false;
    SetAttacked();

    CMusicManager& music = CMusicManager::GetInstance();
    const intptr_t iName = Text(GetUnitName());
    const intptr_t iWeaponName = Text(pWeapon->m_strName.c_str());
    const D3DXVECTOR3 vTarget = CellCentre(pMap, Cell.first, Cell.second);
    D3DXVECTOR3 vMuzzle;
    {
        // Where its robot stands now, or its cell's centre without one.
        D3DXVECTOR3 vRobot = GetTileCenter();
        if (const CAMech* pRobot = g_pApp->m_MechManager.FindByMember(this))
            pRobot->GetPosition(&vRobot);
        D3DXMATRIX world;
        MakeMechWorldMatrix(&world, vRobot.x, vRobot.z, vRobot.y, GetFacing());
        // The muzzle is a fixed point of the robot model; the world matrix turns it with the
        // facing and moves it to the robot's place.
        const D3DXVECTOR3 vModelMuzzle(-0.72f, 3.052f, -1.547f);
        D3DXVec3TransformCoord(&vMuzzle, &vModelMuzzle, &world);
    }

    g_pApp->m_LevelScript.AddCommand(CMD_AnimRaiseWeapon, true, iName);
    g_pApp->m_LevelScript.AddCommand(CMD_PlaySound, false, iWeaponName, NO_SUFFIX);

    // The shot.
    bool bHitSoundPosted = true;
    auto Fire = [&]() { g_pApp->m_LevelScript.AddCommand(CMD_AnimFireWeapon, false, iName); };
    auto HitSound = [&](bool bWait) {
        g_pApp->m_LevelScript.AddCommand(CMD_PlaySound, bWait, iWeaponName, HIT_SUFFIX);
    };
    if (IsWeapon(pWeapon, "Thermite_Cannon"))
    {
        // The waits between the posts are the timeline of the shot, so moving a line changes what
        // is seen when.
        Fire();
        FxThermite(vMuzzle.x, vMuzzle.y, vMuzzle.z);
        bHitSoundPosted = false;
    }
    else if (IsWeapon(pWeapon, "Thermal_Blast"))
    {
        Fire();
        PostWait(500);
        FxFireBlast(vTarget.x, vTarget.y, vTarget.z);
        bHitSoundPosted = false;
    }
    else if (IsWeapon(pWeapon, "Grenade"))
    {
        Fire();
        PostWait(500);
        FxMuzzleBlast2(vMuzzle.x, vMuzzle.y, vMuzzle.z);
        PostWait(2000);
        FxGrenade(vTarget.x, vTarget.y, vTarget.z);
        HitSound(false);
    }
    else if (IsWeapon(pWeapon, "Power_Fist"))
    {
        Fire();
        PostWait(500);
        FxPowerFist(vMuzzle.x, vMuzzle.y, vMuzzle.z);
        bHitSoundPosted = false;
    }
    else if (IsWeapon(pWeapon, "Burst_Shot"))
    {
        Fire();
        PostWait(500);
        FxBurstShot(vMuzzle.x, vMuzzle.y, vMuzzle.z);
        bHitSoundPosted = false;
    }
    else if (IsWeapon(pWeapon, "Plasma_Cannon"))
    {
        Fire();
        PostWait(500);
        FxPlasmaBlast(vMuzzle.x, vMuzzle.y, vMuzzle.z);
        bHitSoundPosted = false;
    }
    else if (IsWeapon(pWeapon, "Howitzer"))
    {
        Fire();
        PostWait(500);
        FxMuzzleBlast2(vMuzzle.x, vMuzzle.y, vMuzzle.z);
        FxMortar(vMuzzle.x, vMuzzle.y, vMuzzle.z, Cell);
        HitSound(false);
    }
    else if (IsWeapon(pWeapon, "Air_Strike"))
    {
        g_pApp->m_LevelScript.AddCommand(CMD_PlaySound, true, Text("Air_Strike"), NO_SUFFIX);
        PostWait(4000);
        HitSound(true);
        PostWait(700);
        FxAirStrike(vTarget.x, vTarget.y, vTarget.z);
    }
    else if (IsWeapon(pWeapon, "Assault_Rifle"))
    {
        // The three flashes come 400, 550 and 700 milliseconds after the shot starts; the damage
        // loop spaces the three impacts by the same 150.
        Fire();
        PostWait(400);
        FxMuzzleBlast(vMuzzle.x, vMuzzle.y, vMuzzle.z);
        PostWait(150);
        FxMuzzleBlast(vMuzzle.x, vMuzzle.y, vMuzzle.z);
        PostWait(150);
        FxMuzzleBlast(vMuzzle.x, vMuzzle.y, vMuzzle.z);
        bHitSoundPosted = false;
    }
    else if (IsWeapon(pWeapon, "Energy_Discharge"))
    {
        // The charging effects are posted before the firing animation, so they lead it.
        FxRandomEnergy(vMuzzle.x, vMuzzle.y, vMuzzle.z);
        FxImplode(vMuzzle.x, vMuzzle.y, vMuzzle.z);
        Fire();
        PostWait(500);
        HitSound(true);
        FxEnergyDischarge(vMuzzle.x, vMuzzle.y, vMuzzle.z);
    }
    else if (IsWeapon(pWeapon, "Super_Charge"))
    {
        // This and Repair play no firing animation and put their effect on the aimed cell instead
        // of the muzzle.
        FxSuperCharge(vTarget.x, vTarget.y, vTarget.z);
        bHitSoundPosted = false;
    }
    else if (IsWeapon(pWeapon, "Repair"))
    {
        FxRepair(vTarget.x, vTarget.y, vTarget.z);
        bHitSoundPosted = false;
    }
    else
    {
        Fire();
        PostWait(500);
        FxMuzzleBlast2(vMuzzle.x, vMuzzle.y, vMuzzle.z);
        bHitSoundPosted = false;
    }

    g_pApp->m_LevelScript.AddCommand(CMD_AnimLowerWeapon, true, iName);
    // A unit that has not moved yet goes back to its walk animation.
    if (!m_bMoved)
        g_pApp->m_LevelScript.AddCommand(CMD_AnimWalk, true, iName);

    // Who is hit: allies, and the attacker itself, like enemies.
    SearchNode aArea[49];
    const int iAreaCount = GetAreaTiles(pMap, NULL, pWeapon, Cell, true, aArea);
    std::vector<CTeamMember*> hits;
    for (int i = 0; i < iAreaCount; ++i)
    {
        // The attacker's own team is asked first, and a cell yields at most one unit. The list is
        // complete before any damage, so a death in the loop below does not change who is struck.
        CTeamMember* pUnit = m_pTeam != NULL ? m_pTeam->AliveMemberAtTile(aArea[i].m_iColumn, aArea[i].m_iRow) : NULL;
        if (pUnit == NULL && pOtherTeam != NULL)
            pUnit = pOtherTeam->AliveMemberAtTile(aArea[i].m_iColumn, aArea[i].m_iRow);
        if (pUnit != NULL)
            hits.push_back(pUnit);
    }
    // Rage is gained once per attack with a unit in the area, however many there are and even if
    // every roll misses. From 90 a gain of 20 stops at 100.
    if (!hits.empty())
    {
        long long llRage = static_cast<long long>(m_pMech->m_iRP) + m_pMech->m_iRagePerAttack;
        m_pMech->m_iRP = ClampToInt(llRage > 100 ? 100 : llRage);
    }

    const bool bNeverMisses =
        IsWeapon(pWeapon, "Energy_Discharge") || IsWeapon(pWeapon, "Air_Strike") || IsWeapon(pWeapon, "Super_Charge");
    for (size_t i = 0; i < hits.size(); ++i)
    {
        CTeamMember* pUnit = hits[i];
        CMech& target = *pUnit->GetMech();
        // Only the last unit's popup carries the wait flag.
        const bool bLast = i + 1 == hits.size();
        const int c = target.m_iColumn;
        const int r = target.m_iRow;
        const int iHeight = (pMap != NULL ? pMap->GetElevation(c, r) : 0) + 5;

        if (!bNeverMisses)
        {
            int iChance = HitChance(&target, pWeapon);
            int iRoll = CrtRand() % 100;
            // The roll runs from 0 to 99, so a chance of 100 cannot miss.
            if (iRoll > iChance)
            {
                PostPopup(-1, c, r, iHeight, 255, 0, 0, bLast);
                // A miss skips damage, hit sound, the target's rage and the 250 millisecond pause.
                continue;
            }
        }

        const int iOpposite = OppositeFacing(GetFacing());
        if (IsWeapon(pWeapon, "Assault_Rifle"))
        {
            D3DXVECTOR3 vBase = CellCentre(pMap, c, r) + D3DXVECTOR3(0.0f, 3.0f, 0.0f);
            for (int iRound = 0; iRound < 3; ++iRound)
            {
                if (iRound > 0)
                    PostWait(150);
                // Each impact is scattered by 0 to 0.9 along each axis. Separate statements fix
                // the order of the draws, which C++ leaves open for function arguments.
                int d1 = CrtRand() % 10;
                int d2 = CrtRand() % 10;
                int d3 = CrtRand() % 10;
                const D3DXVECTOR3 vHit = vBase + D3DXVECTOR3(d3 / 10.0f, d2 / 10.0f, d1 / 10.0f);
                FxAssaultHit(vHit.x, vHit.y, vHit.z, iOpposite);
            }
        }
        else if (IsWeapon(pWeapon, "Plasma_Cannon") || IsWeapon(pWeapon, "Burst_Shot"))
        {
            const D3DXVECTOR3 vHit = CellCentre(pMap, c, r) + D3DXVECTOR3(0.0f, 3.0f, 0.0f);
            FxAssaultHit(vHit.x, vHit.y, vHit.z, iOpposite);
        }

        // Chance and damage are worked out unit by unit, so a promotion earned on one target
        // already counts against the next ones in the same blast.
        const int iDamage = ComputeDamage(pWeapon, &target);
        if (!bHitSoundPosted)
            HitSound(false);
        // The number shown is the size of the change; a negative one would
        // read as a huge number or as the miss and level-up words.
        const int iShown = ClampToInt(std::llabs(static_cast<long long>(iDamage)));
        // The colour follows the sign of the weapon's own damage: green for healing, red for the
        // rest.
        if (pWeapon->m_iDamage < 0)
            PostPopup(iShown, c, r, iHeight, 0, 255, 0, bLast);
        else
            PostPopup(iShown, c, r, iHeight, 255, 0, 0, bLast);
        if (!bLast)
            PostWait(250);

        // Kept for the music, which gets the damage as a share of the hit points before the blow:
        // 20 off 80 sends 0.25.
        const int iHPBefore = target.m_iHP;
        target.m_iHP = ClampToInt(static_cast<long long>(target.m_iHP) - iDamage);
        long long llRage = static_cast<long long>(target.m_iRP) + pWeapon->m_iRageToTarget;
        music.OnGameEvent(MUSIC_Intensity, static_cast<float>(iDamage) / static_cast<float>(iHPBefore));
        target.m_iRP = ClampToInt(llRage > 100 ? 100 : llRage);
        // Healing is cut here, after the subtraction: 95 of 100 with a damage of -20 gives 115 and
        // then 100.
        if (target.m_iHP > target.m_iMaxHP)
            target.m_iHP = target.m_iMaxHP;

        if (target.m_iHP < 1)
        {
            // Overkill is dropped, so hit points do not stay below 0.
            target.m_iHP = 0;
            g_pApp->m_LevelScript.AddCommand(CMD_AnimDeath, false, Text(pUnit->GetUnitName()));
            PromoteOn(*m_pMech, pMap);
            g_pApp->m_LevelScript.AddCommand(CMD_PlaySound, false, Text("Death"), NO_SUFFIX);
            // The attacker's side picks the event, and the value is the share of the other team
            // still alive, read after the fallen unit's hit points are set to 0. Without another
            // team it is 0.
            if (m_pTeam != NULL && m_pTeam->m_bPlayerSide)
                music.OnGameEvent(MUSIC_EnemyShare, pOtherTeam != NULL ? pOtherTeam->AliveFraction() : 0.0f);
            else if (m_pTeam != NULL)
                music.OnGameEvent(MUSIC_PlayerShare, pOtherTeam != NULL ? pOtherTeam->AliveFraction() : 0.0f);
        }
    }
    return true;
}
