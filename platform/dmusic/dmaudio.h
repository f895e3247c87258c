// Inside the layer: the shared audio output (SDL2_mixer), the effects
// channels and the music synthesiser thread (FluidSynth).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct Mix_Chunk;

namespace dmaudio
{

constexpr int kSampleRate = 44100;

// Gain of one performance, read by the audio thread.
struct Gain
{
    std::atomic<float> value{1.0f};
};

// Hundredths of a decibel to a linear gain; the lowest volume is silence.
float GainFromVolume(long lVolume);

// Opens the device on the first call; false when there is no audio device.
bool OpenOutput();
void CloseOutput();

// ---- effects
// A whole WAV file in memory; null with the reason when it is not one.
std::shared_ptr<Mix_Chunk> LoadWave(const std::string& bytes, std::string& why);
// A sound started again within a few milliseconds is not doubled.
void PlayEffect(const std::shared_ptr<Mix_Chunk>& chunk, bool bLoop, Gain* pGain);
void StopEffect(Mix_Chunk* pChunk); // null: every sound of that gain
void StopEffects(Gain* pGain);

// ---- music
class MusicPlayer;
MusicPlayer* CreateMusicPlayer(Gain* pGain);
void DestroyMusicPlayer(MusicPlayer* pPlayer);
typedef std::shared_ptr<const std::vector<uint8_t>> MidiData;
// Mute mask: bit c set silences channel c. Never waits for the synthesiser.
void MusicPlay(MusicPlayer* pPlayer, const MidiData& data, bool bLoop, int fadeMs, uint16_t muteMask);
void MusicStop(MusicPlayer* pPlayer, int fadeMs);
void MusicSetMute(MusicPlayer* pPlayer, uint16_t muteMask);

} // namespace dmaudio
