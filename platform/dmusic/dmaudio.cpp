/*
 * Mixes game sound: effects play on mixer channels, and music is rendered by a synthesiser thread
 * into a ring that the audio callback empties. OpenOutput has to succeed before effects or a music
 * player can be used, and each success is paired with one CloseOutput. Music calls just queue a
 * Command; the player's thread applies it, renders blocks and fades between two slots, and
 * MusicHook adds up the players and scales each by its Gain. Gains are held as bare pointers that
 * the audio thread reads, so a Gain must outlive the player or the channels using it.
 */
#include "dmaudio.h"

#include "internal/audio_seam.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <fluidsynth.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace dmaudio
{

namespace
{

constexpr int kChannels = 32;
constexpr int kRingFrames = 4096; // about 90 ms: commands act quickly
constexpr int kBlockFrames = 256;
constexpr Uint32 kDoubleTriggerMs = 30;
// A looping tune starts again only after it played this long: one that ends
// at once (the synthesiser could not read it after all) is not retried.
constexpr long kMinLoopBlocks = 16;

// Where the distributions put General MIDI fonts, the one we test with first.
const char* const kSoundFonts[] = {
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
    "/usr/share/sounds/sf2/default-GM.sf2",
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
    "/usr/share/sounds/sf3/default-GM.sf3",
    "/usr/share/sounds/sf3/MuseScore_General.sf3",
    "/usr/share/soundfonts/default.sf2",
    "/usr/share/soundfonts/FluidR3_GM.sf2",
    "/usr/share/soundfonts/FluidR3_GM2-2.sf2",
    "/usr/share/soundfonts/freepats-general-midi.sf2",
    "/usr/local/share/soundfonts/default.sf2",
};

// The check follows links, so a link to a font counts, while a directory, an empty file or an
// empty path does not. The search list can therefore hold empty or absent entries without harm.
bool RegularFile(const std::string& path)
{
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

// The player's choice first (ours, then the one SDL_mixer's users set), then
// FluidSynth's own default, then the distributions' places.
std::vector<std::string> SoundFontSearchPath(fluid_settings_t* settings)
{
    std::vector<std::string> paths;
    if (const char* own = std::getenv("IRONVALE_SOUNDFONT"))
        paths.emplace_back(own);
    if (const char* list = std::getenv("SDL_SOUNDFONTS"))
    {
        const std::string all = list;
        size_t from = 0;
        // Splits at colons, and the last piece needs no colon after it: for "a:b" the pieces are
        // found at 0 and 2, then from becomes 4, past the size of 3, and the loop ends. Two colons
        // in a row give an empty entry, which RegularFile turns down.
        while (from <= all.size())
        {
            const size_t colon = std::min(all.find(':', from), all.size());
            paths.push_back(all.substr(from, colon - from));
            from = colon + 1;
        }
    }
    char* fluidDefault = nullptr;
    if (settings && fluid_settings_getstr_default(settings, "synth.default-soundfont", &fluidDefault) == FLUID_OK &&
        fluidDefault)
        paths.emplace_back(fluidDefault);
    paths.insert(paths.end(), std::begin(kSoundFonts), std::end(kSoundFonts));
    return paths;
}

// Each player's thread looks for a font itself, so the message goes through call_once to appear a
// single time per process.
void SayNoSoundFont()
{
    static std::once_flag s_once;
    std::call_once(s_once, [] {
        std::fprintf(stderr, "no General MIDI sound font found: the music stays silent. Install one (the Debian "
                             "package timgm6mb-soundfont or fluid-soundfont-gm), or name a .sf2 file in "
                             "IRONVALE_SOUNDFONT.\n");
    });
}

// Guards opening, closing and the change of the post-mix hook. The count goes from 0 to 1 only
// after the whole set-up has worked, so a failed open leaves nothing behind and a later call tries
// again.
std::mutex s_OutputMutex;
int s_iOutputRefs = 0;
bool s_bOwnsAudioSubsystem = false;

// The audio thread reads these; players are added and removed with the
// device locked.
constexpr int kMaxPlayers = 2;
std::atomic<MusicPlayer*> s_apPlayers[kMaxPlayers];
std::atomic<Gain*> s_apChannelGain[kChannels];
// Keeps the sound alive while its channel may play it. The reference stays after the sound ends,
// until the channel is used again, StopEffects clears it or the output closes.
std::shared_ptr<Mix_Chunk> s_aChannelChunk[kChannels]; // game thread only
Uint32 s_auiChannelStart[kChannels];

std::atomic<long> s_lSegmentsStarted{0};
std::atomic<ivaudio::PostMixHook> s_pPostMixHook{nullptr};

// Runs on the audio thread for one channel's 16-bit samples, before the mixer adds them to the
// rest. A gain above 1 can push a sample out of range, so it is clamped: 30000 at gain 1.5 would
// be 45000 and becomes 32767. Without a Gain the sound passes unchanged.
void SDLCALL GainEffect(int channel, void* stream, int len, void*)
{
    if (channel < 0 || channel >= kChannels)
        return;
    Gain* pGain = s_apChannelGain[channel].load();
    float g = pGain != nullptr ? pGain->value.load() : 1.0f;
    if (g == 1.0f)
        return;
    Sint16* p = static_cast<Sint16*>(stream);
    int n = len / 2;
    for (int i = 0; i < n; ++i)
    {
        float v = p[i] * g;
        p[i] = static_cast<Sint16>(std::clamp(v, -32768.0f, 32767.0f));
    }
}

void SDLCALL PostMix(void*, Uint8* stream, int len)
{
    // The hook is loaded once into a local, so clearing it from another thread between the test
    // and the call cannot lead to a call through null. It receives a count of samples, not frames:
    // len / 2 counts left and right separately.
    if (ivaudio::PostMixHook pHook = s_pPostMixHook.load())
        pHook(reinterpret_cast<const int16_t*>(stream), len / 2);
}

// Only a hook that is set costs the audio thread a call.
void RegisterPostMix()
{
    Mix_SetPostMix(s_pPostMixHook.load() != nullptr ? PostMix : nullptr, nullptr);
}

void SDLCALL MusicHook(void*, Uint8* stream, int len);

} // namespace

// Every 2000 units are a factor of ten: 0 gives 1.0, -600 about 0.5 and -2000 gives 0.1. A volume
// above 0 gives a gain above 1, which the clamps further on allow for.
float GainFromVolume(long lVolume)
{
    if (lVolume <= -20000)
        return 0.0f;
    return static_cast<float>(std::pow(10.0, static_cast<double>(lVolume) / 2000.0));
}

bool OpenOutput()
{
    std::lock_guard<std::mutex> lock(s_OutputMutex);
    if (s_iOutputRefs > 0)
    {
        ++s_iOutputRefs;
        return true;
    }
    bool bOwns = false;
    if (!SDL_WasInit(SDL_INIT_AUDIO))
    {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return false;
        // Remembered so that a failure here, or the last CloseOutput, shuts down SDL's audio only
        // if this code started it.
        bOwns = true;
    }
    if (Mix_OpenAudio(kSampleRate, AUDIO_S16SYS, 2, 1024) != 0)
    {
        if (bOwns)
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    int freq = 0, channels = 0;
    Uint16 format = 0;
    if (Mix_QuerySpec(&freq, &format, &channels) == 0 || freq != kSampleRate || format != AUDIO_S16SYS || channels != 2)
    {
        // The mixer converts for the device, so this only means a broken set-up.
        Mix_CloseAudio();
        if (bOwns)
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    s_bOwnsAudioSubsystem = bOwns;
    Mix_AllocateChannels(kChannels);
    for (int i = 0; i < kChannels; ++i)
    {
        s_apChannelGain[i] = nullptr;
        s_auiChannelStart[i] = 0;
    }
    // A hook set while the output was closed was merely stored; this is where it takes effect.
    RegisterPostMix();
    Mix_HookMusic(MusicHook, nullptr);
    s_iOutputRefs = 1;
    return true;
}

// Counts down and tears the output down at zero: after two opens, the first close goes from 2 to 1
// and returns. A call with nothing open is ignored and does not make the count negative.
void CloseOutput()
{
    std::lock_guard<std::mutex> lock(s_OutputMutex);
    if (s_iOutputRefs == 0 || --s_iOutputRefs > 0)
        return;
    Mix_HookMusic(nullptr, nullptr);
    Mix_SetPostMix(nullptr, nullptr);
    // Channels are halted before the references go, and the references go before the mixer closes,
    // because dropping the last one runs LoadWave's deleter, which itself calls the mixer.
    Mix_HaltChannel(-1);
    for (auto& chunk : s_aChannelChunk)
        chunk.reset();
    Mix_CloseAudio();
    if (s_bOwnsAudioSubsystem)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    s_bOwnsAudioSubsystem = false;
}

// ---- effects

std::shared_ptr<Mix_Chunk> LoadWave(const std::string& bytes, std::string& why)
{
    // The mixer converts to the open device's format while loading, so the output must be open by
    // now. The bytes are read in place and needed just for this call; the 1 passed below makes the
    // mixer close the reader, on failure too.
    SDL_RWops* pRw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    Mix_Chunk* pChunk = pRw != nullptr ? Mix_LoadWAV_RW(pRw, 1) : nullptr;
    if (pChunk == nullptr)
    {
        why = SDL_GetError();
        return nullptr;
    }
    // The converter leaves the sound in a buffer sized for its steps (floats,
    // twice the channels): twice what the sound needs, every page written.
    if (pChunk->allocated && pChunk->abuf != nullptr && pChunk->alen > 0)
    {
        // If the reallocation fails, the old buffer is still valid and stays in use, merely larger
        // than needed.
        if (Uint8* pFitted = static_cast<Uint8*>(SDL_realloc(pChunk->abuf, pChunk->alen)))
            pChunk->abuf = pFitted;
    }
    return std::shared_ptr<Mix_Chunk>(pChunk, [](Mix_Chunk* p) {
        // A chunk may still be on a channel.
        for (int i = 0; i < kChannels; ++i)
        {
            if (Mix_GetChunk(i) == p)
                Mix_HaltChannel(i);
        }
        Mix_FreeChunk(p);
    });
}

// Picks the lowest idle channel, attaches the gain and starts the sound. Nothing is reported when
// the sound is dropped. pGain is kept as a bare pointer for the audio thread, so StopEffects has
// to run before that Gain goes away.
void PlayEffect(const std::shared_ptr<Mix_Chunk>& chunk, bool bLoop, Gain* pGain)
{
    if (!chunk || s_iOutputRefs == 0)
        return;
    Uint32 now = SDL_GetTicks();
    int freeChannel = -1;
    // The loop runs through every channel even after an idle one is found, since a later channel
    // may hold the same sound just started. Started at 1000 ms, it is dropped again at 1020 and
    // allowed at 1030. The unsigned subtraction stays right when the tick counter wraps.
    for (int i = 0; i < kChannels; ++i)
    {
        bool bPlaying = Mix_Playing(i) != 0;
        if (bPlaying && s_aChannelChunk[i] == chunk && now - s_auiChannelStart[i] < kDoubleTriggerMs)
            return;
        if (!bPlaying && freeChannel < 0)
            freeChannel = i;
    }
    if (freeChannel < 0)
        return; // every channel busy: this one is dropped
    // The channel is idle, so the mixer does not look at it while it is set up.
    Mix_UnregisterAllEffects(freeChannel);
    s_apChannelGain[freeChannel] = pGain;
    Mix_RegisterEffect(freeChannel, GainEffect, nullptr, nullptr);
    s_aChannelChunk[freeChannel] = chunk;
    s_auiChannelStart[freeChannel] = now;
    Mix_PlayChannel(freeChannel, chunk.get(), bLoop ? -1 : 0);
}

void StopEffect(Mix_Chunk* pChunk)
{
    if (s_iOutputRefs == 0)
        return;
    for (int i = 0; i < kChannels; ++i)
    {
        if (s_aChannelChunk[i].get() == pChunk)
            Mix_HaltChannel(i);
    }
}

// Halting comes before clearing the gain: GainEffect treats a null gain as 1.0, so the other order
// could let a quiet sound jump to full level for a moment. Channels of other gains play on.
void StopEffects(Gain* pGain)
{
    if (s_iOutputRefs == 0)
        return;
    for (int i = 0; i < kChannels; ++i)
    {
        if (s_apChannelGain[i].load() == pGain)
        {
            Mix_HaltChannel(i);
            s_apChannelGain[i] = nullptr;
            s_aChannelChunk[i].reset();
        }
    }
}

// ---- music

namespace
{

// One request to the synthesiser thread. It shares ownership of the tune's bytes, so the caller
// may drop its own reference while the command still waits in the queue.
struct Command
{
    enum Kind
    {
        Play,
        Stop,
        Mute
    } kind = Play;
    MidiData data;
    bool loop = false;
    int fadeMs = 0;
    uint16_t mute = 0;
};

// One of a player's two voices for crossfading. The gain moves towards target by step on each
// frame. A null player does not mean silence: after a tune ends by itself the synthesiser still
// sounds its last notes at the old gain.
struct Slot
{
    fluid_synth_t* synth = nullptr;
    fluid_player_t* player = nullptr;
    const std::vector<uint8_t>* segment = nullptr; // identity of what plays
    bool loop = false;
    long blocks = 0; // rendered since the tune last started
    float gain = 0.0f, target = 0.0f, step = 0.0f;
    const uint16_t* mute = nullptr;
};

// Drops the note-ons of muted channels and passes everything else. Program changes and controllers
// still reach the synthesiser, so a channel has the right instrument when it is unmuted; note-offs
// pass too, so no note hangs. A note-on with velocity 0 is a note-off and is let through.
int HandleEvent(void* data, fluid_midi_event_t* event)
{
    Slot* slot = static_cast<Slot*>(data);
    int type = fluid_midi_event_get_type(event);
    int chan = fluid_midi_event_get_channel(event);
    if (type == 0x90 && fluid_midi_event_get_velocity(event) > 0 && chan >= 0 && chan < 16 &&
        (*slot->mute & (1u << chan)) != 0)
        return FLUID_OK;
    return fluid_synth_handle_midi_event(slot->synth, event);
}

} // namespace

class MusicPlayer
{
public:
    explicit MusicPlayer(Gain* pGain) : m_pGain(pGain)
    {
        m_pSettings = new_fluid_settings();
        fluid_settings_setnum(m_pSettings, "synth.sample-rate", kSampleRate);
        fluid_settings_setnum(m_pSettings, "synth.gain", 0.5);
        fluid_settings_setint(m_pSettings, "synth.polyphony", 192);
        // Only the instruments a tune selects have their samples in memory
        // (the game's tunes use a few dozen of the font's hundreds): a
        // program change reads them from the font on the synthesiser thread.
        fluid_settings_setint(m_pSettings, "synth.dynamic-sample-loading", 1);
        // Ties the tune's clock to the samples rendered, not to real time. The tune can then be
        // rendered ahead into the ring, and its events are handled on the thread that renders,
        // which is why the mute mask needs no lock.
        fluid_settings_setstr(m_pSettings, "player.timing-source", "sample");
        for (Slot& s : m_aSlots)
        {
            s.synth = new_fluid_synth(m_pSettings);
            s.mute = &m_uiMute;
        }
        // Started last, as Run uses the synthesisers and the mute pointers set above from its
        // first step.
        m_Thread = std::thread([this] { Run(); });
    }
    // The thread is joined before the slots are touched, since it uses them without a lock. The
    // lent font is then taken out of the second synthesiser, because each synthesiser frees the
    // fonts it still has and this one would be freed twice.
    ~MusicPlayer()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_bQuit = true;
        }
        m_Wake.notify_all();
        m_Thread.join();
        for (Slot& s : m_aSlots)
            StopSlot(s);
        // The second synthesiser only borrows the first one's sound font.
        if (m_pSharedFont != nullptr)
            fluid_synth_remove_sfont(m_aSlots[1].synth, m_pSharedFont);
        for (int i = 1; i >= 0; --i)
            delete_fluid_synth(m_aSlots[i].synth);
        delete_fluid_settings(m_pSettings);
    }

    // Queues the command and returns. The thread swaps the whole queue out under the mutex and
    // renders after releasing it, so a caller does not wait for a block to be rendered. Commands
    // are applied in the order posted.
    void Post(Command command)
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Commands.push_back(std::move(command));
        }
        m_Wake.notify_all();
    }

    // Audio thread: frames of interleaved stereo, silence where the ring is short.
    void Pull(float* out, int frames)
    {
        // The audio thread is the sole writer of m_iRead and the synthesiser thread of m_iWrite,
        // so no lock is needed. The acquire here pairs with the release in Render: a frame counted
        // as available has its samples in place.
        int read = m_iRead.load(std::memory_order_relaxed);
        int avail = m_iWrite.load(std::memory_order_acquire) - read;
        int n = std::min(avail, frames);
        for (int i = 0; i < n; ++i)
        {
            int at = (read + i) % kRingFrames;
            out[2 * i] = m_afRing[2 * at];
            out[2 * i + 1] = m_afRing[2 * at + 1];
        }
        std::fill(out + 2 * n, out + 2 * frames, 0.0f);
        m_iRead.store(read + n, std::memory_order_release);
    }

    Gain* m_pGain;

private:
    // The synthesiser thread: finds a font, then loops over taking commands, applying them and
    // filling the ring. With no font it keeps running and renders silence, so tunes still start,
    // loop and end as usual.
    void Run()
    {
        // One copy of the sound font (its presets alone take megabytes) for
        // both synthesisers; the thread that renders them is the only user.
        bool loaded = false;
        for (const std::string& path : SoundFontSearchPath(m_pSettings))
        {
            if (!RegularFile(path))
                continue;
            const char* font = path.c_str();
            const int id = fluid_synth_sfload(m_aSlots[0].synth, font, 1);
            if (id == FLUID_FAILED)
                continue;
            loaded = true;
            // If lending the font fails, the second synthesiser loads its own copy and
            // m_pSharedFont stays null, which tells the destructor that there is nothing to take
            // back.
            fluid_sfont_t* pFont = fluid_synth_get_sfont_by_id(m_aSlots[0].synth, id);
            if (pFont != nullptr && fluid_synth_add_sfont(m_aSlots[1].synth, pFont) != FLUID_FAILED)
                m_pSharedFont = pFont;
            else if (pFont != nullptr)
                fluid_synth_sfload(m_aSlots[1].synth, font, 1);
            break;
        }
        if (!loaded)
            SayNoSoundFont();
        std::vector<float> left(kBlockFrames), right(kBlockFrames), mix(2 * kBlockFrames);
        for (;;)
        {
            std::vector<Command> commands;
            {
                // Pull does not signal when it frees space, so the 3 ms limit is what gets the
                // ring refilled; it is short beside the 90 ms the ring holds. A posted command or
                // quitting wakes the thread at once.
                std::unique_lock<std::mutex> lock(m_Mutex);
                m_Wake.wait_for(lock, std::chrono::milliseconds(3),
                                [&] { return m_bQuit || !m_Commands.empty() || Space() >= kBlockFrames; });
                if (m_bQuit)
                    return;
                commands.swap(m_Commands);
            }
            // While someone else holds this mutex, applying and rendering stand still, but Post
            // and Pull go on: commands pile up and the ring runs dry into silence. It is released
            // at the end of each round.
            std::unique_lock<std::mutex> hold;
            if (std::mutex* pHold = ivaudio::g_pSynthesiserHold.load())
                hold = std::unique_lock<std::mutex>(*pHold);
            for (Command& c : commands)
                Apply(c);
            // Fills up to 16 blocks of 256 frames. Commands apply to blocks rendered from now on,
            // so a change is heard after what the ring already holds.
            while (Space() >= kBlockFrames)
                Render(left, right, mix);
        }
    }

    // Free frames. The two positions count frames since the start and are reduced to the ring's
    // size just when indexing, so an empty ring (difference 0) and a full one (4096) stay
    // distinct.
    int Space() const { return kRingFrames - (m_iWrite.load() - m_iRead.load()); }

    // Cuts the slot off at once: the reset also silences notes still ringing. It works on a slot
    // without a player too, which Apply relies on when it clears the other slot.
    void StopSlot(Slot& s)
    {
        if (s.player != nullptr)
        {
            fluid_player_stop(s.player);
            delete_fluid_player(s.player);
            s.player = nullptr;
        }
        s.segment = nullptr;
        s.loop = false;
        s.gain = s.target = s.step = 0.0f;
        fluid_synth_system_reset(s.synth);
    }

    // Played once by the synthesiser's player; looping is done here, so that
    // a tune it cannot read ends instead of being retried inside it.
    bool StartPlayer(Slot& s, const std::vector<uint8_t>& data)
    {
        // On failure s.player may be left set; both callers then delete it.
        s.player = new_fluid_player(s.synth);
        if (s.player == nullptr)
            return false;
        fluid_player_set_playback_callback(s.player, HandleEvent, &s);
        if (fluid_player_add_mem(s.player, data.data(), data.size()) != FLUID_OK)
            return false;
        fluid_player_set_loop(s.player, 1);
        s.blocks = 0;
        return fluid_player_play(s.player) == FLUID_OK;
    }

    // Gain change for each frame. A fade of 1000 ms gives 1/44100, so going from 0 to 1 takes
    // 44100 frames, one second. Without a fade the step is 1, the whole range in one frame.
    static float Step(int fadeMs) { return fadeMs <= 0 ? 1.0f : 1000.0f / (fadeMs * float(kSampleRate)); }

    void Apply(Command& c)
    {
        Slot& cur = m_aSlots[m_iCurrent];
        Slot& other = m_aSlots[1 - m_iCurrent];
        if (c.kind == Command::Mute)
        {
            // Just the newly muted channels have their notes released. Going from mask 3 to 6
            // gives 4, so channel 2 alone is affected; channel 1 was muted already and channel 0
            // is opened again.
            uint16_t added = c.mute & ~m_uiMute;
            m_uiMute = c.mute;
            for (int ch = 0; ch < 16; ++ch)
            {
                if ((added & (1u << ch)) != 0)
                {
                    fluid_synth_all_notes_off(m_aSlots[0].synth, ch);
                    fluid_synth_all_notes_off(m_aSlots[1].synth, ch);
                }
            }
            return;
        }
        if (c.kind == Command::Stop)
        {
            // Both slots are treated, since a stop may come in the middle of a crossfade. A slot
            // whose tune has already ended is left to ring out.
            for (Slot* s : {&cur, &other})
            {
                if (s->player == nullptr)
                    continue;
                if (c.fadeMs <= 0)
                    StopSlot(*s);
                else
                {
                    s->target = 0.0f;
                    s->step = Step(c.fadeMs);
                }
            }
            return;
        }
        // Play: the same segment already sounding is left alone.
        if (cur.player != nullptr && cur.segment == c.data.get() && cur.target > 0.0f)
        {
            // The target test above matters: the same tune already fading out is not counted as
            // playing and starts afresh in the other slot. Tunes are compared by the address of
            // their data, not by content.
            m_uiMute = c.mute;
            return;
        }
        m_uiMute = c.mute;
        // There are just two slots, so a tune still fading out from an earlier change is cut here
        // to make room for the new one.
        StopSlot(other);
        if (cur.player != nullptr)
        {
            if (c.fadeMs <= 0)
                StopSlot(cur);
            else
            {
                cur.target = 0.0f;
                cur.step = Step(c.fadeMs);
            }
        }
        Slot& next = other;
        // Switched before the data is checked, so that an empty request still moves on to an idle
        // slot while the old tune fades out in the other.
        m_iCurrent = 1 - m_iCurrent;
        if (!c.data || c.data->empty())
            return; // a missing file: silence
        if (!StartPlayer(next, *c.data))
        {
            StopSlot(next);
            return;
        }
        next.segment = c.data.get();
        next.loop = c.loop;
        // Holds the bytes for a restart in Render. It also keeps their address from being reused
        // by another tune while segment is compared with it.
        m_Keep[m_iCurrent] = c.data;
        next.gain = c.fadeMs <= 0 ? 1.0f : 0.0f;
        next.target = 1.0f;
        next.step = Step(c.fadeMs);
        ++s_lSegmentsStarted;
    }

    // Renders one block of both slots and puts it in the ring; the caller has made sure there is
    // room for it. Idle slots are rendered as well, so that last notes are heard.
    void Render(std::vector<float>& left, std::vector<float>& right, std::vector<float>& mix)
    {
        std::fill(mix.begin(), mix.end(), 0.0f);
        for (int index = 0; index < 2; ++index)
        {
            Slot& s = m_aSlots[index];
            ++s.blocks;
            std::fill(left.begin(), left.end(), 0.0f);
            std::fill(right.begin(), right.end(), 0.0f);
            fluid_synth_write_float(s.synth, kBlockFrames, left.data(), 0, 1, right.data(), 0, 1);
            for (int i = 0; i < kBlockFrames; ++i)
            {
                // Moves on every frame, not once a block, so a fade has no audible steps. The min
                // and max land exactly on the target, which the comparison with 0 below depends
                // on.
                if (s.gain < s.target)
                    s.gain = std::min(s.target, s.gain + s.step);
                else if (s.gain > s.target)
                    s.gain = std::max(s.target, s.gain - s.step);
                mix[2 * i] += left[i] * s.gain;
                mix[2 * i + 1] += right[i] * s.gain;
            }
            bool bFadedOut = s.player != nullptr && s.target == 0.0f && s.gain == 0.0f;
            bool bDone = s.player != nullptr && fluid_player_get_status(s.player) == FLUID_PLAYER_DONE;
            if (bFadedOut)
                StopSlot(s);
            else if (bDone)
            {
                // Let the last notes ring out; the synth keeps rendering them.
                fluid_player_stop(s.player);
                delete_fluid_player(s.player);
                s.player = nullptr;
                // A restart happens if the tune ran for at least 16 blocks, 4096 frames or about
                // 93 ms. The slot's gain and fade are not touched, so a looping tune that is
                // fading out goes on fading over the restart.
                if (s.loop && s.blocks >= kMinLoopBlocks && m_Keep[index] && StartPlayer(s, *m_Keep[index]))
                    continue;
                if (s.player != nullptr)
                {
                    delete_fluid_player(s.player);
                    s.player = nullptr;
                }
                s.segment = nullptr;
                s.loop = false;
            }
        }
        int write = m_iWrite.load(std::memory_order_relaxed);
        for (int i = 0; i < kBlockFrames; ++i)
        {
            int at = (write + i) % kRingFrames;
            m_afRing[2 * at] = mix[2 * i];
            m_afRing[2 * at + 1] = mix[2 * i + 1];
        }
        // Published after the samples are written; the release order keeps the audio thread from
        // seeing the new position before the data.
        m_iWrite.store(write + kBlockFrames, std::memory_order_release);
    }

    fluid_settings_t* m_pSettings = nullptr;
    Slot m_aSlots[2];
    fluid_sfont_t* m_pSharedFont = nullptr; // slot 0's, lent to slot 1
    MidiData m_Keep[2];
    int m_iCurrent = 0;
    // One mask for both slots, so during a crossfade it also applies to the outgoing tune.
    uint16_t m_uiMute = 0;

    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::vector<Command> m_Commands;
    bool m_bQuit = false;
    std::thread m_Thread;

    float m_afRing[2 * kRingFrames] = {};
    std::atomic<int> m_iRead{0}, m_iWrite{0};
};

