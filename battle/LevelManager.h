#pragma once

#include "LevelMap.h"
#include "Team.h"
#include "object.h"

#include <d3dx9math.h>

class CTeamMember;

// The battle's controller: it owns the level map and both sides.
class CLevelManager : public CObject
{
public:
    CLevelManager();
    virtual ~CLevelManager();

    // (2 column + 1, elevation, 2 row + 1); a cell outside the map stands at 0.
    D3DXVECTOR3 GetCellWorldPosition(unsigned int uiColumn, unsigned int uiRow) const;
    // The first player unit of that name, else the first enemy unit, else null.
    CTeamMember* FindMemberByName(const char* pszName) const;

    CLevelMap* m_pMap; // owned
    CTeam m_PlayerTeam;
    CTeam m_EnemyTeam;
};

extern CLevelManager* g_pLevelManager;
