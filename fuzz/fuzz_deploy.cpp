// The deployment reader on arbitrary text, with the shipped definitions.
#include "battle/Mech.h"
#include "battle/MechDefinitions.h"
#include "battle/Team.h"
#include "battle/TeamMember.h"
#include "battle/WeaponDefinitions.h"
#include "core/CMyD3DApplication.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

namespace
{
// Both tables are built into the program, so a run needs no data files. The number after N: equals
// the rows that follow, 2 here and 6 in the mech table.
const char* const kWeapons = "h1\nh2\nh3\nN: 2\nK: Gun D: Gun I: 0 U: 0 Dmg: 20 Max: 4 Min: 1 O: 1 U: 0 H: 2 R: 5 P: "
                             "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 "
                             "0 0 0 0 0\nK: Leader D: L I: 0 U: 0 Dmg: 0 Max: 3 Min: 0 O: 1 U: 0 H: 9 R: 0 P: "
                             "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 "
                             "0 0 0 0 0\n";
// Each row names Gun and Leader from the weapon table, so a renamed weapon has to change here too.
const char* const kMechs =
    "h1\nh2\nh3\nN: 6\n"
    "T: Assaulter S: x P: Gun Sp: Leader HP: 80 RP: 10 M: 3 J: 1 RPA: 5 A: 0 R: 0 RM: 0 AM: 0 SA: 0 SR: 0 SD: 0 SL: 1\n"
    "T: Striker S: x P: Gun Sp: Leader HP: 80 RP: 10 M: 3 J: 1 RPA: 5 A: 0 R: 0 RM: 0 AM: 0 SA: 0 SR: 0 SD: 0 SL: 0\n"
    "T: Demolisher S: x P: Gun Sp: Leader HP: 80 RP: 10 M: 3 J: 1 RPA: 5 A: 0 R: 0 RM: 0 AM: 0 SA: 0 SR: 0 SD: 0 SL: "
    "0\n"
    "T: Hellfire S: x P: Gun Sp: Leader HP: 80 RP: 10 M: 3 J: 1 RPA: 5 A: 0 R: 0 RM: 0 AM: 0 SA: 0 SR: 0 SD: 0 SL: 0\n"
    "T: Mechanic S: x P: Gun Sp: Leader HP: 80 RP: 10 M: 3 J: 1 RPA: 5 A: 0 R: 0 RM: 0 AM: 0 SA: 0 SR: 0 SD: 0 SL: 0\n"
    "T: Heavy_Assaulter S: x P: Gun Sp: Leader HP: 80 RP: 10 M: 3 J: 1 RPA: 5 A: 0 R: 0 RM: 0 AM: 0 SA: 0 SR: 0 SD: 0 "
    "SL: 0\n";

// Opening with "wb" empties the file first, so nothing of a longer earlier input remains behind a
// shorter one.
bool WriteInput(const std::string& strPath, const void* pData, size_t uiSize)
{
    FILE* pFile = ::fopen(strPath.c_str(), "wb");
    if (pFile == NULL)
        return false;
    ::fwrite(pData, 1, uiSize, pFile);
    ::fclose(pFile);
    return true;
}
} // namespace

// Writes each input to a file, loads it as a deployment, checks the team that results and runs
// some turn operations on it. The definitions and the application are made on the first call and
// kept for the whole process.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    static CWeaponDefinitions* s_pWeapons = NULL;
    static CMechDefinitions* s_pMechs = NULL;
    // The process id keeps parallel runs from overwriting each other's file.
    std::string strPath = "/tmp/fuzz_deploy_" + std::to_string(getpid()) + ".txt";
    if (s_pWeapons == NULL)
    {
        s_pWeapons = new CWeaponDefinitions;
        s_pMechs = new CMechDefinitions;
        // One path serves both tables in turn, so each must be loaded before the next is written;
        // the weapons come first because the mech loader takes them.
        bool bOk = WriteInput(strPath, kWeapons, std::string(kWeapons).size()) && s_pWeapons->Load(strPath.c_str()) &&
                   WriteInput(strPath, kMechs, std::string(kMechs).size()) &&
                   s_pMechs->Load(strPath.c_str(), s_pWeapons);
        // Stops at once, since without definitions the later inputs would test nothing.
        if (!bOk)
            __builtin_trap();
        g_pMechDefinitions = s_pMechs;
        // A new turn posts the standing cycle into the application's queue.
        g_pApp = new CMyD3DApplication;
    }
    if (!WriteInput(strPath, pData, uiSize))
        return 0;

    // A new team for each input, so no members carry over.
    CTeam team;
    if (team.LoadDeployment(strPath.c_str(), s_pMechs))
    {
        // Whatever loads is whole: every member has its mech and its side.
        for (int i = 0; i < team.GetCount(); ++i)
        {
            CTeamMember* pMember = team.GetMember(i);
            if (pMember->GetMech() == NULL || pMember->GetTeam() != &team || pMember->GetFacing() < 0 ||
                pMember->GetFacing() > 3)
                __builtin_trap();
            // The result is dropped here and in the calls below: they are run only to see that
            // they don't crash.
            team.FindMemberByName(pMember->GetUnitName());
        }
        team.BeginTurn();
        team.ApplyLeaderAura();
        team.CycleMember(NULL, true);
        team.CycleMember(team.GetMember(0), false);
        team.AliveFraction();
    }
    // The application outlives the call, so its script is emptied to keep one input from affecting
    // the next.
    g_pApp->m_LevelScript.Clear();
    unlink(strPath.c_str());
    return 0;
}
