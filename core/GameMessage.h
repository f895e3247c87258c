/*
 * Holds a message record whose kind, ids, scope state and due time are fixed at construction; only
 * the delivered flag can change later. The class acts on none of these values itself.
 */
#pragma once

// The values are explicit and 8 is not used, so a new kind need not renumber the others.
enum MessageKind
{
    MSG_MouseInput = 1,
    MSG_KeyUp = 2,
    MSG_KeyDown = 3,
    MSG_KeyLeft = 4,
    MSG_KeyRight = 5,
    MSG_KeyEnter = 6,
    MSG_KeyEsc = 7,
    MSG_KeyAttack = 9,
    MSG_KeyMove = 10,
    MSG_KeyTurnOver = 11,
};

const char* GetMessageName(int iKind);

// Carries no position or key data: the receiving state reads the input state itself.
class GameMessage
{
public:
    // iKind is a plain int and is not checked against MessageKind.
    GameMessage(float fDueTime, int iKind, int iSenderId, int iReceiverId, int iScopeState)
        : m_iKind(iKind), m_iSenderId(iSenderId), m_iReceiverId(iReceiverId), m_iScopeState(iScopeState),
          m_fDueTime(fDueTime), m_bDelivered(false)
    {}

    int GetKind() const { return m_iKind; }
    int GetSenderId() const { return m_iSenderId; }
    int GetReceiverId() const { return m_iReceiverId; }
    int GetScopeState() const { return m_iScopeState; }
    float GetDueTime() const { return m_fDueTime; }
    bool IsDelivered() const { return m_bDelivered; }
    void SetDelivered(bool b) { m_bDelivered = b; }

private:
    int m_iKind;
    int m_iSenderId;
    int m_iReceiverId;
    int m_iScopeState;
    float m_fDueTime;
    bool m_bDelivered;
};
