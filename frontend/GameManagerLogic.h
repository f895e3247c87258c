#pragma once

#include <windows.h>

#include "statemch.h"

#include <d3dx9math.h>

class CLevelManager;

// What setting a level up asks of services that live elsewhere: the
// framework's pause counter, the level manager's map load, the particle
// manager and the music. The application installs the real ones; until it
// does, every call does nothing and the map load reports success.
class ILevelSetupServices
{
public:
    virtual ~ILevelSetupServices() {}
    virtual void SetPaused(bool bPaused) { (void)bPaused; }
    // Rebuilds everything that belongs to a map; false when the map cannot be
    // read or a unit does not stand on it (the set-up then stops).
    virtual bool LoadMap(CLevelManager* pLevelManager, const char* pszMapFile)
    {
        (void)pLevelManager;
        (void)pszMapFile;
        return true;
    }
    // Also the place to drop the battle's pointers into the old sides, which
    // the deployment read has just replaced.
    virtual void OnTeamsReplaced(CLevelManager* pLevelManager) { (void)pLevelManager; }
    virtual void CreateEmitterOnTile(const char* pszScript, int iColumn, int iRow, float fHeightOffset,
                                     bool bUsePointForces, bool bUseWind)
    {
        (void)pszScript, (void)iColumn, (void)iRow, (void)fHeightOffset, (void)bUsePointForces, (void)bUseWind;
    }
    virtual void CreateInfiniteEmitter(const char* pszScript, const D3DXVECTOR3& vPosition,
                                       const D3DXVECTOR3& vDirection, bool bUsePointForces, bool bUseWind)
    {
        (void)pszScript, (void)vPosition, (void)vDirection, (void)bUsePointForces, (void)bUseWind;
    }
    virtual void LoadLevelScripts(const char* pszBaseName, const char* pszNumber) { (void)pszBaseName, (void)pszNumber; }
    virtual void OnGameEvent(int iEvent, float fValue) { (void)iEvent, (void)fValue; }
    virtual void PlayMusic(const char* pszName) { (void)pszName; }
};

// Null: the do-nothing services above.
extern ILevelSetupServices* g_pLevelSetupServices;

// The front end's state machine. Only the level set-up so far; the screens'
// states come with the front end.
class CGameManagerLogic : public StateMachine
{
public:
    explicit CGameManagerLogic(CObject* pOwner) : StateMachine(pOwner), m_iCurrentLevel(1) {}

    bool HandleEvent(int iEvent, GameMessage* pMessage, int iState) override
    {
        (void)iEvent, (void)pMessage, (void)iState;
        return false;
    }

    // Sets level 1 to 5 up: both sides, the map's lights, the map, the
    // ambient effects, the battle machine and the music.
    void LoadLevel(int iLevel);

    int m_iCurrentLevel;
};
