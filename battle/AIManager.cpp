/*
 * Holds two linked lists of goals and hands each goal to the units that requested it. A goal is
 * made by CreateGoal, belongs to the board after AddGoal, and is freed by UpdateGoals or Clear.
 * UpdateGoals grants requests through ApplyGoal.
 */
#include "battle/AIManager.h"

#include "battle/TeamMember.h"

void DeleteGoalRequests(GoalEntry& goal)
{
    while (goal.m_pRequests != NULL)
    {
        GoalRequest* pNext = goal.m_pRequests->m_pNext;
        delete goal.m_pRequests;
        goal.m_pRequests = pNext;
    }
}

CAIManager::~CAIManager()
{
    Clear();
}

void CAIManager::Clear()
{
    // Taking the heads by reference leaves both lists null, so the board can be used again.
    for (GoalEntry*& pHead : m_apGoalLists)
    {
        while (pHead != NULL)
        {
            GoalEntry* pNext = pHead->m_pNext;
            DeleteGoalRequests(*pHead);
            delete pHead;
            pHead = pNext;
        }
    }
}

GoalEntry* CAIManager::CreateGoal(int iKind, int iLimit, CTeamMember* pTarget, float fWeight, int iOwnerId,
                                  CTeamMember* pOwner)
{
    GoalEntry* pGoal = new GoalEntry;
    pGoal->m_iKind = iKind;
    pGoal->m_iLimit = iLimit;
    pGoal->m_fWeight = fWeight;
    pGoal->m_pTarget = pTarget;
    pGoal->m_iOwnerId = iOwnerId;
    pGoal->m_pOwner = pOwner;
    pGoal->m_pRequests = NULL;
    pGoal->m_iGranted = 0;
    pGoal->m_pNext = NULL;
    return pGoal;
}

void CAIManager::AddGoal(int iList, GoalEntry* pGoal)
{
    if (pGoal == NULL)
        return;
    // A bad index destroys the goal, so the caller must not use the pointer after this call in
    // either case.
    if (iList < 0 || iList > 1)
    {
        DeleteGoalRequests(*pGoal);
        delete pGoal;
        return;
    }
    pGoal->m_pNext = m_apGoalLists[iList];
    m_apGoalLists[iList] = pGoal;
}

void CAIManager::ApplyGoal(CTeamMember* pMember, const GoalEntry& goal)
{
    if (pMember == NULL)
        return;
    // Overwrites what the member had, so when several goals are granted to it in one pass, the
    // last one applied stays.
    pMember->m_Goal.m_iKind = goal.m_iKind;
    pMember->m_Goal.m_fWeight = goal.m_fWeight;
    pMember->m_Goal.m_pTarget = goal.m_pTarget;
    pMember->m_Objective.m_iKind = goal.m_iKind;
    pMember->m_Objective.m_pTarget = goal.m_pTarget;
}

void CAIManager::UpdateGoals()
{
    for (GoalEntry*& pHead : m_apGoalLists)
    {
        // ppLink points at the link leading to the current goal, so unlinking the head needs no
        // special case.
        GoalEntry** ppLink = &pHead;
        while (*ppLink != NULL)
        {
            GoalEntry* pGoal = *ppLink;
            bool bRemove = pGoal->m_pOwner != NULL && pGoal->m_pOwner->GetHP() < 1;
            if (!bRemove)
            {
                // m_iGranted carries over between passes: with limit 2, one grant so far and three
                // requests, only the first request is granted and the goal is removed.
                for (GoalRequest* p = pGoal->m_pRequests; p != NULL && pGoal->m_iGranted < pGoal->m_iLimit;
                     p = p->m_pNext)
                {
                    ApplyGoal(p->m_pMember, *pGoal);
                    ++pGoal->m_iGranted;
                }
                bRemove = pGoal->m_iGranted >= pGoal->m_iLimit;
            }
            // Requests last for one pass, granted or not; a unit left out has to ask again.
            DeleteGoalRequests(*pGoal);
            if (bRemove)
            {
                *ppLink = pGoal->m_pNext;
                delete pGoal;
            }
            else
            {
                ppLink = &pGoal->m_pNext;
            }
        }
    }
}
