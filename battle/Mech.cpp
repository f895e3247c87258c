/*
 * Sets up a unit's stat record and copies one record into another, which is how a deployed unit
 * gets the stats of its type's template.
 */
#include "battle/Mech.h"

// Column and row start at -1, a cell that CLevelMap::IsInside rejects, so a new record stands
// nowhere until SetTile is called.
CMech::CMech()
    : m_iPortrait(0), m_pPrimaryWeapon(NULL), m_pSpecialWeapon(NULL), m_iHP(0), m_iRP(0), m_iMaxHP(0), m_iMaxRP(100),
      m_iMove(0), m_iJump(0), m_iRagePerAttack(0), m_iAttackModifier(0), m_iRangeModifier(0), m_iRageModifier(0),
      m_iAimModifier(0), m_bSkillAim(false), m_bSkillArmour(false), m_bSkillDodge(false), m_bSkillLeader(false),
      m_iColumn(-1), m_iRow(-1), m_iFacing(0), m_iKills(0)
{}

CMech& CMech::operator=(const CMech& other)
{
    if (this == &other)
        return *this;
    // Fields are copied one by one, so a new field must be added here too or copies will miss it.
    // Name and tile come along as well.
    m_strType = other.m_strType;
    m_strSecondText = other.m_strSecondText;
    m_strName = other.m_strName;
    m_iPortrait = other.m_iPortrait;
    m_pPrimaryWeapon = other.m_pPrimaryWeapon;
    m_pSpecialWeapon = other.m_pSpecialWeapon;
    m_iHP = other.m_iHP;
    m_iRP = other.m_iRP;
    m_iMaxHP = other.m_iMaxHP;
    m_iMaxRP = other.m_iMaxRP;
    m_iMove = other.m_iMove;
    m_iJump = other.m_iJump;
    m_iRagePerAttack = other.m_iRagePerAttack;
    m_iAttackModifier = other.m_iAttackModifier;
    m_iRangeModifier = other.m_iRangeModifier;
    m_iRageModifier = other.m_iRageModifier;
    m_iAimModifier = other.m_iAimModifier;
    m_bSkillAim = other.m_bSkillAim;
    m_bSkillArmour = other.m_bSkillArmour;
    m_bSkillDodge = other.m_bSkillDodge;
    m_bSkillLeader = other.m_bSkillLeader;
    m_iColumn = other.m_iColumn;
    m_iRow = other.m_iRow;
    m_iFacing = other.m_iFacing;
    m_iKills = other.m_iKills;
    return *this;
}
