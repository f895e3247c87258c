#pragma once

// Texture file of a robot: the two named units wear their own, the others
// their mech type's for their side, or the side's plain one.
const char* ChooseMechSkin(const char* pszUnitName, bool bPlayerSide, const char* pszMechType);

// Rank badge sprite for 1 to 3 kills; null for any other count.
const char* RankBadgeSprite(int iKills);

// Which of the three sky boxes a level shows (0-based).
int SkyBoxIndexForLevel(int iLevel);
