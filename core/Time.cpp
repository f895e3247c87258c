#include "core/Time.h"

Time* g_pTime = NULL;

Time::Time()
    : m_dwStart(timeGetTime()), m_dElapsedMs(0.0), m_dDeltaMs(0.001), m_fDeltaSeconds(0.0f), m_fNowSeconds(0.0f)
{}

Time::~Time() {}

void Time::Tick()
{
    // Unsigned subtraction: the 49.7-day wrap of the system timer costs
    // nothing, since the difference stays right across it.
    DWORD sinceStart = timeGetTime() - m_dwStart;
    double elapsed = static_cast<double>(sinceStart);
    // After a wrap the elapsed count would fall back to near zero; keep the
    // clock monotonic by carrying the whole laps.
    if (elapsed + 4294967296.0 * m_dwLaps < m_dElapsedMs)
        ++m_dwLaps;
    elapsed += 4294967296.0 * m_dwLaps;
    m_dDeltaMs = elapsed - m_dElapsedMs;
    m_dElapsedMs = elapsed;
    m_fDeltaSeconds = static_cast<float>(m_dDeltaMs / 1000.0);
    m_fNowSeconds = static_cast<float>(m_dElapsedMs / 1000.0);
    if (!(m_dDeltaMs > 0.0))
        m_dDeltaMs = 0.001;
}
