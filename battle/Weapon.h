#pragma once

#include "core/object.h"

#include <string>

// One weapon record of "def_weapons.txt". The key name identifies it; the
// CObject name stays unset.
class CWeapon : public CObject
{
public:
    CWeapon();
    virtual ~CWeapon() {}

    std::string m_strName;        // key name, compared by the rules
    std::string m_strDisplayName; // shown by the HUD
    int m_iIcon;
    int m_iDamage;         // per hit; negative heals
    int m_aiPattern[7][7]; // area, row-major; [3][3] is the target cell
    int m_iMaxRange;
    int m_iMinRange;
    int m_iRageToTarget;
    bool m_bOmnidirectional;
    int m_iReserved1;
    int m_iMaxHeight;
    int m_iReserved2;
};
