// The four core services as WinMain makes them, on a clock the test moves,
// with failed assertions recorded quietly; undone in reverse order.
#pragma once

#include "core/DebugLog.h"
#include "core/MessageQueue.h"
#include "core/Time.h"
#include "core/database.h"
#include "test_clocks.h"

#include <windows.h>

class TestCoreServices
{
public:
    explicit TestCoreServices(DWORD dwStartMs = 1000) : m_dwNow(dwStartMs)
    {
        SetTestClock(&m_dwNow);
        g_pTime = new Time;
        g_pDatabase = new Database;
        g_pMessageQueue = new MessageQueue;
        g_pDebugLog = new DebugLog;
        CrtClearAssertions();
        CrtSetAssertionOutput(false);
    }
    ~TestCoreServices()
    {
        CrtSetAssertionOutput(true);
        CrtClearAssertions();
        delete g_pDebugLog;
        g_pDebugLog = NULL;
        delete g_pMessageQueue;
        g_pMessageQueue = NULL;
        delete g_pDatabase;
        g_pDatabase = NULL;
        delete g_pTime;
        g_pTime = NULL;
        SetTestClock(NULL);
    }
    TestCoreServices(const TestCoreServices&) = delete;
    TestCoreServices& operator=(const TestCoreServices&) = delete;

    // The system clock the game reads, in milliseconds.
    DWORD& Now() { return m_dwNow; }
    // Moves the system clock and ticks the game clock.
    void Advance(DWORD dwMs)
    {
        m_dwNow += dwMs;
        g_pTime->Tick();
    }

private:
    DWORD m_dwNow;
};
