/*
 * Answers the events of the front end's state machine. HandleEvent picks a handler by state, lets
 * Takes decide whether that state accepts the event, logs it and then runs the handler. The
 * handlers read the mouse from the owning CGameManager, write hover marks and animation values
 * back into it, and leave a screen by queueing the next state. The fade flag and timer are shared
 * between screens: the front menu darkens, the map menu brightens again. A level hands control
 * back through the HandBack methods, which stop its run before they queue a screen.
 */
#include "frontend/GameManagerLogic.h"

#include "battle/LevelManager.h"
#include "battle/LevelManagerLogic.h"
#include "core/CMyD3DApplication.h"
#include "core/DebugLog.h"
#include "core/GameMessage.h"
#include "core/MusicManager.h"
#include "core/Time.h"
#include "frontend/GameManager.h"

#include <cmath>

namespace
{
// Read once on entering STATE_Initialize, written when the options screen is left and when the
// level progress rises.
const char* const SETTINGS_FILE = "settings.ivs";

// Fractions of the screen with y growing downwards. Left must be below right and top below bottom,
// or no point counts as inside.
struct Rect
{
    float fLeft, fTop, fRight, fBottom;
};

struct Circle
{
    float fX, fY, fRadius;
};

const Rect PLAY_PLATE = {0.7f, 0.25f, 0.9f, 0.35f};
const Rect OPTIONS_PLATE = {0.7f, 0.4f, 0.9f, 0.5f};
const Rect CREDITS_PLATE = {0.7f, 0.55f, 0.9f, 0.65f};
const Rect QUIT_PLATE = {0.7f, 0.7f, 0.9f, 0.8f};
const Rect RETURN_PLATE = {0.7f, 0.85f, 0.9f, 0.95f};
// Covers much of the same area as RETURN_PLATE; the two never compete because they are tested in
// different states.
const Rect BACK_BUTTON = {0.75f, 0.85f, 0.95f, 0.95f};
const Rect VIDEO_OPTIONS_BUTTON = {0.3f, 0.25f, 0.7f, 0.35f};

// Indexed by level minus one.
const Circle LEVEL_MARKS[5] = {{0.1f, 0.1f, 0.04f},
                               {0.437f, 0.15f, 0.04f},
                               {0.332f, 0.372f, 0.04f},
                               {0.404f, 0.643f, 0.04f},
                               {0.621f, 0.735f, 0.04f}};
// The centres lie 0.3 apart and two radii make 0.24, so the dials do not touch.
const float DIAL_Y = 0.65f, DIAL_RADIUS = 0.12f;
const float EFFECTS_DIAL_X = 0.35f, MUSIC_DIAL_X = 0.65f;

// Without a clock the step is 0, so fades, timers and scroll speeds stand still.
float DeltaTime()
{
    return g_pTime != NULL ? g_pTime->GetDeltaTime() : 0.0f;
}

// PointInRect wants top, left, bottom, right, which is not the order of the fields in Rect.
bool Inside(const Rect& rect, float fX, float fY)
{
    return PointInRect(fX, fY, rect.fTop, rect.fLeft, rect.fBottom, rect.fRight);
}

// The menus' scroll speed settles back to its slowest.
void SlowScrollDown(CGameManager& manager)
{
    // The credits raise the speed to at most 0.009; from there the way back takes 0.006 / 0.002 =
    // 3 units of game time.
    if (manager.m_fScrollSpeed > 0.003f)
    {
        manager.m_fScrollSpeed -= 0.002f * DeltaTime();
        // The last step can overshoot, so the speed is pinned to the floor.
        if (manager.m_fScrollSpeed < 0.003f)
            manager.m_fScrollSpeed = 0.003f;
    }
}

// A backdrop picture is drawn anew only when a screen is left at full night.
void RedrawBackdropAtNight(CGameManager& manager)
{
    // An exact comparison: a blend of 0.99 keeps the present picture.
    if (manager.m_fNightBlend == 1.0f)
        manager.m_iBackdrop = CrtRand() % 4;
}
} // namespace

// A point on the border is outside: for PLAY_PLATE x = 0.7 fails, while (0.8, 0.3) passes.
bool PointInRect(float fX, float fY, float fTop, float fLeft, float fBottom, float fRight)
{
    return fLeft < fX && fX < fRight && fTop < fY && fY < fBottom;
}

