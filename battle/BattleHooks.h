#pragma once

#include <cstdint>

#include <d3dx9math.h>

class CTeamMember;

// The command queue and the attack effects live in the application object;
// the sides reach them through these hooks, which the application fills in
// at start-up (tests install recorders). While a hook is null its event is
// dropped; the numbers the rules change are changed all the same.
struct BattleHooks
{
    // Posts a command to the level's queue: type, wait flag, ten argument words.
    void (*pfnPostCommand)(int iType, bool bWait, const intptr_t aArgs[10]);
    // Starts the leader aura's effect sequence on a unit at a world position.
    void (*pfnFxLeader)(CTeamMember* pMember, const D3DXVECTOR3& vPosition);
};

extern BattleHooks g_BattleHooks;

// Posts through the hook, if there is one.
void PostBattleCommand(int iType, bool bWait, intptr_t a1 = 0, intptr_t a2 = 0, intptr_t a3 = 0, intptr_t a4 = 0,
                       intptr_t a5 = 0, intptr_t a6 = 0, intptr_t a7 = 0, intptr_t a8 = 0, intptr_t a9 = 0,
                       intptr_t a10 = 0);
