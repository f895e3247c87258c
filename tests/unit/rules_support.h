/*
 * Builds small battle states by hand and turns what the rules post into lines of text that a test
 * can compare. The builders write straight into the fields of maps, teams and weapons, so a test
 * controls each value the rules read. On the output side, commands sit in the script queue until
 * the recorder describes them, appends them to its log and clears the queue. Searches are reduced
 * to plain lists of cells in the same way. The recorder and the level manager scope touch global
 * objects, so they must live for as long as the code under test runs.
 */
#pragma once

// Hand-made maps, sides and weapons for the search, rules and queue tests,
// and recorders for what the battle posts and what the queue starts.

#include "battle/LevelManager.h"
#include "battle/LevelMap.h"
#include "battle/LevelScript.h"
#include "battle/Mech.h"
#include "battle/ScriptCommand.h"
#include "battle/SearchNode.h"
#include "battle/Team.h"
#include "battle/TeamMember.h"
#include "battle/Weapon.h"
#include "core/MusicManager.h"
#include "support/scoped_app.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace rules
{
// Search results are stored as (column, row), the reverse of the [r][c] order in which map cells
// are indexed.
typedef std::pair<int, int> Cell;
typedef std::vector<Cell> Cells;

// rows[r][c]: '0'..'9' passable at that elevation, 'X' impassable at 0, '_' a
// hole (elevation -1).
inline void BuildMap(CLevelMap& map, const std::vector<std::string>& rows)
{
    map.Free();
    map.m_iHeight = static_cast<int>(rows.size());
    // The first row sets the width, so there must be at least one row and no later row may be
    // shorter.
    map.m_iWidth = static_cast<int>(rows[0].size());
    map.m_pppCells = new CMapCell**[map.m_iHeight];
    for (int r = 0; r < map.m_iHeight; ++r)
    {
        map.m_pppCells[r] = new CMapCell*[map.m_iWidth];
        for (int c = 0; c < map.m_iWidth; ++c)
        {
            CMapCell* pCell = new CMapCell();
            char ch = rows[r][c];
            // A hole differs from 'X' in both fields: '_' gives elevation -1 but stays passable,
            // 'X' gives 0 and impassable, and '3' gives 3 and passable.
            pCell->m_iElevation = ch == '_' ? -1 : (ch == 'X' ? 0 : ch - '0');
            pCell->m_bPassable = ch != 'X';
            pCell->m_iProp = -1;
            map.m_pppCells[r][c] = pCell;
        }
    }
}

// Width comes first: FlatRows(3, 2) yields {"000", "000"}, two rows of three passable cells at
// elevation 0.
inline std::vector<std::string> FlatRows(int iWidth, int iHeight)
{
    return std::vector<std::string>(iHeight, std::string(iWidth, '0'));
}

struct UnitSetup
{
    const char* pszName;
    int iColumn;
    int iRow;
    int iFacing;
    int iMove;
    int iJump;
    int iHP;
};

// Replaces whatever members the team had; member i comes from units[i], so tests can rely on the
// order.
inline void BuildTeam(CTeam& team, const std::vector<UnitSetup>& units, bool bPlayerSide)
{
    team.DeleteMembers();
    team.m_pMembers = new CTeamMember[units.size()];
    team.m_iCount = static_cast<int>(units.size());
    team.m_bPlayerSide = bPlayerSide;
    for (size_t i = 0; i < units.size(); ++i)
    {
        CTeamMember& member = team.m_pMembers[i];
        // Members keep the address of the team, so it must stay in place while they are in use.
        member.m_pTeam = &team;
        member.m_pMech = new CMech;
        CMech& mech = *member.m_pMech;
        mech.m_strName = units[i].pszName;
        mech.SetTile(units[i].iColumn, units[i].iRow);
        mech.m_iFacing = units[i].iFacing;
        mech.m_iMove = units[i].iMove;
        mech.m_iJump = units[i].iJump;
        // Units start at full health, because the one iHP value fills both the current and the
        // maximum points.
        mech.m_iHP = mech.m_iMaxHP = units[i].iHP;
    }
}

// The link is set in both directions by address, so both teams must outlive its use.
inline void Oppose(CTeam& a, CTeam& b)
{
    a.m_pOpponent = &b;
    b.m_pOpponent = &a;
}

// Clears the old pattern first, so the result holds exactly the listed elements. Each pair is used
// as [first][second] and must lie inside the array.
inline void SetPattern(CWeapon& weapon, const std::vector<Cell>& elements)
{
    memset(weapon.m_aiPattern, 0, sizeof(weapon.m_aiPattern));
    for (const Cell& e : elements)
        weapon.m_aiPattern[e.first][e.second] = 1;
}

// Resets the pattern to the single element [3][3], so a test that wants a wider shape has to call
// SetPattern after this, not before.
inline void SetWeapon(CWeapon& weapon, const char* pszName, int iDamage, int iMinRange, int iMaxRange, bool bOmni,
                      int iMaxHeight = 9, int iRageToTarget = 10)
{
    weapon.m_strName = std::string(pszName); // not a plain assignment: gcc 12 -O3 misreports it (-Wrestrict)
    weapon.m_iDamage = iDamage;
    weapon.m_iMinRange = iMinRange;
    weapon.m_iMaxRange = iMaxRange;
    weapon.m_bOmnidirectional = bOmni;
    weapon.m_iMaxHeight = iMaxHeight;
    weapon.m_iRageToTarget = iRageToTarget;
    SetPattern(weapon, {{3, 3}});
}

// For nodes stored side by side in an array; the count bounds the walk and the links are ignored.
inline Cells ToCells(const SearchNode* pNodes, int iCount)
{
    Cells cells;
    for (int i = 0; i < iCount; ++i)
        cells.push_back(Cell(pNodes[i].m_iColumn, pNodes[i].m_iRow));
    return cells;
}

// For nodes chained through GetNext, in list order. The chain has to end in NULL, and a NULL list
// gives no cells.
inline Cells ListCells(const SearchNode* pList)
{
    Cells cells;
    for (const SearchNode* p = pList; p != NULL; p = p->GetNext())
        cells.push_back(Cell(p->m_iColumn, p->m_iRow));
    return cells;
}

// ---- one readable line per event

inline std::string Format(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));
inline std::string Format(const char* pszFormat, ...)
{
    // vsnprintf cuts longer text to 511 characters plus the terminator, so an overlong line is
    // shortened instead of overrunning the buffer.
    char sz[512];
    va_list args;
    va_start(args, pszFormat);
    vsnprintf(sz, sizeof(sz), pszFormat, args);
    va_end(args);
    return sz;
}