// Cross and dot product go to atan2f, so the vectors' lengths cancel out and need no normalising.
// The result runs from about -1.57 to 4.71: equal directions give 1.57, and a second vector a
// quarter turn on in the positive sense gives about 0. TurnDial relies on this range.
float AngleBetween(float fX1, float fY1, float fX2, float fY2)
{
    return 1.57f - atan2f(fX1 * fY2 - fY1 * fX2, fX1 * fX2 + fY1 * fY2);
}

// At an aspect of 4/3 the squared vertical part is weighted by 0.667, so a radius of 0.12 reaches
// about 0.147 straight up or down but 0.12 sideways. Hit tests must use this distance to agree
// with one another.
float CGameManagerLogic::ScreenDistance(float fAx, float fAy, float fBx, float fBy) const
{
    const float fDx = fAx - fBx, fDy = fAy - fBy;
    return sqrtf(fDx * fDx + (2.0f - Manager().m_fAspect) * fDy * fDy);
}

// The cast is unchecked: the owner must be a CGameManager and not null. HandleEvent tests for null
// before any handler runs; the HandBack methods rely on their caller for it.
CGameManager& CGameManagerLogic::Manager() const
{
    return *static_cast<CGameManager*>(m_pOwner);
}

void CGameManagerLogic::LogEvent(int iState, int iEvent, GameMessage* pMessage)
{
    if (g_pDebugLog == NULL)
        return;
    // A message is logged under its own kind, as the event name would be the same for all of them.
    // HandleEvent has already refused a message event without a message.
    const char* pszEvent = iEvent == EVENT_Message ? GetMessageName(pMessage->GetKind()) : GetEventName(iEvent);
    g_pDebugLog->Add(m_pOwner->GetObjectId(), pMessage, GetStateName(iState), pszEvent, 1);
}

namespace
{
// Whether a screen answers to the event; what it does not take goes on to
// the global state, unlogged.
bool Takes(int iState, int iEvent, const GameMessage* pMessage)
{
    switch (iEvent)
    {
    case EVENT_Enter:
    case EVENT_Update: return true;
    // These four states have work to do on leaving; a new exit case in another handler stays
    // unreached until its state is added here.
    case EVENT_Exit:
        return iState == STATE_Initialize || iState == STATE_MapMenu || iState == STATE_OptionMenu ||
               iState == STATE_Credits;
    case EVENT_Message: break;
    default: return false;
    }
    const int iKind = pMessage->GetKind();
    const bool bChoice = iKind == MSG_MouseInput || iKind == MSG_KeyEnter || iKind == MSG_KeyEsc;
    switch (iState)
    {
    case STATE_Intro:
    case STATE_Credits: return bChoice;
    // A key taken here without a case in the handler, such as Up or Down, is still logged and
    // counts as handled.
    case STATE_FrontMenu:
    case STATE_MapMenu:
    case STATE_OptionMenu: return bChoice || iKind == MSG_KeyUp || iKind == MSG_KeyDown;
    default: return false;
    }
}
} // namespace

// The result says whether the state took the event, which Takes alone decides; the handlers report
// nothing back.
bool CGameManagerLogic::HandleEvent(int iEvent, GameMessage* pMessage, int iState)
{
    // The handlers dereference the owner, and Takes and LogEvent the message, so both are checked
    // before anything else.
    if (m_pOwner == NULL || (iEvent == EVENT_Message && pMessage == NULL))
        return false;
    // The handler is held as a pointer so that the filter and the log entry, common to all states,
    // can come before the call.
    void (CGameManagerLogic::*pHandle)(int, GameMessage*) = NULL;
    switch (iState)
    {
    case STATE_Global: return false;
    case STATE_Initialize: pHandle = &CGameManagerLogic::HandleInitialize; break;
    case STATE_Intro: pHandle = &CGameManagerLogic::HandleIntro; break;
    case STATE_FrontMenu: pHandle = &CGameManagerLogic::HandleFrontMenu; break;
    case STATE_MapMenu: pHandle = &CGameManagerLogic::HandleMapMenu; break;
    case STATE_OptionMenu: pHandle = &CGameManagerLogic::HandleOptionMenu; break;
    case STATE_Credits: pHandle = &CGameManagerLogic::HandleCredits; break;
    case STATE_Load: pHandle = &CGameManagerLogic::HandleLoad; break;
    case STATE_Quit: pHandle = &CGameManagerLogic::HandleQuit; break;
    default: ASSERT(0 && "Invalid State"); return false;
    }
    if (!Takes(iState, iEvent, pMessage))
        return false;
    // Logged before it runs: the load starts the battle's machine and the
    // quit shuts the framework down, inside their calls.
    LogEvent(iState, iEvent, pMessage);
    (this->*pHandle)(iEvent, pMessage);
    return true;
}

