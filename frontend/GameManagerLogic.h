#pragma once

#include <windows.h>

#include "statemch.h"
#include "core/Seam.h"

#include <d3dx9math.h>

class CLevelManager;

// What setting a level up asks of services that live elsewhere: the
// framework's pause counter, the level manager's map load, the particle
// manager and the music.
class ILevelSetupServices
{
public:
    virtual ~ILevelSetupServices() {}
    virtual void SetPaused(bool bPaused) = 0;
    // Rebuilds everything that belongs to a map; false when the map cannot be
    // read or a unit does not stand on it (the set-up then stops).
    virtual bool LoadMap(CLevelManager* pLevelManager, const char* pszMapFile) = 0;
    // Also the place to drop the battle's pointers into the old sides, which
    // the deployment read has just replaced.
    virtual void OnTeamsReplaced(CLevelManager* pLevelManager) = 0;
    virtual void CreateEmitterOnTile(const char* pszScript, int iColumn, int iRow, float fHeightOffset,
                                     bool bUsePointForces, bool bUseWind) = 0;
    virtual void CreateInfiniteEmitter(const char* pszScript, const D3DXVECTOR3& vPosition,
                                       const D3DXVECTOR3& vDirection, bool bUsePointForces, bool bUseWind) = 0;
    virtual void LoadLevelScripts(const char* pszBaseName, const char* pszNumber) = 0;
    virtual void OnGameEvent(int iEvent, float fValue) = 0;
    virtual void PlayMusic(const char* pszName) = 0;
};

// Nothing to set a level up with: no map is read, so the set-up fails.
class CNoLevelSetupServices : public ILevelSetupServices
{
public:
    void SetPaused(bool) override {}
    bool LoadMap(CLevelManager*, const char*) override { return false; }
    void OnTeamsReplaced(CLevelManager*) override {}
    void CreateEmitterOnTile(const char*, int, int, float, bool, bool) override {}
    void CreateInfiniteEmitter(const char*, const D3DXVECTOR3&, const D3DXVECTOR3&, bool, bool) override {}
    void LoadLevelScripts(const char*, const char*) override {}
    void OnGameEvent(int, float) override {}
    void PlayMusic(const char*) override {}
};

typedef Seam<ILevelSetupServices, CNoLevelSetupServices> LevelSetupServicesSeam;
inline ILevelSetupServices& LevelSetupServices() { return LevelSetupServicesSeam::Get(); }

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
