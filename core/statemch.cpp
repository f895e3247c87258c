/*
 * Runs a state machine whose behaviour a derived class supplies in HandleEvent. Process offers an
 * event to the current state, then to the global one if it was not handled, and afterwards carries
 * out queued state changes.
 */
#include "core/statemch.h"

#include "core/MessageQueue.h"
#include "core/Time.h"
#include "core/object.h"

namespace
{
// Indexed by StateId, so the order must follow that enum from 0 to 21.
const char* const s_stateNames[] = {
    "STATE_Initialize",
    "STATE_OptionScreen",
    "STATE_WinScreen",
    "STATE_LoseScreen",
    "STATE_TextBox",
    "STATE_ActionSelect",
    "STATE_QueryMoveTarget",
    "STATE_QueryTurnDirection",
    "STATE_QueryShootTarget",
    "STATE_QueryCharacter",
    "STATE_AIQueryCharacter",
    "STATE_AIActionSelect",
    "STATE_AIQueryMoveTarget",
    "STATE_AIQueryTurnDirection",
    "STATE_AIQueryShootTarget",
    "STATE_Credits",
    "STATE_Intro",
    "STATE_FrontMenu",
    "STATE_MapMenu",
    "STATE_OptionMenu",
    "STATE_Load",
    "STATE_Quit",
};

float Now()
{
    return g_pTime ? g_pTime->GetTime() : 0.0f;
}
} // namespace

const char* GetStateName(int iState)
{
    if (iState == STATE_Global)
        return "STATE_Global";
    if (iState >= 0 && iState < static_cast<int>(sizeof(s_stateNames) / sizeof(s_stateNames[0])))
        return s_stateNames[iState];
    return "STATE_Unknown";
}

const char* GetEventName(int iEvent)
{
    switch (iEvent)
    {
    case EVENT_Update: return "EVENT_Update";
    case EVENT_Message: return "EVENT_Message";
    case EVENT_Enter: return "EVENT_Enter";
    case EVENT_Exit: return "EVENT_Exit";
    default: return "EVENT_Unknown";
    }
}

// No state is entered here, since HandleEvent is still pure virtual during construction; the owner
// calls EnterInitialState later.
StateMachine::StateMachine(CObject* pOwner)
    : m_pOwner(pOwner), m_iCurrentState(STATE_Initialize), m_iNextState(STATE_Initialize), m_bChangePending(false),
      m_fTimeEntered(0.0f)
{}

void StateMachine::Process(int iEvent, GameMessage* pMessage)
{
    if (!HandleEvent(iEvent, pMessage, m_iCurrentState))
        HandleEvent(iEvent, pMessage, STATE_Global);

    // One call carries out at most 50 changes, and the 50th trips the ASSERT below.
    int safetyCount = 50;
    while (m_bChangePending)
    {
        --safetyCount;
        if (safetyCount < 0)
            break; // the change stays pending for the next call
        ASSERT(safetyCount > 0 && "StateMachine::Process - States are flip-flopping in an infinite loop.");
        // Cleared before the handlers run, so a change queued on entering a state sets it again
        // and gets another pass.
        m_bChangePending = false;
        HandleEvent(EVENT_Exit, NULL, m_iCurrentState);
        m_iCurrentState = m_iNextState;
        // Set before the enter event, so the new state already sees its own entry time.
        m_fTimeEntered = Now();
        HandleEvent(EVENT_Enter, NULL, m_iCurrentState);
    }
}

// Goes through the queue with no delay; without a queue or an owner the message is dropped.
void StateMachine::SendNow(int iKind, int iSenderId)
{
    if (g_pMessageQueue && m_pOwner)
        g_pMessageQueue->Send(0.0f, iKind, iSenderId, m_pOwner->GetObjectId(), STATE_Global);
}