namespace
{

// Replaces the mixer's own music; effects are mixed on top of what is written here. Players are
// summed as floats and clamped once at the end: 0.5 and 0.75 add up to 1.25, which becomes 32767.
// The static buffers rely on the audio thread being the sole caller.
void SDLCALL MusicHook(void*, Uint8* stream, int len)
{
    Sint16* out = reinterpret_cast<Sint16*>(stream);
    int frames = len / 4;
    static float s_afBuffer[2 * 8192];
    static float s_afSum[2 * 8192];
    frames = std::min(frames, 8192);
    std::fill(s_afSum, s_afSum + 2 * frames, 0.0f);
    for (auto& slot : s_apPlayers)
    {
        MusicPlayer* p = slot.load();
        if (p == nullptr)
            continue;
        p->Pull(s_afBuffer, frames);
        float g = p->m_pGain->value.load();
        for (int i = 0; i < 2 * frames; ++i)
            s_afSum[i] += s_afBuffer[i] * g;
    }
    for (int i = 0; i < 2 * frames; ++i)
        out[i] = static_cast<Sint16>(std::clamp(s_afSum[i] * 32767.0f, -32768.0f, 32767.0f));
}

} // namespace

// Returns null when the output is closed or both places are taken. The audio callback sees the
// player as soon as it is in s_apPlayers, so it is fully built first; one that finds no place is
// deleted again, which joins its thread.
MusicPlayer* CreateMusicPlayer(Gain* pGain)
{
    if (s_iOutputRefs == 0)
        return nullptr;
    static bool s_bQuietLog = false;
    if (!s_bQuietLog)
    {
        fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
        fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
        fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
        s_bQuietLog = true;
    }
    MusicPlayer* p = new MusicPlayer(pGain);
    for (auto& slot : s_apPlayers)
    {
        // Set anew for each place, because a failed exchange overwrites it with the player found
        // there.
        MusicPlayer* expected = nullptr;
        if (slot.compare_exchange_strong(expected, p))
            return p;
    }
    delete p;
    return nullptr;
}