// Script arguments are integer words, and some of them carry a string pointer. The string must
// still exist when the command is described, not just when it is posted.
inline std::string Text(intptr_t iWord)
{
    const char* psz = reinterpret_cast<const char*>(iWord);
    return psz != NULL ? psz : "(null)";
}

// A command as "Name(args)", with "+" when it carries the wait flag.
inline std::string DescribeCommand(int iType, bool bWait, const intptr_t a[10])
{
    std::string s;
    switch (iType)
    {
    case CMD_AnimWalk: s = "Walk(" + Text(a[0]) + ")"; break;
    case CMD_MoveRobot: s = Format("Move(%s,%d,%d)", Text(a[0]).c_str(), int(a[1]), int(a[2])); break;
    case CMD_TurnRobot: s = Format("Turn(%s,%d)", Text(a[0]).c_str(), int(a[1])); break;
    case CMD_AnimRaiseWeapon: s = "Raise(" + Text(a[0]) + ")"; break;
    case CMD_AnimLowerWeapon: s = "Lower(" + Text(a[0]) + ")"; break;
    case CMD_AnimFireWeapon: s = "Fire(" + Text(a[0]) + ")"; break;
    case CMD_AnimDeath: s = "Death(" + Text(a[0]) + ")"; break;
    case CMD_PlaySound: s = "Sound(" + Text(a[0]) + "," + Text(a[1]) + ")"; break;
    case CMD_CamZoomTo: s = "Zoom(" + Text(a[0]) + ")"; break;
    case CMD_CamRotateLeft: s = "RotateLeft"; break;
    case CMD_CamRotateRight: s = "RotateRight"; break;
    case CMD_BattleOver: s = Format("BattleOver(%d)", int(a[0])); break;
    case CMD_DoDamage: s = Format("Damage(%s,%d)", Text(a[0]).c_str(), int(a[1])); break;
    case CMD_RefreshTeams: s = "Refresh"; break;
    case CMD_TextDialogue: s = Format("Text(%s,%d,%d)", Text(a[0]).c_str(), int(a[1]), int(a[2])); break;
    case CMD_ShowPopup:
        s = Format("Popup(%d,%d,%d,%d,%d,%d,%d)", int(a[0]), int(a[1]), int(a[2]), int(a[3]), int(a[4]), int(a[5]),
                   int(a[6]));
        break;
    case CMD_StoryModeOff: s = "StoryOff"; break;
    case CMD_StoryModeOn: s = "StoryOn"; break;
    case CMD_Wait: s = Format("Wait(%d)", int(a[0])); break;
    case CMD_SpawnParticles:
    {
        // The vector travels as a pointer inside the argument word, so it is read through that
        // pointer here, at describing time.
        const D3DXVECTOR3& v = *reinterpret_cast<const D3DXVECTOR3*>(a[1]);
        s = Format("Spawn(%s,%.3f,%.3f,%.3f)", Text(a[0]).c_str(), v.x, v.y, v.z);
        break;
    }
    case CMD_ForcePulse:
    {
        const D3DXVECTOR3& v = *reinterpret_cast<const D3DXVECTOR3*>(a[0]);
        s = Format("Force(%.3f,%.3f,%.3f,%g)", v.x, v.y, v.z, *reinterpret_cast<const float*>(a[1]));
        break;
    }
    // A type without a case still leaves a line with its number, so an unexpected command shows up
    // in a comparison.
    default: s = Format("Type%d", iType); break;
    }
    return bWait ? s + "+" : s;
}

