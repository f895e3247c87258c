// Keeps a frame loop at the display's refresh rate when the swap does not wait
// for the display itself. Times in seconds on a steady clock.
#pragma once

#include <algorithm>

class FramePacer
{
public:
    // Called once per frame, after the swap, at `now`; returns the time to
    // sleep until (no later than `now` means no sleep).
    double AfterFrame(double now, double interval)
    {
        if (m_frames++ > 0 && interval > 0.0)
        {
            // Work and swap, without our sleep: a swap that waits for the
            // display makes that about an interval, whatever the work.
            const double unpaced = now - m_wake;
            m_shortShare += ((unpaced < interval * 0.75 ? 1.0 : 0.0) - m_shortShare) * 0.1;
        }
        double until = now;
        if (interval > 0.0 && !SwapWaits())
        {
            // From the last deadline, so that short and long frames even out;
            // a late frame starts afresh instead of bursting to catch up.
            until = std::max(now, m_deadline + interval);
        }
        m_deadline = until;
        m_wake = until;
        return until;
    }

    // Most recent frames took about an interval or more by themselves.
    bool SwapWaits() const { return m_frames > 1 && m_shortShare < 0.25; }

    void Reset() { *this = FramePacer(); }

private:
    double m_wake = 0.0;
    double m_deadline = 0.0;
    double m_shortShare = 1.0; // paced until frames show the swap waits
    long m_frames = 0;
};
