#pragma once

#include "battle/GoalEntry.h"
#include "battle/Mech.h"
#include "core/object.h"

#include <d3dx9math.h>

#include <utility>

class CLevelMap;
class CTeam;
class CTeamMember;
class CWeapon;
struct SearchNode;

// The computer player's current target for a unit and its kind.
class CObjective : public CObject
{
public:
    CObjective() : m_pTarget(NULL), m_iKind(0) {}
    virtual ~CObjective() {}

    CTeamMember* m_pTarget;
    int m_iKind; // 0 attack, 1 support
};

// One unit of a side: its stats and its state of the turn.
class CTeamMember : public CObject
{
public:
    CTeamMember();
    virtual ~CTeamMember();

    // ---- turn state
    void BeginTurn();
    bool MoveToTile(int iColumn, int iRow);
    void UndoMove();
    void SetMoved() { m_bMoved = true; }
    void SetAttacked() { m_bAttacked = true; }
    void RestoreHP();
    void RestoreRP();
    void ResetRP();
    void SetFacing(int iFacing);

    int GetWeaponRange() const;
    // Centre of the unit's cell at its elevation, from the level controller's map.
    D3DXVECTOR3 GetTileCenter() const;

    // ---- read accessors
    CMech* GetMech() const { return m_pMech; }
    CTeam* GetTeam() const { return m_pTeam; }
    const char* GetUnitName() const { return m_pMech->m_strName.c_str(); }
    int GetColumn() const { return m_pMech->m_iColumn; }
    int GetRow() const { return m_pMech->m_iRow; }
    int GetFacing() const { return m_pMech->m_iFacing; }
    int GetMoveRange() const { return m_pMech->m_iMove; }
    int GetHP() const { return m_pMech->m_iHP; }
    int GetMaxHP() const { return m_pMech->m_iMaxHP; }
    int GetRP() const { return m_pMech->m_iRP; }
    CWeapon* GetPrimaryWeapon() const { return m_pMech->m_pPrimaryWeapon; }
    CWeapon* GetSpecialWeapon() const { return m_pMech->m_pSpecialWeapon; }
    bool HasMoved() const { return m_bMoved; }
    bool HasAttacked() const { return m_bAttacked; }
    bool IsDead() const { return m_pMech->m_iHP < 1; }

    // ---- tile search (TileSearch.cpp)
    SearchNode* SearchTiles(CLevelMap* pMap, int iGoalColumn, int iGoalRow, CTeam* pBlockingTeam, bool bLimitByMove,
                            bool bFlood);
    int GetMoveTiles(CLevelMap* pMap, SearchNode** ppOut, CTeam* pBlockingTeam);
    bool NodeListContains(int iColumn, int iRow, SearchNode* pList);
    SearchNode* FindNodeAndPrev(SearchNode* pNode, SearchNode* pList, SearchNode** ppPrev);
    SearchNode* LowestCostNode(SearchNode* pList);
    void FreeNodeList(SearchNode* pList);

    // ---- combat rules (CombatRules.cpp)
    int GetTargetTiles(CLevelMap* pMap, SearchNode** ppOut, CWeapon* pWeapon, int iColumn, int iRow, int iFacing);
    int GetAreaTiles(CLevelMap* pMap, SearchNode** ppOut, CWeapon* pWeapon, std::pair<int, int> Cell, bool bIntoBuffer,
                     SearchNode* pBuffer);
    int HitChance(CMech* pTarget, CWeapon* pWeapon);
    int HitChanceAgainst(CTeamMember* pTarget, CWeapon* pWeapon);
    bool IsSideOn(CMech* pTarget);
    bool IsSameFacing(CMech* pTarget);
    int ComputeDamage(CWeapon* pWeapon, CMech* pTarget);
    void Promote();
    bool Attack(CLevelMap* pMap, std::pair<int, int> Cell, CWeapon* pWeapon, CTeam* pOtherTeam);

