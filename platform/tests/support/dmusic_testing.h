// For tests: a look at what the audio device was given, and a way to keep
// the music synthesiser busy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace dmusic_testing
{

// Largest absolute sample mixed since the last reset, and how many device
// buffers were mixed.
void ResetMeter();
int PeakSample();
long MixedBuffers();

// Holds the synthesiser thread inside its rendering step until released.
void HoldSynthesiser();
void ReleaseSynthesiser();

// Segments that the synthesiser thread has started.
long SegmentsStarted();
// Effect channels playing now.
int EffectsPlaying();

// Whether the synthesiser's own player reads the bytes as a tune without an
// error and is playing it (a tune of no length is over at once). No device
// needed; not while a game plays: it borrows the synthesiser's log.
bool SynthesiserReads(const uint8_t* pData, size_t uiSize);

// The sound font the music would load now (empty: none).
std::string SoundFontFound();

} // namespace dmusic_testing