// A passing state: the first update already queues the introduction. The settings must be loaded
// here, because HandleIntro hands the stored volumes to the music on entry.
void CGameManagerLogic::HandleInitialize(int iEvent, GameMessage*)
{
    CGameManager& manager = Manager();
    switch (iEvent)
    {
    case EVENT_Enter:
        manager.InitScrollers();
        m_fFadeTimer = 1.0f;
        m_bFading = 0;
        manager.LoadSettings(SETTINGS_FILE);
        break;
    case EVENT_Update: QueueStateChange(STATE_Intro); break;
    // Draws the first backdrop, one of four.
    case EVENT_Exit: manager.m_iBackdrop = CrtRand() % 4; break;
    }
}

// Shows two splashes, each fading in over 1 unit of game time, holding for 2 and fading out over
// 1, so an untouched introduction lasts about 8 units. A key or a mouse press cuts it short.
void CGameManagerLogic::HandleIntro(int iEvent, GameMessage* pMessage)
{
    CGameManager& manager = Manager();
    if (iEvent == EVENT_Enter)
    {
        manager.m_bIntroFadingOut = 0;
        // With no hold left, the first update that advances the clock starts the fade-in.
        manager.m_fIntroHoldTimer = 0.0f;
        manager.m_fFadeIn = 0.0f;
        CMusicManager::GetInstance().LoadLevelScripts("menu", "0");
        // The stored volumes, before the first note.
        CMusicManager::GetInstance().SetSoundVolume(static_cast<float>(manager.m_iEffectsVolume));
        CMusicManager::GetInstance().SetMusicVolume(static_cast<float>(manager.m_iMusicVolume));
        CMusicManager::GetInstance().PlayMusic("IntensityOne");
        return;
    }
    if (iEvent == EVENT_Message)
    {
        // A mouse message without a press is just movement and must not skip the introduction.
        if (pMessage->GetKind() != MSG_MouseInput || manager.m_bMouseDown)
            QueueStateChange(STATE_FrontMenu);
        return;
    }
    const float fDelta = DeltaTime();
    manager.m_fIntroHoldTimer -= fDelta;
    // While a fade runs the timer simply sinks further below zero, so this lets every step through
    // until a new hold is set.
    if (!(manager.m_fIntroHoldTimer < 0.0f))
        return;
    if (!manager.m_bIntroFadingOut)
    {
        manager.m_fFadeIn += fDelta;
        if (manager.m_fFadeIn >= 1.0f)
        {
            manager.m_bIntroFadingOut = 1;
            manager.m_fFadeIn = 1.0f;
            // Holds the full picture before the fade-out, which begins once this has run down.
            manager.m_fIntroHoldTimer = 2.0f;
        }
    }
    else
    {
        manager.m_fFadeIn -= fDelta;
        if (manager.m_fFadeIn <= 0.0f)
        {
            manager.m_bIntroFadingOut = 0;
            // The timer is still negative here, so the next splash starts fading in without a
            // pause.
            ++manager.m_iIntroSplash;
            manager.m_fFadeIn = 0.0f;
            if (manager.m_iIntroSplash == 2)
                QueueStateChange(STATE_FrontMenu);
        }
    }
}

// Starts the dark half of the fade: HandleFrontMenu runs the timer from 1 to 0 and then queues the
// target, and HandleMapMenu brings it back to 1.
void CGameManagerLogic::StartFadeToMap()
{
    m_iFadeTargetState = STATE_MapMenu;
    m_bFading = 1;
    m_fFadeTimer = 1.0f;
    // The Back mark is shared by the map and options screens, so a stale one would light the
    // button on arrival.
    Manager().m_bBackHovered = 0;
}

