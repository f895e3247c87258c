/*
 * Delivers messages to state machines found by object ID. Send routes an undelayed message before
 * it returns and queues a delayed one; DeliverDue later routes those whose time has come. The
 * queue owns its waiting messages until they are taken out for delivery.
 */
#include "core/MessageQueue.h"

#include "core/Time.h"
#include "core/database.h"
#include "core/object.h"
#include "core/statemch.h"

#include <memory>

MessageQueue* g_pMessageQueue = NULL;

namespace
{
float Now()
{
    return g_pTime ? g_pTime->GetTime() : 0.0f;
}
} // namespace

const char* GetMessageName(int iKind)
{
    switch (iKind)
    {
    case MSG_MouseInput: return "MSG_MouseInput";
    case MSG_KeyUp: return "MSG_KeyUp";
    case MSG_KeyDown: return "MSG_KeyDown";
    case MSG_KeyLeft: return "MSG_KeyLeft";
    case MSG_KeyRight: return "MSG_KeyRight";
    case MSG_KeyEnter: return "MSG_KeyEnter";
    case MSG_KeyEsc: return "MSG_KeyEsc";
    case MSG_KeyAttack: return "MSG_KeyAttack";
    case MSG_KeyMove: return "MSG_KeyMove";
    case MSG_KeyTurnOver: return "MSG_KeyTurnOver";
    default: return "MSG_Unknown";
    }
}

// Tells a running DeliverDue, through its local flag, that the queue is gone, then frees the
// messages still waiting.
MessageQueue::~MessageQueue()
{
    if (m_pbDeleted != NULL)
        *m_pbDeleted = true;
    for (GameMessage* pMessage : m_v_pMessages)
        delete pMessage;
}

void MessageQueue::Send(float fDelay, int iKind, int iSenderId, int iReceiverId, int iScopeState)
{
    // The negated test also sends a NaN delay down the immediate path. The message lives on the
    // stack, so a handler must not keep its address.
    if (!(fDelay > 0.0f))
    {
        GameMessage message(Now(), iKind, iSenderId, iReceiverId, iScopeState);
        Route(&message);
        return;
    }
    // An identical waiting message makes the new one redundant, and the first due time stands:
    // sent at 10 s and again at 11 s with a 2 s delay, it arrives once, at 12 s.
    for (const GameMessage* pWaiting : m_v_pMessages)
    {
        if (!pWaiting->IsDelivered() && pWaiting->GetKind() == iKind && pWaiting->GetSenderId() == iSenderId &&
            pWaiting->GetReceiverId() == iReceiverId && pWaiting->GetScopeState() == iScopeState)
            return;
    }
    m_v_pMessages.push_back(new GameMessage(Now() + fDelay, iKind, iSenderId, iReceiverId, iScopeState));
}

void MessageQueue::DeliverDue()
{
    const float now = Now();
    // A handler may quit, and the shutdown deletes this queue: once it has,
    // nothing of it may be read again.
    bool bDeleted = false;
    // A handler may call DeliverDue again, so the outer call's flag is kept, told of a deletion
    // and put back at the end.
    bool* pbOuter = m_pbDeleted;
    m_pbDeleted = &bDeleted;
    // Routing may send new delayed messages, which append to the queue: walk by index.
    size_t i = 0;
    while (i < m_v_pMessages.size())
    {
        GameMessage* pMessage = m_v_pMessages[i];
        if (pMessage->GetDueTime() <= now)
        {
            // Taken out before routing, so the destructor cannot free it a second time and a
            // handler may queue the same message again. The index stays, as the next message has
            // moved into its place.
            m_v_pMessages.erase(m_v_pMessages.begin() + static_cast<std::ptrdiff_t>(i));
            std::unique_ptr<GameMessage> pOwned(pMessage);
            Route(pMessage);
            if (bDeleted)
            {
                if (pbOuter != NULL)
                    *pbOuter = true;
                return;
            }
        }
        else
        {
            ++i;
        }
    }
    m_pbDeleted = pbOuter;
}

void MessageQueue::Route(GameMessage* pMessage)
{
    if (!pMessage || !g_pDatabase)
        return;
    CObject* pReceiver = g_pDatabase->Find(pMessage->GetReceiverId());
    if (!pReceiver)
        return;
    StateMachine* pMachine = pReceiver->GetStateMachine();
    if (!pMachine)
        return;
    // A negative scope fits any state. The state is compared on delivery, so a delayed message is
    // dropped if the receiver has since left the state it was meant for.
    if (pMessage->GetScopeState() >= 0 && pMessage->GetScopeState() != pMachine->GetState())
        return;
    pMessage->SetDelivered(true);
    pMachine->Process(EVENT_Message, pMessage);
}
