#pragma once

class CWeapon;

// The weapon table, read once from "def_weapons.txt".
class CWeaponDefinitions
{
public:
    CWeaponDefinitions();
    ~CWeaponDefinitions();

    bool Load(const char* pszFileName);
    // First record in file order with exactly this key name; null when none.
    CWeapon* Find(const char* pszName) const;

    bool IsLoaded() const { return m_bLoaded; }
    int GetCount() const { return m_iCount; }
    CWeapon* GetWeapon(int iIndex) const;

    CWeaponDefinitions(const CWeaponDefinitions&) = delete;
    CWeaponDefinitions& operator=(const CWeaponDefinitions&) = delete;

private:
    void Free();

    CWeapon* m_pWeapons; // one array of m_iCount records
    int m_iCount;
    bool m_bLoaded;
};

extern CWeaponDefinitions* g_pWeaponDefinitions;
