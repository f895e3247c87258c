// The weapon and mech-type readers on arbitrary text: the same input is
// read as a weapon file and, against the shipped weapons, as a mech file.
#include "battle/Mech.h"
#include "battle/MechDefinitions.h"
#include "battle/Weapon.h"
#include "battle/WeaponDefinitions.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

namespace
{
// The process id keeps fuzzer processes that run side by side from overwriting each other's input.
std::string InputPath()
{
    return "/tmp/fuzz_defs_" + std::to_string(getpid()) + ".txt";
}

bool WriteInput(const std::string& strPath, const uint8_t* pData, size_t uiSize)
{
    FILE* pFile = ::fopen(strPath.c_str(), "wb");
    if (pFile == NULL)
        return false;
    ::fwrite(pData, 1, uiSize, pFile);
    ::fclose(pFile);
    return true;
}

// N matches the single K record below it; every fuzzed mech file is read against this weapon.
const char* const kWeapons = "h1\nh2\nh3\nN: 1\nK: Gun D: Gun I: 0 U: 0 Dmg: 20 Max: 4 Min: 1 O: 1 U: 0 H: 2 R: 5 P: "
                             "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 "
                             "0 0 0 0 0\n";
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    // Built on the first call and kept for the life of the process, so later inputs skip the
    // setup.
    static CWeaponDefinitions* s_pKnownWeapons = NULL;
    std::string strPath = InputPath();
    if (s_pKnownWeapons == NULL)
    {
        s_pKnownWeapons = new CWeaponDefinitions;
        // This borrows the path of the fuzzed input, so it must be loaded before the input is
        // written there. A failure here means the built-in text no longer loads, whatever the
        // input was.
        if (!WriteInput(strPath, reinterpret_cast<const uint8_t*>(kWeapons), std::string(kWeapons).size()) ||
            !s_pKnownWeapons->Load(strPath.c_str()))
            __builtin_trap();
    }
    if (!WriteInput(strPath, pData, uiSize))
        return 0;

    CWeaponDefinitions weapons;
    if (weapons.Load(strPath.c_str()))
    {
        // Each loaded weapon must be found by its own name; a duplicate passes, since another
        // weapon of that name also satisfies the check.
        for (int i = 0; i < weapons.GetCount(); ++i)
            if (weapons.Find(weapons.GetWeapon(i)->m_strName.c_str()) == NULL)
                __builtin_trap();
    }
    CMechDefinitions mechs;
    if (mechs.Load(strPath.c_str(), s_pKnownWeapons))
    {
        for (int i = 0; i < mechs.GetCount(); ++i)
            delete mechs.CreateMech("Probe", mechs.GetTemplate(i)->m_strType.c_str());
    }
    unlink(strPath.c_str());
    return 0;
}
