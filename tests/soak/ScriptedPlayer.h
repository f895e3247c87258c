// A player for the soak: it looks at the game's state once a frame and acts
// only through the mouse and the keyboard, as a person at the window would.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <set>
#include <string>
#include <utility>

class CTeamMember;
class CLevelManager;
class CLevelManagerLogic;

class CScriptedPlayer
{
public:
    struct LevelRecord
    {
        int iLevel = 0;
        int iTurns = 0;
        int iRestarts = 0;
        double dGameSeconds = 0.0;
        long lFrames = 0;
    };

    CScriptedPlayer(HWND hWnd, int iWidth, int iHeight);

    // Once a frame, before the game reads its input; dNow is game seconds.
    void Act(double dNow);

    // With a level given, the run begins at that level's mark on the map and
    // ends, once it is won, as soon as the next one has loaded (level 5 ends
    // with the ending credits, as the campaign does). 0 plays the campaign.
    int m_iOnlyLevel = 0;

    // The whole run was played and the program was told to quit.
    bool PlayedThrough() const
    {
        return m_bQuitRequested && (m_iOnlyLevel == 0 || m_iOnlyLevel == 5 ? m_bEndingSeen : m_iLevelsWon > 0);
    }
    bool QuitRequested() const { return m_bQuitRequested; }
    bool EndingSeen() const { return m_bEndingSeen; }
    // Empty while the run goes on; why the player gave up otherwise.
    const std::string& Failure() const { return m_strFailure; }
    long Frames() const { return m_lFrames; }

    static constexpr int MAX_RESTARTS = 4;
    // Turns of one attempt at a level before the player begins it again
    // (IV_SOAK_MAX_TURNS tries that path sooner).
    int m_iMaxTurns = 60;
    // Game seconds without progress before the run counts as stalled.
    static constexpr double STALL_SECONDS = 240.0;

private:
    enum StepKind
    {
        STEP_Point,  // pointer to (x, y) in fractions of the client area
        STEP_Button, // left button down or up
        STEP_Key,    // key down or up
        STEP_Wait,   // frames to let pass
    };
    struct Step
    {
        StepKind eKind = STEP_Wait;
        float fX = 0.0f, fY = 0.0f;
        bool bDown = false;
        std::string strKey;
        int iFrames = 0;
    };

    // ---- input, queued and played one step a frame
    void PointAt(float fX, float fY);
    void Click(float fX, float fY);
    void PressKey(const char* pszKey);
    void Wait(int iFrames);
    bool RunSteps(double dNow);

    // ---- decisions
    void ActFrontEnd(double dNow);
    void ActBattle(double dNow);
    void PlayerTurn(CLevelManager& level, CLevelManagerLogic& logic);
    void ChooseUnit(CLevelManager& level, CLevelManagerLogic& logic);
    void OnGear(CLevelManager& level, CLevelManagerLogic& logic);
    void ChooseMoveTarget(CLevelManager& level, CLevelManagerLogic& logic);
    void ChooseFacing(CLevelManager& level, CLevelManagerLogic& logic);
    void ChooseShotTarget(CLevelManager& level, CLevelManagerLogic& logic);

    // Clicks a map cell when the camera shows it, else walks the battle
    // cursor there with the arrow keys and presses Enter.
    void ClickCell(CLevelManager& level, CLevelManagerLogic& logic, int iColumn, int iRow);
    bool ScreenPointOfCell(CLevelManager& level, int iColumn, int iRow, float& fX, float& fY) const;
    bool CameraStill() const { return m_iStillFrames >= 2; }

    bool StartAgain(const char* pszHow, const char* pszCapped);
    void Fail(const std::string& strWhy);
    void NoteProgress(double dNow) { m_dLastProgress = dNow; }
    void PrintState(FILE* pOut) const;

    int m_iWidth, m_iHeight;
    int m_iPointerX = -1, m_iPointerY = -1;
    std::deque<Step> m_Steps;
    double m_dLastPress = -10.0;

    long m_lFrames = 0;
    double m_dNow = 0.0;
    double m_dLastProgress = 0.0;
    double m_dNextReport = 0.0;
    std::chrono::steady_clock::time_point m_Started = std::chrono::steady_clock::now();
    std::string m_strLastMark;
    std::string m_strFailure;
    bool m_bQuitRequested = false;
    bool m_bEndingSeen = false;
    bool m_bCampaignStarted = false;
    int m_iLevelsWon = 0;

    // The camera's view last frame, to tell when it rests.
    float m_afLastView[16] = {};
    int m_iStillFrames = 0;

    // The battle.
    int m_iLevel = 0;
    LevelRecord m_Record;
    double m_dLevelStart = 0.0;
    long m_lLevelStartFrame = 0;
    bool m_bLastPlayerTurn = false;
    bool m_bResultHandled = false;
    bool m_bGiveUpLevel = false;
    int m_iLastBattleState = -100;
    // Units that have done what they can this turn.
    std::set<const CTeamMember*> m_Finished;
    // The plan for the selected unit: where to walk, which way to face.
    const CTeamMember* m_pPlanned = nullptr;
    int m_iPlanColumn = -1, m_iPlanRow = -1, m_iPlanFacing = -1;
    bool m_bPlanAttack = false;
    int m_iSameStateFrames = 0;
    int m_iFacingTries = 0;
};
