#pragma once

#include "battle/MechAnimation.h"
#include "battle/ScriptCommand.h"
#include "core/Seam.h"

#include <cstdint>
#include <list>
#include <memory>

#include <d3dx9math.h>

class CLevelMap;
class CLevelScript;
class CTeamMember;

// Whoever carries out the commands that the queue starts: the animated
// robots, the music, the particles, the camera, the level manager's text box
// and screens, the damage popups.
class CLevelScriptPerformer
{
public:
    virtual ~CLevelScriptPerformer() {}

    // Animated robots. The id is reported through the queue when the
    // animation has played once (never for a held one); 0 means no report.
    virtual void PlayAnimationOn(MechAnimation eAnimation, const char* pszName, int iId, bool bHold,
                                 CLevelScript* pQueue) = 0;
    // Reports the id when the walk arrives.
    virtual void MoveTo(const char* pszName, int iId, CLevelMap* pMap, int iColumn, int iRow,
                        CLevelScript* pQueue) = 0;
    // Skipping: the walk ends at its last cell, the animation stops; neither reports its id.
    virtual void FinishMove(const char* pszName, CLevelMap* pMap) = 0;
    virtual void StopAnimationOn(const char* pszName) = 0;
    // Skipping: the robot stands at once at this world position.
    virtual void PlaceRobot(const char* pszName, const D3DXVECTOR3& vPosition) = 0;

    virtual void PlaySound(const char* pszName, const char* pszSuffix) = 0;

    // Reports the id when the emitter retires / the force expires.
    virtual void CreateEmitter(const char* pszScript, const D3DXVECTOR3& vPosition, const D3DXVECTOR3& vDirection,
                               const D3DXVECTOR3& vVelocity, const D3DXVECTOR3& vAcceleration, float fLifetime,
                               bool bUsePointForces, bool bUseWind, int iId, CLevelScript* pQueue) = 0;
    virtual void AddPointForce(const D3DXVECTOR3& vPosition, float fStrength, float fDuration, int iId,
                               CLevelScript* pQueue) = 0;

    virtual void FocusCameraOn(CTeamMember* pMember, CLevelMap* pMap) = 0;
    // Direction 0 right, 1 left.
    virtual void StartCameraRotation(int iDirection, float fAngle) = 0;

    virtual void ShowWinScreen() = 0;
    virtual void ShowLoseScreen() = 0;
    // The battle completes the id when the box is dismissed.
    virtual void ShowTextBox(const char* pszText, int iBoxPosition, int iPortrait, int iId,
                             CLevelScript* pQueue) = 0;
    virtual void SetStoryMode(bool bOn) = 0;

    // Reports the id when the popup expires.
    virtual void AddPopup(unsigned int uiValue, int iColumn, int iRow, float fHeight, int iId, int iRed, int iGreen,
                          int iBlue, int iAlpha, CLevelScript* pQueue) = 0;
};

// No performer at all: a timed command reports its end at once, so the queue
// never waits for something that is not there.
class CNoScriptPerformer : public CLevelScriptPerformer
{
public:
    void PlayAnimationOn(MechAnimation eAnimation, const char* pszName, int iId, bool bHold,
                         CLevelScript* pQueue) override;
    void MoveTo(const char* pszName, int iId, CLevelMap* pMap, int iColumn, int iRow, CLevelScript* pQueue) override;
    void FinishMove(const char*, CLevelMap*) override {}
    void StopAnimationOn(const char*) override {}
    void PlaceRobot(const char*, const D3DXVECTOR3&) override {}
    void PlaySound(const char*, const char*) override {}
    void CreateEmitter(const char* pszScript, const D3DXVECTOR3& vPosition, const D3DXVECTOR3& vDirection,
                       const D3DXVECTOR3& vVelocity, const D3DXVECTOR3& vAcceleration, float fLifetime,
                       bool bUsePointForces, bool bUseWind, int iId, CLevelScript* pQueue) override;
    void AddPointForce(const D3DXVECTOR3& vPosition, float fStrength, float fDuration, int iId,
                       CLevelScript* pQueue) override;
    void FocusCameraOn(CTeamMember*, CLevelMap*) override {}
    void StartCameraRotation(int, float) override {}
    void ShowWinScreen() override {}
    void ShowLoseScreen() override {}
    void ShowTextBox(const char* pszText, int iBoxPosition, int iPortrait, int iId, CLevelScript* pQueue) override;
    void SetStoryMode(bool) override {}
    void AddPopup(unsigned int uiValue, int iColumn, int iRow, float fHeight, int iId, int iRed, int iGreen,
                  int iBlue, int iAlpha, CLevelScript* pQueue) override;
};

typedef Seam<CLevelScriptPerformer, CNoScriptPerformer> ScriptPerformerSeam;
inline CLevelScriptPerformer& ScriptPerformer() { return ScriptPerformerSeam::Get(); }

// The level's command queue: everything that takes time on screen. Commands
// start in posting order; one with the wait flag (or a CMD_Wait) holds back
// the ones after it until it completes (or its time is up).
class CLevelScript
{
public:
    CLevelScript();
    ~CLevelScript();

    // Appends a command and returns its id. Texts and values the words point
    // at are copied; the caller keeps its own.
    int AddCommand(int iType, bool bWait, intptr_t a1 = 0, intptr_t a2 = 0, intptr_t a3 = 0, intptr_t a4 = 0,
                   intptr_t a5 = 0, intptr_t a6 = 0, intptr_t a7 = 0, intptr_t a8 = 0, intptr_t a9 = 0,
                   intptr_t a10 = 0);
    int AddCommandWords(int iType, bool bWait, const intptr_t aArgs[10]);

    void Update();
    bool IsWaiting() const { return m_bWaiting; }
    // Posted and not yet completed, started or not.
    bool IsBusy() const { return !m_Pending.empty() || !m_Running.empty(); }
    void CompleteCommand(int iId);
    void SkipAll();
    bool LoadScript(const char* pszFileName);
    // Drops every command without completing it and lifts the hold; ids go
    // on counting, so late reports for old ids match nothing. For a new map.
    void Clear();

    // Read access for the battle and for tests.
    const std::list<std::unique_ptr<ScriptCommand>>& GetPending() const { return m_Pending; }
    const std::list<std::unique_ptr<ScriptCommand>>& GetRunning() const { return m_Running; }
    bool IsWaitingForCompletion() const { return m_bWaitingForCompletion; }
    int GetAwaitedId() const { return m_iAwaitedId; }
    float GetWaitTimer() const { return m_fWaitTimer; }
    int GetLastId() const { return m_iLastId; }

    CLevelScript(const CLevelScript&) = delete;
    CLevelScript& operator=(const CLevelScript&) = delete;

private:
    void ExecuteNext();
    void Perform(ScriptCommand& command);
    void SkipPending(std::unique_ptr<ScriptCommand> pCommand);
    void Release() { m_bWaiting = m_bWaitingForCompletion = false; }

    std::list<std::unique_ptr<ScriptCommand>> m_Pending; // posting order
    std::list<std::unique_ptr<ScriptCommand>> m_Running; // most recently started first
    bool m_bWaiting;
    bool m_bWaitingForCompletion;
    int m_iAwaitedId;
    float m_fWaitTimer;
    int m_iLastId;
};

