/*
 * Keeps the latest events in arrival order, oldest first, with names copied into the entries so
 * that none depends on the caller's strings.
 */
#pragma once

#include "core/singleton.h"

#include <deque>

class GameMessage;

struct LogEntry
{
    int m_iObjectId;
    int m_iValue;
    float m_fTime;
    // Holds 63 characters and the terminator; longer names are cut.
    char m_szStateName[64];
    char m_szEventName[64];
    int m_iReceiverId;
    int m_iSenderId;
};

// A bounded trace of the events the state machines handle.
class DebugLog : public Singleton<DebugLog>
{
public:
    static const size_t MAX_ENTRIES = 100;

    DebugLog() {}
    ~DebugLog() {}

    void Add(int iObjectId, GameMessage* pMessage, const char* pStateName, const char* pEventName, int iValue);

    const std::deque<LogEntry>& GetEntries() const { return m_Entries; }

private:
    std::deque<LogEntry> m_Entries;
};

extern DebugLog* g_pDebugLog;