// Takes the player away from the audio callback before deleting it; the delete then waits for the
// synthesiser thread to finish its round.
void DestroyMusicPlayer(MusicPlayer* pPlayer)
{
    if (pPlayer == nullptr)
        return;
    for (auto& slot : s_apPlayers)
    {
        if (slot.load() == pPlayer)
        {
            slot = nullptr;
            // The hook may be reading it right now; setting the hook again
            // waits for the mixer's current callback to end.
            Mix_HookMusic(MusicHook, nullptr);
        }
    }
    delete pPlayer;
}

void MusicPlay(MusicPlayer* pPlayer, const MidiData& data, bool bLoop, int fadeMs, uint16_t muteMask)
{
    if (pPlayer == nullptr)
        return;
    Command c;
    c.kind = Command::Play;
    c.data = data;
    c.loop = bLoop;
    c.fadeMs = fadeMs;
    c.mute = muteMask;
    pPlayer->Post(std::move(c));
}

void MusicStop(MusicPlayer* pPlayer, int fadeMs)
{
    if (pPlayer == nullptr)
        return;
    Command c;
    c.kind = Command::Stop;
    c.fadeMs = fadeMs;
    pPlayer->Post(std::move(c));
}

void MusicSetMute(MusicPlayer* pPlayer, uint16_t muteMask)
{
    if (pPlayer == nullptr)
        return;
    Command c;
    c.kind = Command::Mute;
    c.mute = muteMask;
    pPlayer->Post(std::move(c));
}

} // namespace dmaudio

