#pragma once

class CTeamMember;
struct GoalRequest;

// One goal of the computer player's goal board, and a unit's own goal.
struct GoalEntry
{
    int m_iKind;  // 0 attack, 1 support
    int m_iLimit; // how many units may be granted it
    float m_fWeight;
    CTeamMember* m_pTarget;
    int m_iOwnerId; // object ID of the unit that offers it
    CTeamMember* m_pOwner;
    GoalRequest* m_pRequests; // newest first
    int m_iGranted;
    GoalEntry* m_pNext;
};
