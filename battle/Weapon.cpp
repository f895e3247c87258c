/*
 * Zeroes a new weapon record's numbers, flag and 7×7 pattern before loading fills it.
 */
#include "battle/Weapon.h"

#include <cstring>

CWeapon::CWeapon()
    : m_iIcon(0), m_iDamage(0), m_iMaxRange(0), m_iMinRange(0), m_iRageToTarget(0), m_bOmnidirectional(false),
      m_iReserved1(0), m_iMaxHeight(0), m_iReserved2(0)
{
    memset(m_aiPattern, 0, sizeof(m_aiPattern));
}