// Mouse messages set the hover mark and, with the button down, act on the plate under the pointer.
// The position comes from the manager, not from the message.
void CGameManagerLogic::HandleFrontMenu(int iEvent, GameMessage* pMessage)
{
    CGameManager& manager = Manager();
    if (iEvent == EVENT_Enter)
    {
        manager.m_iHoveredMenuItem = -1;
        return;
    }
    if (iEvent == EVENT_Update)
    {
        if (m_bFading)
        {
            // At twice the clock's rate the screen is black after half a unit of game time.
            m_fFadeTimer -= 2.0f * DeltaTime();
            // The flag stays set: the map screen fades back in with it.
            if (m_fFadeTimer < 0.0f)
            {
                m_fFadeTimer = 0.0f;
                QueueStateChange(m_iFadeTargetState);
            }
        }
        SlowScrollDown(manager);
        return;
    }
    const bool bPressed = manager.m_bMouseDown != 0;
    const float fX = manager.m_fMouseX, fY = manager.m_fMouseY;
    switch (pMessage->GetKind())
    {
    case MSG_MouseInput:
        if (Inside(PLAY_PLATE, fX, fY))
        {
            manager.m_iHoveredMenuItem = 0;
            // Further presses during the fade must not put its timer back to 1.
            if (bPressed && !m_bFading)
                StartFadeToMap();
        }
        else if (Inside(OPTIONS_PLATE, fX, fY))
        {
            manager.m_iHoveredMenuItem = 1;
            if (bPressed)
            {
                manager.m_bBackHovered = 0;
                QueueStateChange(STATE_OptionMenu);
            }
        }
        else if (Inside(CREDITS_PLATE, fX, fY))
        {
            manager.m_iHoveredMenuItem = 2;
            if (bPressed)
                QueueStateChange(STATE_Credits);
        }
        else if (Inside(QUIT_PLATE, fX, fY))
        {
            manager.m_iHoveredMenuItem = 3;
            if (bPressed)
                QueueStateChange(STATE_Quit);
        }
        else if (Inside(RETURN_PLATE, fX, fY))
        {
            // Without a level to resume the plate is not there.
            if (manager.m_bGameInProgress)
            {
                manager.m_iHoveredMenuItem = 4;
                if (bPressed)
                {
                    // No state is queued: this machine stays in the front menu while the level
                    // runs. Clearing the resume flag takes the plate away until the level is left
                    // resumably again.
                    manager.m_bLevelRunning = 1;
                    manager.m_bGameInProgress = 0;
                    CMusicManager::GetInstance().RestoreState();
                }
            }
        }
        else
            manager.m_iHoveredMenuItem = -1;
        break;
    // Enter means Play, whichever plate is hovered.
    case MSG_KeyEnter: StartFadeToMap(); break;
    case MSG_KeyEsc:
        // Esc during the fade just calls it off; a further Esc, with no fade running, quits.
        if (m_bFading)
        {
            m_bFading = 0;
            m_fFadeTimer = 1.0f;
        }
        else
            QueueStateChange(STATE_Quit);
        break;
    }
}

// Finishes the fade begun in the front menu and lets the player pick a level. Input is accepted
// while the picture still brightens.
void CGameManagerLogic::HandleMapMenu(int iEvent, GameMessage* pMessage)
{
    CGameManager& manager = Manager();
    switch (iEvent)
    {
    case EVENT_Enter: manager.m_iHoveredLevel = 0; return;
    case EVENT_Update:
        if (m_bFading)
        {
            m_fFadeTimer += 2.0f * DeltaTime();
            if (m_fFadeTimer > 1.0f)
            {
                m_fFadeTimer = 1.0f;
                // The flag is dropped here, at the end of both halves; until then the front menu
                // would read it as a fade of its own.
                m_bFading = 0;
            }
        }
        return;
    case EVENT_Exit: manager.m_iHoveredMenuItem = -1; return;
    }

    const bool bPressed = manager.m_bMouseDown != 0;
    const float fX = manager.m_fMouseX, fY = manager.m_fMouseY;
    switch (pMessage->GetKind())
    {
    case MSG_MouseInput:
        // Every level can be chosen, whatever the progress.
        manager.m_iHoveredLevel = -1;
        for (int iLevel = 1; iLevel <= 5; ++iLevel)
        {
            const Circle& mark = LEVEL_MARKS[iLevel - 1];
            if (ScreenDistance(fX, fY, mark.fX, mark.fY) <= mark.fRadius)
            {
                manager.m_iHoveredLevel = iLevel;
                if (bPressed)
                {
                    // HandleLoad reads the choice from here, since a queued state carries no
                    // argument.
                    m_iCurrentLevel = iLevel;
                    QueueStateChange(STATE_Load);
                }
            }
        }
        if (Inside(BACK_BUTTON, fX, fY))
        {
            manager.m_bBackHovered = 1;
            if (bPressed)
                QueueStateChange(STATE_FrontMenu);
        }
        else
            manager.m_bBackHovered = 0;
        break;
    case MSG_KeyEsc:
        // A fade left running would be taken up by the front menu's update, which would lead
        // straight back to this screen.
        m_bFading = 0;
        m_fFadeTimer = 1.0f;
        QueueStateChange(STATE_FrontMenu);
        break;
    }
}