inline std::string DescribeCommand(const ScriptCommand& command)
{
    return DescribeCommand(command.m_iType, command.m_bWait, command.m_aArgs);
}

// Only reads the queue, front to back; calling it twice gives the same lines unless the caller
// clears in between.
inline std::vector<std::string> DescribePending(const CLevelScript& queue)
{
    std::vector<std::string> lines;
    for (const auto& pCommand : queue.GetPending())
        lines.push_back(DescribeCommand(*pCommand));
    return lines;
}

// Everything the rules post, the weapons' effects included, in one log; the
// music manager on the test scripts hears about the hits. The rules post
// into a queue that nothing plays; each read of the log first moves what was
// posted into it.
class CBattleRecorder
{
public:
    CBattleRecorder()
    {
        // Mid-battle: room for the intensity to go either way.
        CMusicManager& music = CMusicManager::GetInstance();
        // The manager is a singleton, so values left by an earlier test would otherwise carry over
        // into this one.
        music.m_fIntensity = 3.0f;
        music.m_fPlayerShare = music.m_fEnemyShare = 1.0f;
    }

    // Only the rules' own commands, without the effects' particles and forces.
    std::vector<std::string> Commands()
    {
        std::vector<std::string> commands;
        for (const std::string& s : Log())
        {
            // Both prefixes are six characters long, and matching only the start also catches
            // lines that end in "+". The log itself keeps the skipped lines.
            if (s.compare(0, 6, "Spawn(") != 0 && s.compare(0, 6, "Force(") != 0)
                commands.push_back(s);
        }
        return commands;
    }

    std::vector<std::string>& Log()
    {
        for (const std::string& s : DescribePending(m_Queue))
            m_Log.push_back(s);
        // Without clearing, the next read would log the same commands again.
        m_Queue.Clear();
        return m_Log;
    }

    // What one effect posts by itself, taken out of the log again.
    template <class F>
    std::vector<std::string> Effect(F post)
    {
        // Reading the log first drains earlier posts, so they count as old. With 3 lines before
        // and 2 posted, entries 3 and 4 are returned and the log shrinks back to 3.
        const size_t n = Log().size();
        post();
        std::vector<std::string>& log = Log();
        std::vector<std::string> lines(log.begin() + static_cast<long>(n), log.end());
        log.resize(n);
        return lines;
    }

    static CMusicManager& Music() { return CMusicManager::GetInstance(); }

private:
    std::vector<std::string> m_Log;
    CScopedApp m_App;
    // Bound to the queue inside m_App, so m_App has to be declared, and thus constructed, before
    // it.
    CLevelScript& m_Queue = m_App.Queue();
    CFixtureSounds m_Sounds{IV_SOURCE_DIR "/tests/fixtures/music"};
};

// Installs a level manager of our own for the length of a test.
class CScopedLevelManager
{
public:
    CScopedLevelManager() : m_pPrevious(g_pLevelManager)
    {
        g_pLevelManager = &m_LevelManager;
        Oppose(m_LevelManager.m_PlayerTeam, m_LevelManager.m_EnemyTeam);
        // Only the player side needs setting here; the enemy team keeps the flag its constructor
        // gave it.
        m_LevelManager.m_PlayerTeam.m_bPlayerSide = true;
    }
    // Runs before m_LevelManager is destroyed, so the global no longer points at it by then.
    // Nested scopes unwind to the outer manager.
    ~CScopedLevelManager() { g_pLevelManager = m_pPrevious; }
    CLevelManager* operator->() { return &m_LevelManager; }
    CLevelManager& Get() { return m_LevelManager; }

private:
    CLevelManager m_LevelManager;
    CLevelManager* m_pPrevious;
};

inline std::string RulesFixture(const char* pszName)
{
    return std::string(IV_SOURCE_DIR) + "/tests/fixtures/rules/" + pszName;
}
} // namespace rules
