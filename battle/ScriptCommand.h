#pragma once

#include <d3dx9math.h>

#include <cstdint>
#include <memory>
#include <string>

// What a queued command does. 18 and 20 are not used.
enum ScriptCommandType
{
    CMD_AnimWalk = 1,        // a1 unit name
    CMD_MoveRobot = 2,       // a1 unit name, a2 column, a3 row
    CMD_TurnRobot = 3,       // a1 unit name, a2 facing 0 to 3
    CMD_AnimRaiseWeapon = 4, // a1 unit name
    CMD_AnimLowerWeapon = 5, // a1 unit name
    CMD_AnimFireWeapon = 6,  // a1 unit name
    CMD_AnimDeath = 7,       // a1 unit name
    CMD_PlaySound = 8,       // a1 routine name, a2 suffix
    CMD_SpawnParticles = 9,  // a1 script, a2 position, a3 direction, a4 velocity, a5 acceleration (D3DXVECTOR3*),
                             // a6 lifetime (float*), a7 point forces, a8 wind (BYTE*)
    CMD_ForcePulse = 10,     // a1 position (D3DXVECTOR3*), a2 strength, a3 duration (float*)
    CMD_CamZoomTo = 11,      // a1 unit name
    CMD_CamRotateLeft = 12,
    CMD_CamRotateRight = 13,
    CMD_BattleOver = 14, // a1 0 won, otherwise lost
    CMD_DoDamage = 15,   // a1 unit name, a2 hit points
    CMD_RefreshTeams = 16,
    CMD_TextDialogue = 17, // a1 text, a2 box position 0 to 3, a3 portrait id
    CMD_ShowPopup = 19,    // a1 value (-1 miss, -2 level up), a2 column, a3 row, a4 height, a5..a7 red, green, blue
    CMD_StoryModeOff = 21,
    CMD_StoryModeOn = 22,
    CMD_Wait = 23, // a1 milliseconds
};

// The values a particle or force command points its argument words at.
struct ScriptCommandValues
{
    D3DXVECTOR3 m_avVectors[4] = {}; // particles: position, direction, velocity, acceleration; force: position
    float m_afFloats[2] = {};        // particles: lifetime; force: strength, duration
    unsigned char m_abFlags[2] = {}; // particles: use point forces, use wind
};

// One queued command. Argument words are pointer-sized, so a word may carry a
// pointer. Every text and value record a word points at belongs to the
// command itself (the queue copies them when the command is posted), so a
// unit or buffer that goes away before the command runs leaves nothing
// dangling; all of it is released with the record.
struct ScriptCommand
{
    int m_iType = 0;
    int m_iId = 0;
    bool m_bWait = false;
    intptr_t m_aArgs[10] = {};

    std::string m_astrTexts[2];                     // a1 (and a2 for sounds) point here
    std::unique_ptr<ScriptCommandValues> m_pValues; // particle and force arguments point here

    // The text of argument word 0 or 1; empty for a null word.
    const char* GetText(int iWord) const
    {
        const char* psz = reinterpret_cast<const char*>(m_aArgs[iWord]);
        return psz != nullptr ? psz : "";
    }
    int GetInt(int iWord) const { return static_cast<int>(m_aArgs[iWord]); }

    ScriptCommand() = default;
    ScriptCommand(const ScriptCommand&) = delete;
    ScriptCommand& operator=(const ScriptCommand&) = delete;
};