// Turns the pointer's direction from the dial's centre into a volume, stored through the reference
// and passed on to the music manager. The scale starts at the lower left and runs over the top to
// the lower right: pointing left gives 16, straight up 50, right 83. The quarter around straight
// down yields a negative angle and changes nothing.
void CGameManagerLogic::TurnDial(float fCentreX, int& iVolume, bool bMusic)
{
    CGameManager& manager = Manager();
    const float fX = manager.m_fMouseX, fY = manager.m_fMouseY;
    if (!(ScreenDistance(fX, fY, fCentreX, DIAL_Y) <= DIAL_RADIUS))
        return;
    // Hovering is enough to move the angle, which both dials share; the volume needs a press.
    manager.m_fDialAngle = AngleBetween(fCentreX - fX, DIAL_Y - fY, 1.0f, 1.0f);
    if (!(manager.m_fDialAngle > 0.0f) || !manager.m_bMouseDown)
        return;
    // 4.71 is the top of AngleBetween's range: straight up gives 2.355 / 4.71 = 0.5, hence 50.
    const float fShare = manager.m_fDialAngle / 4.71f;
    // The stored value drops the fraction, while the music manager gets the unrounded one.
    iVolume = static_cast<int>(fShare * 100.0f);
    if (bMusic)
        CMusicManager::GetInstance().SetMusicVolume(fShare * 100.0f);
    else
        CMusicManager::GetInstance().SetSoundVolume(fShare * 100.0f);
}

void CGameManagerLogic::HandleOptionMenu(int iEvent, GameMessage* pMessage)
{
    CGameManager& manager = Manager();
    switch (iEvent)
    {
    case EVENT_Enter: return;
    case EVENT_Update: SlowScrollDown(manager); return;
    // Saving on exit covers both ways out, Back and Esc.
    case EVENT_Exit:
        manager.SaveSettings(SETTINGS_FILE);
        manager.m_iHoveredMenuItem = -1;
        return;
    }

    const bool bPressed = manager.m_bMouseDown != 0;
    const float fX = manager.m_fMouseX, fY = manager.m_fMouseY;
    switch (pMessage->GetKind())
    {
    case MSG_MouseInput:
        if (Inside(BACK_BUTTON, fX, fY))
        {
            manager.m_bBackHovered = 1;
            if (bPressed)
            {
                RedrawBackdropAtNight(manager);
                QueueStateChange(STATE_FrontMenu);
            }
        }
        else
            manager.m_bBackHovered = 0;
        if (Inside(VIDEO_OPTIONS_BUTTON, fX, fY))
        {
            manager.m_bVideoOptionsHovered = 1;
            // The hover mark is kept even without an application; opening the dialog needs one.
            if (bPressed && g_pApp != NULL)
            {
                g_pApp->SetPaused(true);
                g_pApp->ShowDeviceSettingsDialog();
                g_pApp->SetPaused(false);
            }
        }
        else
            manager.m_bVideoOptionsHovered = 0;
        // Both dials are tried for each mouse message; as they do not overlap, at most one
        // responds.
        TurnDial(EFFECTS_DIAL_X, manager.m_iEffectsVolume, false);
        TurnDial(MUSIC_DIAL_X, manager.m_iMusicVolume, true);
        break;
    case MSG_KeyEsc:
        manager.m_fNightBlend = 1.0f;
        QueueStateChange(STATE_FrontMenu);
        break;
    }
}

