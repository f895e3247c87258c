#pragma once

#include "core/object.h"

#include <windows.h>

#include <string>
#include <vector>

class CD3DRenderer;
class CGameManagerLogic;
class CResourceManager;
struct InputState;

// One drifting silhouette of the menu backdrop; its base line stands for its
// depth (larger is nearer, bigger and faster).
struct CScroller
{
    float m_fX = 0.0f;
    float m_fY = 0.0f;
    float m_fHeight = 0.0f;
    float m_fWidth = 0.0f;
    float m_fSpeed = 0.0f;
};

// Runs everything outside a level: the introduction, the menus, the credits,
// the loading screen and quitting, with the data those screens animate and
// the settings file.
class CGameManager : public CObject
{
public:
    CGameManager();
    virtual ~CGameManager();

    // Turns this frame's input into the front end's messages, with key repeat.
    void PollInput();
    void PollInput(const InputState& input);

    void LoadSettings(const char* pszFileName);
    void SaveSettings(const char* pszFileName);

    // The backdrop's drifting silhouettes: made once, then moved and reborn
    // at the right when they leave on the left.
    void InitScrollers();
    void UpdateScrollers();

    // The sprite pass (it also advances the screens' animation) and the text
    // pass of whichever front-end screen is up.
    void RenderFrontEnd(CD3DRenderer& renderer, CResourceManager& cache);
    void RenderFrontEndText(CD3DRenderer& renderer, CResourceManager& cache);

    static const char* LevelTitle(int iLevel);
    static const char* LevelBriefing(int iLevel);

    CGameManagerLogic* GetLogic() const { return m_pLogic; }

    BYTE m_bEndingCredits = 0;
    BYTE m_bLevelRunning = 0; // the application updates and draws the level while set
    float m_fAspect = 4.0f / 3.0f;
    // Game time each key's message was last sent, 0 while it is up: Up, Down,
    // Right, Left, Enter, Esc, Attack, Move, TurnOver.
    float m_afKeyRepeatTime[9] = {};
    int m_iEffectsVolume = 100;
    int m_iMusicVolume = 80;
    int m_iLevelProgress = 1;
    float m_fMouseX = 0.0f, m_fMouseY = 0.0f;
    BYTE m_bMouseDown = 0; // the last mouse message was a press, not a hover
    float m_fMouseRepeatTime = 0.0f;
    // -1 none, 0 Play, 1 Options, 2 Credits, 3 Quit, 4 Return.
    int m_iHoveredMenuItem = -1;
    float m_fMountainScroll = 1.0f;
    float m_afStripScroll[10] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    BYTE m_bGameInProgress = 0; // a level was left and can be resumed with "Return"
    int m_iHoveredLevel = -1;   // 0 or -1 none, 1 to 5 a level
    int m_iPreviewLevel = 0;
    float m_fPreviewAlpha = 0.0f;
    float m_fSelectBoxSize = 2.0f;
    float m_fBriefingHeight = 0.0f;
    int m_iBackdrop = 0;
    float m_fScrollSpeed = 0.003f;
    BYTE m_bBackHovered = 0;
    BYTE m_bVideoOptionsHovered = 0;
    float m_fDialAngle = 0.0f;
    float m_fNightBlend = 0.0f;
    float m_fIntroHoldTimer = 2.0f;
    float m_fFadeIn = 0.0f;
    int m_iIntroSplash = 0;
    BYTE m_bIntroFadingOut = 0;
    float m_fCloudHeight = 0.3f;
    float m_afCloudScroll[3] = {};
    float m_fBotOffset = 0.0f;
    float m_fBotSpeed = 0.0f;
    float m_fLightningX = 0.0f, m_fLightningY = 0.0f, m_fLightningHeight = 0.0f, m_fLightningWidth = 0.0f;
    float m_fFlash = 0.0f;
    float m_fLightningTimer = 0.0f;
    float m_fCreditsLineTimer = 0.0f;
    float m_fCreditsLineAlpha = 0.0f;
    const char* m_pszCreditsLine = NULL;
    int m_iCreditsLine = 0;
    std::vector<CScroller> m_Scrollers;

private:
    int FrontEndState() const;
    void AdvanceCredits();
    void RenderBackdrop(CD3DRenderer& renderer, CResourceManager& cache, int iState);

    CGameManagerLogic* m_pLogic; // owned; the object's state machine
    bool m_bSettingsWritable = false;
    bool m_bToldUnsaved = false;     // the player hears once that nothing will be saved
    std::string m_strSettingsFolder; // "" the working directory
};

extern CGameManager* g_pGameManager;
