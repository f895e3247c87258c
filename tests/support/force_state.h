// Puts a state machine straight into a state, running no exit or enter, so
// that a test can look at one screen with the fields it sets itself.
#pragma once

#include "core/statemch.h"

struct StateMachineAccess : StateMachine
{
    static void Force(StateMachine& machine, int iState)
    {
        int StateMachine::*pState = &StateMachineAccess::m_iCurrentState;
        bool StateMachine::*pPending = &StateMachineAccess::m_bChangePending;
        machine.*pState = iState;
        machine.*pPending = false;
    }
};

inline void ForceState(StateMachine& machine, int iState)
{
    StateMachineAccess::Force(machine, iState);
}
