#pragma once

// Runs a shipped level's battle without a window: the definitions, both
// deployments and the map from the data folder, the battle machine driven by
// the messages the level manager would send, a simulated game clock, and the
// application's queue, effects, popups, picking and camera. There are no
// robots unless a test asks for them: animations and walks end at once.

#include "Scene Graph/D3DCamera.h"
#include "app_probe.h"
#include "battle/LevelManager.h"
#include "battle/LevelManagerLogic.h"
#include "battle/LevelMap.h"
#include "battle/LevelScript.h"
#include "battle/MechDefinitions.h"
#include "battle/SearchNode.h"
#include "battle/Team.h"
#include "battle/TeamMember.h"
#include "battle/WeaponDefinitions.h"
#include "core/DebugLog.h"
#include "core/GameMessage.h"
#include "core/InputManager.h"
#include "core/MessageQueue.h"
#include "core/Time.h"
#include "core/database.h"
#include "core/statemch.h"
#include "frontend/GameManager.h"
#include "frontend/GameManagerLogic.h"
#include "support/core_services.h"
#include "support/recording_device.h"
#include "support/scoped_app.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace turns
{
// Column first, then row. (-1, -1) stands for no cell.
typedef std::pair<int, int> Cell;

// The camera looks straight down from far above, so that cells lie on the
// screen in a grid of 1/64 steps from the top left corner, well away from the
// corner tab; any other point picks no cell.
inline float CellScreenX(int iColumn)
{
    return (iColumn + 0.5f) / 64.0f;
}
inline float CellScreenY(int iRow)
{
    return (iRow + 0.5f) / 64.0f;
}

class BattleHarness
{
public:
    explicit BattleHarness(const char* pszDataDir = IV_SOURCE_DIR "/data")
    {
        char szDir[PATH_MAX];
        if (getcwd(szDir, sizeof(szDir)) != NULL)
            m_strOldDir = szDir;
        m_bInDataDir = chdir(pszDataDir) == 0;
        m_Core.emplace();
        // The game has run a while: key repeats measure from a clock well past 0.2 s.
        m_Core->Advance(1000);
        m_bDefinitionsLoaded = m_Weapons.Load("def_weapons.txt") && m_Mechs.Load("def_mechs.txt", &m_Weapons);
        g_pWeaponDefinitions = &m_Weapons;
        g_pMechDefinitions = &m_Mechs;
        m_pGameManager = new CGameManager;
        m_pGameLogic = new CGameManagerLogic(m_pGameManager);
        m_pGameManager->SetStateMachine(m_pGameLogic);
        g_pGameManager = m_pGameManager;
        m_pLevel = new CLevelManager;
        m_pLogic = m_pLevel->m_pLogic;
        g_pLevelManager = m_pLevel;
        LookDown();
    }

    ~BattleHarness()
    {
        m_App->m_pCamera = NULL;
        m_Queue.Clear();
        g_pLevelManager = NULL;
        delete m_pLevel; // and its machine
        g_pGameManager = NULL;
        delete m_pGameLogic;
        delete m_pGameManager;
        g_pMechDefinitions = NULL;
        g_pWeaponDefinitions = NULL;
        m_Core.reset();
        if (!m_strOldDir.empty())
            (void)!chdir(m_strOldDir.c_str());
    }

    // Sets the level up as the front end would and enters the battle machine.
    bool LoadLevel(int iLevel)
    {
        if (!m_bInDataDir || !m_bDefinitionsLoaded)
            return false;
        char szFile[64];
        m_pGameLogic->m_iCurrentLevel = iLevel;
        snprintf(szFile, sizeof(szFile), "Deploy_Lvl_%d_Player.txt", iLevel);
        bool bOk = m_pLevel->m_PlayerTeam.LoadDeployment(szFile, &m_Mechs);
        snprintf(szFile, sizeof(szFile), "Deploy_Lvl_%d_Enemy.txt", iLevel);
        bOk = m_pLevel->m_EnemyTeam.LoadDeployment(szFile, &m_Mechs) && bOk;
        m_pLevel->OnTeamsReplaced();
        snprintf(szFile, sizeof(szFile), "Map_Lvl_%d.map", iLevel);
        bOk = bOk && m_pLevel->LoadMap(szFile);
        if (!bOk)
            return false;
        // The level set-up enters the machine once more, which runs the change.
        m_pLogic->EnterInitialState();
        return true;
    }

    // What the map load does to the machine: enter, then a fresh STATE_Initialize.
    void Enter()
    {
        m_pLevel->m_PlayerTeam.m_bPlayerSide = true;
        m_pLevel->m_PlayerTeam.m_pOpponent = &m_pLevel->m_EnemyTeam;
        m_pLevel->m_EnemyTeam.m_bPlayerSide = false;
        m_pLevel->m_EnemyTeam.m_pOpponent = &m_pLevel->m_PlayerTeam;
        m_Queue.Clear();
        m_pLevel->m_bMouseDown = false;
        m_pLogic->EnterInitialState();
        m_pLogic->QueueStateChange(STATE_Initialize);
        // The level set-up enters the machine once more, which runs the change.
        m_pLogic->EnterInitialState();
    }

    // One frame of the application: clock, queue, machine, input, messages.
    void Frame(float fSeconds = 1.0f / 50.0f)
    {
        m_Core->Advance(static_cast<DWORD>(fSeconds * 1000.0f + 0.5f));
        m_Queue.Update();
        m_pLogic->UpdateState();
        PollInput();
        g_pMessageQueue->DeliverDue();
        // The robots, when there are any, as the application's frame runs them.
        CAMechManager& mechs = m_App->m_MechManager;
        for (int i = 0; i < mechs.GetMechCount(); ++i)
            mechs.UpdateAnimation(fSeconds, i, &m_Queue);
        mechs.UpdateMovement(fSeconds, &m_Queue, m_pLevel->m_pMap);
        m_App.RunEffects(fSeconds);
    }

    // A robot for each unit of the loaded level, on a recording device.
    bool CreateRobots() { return SUCCEEDED(m_App.CreateRobots(*m_pLevel, &m_Device, IV_GAME_DIR "/robot.x")); }
    CMyD3DApplication& App() { return m_App.Get(); }

    void Run(float fSeconds)
    {
        for (float f = 0.0f; f < fSeconds; f += 0.02f)
            Frame(0.02f);
    }

    // Frames until the queue is idle (false when it is still busy after the limit).
    bool RunUntilIdle(float fLimit = 60.0f)
    {
        // The limit is in simulated seconds. An idle queue runs no frame at all.
        for (float f = 0.0f; f < fLimit && m_Queue.IsBusy(); f += 0.02f)
            Frame(0.02f);
        return !m_Queue.IsBusy();
    }

    // The level's opening: every text box dismissed with Esc.
    void SkipStory()
    {
        // Gives up after 500 frames, about 10 simulated seconds, so a level that never asks for a
        // character can't hang the test. Nothing is returned, so a caller that depends on the
        // state should check it.
        for (int i = 0; i < 500 && (m_pLogic->GetState() != STATE_QueryCharacter || m_Queue.IsBusy()); ++i)
        {
            Frame();
            if (m_pLogic->GetState() == STATE_TextBox)
                Send(MSG_KeyEsc);
        }
        RunUntilIdle();
    }

    // ---- input as the level manager turns it into messages

    void Send(int iKind) { m_pLogic->SendNow(iKind, m_pLevel->GetObjectId()); }

    void Mouse(float fX, float fY, bool bPress)
    {
        // The position goes to the level, where the machine reads it, and to the input, where
        // PollInput compares the two. Setting only one would cause an extra hover message in the
        // next frame.
        m_pLevel->m_fMouseX = fX;
        m_pLevel->m_fMouseY = fY;
        // The pointer stays there: the next polls see no movement.
        m_Input.m_fCursorX = fX;
        m_Input.m_fCursorY = fY;
        m_pLevel->m_bMouseDown = bPress;
        Send(MSG_MouseInput);
        // The button counts as down only while this one message is handled, so a click can't act
        // twice.
        m_pLevel->m_bMouseDown = false;
    }
    void Click(float fX, float fY) { Mouse(fX, fY, true); }
    void ClickCell(int iColumn, int iRow) { Click(CellScreenX(iColumn), CellScreenY(iRow)); }
    void HoverCell(int iColumn, int iRow) { Mouse(CellScreenX(iColumn), CellScreenY(iRow), false); }

    // Holds one binding for a frame, then lets it go for a frame.
    void Press(bool InputState::*pField)
    {
        // The second frame matters: seeing the key up resets its repeat timer, so another Press
        // works at once although only 0.04 s have passed.
        m_Input.*pField = true;
        Frame();
        m_Input.*pField = false;
        Frame();
    }

    // ---- state

    CLevelManager& Level() { return *m_pLevel; }
    CLevelManagerLogic& Logic() { return *m_pLogic; }
    CLevelScript& Queue() { return m_Queue; }
    CTeamMember* Unit(const char* pszName) { return m_pLevel->FindMemberByName(pszName); }
    int State() const { return m_pLogic->GetState(); }
    Cell Cursor() const { return Cell(m_pLogic->m_iCursorColumn, m_pLogic->m_iCursorRow); }

    std::vector<Cell> Tiles() const { return Cells(m_pLogic->m_pTiles, m_pLogic->m_iTileCount); }
    std::vector<Cell> AuraTiles() const { return Cells(m_pLogic->m_pAuraTiles, m_pLogic->m_iAuraTileCount); }
    static std::vector<Cell> Cells(const SearchNode* pNodes, int iCount)
    {
        // Copies the cells out, so a result stays valid when the machine replaces its search
        // nodes.
        std::vector<Cell> cells;
        for (int i = 0; i < iCount; ++i)
            cells.push_back(Cell(pNodes[i].m_iColumn, pNodes[i].m_iRow));
        return cells;
    }

    // Types of the commands still on the queue, pending and running.
    std::vector<int> QueuedTypes() const
    {
        // Running commands come first, then the pending ones, each group in its queue order.
        std::vector<int> types;
        for (const auto& p : m_Queue.GetRunning())
            types.push_back(p->m_iType);
        for (const auto& p : m_Queue.GetPending())
            types.push_back(p->m_iType);
        return types;
    }

    void Kill(const char* pszName)
    {
        // Sets the hit points directly, so no death command or message is produced. An unknown
        // name is ignored.
        if (CTeamMember* pMember = Unit(pszName))
            pMember->GetMech()->m_iHP = 0;
    }
    void SetDone(CTeam& team)
    {
        for (int i = 0; i < team.GetCount(); ++i)
        {
            // Both flags are needed for a unit to be done; one that has only moved can still be
            // selected by the cycle.
            team.GetMember(i)->SetMoved();
            team.GetMember(i)->SetAttacked();
        }
    }

private:
    // 64 cells across the screen: 128 world units at the camera's distance,
    // which the picking reaches; the x axis is mirrored so that columns run
    // to the right and rows down.
    void LookDown()
    {
        const D3DXVECTOR3 vEye(64.0f, 800.0f, 64.0f), vAt(64.0f, 0.0f, 64.0f), vUp(0.0f, 0.0f, -1.0f);
        m_Camera.SetLocation(vEye);
        m_Camera.SetOrientation(D3DXVECTOR3(-1.0f, 0.0f, 0.0f), vUp, D3DXVECTOR3(0.0f, -1.0f, 0.0f));
        D3DXMatrixLookAtLH(&m_Camera.m_mView, &vEye, &vAt, &vUp);
        const float fNear = 1.0f, fFar = 10000.0f;
        D3DXMATRIX& P = m_Camera.m_mProjection;
        memset(&P, 0, sizeof(P));
        P._11 = -800.0f / 64.0f;
        P._22 = 800.0f / 64.0f;
        P._33 = fFar / (fFar - fNear);
        P._34 = 1.0f;
        P._43 = -fNear * fFar / (fFar - fNear);
        m_App->m_pCamera = &m_Camera;
        // A 4:3 screen.
        CMyD3DApplicationProbe::SetBackBufferSize(m_App.Get(), 1280, 960);
    }

    // The level manager's key and select polls, with their 0.2 s repeat.
    void PollInput()
    {
        struct Binding
        {
            bool InputState::*pField;
            int iKind;
        };
        static const Binding s_aBindings[9] = {{&InputState::m_bUp, MSG_KeyUp},
                                               {&InputState::m_bDown, MSG_KeyDown},
                                               {&InputState::m_bLeft, MSG_KeyLeft},
                                               {&InputState::m_bRight, MSG_KeyRight},
                                               {&InputState::m_bEnter, MSG_KeyEnter},
                                               {&InputState::m_bEscape, MSG_KeyEsc},
                                               {&InputState::m_bAttack, MSG_KeyAttack},
                                               {&InputState::m_bMove, MSG_KeyMove},
                                               {&InputState::m_bTurnOver, MSG_KeyTurnOver}};
        const float fNow = g_pTime->GetTime();
        for (int i = 0; i < 9; ++i)
        {
            if (!(m_Input.*s_aBindings[i].pField))
            {
                m_afKeyRepeat[i] = 0.0f;
                continue;
            }
            if (fNow - 0.2f > m_afKeyRepeat[i])
            {
                m_afKeyRepeat[i] = fNow;
                Send(s_aBindings[i].iKind);
            }
        }
        if (m_Input.m_bSelect)
        {
            if (fNow - 0.2f > m_fMouseRepeat)
            {
                m_fMouseRepeat = fNow;
                Mouse(m_Input.m_fCursorX, m_Input.m_fCursorY, true);
            }
        }
        else if (m_Input.m_fCursorX != m_pLevel->m_fMouseX || m_Input.m_fCursorY != m_pLevel->m_fMouseY)
        {
            Mouse(m_Input.m_fCursorX, m_Input.m_fCursorY, false);
        }
    }

public:
    // Tests may set these fields directly and then run frames, for example to hold a key longer
    // than Press does.
    InputState m_Input;

private:
    std::string m_strOldDir;
    bool m_bInDataDir = false;
    bool m_bDefinitionsLoaded = false;
    // Up and down in the bodies of the constructor and destructor, around the managers.
    std::optional<TestCoreServices> m_Core;
    CWeaponDefinitions m_Weapons;
    CMechDefinitions m_Mechs;
    CGameManager* m_pGameManager = nullptr;
    CGameManagerLogic* m_pGameLogic = nullptr;
    CLevelManager* m_pLevel = nullptr;
    CLevelManagerLogic* m_pLogic = nullptr;
    CD3DCamera m_Camera;
    RecordingDevice m_Device; // the robots' model lives on it
    CScopedApp m_App;
    CLevelScript& m_Queue = m_App.Queue();
    float m_afKeyRepeat[9] = {};
    float m_fMouseRepeat = 0.0f;
};
} // namespace turns
