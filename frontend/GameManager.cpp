/*
 * Turns polled input into messages for the front end's state machine, and loads and saves the
 * settings. Keys and mouse presses are limited by a repeat time, and a message carries only its
 * kind, so mouse handlers read the position from this object's fields. LoadSettings chooses the
 * folder that SaveSettings later writes to.
 */
#include "frontend/GameManager.h"

#include "core/CMyD3DApplication.h"
#include "core/GameMessage.h"
#include "core/InputManager.h"
#include "core/Time.h"
#include "frontend/GameManagerLogic.h"
#include "frontend/Settings.h"

#include <cstdio>

namespace
{
const float KEY_REPEAT_SECONDS = 0.2f;

struct KeyMessage
{
    bool InputState::*pFlag;
    int iKind;
    int iSlot;
};

// The last number picks the key's own entry in m_afKeyRepeatTime. It need not follow the order of
// this table, but two keys must not share one.
const KeyMessage s_aKeys[] = {
    {&InputState::m_bUp, MSG_KeyUp, 0},
    {&InputState::m_bDown, MSG_KeyDown, 1},
    {&InputState::m_bLeft, MSG_KeyLeft, 3},
    {&InputState::m_bRight, MSG_KeyRight, 2},
    {&InputState::m_bEnter, MSG_KeyEnter, 4},
    {&InputState::m_bEscape, MSG_KeyEsc, 5},
    {&InputState::m_bAttack, MSG_KeyAttack, 6},
    {&InputState::m_bMove, MSG_KeyMove, 7},
    {&InputState::m_bTurnOver, MSG_KeyTurnOver, 8},
};
} // namespace

CGameManager::CGameManager() : m_pLogic(new CGameManagerLogic(this))
{
    // The machine is installed before it enters its first state, so that messages sent from there
    // can already find it.
    SetStateMachine(m_pLogic);
    m_pLogic->EnterInitialState();
    m_iBackdrop = CrtRand() % 4;
}

CGameManager::~CGameManager()
{
    // Another machine may have been installed since; it is left in place, and only our own is
    // deleted.
    if (GetStateMachine() == m_pLogic)
        SetStateMachine(NULL);
    delete m_pLogic;
}

void CGameManager::PollInput()
{
    if (g_pApp != NULL)
        PollInput(g_pApp->m_Input.GetInputState());
}

void CGameManager::PollInput(const InputState& input)
{
    const float fNow = g_pTime != NULL ? g_pTime->GetTime() : 0.0f;
    // Each send may change the state, or even the machine (tests swap it).
    auto send = [this](int iKind) {
        if (GetStateMachine() != NULL)
            GetStateMachine()->SendNow(iKind, GetObjectId());
    };

    for (const KeyMessage& key : s_aKeys)
    {
        float& fLastSent = m_afKeyRepeatTime[key.iSlot];
        // Letting go resets the time, so the next press need not wait. A key pressed at 5.0 s is
        // sent at once, held back at 5.1 s and sent again at 5.25 s.
        if (!(input.*key.pFlag))
            fLastSent = 0.0f;
        else if (fNow - KEY_REPEAT_SECONDS > fLastSent)
        {
            fLastSent = fNow;
            send(key.iKind);
        }
    }

    if (input.m_bSelect)
    {
        // The dials turn while the button is held, so the options screen takes every frame's press.
        const bool bOptions = GetStateMachine() != NULL && GetStateMachine()->GetState() == STATE_OptionMenu;
        // Unlike a key's time, this one is not reset on release, so outside the options screen
        // presses are sent more than 0.2 s apart.
        if (fNow - KEY_REPEAT_SECONDS > m_fMouseRepeatTime || bOptions)
        {
            // Position and button are stored before the send, because the handler may read them
            // while the message is delivered.
            m_fMouseRepeatTime = fNow;
            m_bMouseDown = 1;
            m_fMouseX = input.m_fCursorX;
            m_fMouseY = input.m_fCursorY;
            send(MSG_MouseInput);
        }
    }
    else
    {
        m_bMouseDown = 0;
        // With the button up, only a cursor that has moved sends a message, and no repeat time
        // applies.
        if (input.m_fCursorX != m_fMouseX || input.m_fCursorY != m_fMouseY)
        {
            m_fMouseX = input.m_fCursorX;
            m_fMouseY = input.m_fCursorY;
            send(MSG_MouseInput);
        }
    }
}

void CGameManager::LoadSettings(const char* pszFileName)
{
    SettingsValues values;
    m_bSettingsWritable = FindSettingsFolder(pszFileName, m_strSettingsFolder);
    bool bRead = false;
    if (m_bSettingsWritable)
    {
        if (!ReadSettingsFile(m_strSettingsFolder + pszFileName, values))
        {
            // Saves go to the user folder from now on, but the progress kept
            // in the game folder is not to be lost.
            if (m_strSettingsFolder == UserSettingsFolder())
                ReadSettingsFile(pszFileName, values);
            // Written straight away, so the chosen folder holds a file from the first start on,
            // with either the values found in the game folder or the defaults.
            WriteSettingsFile(m_strSettingsFolder + pszFileName, values);
        }
    }
    else
    {
        // Nowhere to write, but a file left from before still counts.
        bRead = ReadSettingsFile(pszFileName, values) || ReadSettingsFile(UserSettingsFolder() + pszFileName, values);
        // Loading again does not repeat the warning.
        if (!m_bToldUnsaved)
        {
            fprintf(stderr,
                    "Ironvale: neither the working directory nor %s can be written; the settings will not be "
                    "saved%s.\n",
                    UserSettingsFolder().empty() ? "a settings folder" : UserSettingsFolder().c_str(),
                    bRead ? "" : " and the defaults stand");
            m_bToldUnsaved = true;
        }
    }
    m_iEffectsVolume = values.iEffectsVolume;
    m_iMusicVolume = values.iMusicVolume;
    m_iLevelProgress = values.iLevelProgress;
}

void CGameManager::SaveSettings(const char* pszFileName)
{
    // Without a writable folder the changed values last only as long as this object. Otherwise all
    // three are written together.
    if (!m_bSettingsWritable)
        return;
    SettingsValues values;
    values.iEffectsVolume = m_iEffectsVolume;
    values.iMusicVolume = m_iMusicVolume;
    values.iLevelProgress = m_iLevelProgress;
    WriteSettingsFile(m_strSettingsFolder + pszFileName, values);
}
