#pragma once

#include "core/object.h"

#include <string>

class CWeapon;

// A unit's stat record. The definition table holds one template per mech
// type; every deployed unit owns a copy of its type's template.
class CMech : public CObject
{
public:
    CMech();
    virtual ~CMech() {}

    // Copies every stat; the weapons are shared, not copied.
    CMech& operator=(const CMech& other);

    void SetTile(int iColumn, int iRow)
    {
        m_iColumn = iColumn;
        m_iRow = iRow;
    }

    std::string m_strType;       // template key ("Mechanic")
    std::string m_strSecondText; // second word of the record; read by nothing
    std::string m_strName;       // unit name; "DEFAULT" in templates
    int m_iPortrait;
    CWeapon* m_pPrimaryWeapon; // not owned; null when the name was unknown
    CWeapon* m_pSpecialWeapon; // not owned; usable at 100 rage points
    int m_iHP;                 // dead below 1
    int m_iRP;                 // 0 to 100
    int m_iMaxHP;
    int m_iMaxRP; // always 100
    int m_iMove;
    int m_iJump;
    int m_iRagePerAttack;
    int m_iAttackModifier;
    int m_iRangeModifier;
    int m_iRageModifier;
    int m_iAimModifier;
    bool m_bSkillAim;
    bool m_bSkillArmour;
    bool m_bSkillDodge;
    bool m_bSkillLeader;
    int m_iColumn; // -1 in templates
    int m_iRow;    // -1 in templates
    int m_iFacing; // 0 +row, 1 +column, 2 -row, 3 -column
    int m_iKills;  // promotions earned by kills, 0 to 3
};
