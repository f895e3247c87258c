#pragma once

#include "core/object.h"

#include <utility>

class CLevelMap;
class CMechDefinitions;
class CTeamMember;
class CWordReader;

// One side of the battle and its units.
class CTeam : public CObject
{
public:
    // Far more units than any level holds; a larger count is a damaged file.
    enum
    {
        MAX_MEMBERS = 256
    };

    CTeam();
    virtual ~CTeam();

    bool LoadDeployment(const char* pszFileName, CMechDefinitions* pDefinitions);
    void DeleteMembers();

    void BeginTurn();
    CTeamMember* FirstUnmovedMember() const;
    CTeamMember* FirstUnattackedMember() const;
    CTeamMember* CycleMember(CTeamMember* pCurrent, bool bForward) const;
    CTeamMember* MemberAtTile(int iColumn, int iRow) const;
    CTeamMember* MemberAt(std::pair<int, int> Cell) const { return MemberAtTile(Cell.first, Cell.second); }
    CTeamMember* AliveMemberAtTile(int iColumn, int iRow) const;
    CTeamMember* AliveMemberAt(std::pair<int, int> Cell) const { return AliveMemberAtTile(Cell.first, Cell.second); }
    float AliveFraction() const;
    void ApplyLeaderAura();

    // The first member, in array order, with exactly this unit name.
    CTeamMember* FindMemberByName(const char* pszName) const;
    int GetCount() const { return m_iCount; }
    CTeamMember* GetMember(int iIndex) const;
    // Every unit stands on a cell inside the map (the level manager checks
    // this once the map is read).
    bool AllMembersOnMap(const CLevelMap* pMap) const;

    int m_iCount;
    CTeamMember* m_pMembers; // one array of m_iCount members
    bool m_bPlayerSide;
    CTeam* m_pOpponent;

private:
    bool ReadMembers(CWordReader& reader, CMechDefinitions* pDefinitions);
};
