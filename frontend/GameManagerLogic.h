#pragma once

#include <windows.h>

#include "core/statemch.h"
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
    // The options screen's dials (percent) and the menu's "Return".
    virtual void SetSoundVolume(float fPercent) = 0;
    virtual void SetMusicVolume(float fPercent) = 0;
    virtual void RestoreState() = 0;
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
    void SetSoundVolume(float) override {}
    void SetMusicVolume(float) override {}
    void RestoreState() override {}
};

typedef Seam<ILevelSetupServices, CNoLevelSetupServices> LevelSetupServicesSeam;
inline ILevelSetupServices& LevelSetupServices() { return LevelSetupServicesSeam::Get(); }

class CGameManager;

// The front end's state machine: the screens outside a level, their hover
// marks, clicks and fades, and the hand-over to and from a level.
class CGameManagerLogic : public StateMachine
{
public:
    explicit CGameManagerLogic(CObject* pOwner) : StateMachine(pOwner) {}

    bool HandleEvent(int iEvent, GameMessage* pMessage, int iState) override;

    // Sets level 1 to 5 up: both sides, the map's lights, the map, the
    // ambient effects, the battle machine and the music.
    void LoadLevel(int iLevel);

    // Distance on screen, with the vertical scaled by the back buffer's shape.
    float ScreenDistance(float fAx, float fAy, float fBx, float fBy) const;

    // How the battle's menus hand control back; each clears the level's run
    // and queues the screen that follows, entered at this machine's next update.
    // The battle's own machine and its music calls stay with the battle.
    // "Start Next Map": the progress rises (and is saved) when the won level
    // was the furthest reached; after the fifth level, the ending credits.
    void HandBackNextLevel();
    // "Bonus Credits".
    void HandBackEndingCredits();
    // "Quit To Menu"; resumable from the in-level options, with "Return".
    void HandBackToMenu(bool bResumable);
    // "Restart Map" by a click: the loading screen, then the same level.
    void HandBackRestart();

    BYTE m_bFading = 0;
    int m_iFadeTargetState = STATE_MapMenu;
    float m_fFadeTimer = 1.0f; // 1 at rest, 0 black
    int m_iCurrentLevel = 1;

private:
    CGameManager& Manager() const;
    bool Handled(int iState, int iEvent, GameMessage* pMessage);

    bool HandleInitialize(int iEvent, GameMessage* pMessage);
    bool HandleIntro(int iEvent, GameMessage* pMessage);
    bool HandleFrontMenu(int iEvent, GameMessage* pMessage);
    bool HandleMapMenu(int iEvent, GameMessage* pMessage);
    bool HandleOptionMenu(int iEvent, GameMessage* pMessage);
    bool HandleCredits(int iEvent, GameMessage* pMessage);
    bool HandleLoad(int iEvent, GameMessage* pMessage);
    bool HandleQuit(int iEvent, GameMessage* pMessage);

    void StartFadeToMap();
    void TurnDial(float fCentreX, int& iVolume, bool bMusic);
};

// Strictly inside; the arguments in this order.
bool PointInRect(float fX, float fY, float fTop, float fLeft, float fBottom, float fRight);
// 1.57 minus the signed angle from the first vector to the second.
float AngleBetween(float fX1, float fY1, float fX2, float fY2);
