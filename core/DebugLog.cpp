/*
 * Copies each reported event into an entry of its own and appends it to the log, dropping the
 * oldest entry once the log is full.
 */
#include "core/DebugLog.h"

#include "core/GameMessage.h"
#include "core/Time.h"

#include <cstdio>

DebugLog* g_pDebugLog = NULL;

namespace
{
void CopyName(char (&dest)[64], const char* src)
{
    // Truncates rather than overruns: names come from callers we do not check.
    std::snprintf(dest, sizeof(dest), "%s", src ? src : "");
}
} // namespace

void DebugLog::Add(int iObjectId, GameMessage* pMessage, const char* pStateName, const char* pEventName, int iValue)
{
    LogEntry entry;
    entry.m_iObjectId = iObjectId;
    entry.m_iValue = iValue;
    // A time of -1 marks an entry added while there was no clock.
    entry.m_fTime = g_pTime ? g_pTime->GetTime() : -1.0f;
    CopyName(entry.m_szStateName, pStateName);
    CopyName(entry.m_szEventName, pEventName);
    // Without a message both ids are 0.
    entry.m_iReceiverId = pMessage ? pMessage->GetReceiverId() : 0;
    entry.m_iSenderId = pMessage ? pMessage->GetSenderId() : 0;
    m_Entries.push_back(entry);
    if (m_Entries.size() > MAX_ENTRIES)
        m_Entries.pop_front();
}
