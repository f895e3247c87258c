// Frame pacing on a simulated clock: a loop whose swap returns at once is held
// to the refresh interval; one whose swap waits for the display is left alone.
#include "../win32/internal/frame_pacer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{

constexpr double kInterval = 1.0 / 60;

struct PacedRun
{
    double seconds = 0.0; // simulated time for all frames
    double slept = 0.0;
};

// Frames whose work and swap take `work(i)` seconds each, paced as the window does.
template <class Work>
PacedRun Simulate(int frames, Work work)
{
    FramePacer pacer;
    PacedRun run;
    double now = 100.0;
    const double start = now;
    for (int i = 0; i < frames; ++i)
    {
        now += work(i);
        const double until = pacer.AfterFrame(now, kInterval);
        if (until > now)
        {
            run.slept += until - now;
            now = until;
        }
    }
    run.seconds = now - start;
    return run;
}

} // namespace

TEST(FramePacer, FastSwapsAreHeldToTheRefreshRate)
{
    // 1 ms frames would run near 1000 a second unpaced.
    const PacedRun run = Simulate(600, [](int) { return 0.001; });
    EXPECT_NEAR(run.seconds, 600 * kInterval, 2 * kInterval);
}

TEST(FramePacer, UnevenFramesEvenOutWithoutBursts)
{
    // Alternating 2 ms and 25 ms frames: the long one is late, the short one
    // after it is not hurried to catch up.
    const PacedRun run = Simulate(600, [](int i) { return i % 2 ? 0.025 : 0.002; });
    EXPECT_GT(run.seconds, 300 * (0.025 + kInterval) * 0.95);
    EXPECT_LT(run.seconds, 300 * (0.025 + kInterval) * 1.05);
}

TEST(FramePacer, SwapsThatWaitForTheDisplayAreNotSlowedFurther)
{
    struct Case
    {
        const char* what;
        double frame;
    };
    const Case cases[] = {
        {"vertical sync honoured", kInterval},
        {"vertical sync with jitter", kInterval * 0.97},
        {"frames slower than the display", 0.040},
    };
    for (const Case& c : cases)
    {
        const PacedRun run = Simulate(300, [&](int i) { return i % 2 ? c.frame * 1.02 : c.frame * 0.98; });
        EXPECT_LT(run.slept, kInterval) << c.what;
    }
}

TEST(FramePacer, StartsPacingOnceTheSwapStopsWaiting)
{
    // The driver honours vertical sync, then (say, another display mode) no longer.
    FramePacer pacer;
    double now = 0.0;
    for (int i = 0; i < 120; ++i)
        pacer.AfterFrame(now += kInterval, kInterval);
    EXPECT_TRUE(pacer.SwapWaits());
    const double from = now;
    for (int i = 0; i < 240; ++i)
        now = std::max(now + 0.001, pacer.AfterFrame(now + 0.001, kInterval));
    EXPECT_FALSE(pacer.SwapWaits());
    EXPECT_GT(now - from, 200 * kInterval);
}
