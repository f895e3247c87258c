#pragma once

#include <windows.h>

class CObject;
class GameMessage;

enum StateMachineEvent
{
    EVENT_Update = 1,
    EVENT_Message = 2,
    EVENT_Enter = 3,
    EVENT_Exit = 4,
};

// One numbering for the battle's and the front end's machines.
enum StateId
{
    STATE_Global = -1,
    STATE_Initialize = 0,
    STATE_OptionScreen = 1,
    STATE_WinScreen = 2,
    STATE_LoseScreen = 3,
    STATE_TextBox = 4,
    STATE_ActionSelect = 5,
    STATE_QueryMoveTarget = 6,
    STATE_QueryTurnDirection = 7,
    STATE_QueryShootTarget = 8,
    STATE_QueryCharacter = 9,
    STATE_AIQueryCharacter = 10,
    STATE_AIActionSelect = 11,
    STATE_AIQueryMoveTarget = 12,
    STATE_AIQueryTurnDirection = 13,
    STATE_AIQueryShootTarget = 14,
    STATE_Credits = 15,
    STATE_Intro = 16,
    STATE_FrontMenu = 17,
    STATE_MapMenu = 18,
    STATE_OptionMenu = 19,
    STATE_Load = 20,
    STATE_Quit = 21,
};

// Names as the event log writes them ("STATE_QueryCharacter", "EVENT_Enter").
const char* GetStateName(int iState);
const char* GetEventName(int iEvent);

class StateMachine
{
public:
    explicit StateMachine(CObject* pOwner);
    virtual ~StateMachine() {}

    // True when the given state handled the event. The state is not always
    // the current one: exits and enters go to the states they concern.
    virtual bool HandleEvent(int iEvent, GameMessage* pMessage, int iState) = 0;

    void Process(int iEvent, GameMessage* pMessage);
    void UpdateState() { Process(EVENT_Update, NULL); }
    void EnterInitialState() { Process(EVENT_Enter, NULL); }
    void QueueStateChange(int iNewState)
    {
        m_iNextState = iNewState;
        m_bChangePending = true;
    }
    int GetState() const { return m_iCurrentState; }
    int GetNextState() const { return m_iNextState; }
    bool IsChangePending() const { return m_bChangePending; }
    float GetTimeEntered() const { return m_fTimeEntered; }
    CObject* GetOwner() const { return m_pOwner; }

    // An immediate message to this machine's own owner.
    void SendNow(int iKind, int iSenderId);

protected:
    CObject* m_pOwner;
    int m_iCurrentState;
    int m_iNextState;
    bool m_bChangePending;
    float m_fTimeEntered;
};
