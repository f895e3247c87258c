#pragma once

#include "core/GameMessage.h"
#include "core/singleton.h"

#include <vector>

// Carries messages to an object's state machine by object ID, at once or
// after a delay.
class MessageQueue : public Singleton<MessageQueue>
{
public:
    MessageQueue() {}
    ~MessageQueue();

    void Send(float fDelay, int iKind, int iSenderId, int iReceiverId, int iScopeState);
    void DeliverDue();
    void Route(GameMessage* pMessage);

    size_t GetPendingCount() const { return m_v_pMessages.size(); }

private:
    std::vector<GameMessage*> m_v_pMessages;
    bool* m_pbDeleted = NULL; // set by the destructor while a delivery runs
};

extern MessageQueue* g_pMessageQueue;