    // ---- attack effect sequences (TeamMember_Effects.cpp): each posts its
    // particle, force and wait commands at P (a muzzle or a cell).
    void FxMuzzleBlast(float x, float y, float z);
    void FxMuzzleBlast2(float x, float y, float z);
    void FxThermite(float x, float y, float z);
    void FxImplode(float x, float y, float z);
    void FxEnergyDischarge(float x, float y, float z);
    void FxExplosion(float x, float y, float z);
    void FxShockwave(float x, float y, float z);
    void FxMushroomCloud(float x, float y, float z);
    void FxBigExplosion(float x, float y, float z);
    void FxAirStrike(float x, float y, float z);
    void FxRandomEnergy(float x, float y, float z);
    void FxSuperCharge(float x, float y, float z);
    void FxLeader(float x, float y, float z);
    void FxRepair(float x, float y, float z);
    void FxPlasmaBlast(float x, float y, float z);
    void FxGrenade(float x, float y, float z);
    void FxPowerFist(float x, float y, float z);
    void FxBurstShot(float x, float y, float z);
    void FxFireBlast(float x, float y, float z);
    void FxMortar(float x, float y, float z, std::pair<int, int> TargetCell);
    void FxAssaultHit(float x, float y, float z, int iFacing);
    // ---- the computer player (TeamMember_AI.cpp)
    // The special weapon at exactly 100 rage, else the primary one.
    CWeapon* WeaponOfTheMoment() const;
    int TravelCost(const CTeamMember* pOther) const;
    // The living unit of the side with the lowest travel cost; null when none lives.
    CTeamMember* NearestAliveMember(const CTeam& side) const;
    // Cells from which the weapon's area reaches a unit of a side (its own
    // side, or the opponent's), in reverse order of collection; caller frees.
    int GetAttackPositions(CLevelMap* pMap, SearchNode** ppOut, CWeapon* pWeapon, bool bAroundOwnSide);
    void ChooseGoal(CTeam* pSide, GoalEntry** apGoalLists);
    void PickSupportTarget(CTeam* pSide);
    void PickRandomTarget(CTeam* pSide);
    float GoalScore(const GoalEntry& goal) const;
    float GoalDistance(const GoalEntry& goal) const;
    static int IndexOfMax(const float* pfScores, int iCount);
    static int GoalListToArray(GoalEntry* pHead, GoalEntry** ppOut, int iMax);
    void RequestGoal(GoalEntry& goal, float fScore);

    CMech* m_pMech; // owned
    bool m_bMoved;
    bool m_bAttacked;
    CTeam* m_pTeam;
    int m_iStartColumn; // the cell and facing an undo returns to
    int m_iStartRow;
    int m_iStartFacing;
    CObjective m_Objective;
    GoalEntry m_Goal;
    int* m_piGoalLists; // owned
    int m_iGoalListCount;
    bool m_bNoGoalRequests;
};

bool IsCellInNodeArray(int iColumn, int iRow, int iCount, const SearchNode* pCells);
// The first of the target's four neighbours that is in the list, else the
// entry nearest the target; (-1, -1) for no target or an empty list.
std::pair<int, int> ChooseCellNearTarget(int iCount, const SearchNode* pCells, const CTeamMember* pTarget);
bool CanHitFromCell(CTeamMember* pAttacker, const CTeamMember* pTarget, CLevelMap* pMap, std::pair<int, int> Cell);
// The first best-scoring cell, or (-1, -1) when no cell scores above 0.
std::pair<int, int> ChooseBestAttackCell(int iCount, const SearchNode* pCells, CTeamMember* pAttacker,
                                         const CTeam& ownSide, const CTeam& otherSide, CLevelMap* pMap);
int GetBestAttackScore(int iCount, const SearchNode* pCells, CTeamMember* pAttacker, const CTeam& ownSide,
                       const CTeam& otherSide, CLevelMap* pMap);
