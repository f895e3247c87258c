#include "dmusic_testing.h"

#include "platform/dmusic/internal/audio_seam.h"

#include <SDL_mixer.h>
#include <fluidsynth.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>

namespace dmusic_testing
{

namespace
{
std::atomic<int> s_iPeak{0};
std::atomic<long> s_lMixed{0};
std::mutex s_Hold;

void Meter(const int16_t* pSamples, int iCount)
{
    int peak = 0;
    for (int i = 0; i < iCount; ++i)
        peak = std::max(peak, std::abs(static_cast<int>(pSamples[i])));
    int old = s_iPeak.load();
    while (peak > old && !s_iPeak.compare_exchange_weak(old, peak))
    {}
    ++s_lMixed;
}

// The meter is on from the first look at it, and stays on for the tests
// that follow, on this device and on those opened later.
void MeterOn()
{
    static const bool s_bOn = (ivaudio::SetPostMixHook(Meter), true);
    (void)s_bOn;
}

int s_iSynthErrors = 0;
void CountSynthError(int, const char*, void*)
{
    ++s_iSynthErrors;
}
} // namespace

void ResetMeter()
{
    MeterOn();
    s_iPeak = 0;
    s_lMixed = 0;
}

int PeakSample()
{
    MeterOn();
    return s_iPeak.load();
}

long MixedBuffers()
{
    MeterOn();
    return s_lMixed.load();
}

void HoldSynthesiser()
{
    ivaudio::g_pSynthesiserHold = &s_Hold;
    s_Hold.lock();
}

void ReleaseSynthesiser()
{
    s_Hold.unlock();
}

long SegmentsStarted()
{
    return ivaudio::SegmentsStarted();
}

int EffectsPlaying()
{
    return ivaudio::OutputOpen() ? Mix_Playing(-1) : 0;
}

bool SynthesiserReads(const uint8_t* pData, size_t uiSize)
{
    static fluid_settings_t* s_pSettings = [] {
        fluid_settings_t* p = new_fluid_settings();
        fluid_settings_setstr(p, "player.timing-source", "sample");
        return p;
    }();
    static fluid_synth_t* s_pSynth = new_fluid_synth(s_pSettings);
    s_iSynthErrors = 0;
    fluid_log_function_t pErr = fluid_set_log_function(FLUID_ERR, CountSynthError, nullptr);
    fluid_log_function_t pPanic = fluid_set_log_function(FLUID_PANIC, CountSynthError, nullptr);
    fluid_log_function_t pWarn = fluid_set_log_function(FLUID_WARN, nullptr, nullptr); // no sound font here
    fluid_player_t* pPlayer = new_fluid_player(s_pSynth);
    bool bQueued = fluid_player_add_mem(pPlayer, pData, uiSize) == FLUID_OK;
    fluid_player_set_loop(pPlayer, 1);
    bool bPlaying = false;
    if (bQueued && fluid_player_play(pPlayer) == FLUID_OK)
    {
        // The player reads its file on the first rendering step, and plays
        // what is at tick 0; one it could not read is over at once.
        float left[64], right[64];
        fluid_synth_write_float(s_pSynth, 64, left, 0, 1, right, 0, 1);
        bPlaying = fluid_player_get_status(pPlayer) == FLUID_PLAYER_PLAYING;
    }
    fluid_player_stop(pPlayer);
    delete_fluid_player(pPlayer);
    fluid_synth_system_reset(s_pSynth);
    fluid_set_log_function(FLUID_ERR, pErr, nullptr);
    fluid_set_log_function(FLUID_PANIC, pPanic, nullptr);
    fluid_set_log_function(FLUID_WARN, pWarn, nullptr);
    return bPlaying && s_iSynthErrors == 0;
}

std::string SoundFontFound()
{
    return ivaudio::FirstSoundFont();
}

} // namespace dmusic_testing
