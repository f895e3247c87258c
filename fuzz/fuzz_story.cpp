// Story scripts from any bytes: reading never crashes, and the queue always
// plays out (nothing is left waiting for ever).
#include "battle/LevelManager.h"
#include "battle/LevelMap.h"
#include "battle/LevelScript.h"
#include "battle/Mech.h"
#include "battle/Team.h"
#include "battle/TeamMember.h"
#include "core/CMyD3DApplication.h"
#include "core/Time.h"
#include "test_clocks.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

namespace
{
// The test clock reads this variable through its address, so adding to it moves time forward
// without any real waiting.
DWORD s_dwNow = 0;

// Fills in an 8 by 8 map and two opposing teams of two by hand, so story commands have units and
// tiles to act on.
void BuildLevel(CLevelManager& level)
{
    CLevelMap& map = *level.m_pMap;
    map.m_iWidth = map.m_iHeight = 8;
    map.m_pppCells = new CMapCell**[8];
    for (int r = 0; r < 8; ++r)
    {
        map.m_pppCells[r] = new CMapCell*[8];
        for (int c = 0; c < 8; ++c)
        {
            CMapCell* pCell = new CMapCell();
            // Row 3 is at -1 from column 3 onward; elsewhere heights run from 0 to 2, for example
            // (4 + 1) % 3 = 2 at column 4, row 1.
            pCell->m_iElevation = (r == 3 && c > 2) ? -1 : (c + r) % 3;
            pCell->m_bPassable = !(r == 5 && c == 5);
            pCell->m_iProp = -1;
            map.m_pppCells[r][c] = pCell;
        }
    }
    const char* apszNames[2][2] = {{"Rook", "El_Director"}, {"Raider", "El_Presidente"}};
    CTeam* apTeams[2] = {&level.m_PlayerTeam, &level.m_EnemyTeam};
    for (int t = 0; t < 2; ++t)
    {
        CTeam& team = *apTeams[t];
        team.m_pMembers = new CTeamMember[2];
        team.m_iCount = 2;
        team.m_bPlayerSide = t == 0;
        team.m_pOpponent = apTeams[1 - t];
        for (int i = 0; i < 2; ++i)
        {
            CTeamMember& member = team.m_pMembers[i];
            member.m_pTeam = &team;
            member.m_pMech = new CMech;
            member.m_pMech->m_strName = apszNames[t][i];
            // The arguments are 1 or 6, which puts the four units on separate tiles inside the 8
            // by 8 map.
            member.m_pMech->SetTile(1 + 5 * t, 1 + 5 * i);
            member.m_pMech->m_iHP = member.m_pMech->m_iMaxHP = 100;
            member.m_pMech->m_iMove = 3;
            member.m_pMech->m_iJump = 1;
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    static Time* s_pTime = nullptr;
    if (s_pTime == nullptr)
    {
        SetTestClock(&s_dwNow);
        s_pTime = new Time;
        g_pTime = s_pTime;
        // The battle posts into the application's queue; it lives for the run.
        g_pApp = new CMyD3DApplication;
    }
    static const std::string s_strPath = "/tmp/fuzz_story_" + std::to_string(getpid()) + ".txt";
    FILE* pFile = ::fopen(s_strPath.c_str(), "wb");
    if (pFile == nullptr)
        return 0;
    ::fwrite(pData, 1, uiSize, pFile);
    ::fclose(pFile);

    CLevelManager level;
    BuildLevel(level);
    CLevelManager* pPrevious = g_pLevelManager;
    g_pLevelManager = &level;
    {
        CLevelScript& queue = g_pApp->m_LevelScript;
        queue.Clear();
        queue.LoadScript(s_strPath.c_str());
        // Half the runs skip the story part-way, as Esc on a text box does.
        bool bSkip = uiSize % 2 == 1;
        for (int i = 0; i < 200 && queue.IsBusy(); ++i)
        {
            s_dwNow += 1000000; // waits are of any length
            s_pTime->Tick();
            queue.Update();
            // The effects run out, and a text box is dismissed as a player would.
            g_pApp->m_DamagePopups.Update(1000.0f, &queue);
            g_pApp->m_ParticleSystems.Update(1000.0f, &queue);
            if (level.m_iTextBoxCommandId != 0)
            {
                queue.CompleteCommand(level.m_iTextBoxCommandId);
                level.m_iTextBoxCommandId = 0;
            }
            if (bSkip && i == 1)
                queue.SkipAll();
        }
        if (queue.IsBusy() && queue.GetPending().size() > 0 && !queue.IsWaiting())
            __builtin_trap(); // idle but not started
        queue.Clear();
        g_pApp->m_ParticleSystems.DeleteAllEmitters();
    }
    g_pLevelManager = pPrevious;
    return 0;
}
