#pragma once

class CMech;
class CWeaponDefinitions;

// The mech-type table, read once from "def_mechs.txt" after the weapons.
class CMechDefinitions
{
public:
    CMechDefinitions();
    ~CMechDefinitions();

    bool Load(const char* pszFileName, CWeaponDefinitions* pWeapons);
    // A new unit (the caller owns it) copied from the first template of the
    // type and carrying the unit name; null when there is no such type.
    CMech* CreateMech(const char* pszUnitName, const char* pszType) const;

    bool IsLoaded() const { return m_bLoaded; }
    int GetCount() const { return m_iCount; }
    CMech* GetTemplate(int iIndex) const;
    CWeaponDefinitions* GetWeaponDefinitions() const { return m_pWeaponDefinitions; }

    CMechDefinitions(const CMechDefinitions&) = delete;
    CMechDefinitions& operator=(const CMechDefinitions&) = delete;

private:
    void Free();

    CMech* m_pMechs; // one array of m_iCount templates
    int m_iCount;
    bool m_bLoaded;
    CWeaponDefinitions* m_pWeaponDefinitions; // not owned
};

extern CMechDefinitions* g_pMechDefinitions;