namespace ivaudio
{

std::atomic<std::mutex*> g_pSynthesiserHold{nullptr};

// Works with the output open or closed: the hook is stored either way and registered now only if
// the mixer is running. Null removes it.
void SetPostMixHook(PostMixHook pHook)
{
    std::lock_guard<std::mutex> lock(dmaudio::s_OutputMutex);
    dmaudio::s_pPostMixHook = pHook;
    if (dmaudio::s_iOutputRefs > 0)
        dmaudio::RegisterPostMix();
}

// Counts tunes that a play command really started. Restarts of a loop and a request for the tune
// already playing do not add to it.
long SegmentsStarted()
{
    return dmaudio::s_lSegmentsStarted.load();
}

bool OutputOpen()
{
    return dmaudio::s_iOutputRefs > 0;
}

// Tells which file the search meets first without loading it. A player goes on to the next file
// when the synthesiser refuses one, so it may end up with a later font than this.
std::string FirstSoundFont()
{
    fluid_settings_t* settings = new_fluid_settings();
    std::string found;
    for (const std::string& path : dmaudio::SoundFontSearchPath(settings))
    {
        if (dmaudio::RegularFile(path))
        {
            found = path;
            break;
        }
    }
    delete_fluid_settings(settings);
    return found;
}

} // namespace ivaudio
