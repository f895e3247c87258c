// Ways into the audio device and the music's synthesiser thread for the
// tests' support library; the program leaves them unset and pays for none.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace ivaudio
{
// Sees each device buffer once it is mixed (interleaved stereo), on the audio
// thread; null puts nothing after the mix.
using PostMixHook = void (*)(const int16_t* pSamples, int iCount);
void SetPostMixHook(PostMixHook pHook);

// Taken by the synthesiser thread around each of its steps while set.
extern std::atomic<std::mutex*> g_pSynthesiserHold;

// Segments that the synthesiser thread has started.
long SegmentsStarted();
bool OutputOpen();
// The sound font the music would load now (empty: none).
std::string FirstSoundFont();
} // namespace ivaudio