// Serves the menu's credits and the ending alike; m_bEndingCredits, set before the state is
// queued, keeps the music and blocks leaving by input.
void CGameManagerLogic::HandleCredits(int iEvent, GameMessage* pMessage)
{
    CGameManager& manager = Manager();
    switch (iEvent)
    {
    case EVENT_Enter:
        manager.m_fLightningTimer = 4.0f;
        manager.m_fCreditsLineTimer = 6.0f;
        manager.m_fCreditsLineAlpha = 0.0f;
        manager.m_fFlash = 0.0f;
        manager.m_iCreditsLine = 0;
        // The ending keeps the last level's music.
        if (!manager.m_bEndingCredits)
        {
            CMusicManager::GetInstance().LoadLevelScripts("menu", "0");
            CMusicManager::GetInstance().PlayMusic("IntensityOne");
        }
        return;
    case EVENT_Update:
        // From 0.003 the speed reaches 0.009 in 3 units of game time; SlowScrollDown undoes this
        // in the menus.
        if (manager.m_fScrollSpeed < 0.009f)
        {
            manager.m_fScrollSpeed += 0.002f * DeltaTime();
            if (manager.m_fScrollSpeed > 0.009f)
                manager.m_fScrollSpeed = 0.009f;
        }
        return;
    case EVENT_Exit:
        manager.m_pszCreditsLine = NULL;
        // Cleared on leaving, so that credits opened from the menu later can be skipped and play
        // the menu music.
        manager.m_bEndingCredits = 0;
        return;
    }

    const bool bLeave = pMessage->GetKind() != MSG_MouseInput || manager.m_bMouseDown;
    // The ending runs to its last entry.
    if (bLeave && !manager.m_bEndingCredits)
    {
        RedrawBackdropAtNight(manager);
        QueueStateChange(STATE_FrontMenu);
    }
}

// Entering does no work; the whole load happens inside the first update.
void CGameManagerLogic::HandleLoad(int iEvent, GameMessage*)
{
    if (iEvent != EVENT_Update)
        return;
    if (g_pLevelManager != NULL && g_pLevelManager->m_pLogic != NULL)
    {
        g_pLevelManager->m_pLogic->m_iCursorColumn = 10;
        g_pLevelManager->m_pLogic->m_iCursorRow = 10;
    }
    // The new level replaces the one left earlier, so there is nothing for Return to resume.
    Manager().m_bGameInProgress = 0;
    LoadLevel(m_iCurrentLevel);
    // Queued whether or not the load succeeded: the machine waits in the front menu beneath a
    // running level and shows it after a failure.
    QueueStateChange(STATE_FrontMenu);
}

void CGameManagerLogic::HandleQuit(int iEvent, GameMessage*)
{
    if (iEvent != EVENT_Update || g_pApp == NULL)
        return;
    // SendMessageA returns only after the window has handled WM_CLOSE, so the flag must be set
    // beforehand.
    g_pApp->m_bQuit = true;
    // The framework shuts down inside this call.
    SendMessageA(g_pApp->GetWindow(), WM_CLOSE, 0, 0);
}

// Must be called while m_iCurrentLevel is still the level just won.
void CGameManagerLogic::HandBackNextLevel()
{
    if (m_iCurrentLevel >= 5)
    {
        HandBackEndingCredits();
        return;
    }
    CGameManager& manager = Manager();
    manager.m_bLevelRunning = 0;
    // With progress 3, winning level 3 raises it to 4 and saves; winning level 2 again leaves it
    // at 3. Level 5 has returned above, so progress does not pass 5 here.
    if (manager.m_iLevelProgress == m_iCurrentLevel)
    {
        ++manager.m_iLevelProgress;
        manager.SaveSettings(SETTINGS_FILE);
    }
    ++m_iCurrentLevel;
    StartLoadFromLevel();
}

void CGameManagerLogic::HandBackEndingCredits()
{
    CGameManager& manager = Manager();
    manager.m_bLevelRunning = 0;
    m_bFading = 0;
    // HandleCredits reads this on entry, so it has to be set by then.
    manager.m_bEndingCredits = 1;
    m_fFadeTimer = 1.0f;
    QueueStateChange(STATE_Credits);
}

void CGameManagerLogic::HandBackToMenu(bool bResumable)
{
    CGameManager& manager = Manager();
    manager.m_bLevelRunning = 0;
    // Without bResumable the flag is left as it is; loading and resuming have already cleared it.
    if (bResumable)
        manager.m_bGameInProgress = 1;
    m_bFading = 0;
    m_fFadeTimer = 1.0f;
    QueueStateChange(STATE_FrontMenu);
}

// m_iCurrentLevel is untouched, so the load picks the same level again.
void CGameManagerLogic::HandBackRestart()
{
    Manager().m_bLevelRunning = 0;
    StartLoadFromLevel();
}

void CGameManagerLogic::StartLoadFromLevel()
{
    // A level picked while the map still faded in leaves the fade set; its
    // next update would send the menu to the map instead of the load.
    m_bFading = 0;
    m_fFadeTimer = 1.0f;
    QueueStateChange(STATE_Load);
}
