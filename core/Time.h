#pragma once

#include "core/singleton.h"

// The game clock, from the system's millisecond timer. It keeps running
// while the framework is paused.
class Time : public Singleton<Time>
{
public:
    Time();
    ~Time();

    void Tick();
    float GetTime() const { return m_fNowSeconds; }
    float GetDeltaTime() const { return m_fDeltaSeconds; }

private:
    DWORD m_dwStart;
    DWORD m_dwLaps = 0; // whole 2^32 ms laps of the system timer
    double m_dElapsedMs;
    double m_dDeltaMs;
    float m_fDeltaSeconds;
    float m_fNowSeconds;
};

extern Time* g_pTime;
