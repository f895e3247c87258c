/*
 * Picks asset names and a sky box index from battle facts by plain lookup. The functions keep no
 * state and return string literals, which callers must not free.
 */
#include "core/FrameTables.h"

#include <cstring>

namespace
{
struct SkinRow
{
    const char* pszType;
    const char* pszPlayer;
    const char* pszEnemy;
};

// Texture names don't always follow the type: Striker uses the fist files, Mechanic the medic
// ones.
const SkinRow s_aSkins[] = {
    {"Assaulter", "texture_assaulter_player.bmp", "texture_assaulter_enemy.bmp"},
    {"Striker", "texture_fist_player.bmp", "texture_fist_enemy.bmp"},
    {"Demolisher", "texture_demolisher_player.bmp", "texture_demolisher_enemy.bmp"},
    {"Hellfire", "texture_hellfire_player.bmp", "texture_hellfire_enemy.bmp"},
    {"Mechanic", "texture_medic_player.bmp", "texture_medic_enemy.bmp"},
    {"Heavy_Assaulter", "texture_plasma_player.bmp", "texture_plasma_enemy.bmp"},
};

// A null a matches nothing; b must not be null. Case matters.
bool Same(const char* a, const char* b)
{
    return a != nullptr && std::strcmp(a, b) == 0;
}
} // namespace

const char* ChooseMechSkin(const char* pszUnitName, bool bPlayerSide, const char* pszMechType)
{
    // Named units are tested before the table, so their side and mech type don't count.
    if (Same(pszUnitName, "El_Director"))
        return "texture_special_doc.bmp";
    if (Same(pszUnitName, "El_Presidente"))
        return "texture_special_pres.bmp";
    for (const SkinRow& row : s_aSkins)
    {
        if (Same(pszMechType, row.pszType))
            return bPlayerSide ? row.pszPlayer : row.pszEnemy;
    }
    return bPlayerSide ? "texture_player.bmp" : "texture_enemy.bmp";
}

const char* RankBadgeSprite(int iKills)
{
    switch (iKills)
    {
    case 1: return "level1.bmp";
    case 2: return "level2.bmp";
    case 3: return "level3.bmp";
    default: return nullptr;
    }
}

// Levels other than 2 and 3 get 0, so the result stays within 0 to 2.
int SkyBoxIndexForLevel(int iLevel)
{
    if (iLevel == 2)
        return 1;
    if (iLevel == 3)
        return 2;
    return 0;
}
