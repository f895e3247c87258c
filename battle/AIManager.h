#pragma once

#include "battle/GoalEntry.h"

#include <cstddef>

class CTeamMember;

struct GoalRequest
{
    float m_fScore;
    CTeamMember* m_pMember;
    GoalRequest* m_pNext;
};

// The computer player's goal board: goals that units may ask for, granted
// once per frame up to each goal's limit. The battle offers none.
class CAIManager
{
public:
    CAIManager() : m_apGoalLists{NULL, NULL} {}
    virtual ~CAIManager();

    GoalEntry** GetGoalLists() { return m_apGoalLists; }
    void UpdateGoals();
    void ApplyGoal(CTeamMember* pMember, const GoalEntry& goal);
    GoalEntry* CreateGoal(int iKind, int iLimit, CTeamMember* pTarget, float fWeight, int iOwnerId,
                          CTeamMember* pOwner);
    // Index 0 or 1; the board owns the entry from then on.
    void AddGoal(int iList, GoalEntry* pGoal);
    void Clear();

    GoalEntry* m_apGoalLists[2];

    CAIManager(const CAIManager&) = delete;
    CAIManager& operator=(const CAIManager&) = delete;
};

void DeleteGoalRequests(GoalEntry& goal);
