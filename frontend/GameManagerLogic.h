#pragma once

#include "core/statemch.h"

#include <d3dx9math.h>
#include <windows.h>

class CLevelManager;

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
    void LogEvent(int iState, int iEvent, GameMessage* pMessage);

    // Each screen's answer to an event it takes.
    void HandleInitialize(int iEvent, GameMessage* pMessage);
    void HandleIntro(int iEvent, GameMessage* pMessage);
    void HandleFrontMenu(int iEvent, GameMessage* pMessage);
    void HandleMapMenu(int iEvent, GameMessage* pMessage);
    void HandleOptionMenu(int iEvent, GameMessage* pMessage);
    void HandleCredits(int iEvent, GameMessage* pMessage);
    void HandleLoad(int iEvent, GameMessage* pMessage);
    void HandleQuit(int iEvent, GameMessage* pMessage);

    void StartFadeToMap();
    void StartLoadFromLevel();
    void TurnDial(float fCentreX, int& iVolume, bool bMusic);
};

// Strictly inside; the arguments in this order.
bool PointInRect(float fX, float fY, float fTop, float fLeft, float fBottom, float fRight);
// 1.57 minus the signed angle from the first vector to the second.
float AngleBetween(float fX1, float fY1, float fX2, float fY2);
