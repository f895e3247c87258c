/*
 * Implements the loader, performance and script objects behind the DirectMusic interfaces, plus
 * the few COM and text functions they need. CoCreateInstance makes a Loader or a Performance; the
 * Loader reads and parses a script file and hands out a Script. Script::Init ties the script to a
 * Performance and reads its sound files, after which CallRoutine runs statements that start and
 * stop sounds through dmaudio. The Performance owns the audio output, the music player and the
 * gain that its scripts' sounds share. InitAudio has to come before Script::Init, or the script's
 * WAV effects are not loaded.
 */
#include "dmusic.h"

#include "crt.h"
#include "dmaudio.h"
#include "dmmidi.h"
#include "dmscript.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The second field numbers these identifiers from 0x0001 to 0x000A; a new one needs a value of its
// own, since SameGuid is the only thing that tells them apart.
const GUID CLSID_DirectMusicLoader = {0x49560201u, 0x0001, 0x0001, {'I', 'V', 'D', 'M', 'L', 'O', 'A', 'D'}};
const GUID CLSID_DirectMusicPerformance = {0x49560201u, 0x0002, 0x0001, {'I', 'V', 'D', 'M', 'P', 'E', 'R', 'F'}};
const GUID CLSID_DirectMusicScript = {0x49560201u, 0x0003, 0x0001, {'I', 'V', 'D', 'M', 'S', 'C', 'R', 'P'}};
const GUID IID_IDirectMusicLoader8 = {0x49560201u, 0x0004, 0x0001, {'I', 'I', 'D', 'L', 'O', 'A', 'D', '8'}};
const GUID IID_IDirectMusicPerformance8 = {0x49560201u, 0x0005, 0x0001, {'I', 'I', 'D', 'P', 'E', 'R', 'F', '8'}};
const GUID IID_IDirectMusicScript8 = {0x49560201u, 0x0006, 0x0001, {'I', 'I', 'D', 'S', 'C', 'R', 'P', '8'}};
const GUID GUID_DirectMusicAllTypes = {0x49560201u, 0x0007, 0x0001, {'A', 'L', 'L', 'T', 'Y', 'P', 'E', 'S'}};
const GUID GUID_PerfMasterVolume = {0x49560201u, 0x0008, 0x0001, {'M', 'A', 'S', 'T', 'E', 'R', 'V', 'L'}};
const GUID GUID_PerfMasterGrooveLevel = {0x49560201u, 0x0009, 0x0001, {'M', 'A', 'S', 'T', 'E', 'R', 'G', 'V'}};
const GUID GUID_PerfAutoDownload = {0x49560201u, 0x000A, 0x0001, {'A', 'U', 'T', 'O', 'D', 'O', 'W', 'N'}};

namespace
{

bool SameGuid(const GUID& a, const GUID& b)
{
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

int s_iComRefs = 0;

// The names the game passes are plain ASCII; anything else becomes '?'.
std::string Narrow(const WCHAR* pwsz)
{
    std::string s;
    // A null name becomes the empty string. The parser accepts no empty routine or variable name,
    // so such a lookup ends in "not found".
    if (pwsz == nullptr)
        return s;
    for (; *pwsz != 0 && s.size() < 4096; ++pwsz)
        s.push_back(*pwsz > 0 && *pwsz < 0x80 ? static_cast<char>(*pwsz) : '?');
    return s;
}

// Only s is folded to lower case, so ext has to be given in lower case: "DOOR.WAV" ends with
// ".wav", but nothing would match ".WAV".
bool EndsWith(const std::string& s, const char* ext)
{
    size_t n = std::strlen(ext);
    if (s.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i)
    {
        char c = s[s.size() - n + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != ext[i])
            return false;
    }
    return true;
}

// While m_bOpen is set this object holds one opened output, which CloseDown gives back. Scripts
// keep a counted reference, so a performance lives at least as long as the scripts tied to it.
class Performance : public CRefCounted<IDirectMusicPerformance8>
{
public:
    // Runs before the members go, so the music player is destroyed while the gain it was given
    // still exists.
    ~Performance() override { CloseDown(); }

    // A repeated call succeeds without opening the output again, which keeps OpenOutput and
    // CloseOutput in pairs. The arguments are ignored and the two interface pointers are left
    // unwritten.
    HRESULT InitAudio(IDirectMusic**, IDirectSound**, HWND, DWORD, DWORD, DWORD, void*) override
    {
        if (m_bOpen)
            return S_OK;
        if (!dmaudio::OpenOutput())
            return DSERR_NODRIVER;
        m_bOpen = true;
        return S_OK;
    }

    HRESULT SetGlobalParam(REFGUID rguidType, void* pParam, DWORD dwSize) override
    {
        if (pParam == nullptr)
            return E_POINTER;
        if (SameGuid(rguidType, GUID_PerfMasterVolume))
        {
            if (dwSize < sizeof(LONG))
                return E_INVALIDARG;
            LONG l = 0;
            // Copied byte by byte, so the caller's buffer needs no particular alignment; it may
            // also be larger than the value.
            std::memcpy(&l, pParam, sizeof l);
            if (l < DMUS_MASTERVOLUME_MIN)
                l = DMUS_MASTERVOLUME_MIN;
            if (l > DMUS_MASTERVOLUME_MAX)
                l = DMUS_MASTERVOLUME_MAX;
            // The clamped number is kept for GetGlobalParam, the converted one for playback.
            // Setting -25000 therefore reads back as -20000.
            m_lVolume = l;
            m_Gain.value = dmaudio::GainFromVolume(l);
            return S_OK;
        }
        if (SameGuid(rguidType, GUID_PerfMasterGrooveLevel))
        {
            if (dwSize < 1)
                return E_INVALIDARG;
            // Kept for the caller to read back: our layers follow the
            // scripts' own groove level.
            std::memcpy(&m_cGrooveOffset, pParam, 1);
            return S_OK;
        }
        if (SameGuid(rguidType, GUID_PerfAutoDownload))
        {
            if (dwSize < sizeof(BOOL))
                return E_INVALIDARG;
            // Only stored for reading back; nothing else here depends on it.
            std::memcpy(&m_bAutoDownload, pParam, sizeof(BOOL));
            return S_OK;
        }
        return E_NOTIMPL;
    }

    HRESULT GetGlobalParam(REFGUID rguidType, void* pParam, DWORD dwSize) override
    {
        if (pParam == nullptr)
            return E_POINTER;
        if (SameGuid(rguidType, GUID_PerfMasterVolume) && dwSize >= sizeof(LONG))
            std::memcpy(pParam, &m_lVolume, sizeof(LONG));
        else if (SameGuid(rguidType, GUID_PerfMasterGrooveLevel) && dwSize >= 1)
            std::memcpy(pParam, &m_cGrooveOffset, 1);
        else if (SameGuid(rguidType, GUID_PerfAutoDownload) && dwSize >= sizeof(BOOL))
            std::memcpy(pParam, &m_bAutoDownload, sizeof(BOOL));
        else
            return E_INVALIDARG;
        return S_OK;
    }

    // The arguments are ignored: whichever segment is named, the performance's effects and music
    // both stop, with no fade.
    HRESULT Stop(IDirectMusicSegment*, IDirectMusicSegmentState*, MUSIC_TIME, DWORD) override
    {
        if (!m_bOpen)
            return S_OK;
        // Effects are started with this gain's address, and the same address says here whose
        // effects to stop.
        dmaudio::StopEffects(&m_Gain);
        dmaudio::MusicStop(m_pMusic, 0);
        return S_OK;
    }

    // Sounds and the player go before the output they play through. A second call does nothing,
    // and InitAudio may open the performance again.
    HRESULT CloseDown() override
    {
        if (!m_bOpen)
            return S_OK;
        dmaudio::StopEffects(&m_Gain);
        dmaudio::DestroyMusicPlayer(m_pMusic);
        // Lets Music() make a new player after a reopening instead of returning the destroyed one.
        m_pMusic = nullptr;
        dmaudio::CloseOutput();
        m_bOpen = false;
        return S_OK;
    }

    bool IsOpen() const { return m_bOpen; }
    dmaudio::Gain* GetGain() { return &m_Gain; }
    // Made on first use, so an effects-only performance runs no synthesiser.
    dmaudio::MusicPlayer* Music()
    {
        if (m_bOpen && m_pMusic == nullptr)
            m_pMusic = dmaudio::CreateMusicPlayer(&m_Gain);
        // Null while the performance is closed.
        return m_pMusic;
    }

private:
    bool m_bOpen = false;
    LONG m_lVolume = 0;
    signed char m_cGrooveOffset = 0;
    BOOL m_bAutoDownload = FALSE;
    // Its address is handed to the music player and to effects, so the object has to stay in place
    // while they use it.
    dmaudio::Gain m_Gain;
    dmaudio::MusicPlayer* m_pMusic = nullptr;
};

// Far above what the game ships (a few kilobytes of script or tune, under a
// megabyte of sound), so that only a file that is not one is refused.
constexpr size_t kMaxScriptBytes = 1u << 20;
// 4u << 20 is 4,194,304 bytes; the effect limit below is eight times that.
constexpr size_t kMaxTuneBytes = 4u << 20;
constexpr size_t kMaxEffectBytes = 32u << 20;

// A tune that cannot be played is silence (empty data), said once here.
dmaudio::MidiData LoadTune(const std::string& path)
{
    std::string bytes, why;
    dmmidi::Info info;
    // The check runs only on bytes that were read, and whichever step fails leaves its reason in
    // why.
    if (CrtReadFile(path.c_str(), kMaxTuneBytes, bytes, &why) &&
        dmmidi::Check(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), info, why))
        return std::make_shared<std::vector<uint8_t>>(bytes.begin(), bytes.end());
    std::fprintf(stderr, "tune %s cannot be played (%s): it stays silent\n", path.c_str(), why.c_str());
    // An empty vector rather than a null pointer, so a tune's data can be dereferenced even when
    // it is silent.
    return std::make_shared<std::vector<uint8_t>>();
}

// An effect that cannot be read is not played.
std::shared_ptr<Mix_Chunk> LoadEffect(const std::string& path)
{
    std::string bytes, why;
    std::shared_ptr<Mix_Chunk> chunk;
    if (CrtReadFile(path.c_str(), kMaxEffectBytes, bytes, &why))
        chunk = dmaudio::LoadWave(bytes, why);
    if (!chunk)
        std::fprintf(stderr, "sound effect %s cannot be played (%s)\n", path.c_str(), why.c_str());
    return chunk;
}

// Works in two stages: the constructor only takes the parsed program and the script's folder, and
// Init loads the sounds. The variables belong to the object, so two scripts loaded from one file
// do not share them.
class Script : public CRefCounted<IDirectMusicScript8>
{
public:
    Script(dmscript::Program program, std::string dir) : m_Program(std::move(program)), m_strDir(std::move(dir))
    {
        // Reads the member, because the parameter has already been moved from. Running values live
        // in m_Values, and m_Program keeps the declared first ones.
        for (const auto& [name, value] : m_Program.variables)
            m_Values[name] = value;
    }
    ~Script() override
    {
        if (m_pPerformance != nullptr)
        {
            // Effects are stopped first, while their chunks are still held and the output is still
            // there: the Release below may destroy the performance and close it.
            for (auto& [name, sound] : m_Sounds)
            {
                if (sound.chunk)
                    dmaudio::StopEffect(sound.chunk.get());
            }
            m_pPerformance->Release();
        }
    }

    HRESULT Init(IDirectMusicPerformance8* pPerformance, DMUS_SCRIPT_ERRORINFO*) override
    {
        if (pPerformance == nullptr)
            return E_POINTER;
        // The first performance stays for the script's whole life; a later call changes nothing
        // and loads nothing.
        if (m_pPerformance != nullptr)
            return S_OK;
        // Unchecked downcast: the pointer has to be a Performance made by CoCreateInstance below,
        // not another implementation of the interface.
        m_pPerformance = static_cast<Performance*>(pPerformance);
        m_pPerformance->AddRef();
        // Files are read now, so that starting a sound never touches the disk.
        for (const auto& [name, segment] : m_Program.segments)
        {
            // Creates an entry for each declared segment, even when its file cannot be used, so
            // that Run finds it.
            Sound& sound = m_Sounds[name];
            sound.loop = segment.loop;
            std::string path = m_strDir.empty() ? segment.file : m_strDir + "/" + segment.file;
            if (EndsWith(segment.file, ".wav"))
            {
                // Effects are loaded only while the output is open. As Init does its work once,
                // opening the output later does not bring them back.
                if (m_pPerformance->IsOpen())
                    sound.chunk = LoadEffect(path);
            }
            else
            {
                // Anything not ending in ".wav" counts as a tune, and it is read whether or not
                // the output is open.
                sound.midi = LoadTune(path);
                sound.isMidi = true;
            }
        }
        return S_OK;
    }

    // An unknown name is reported even before Init. The statements run in order on the calling
    // thread, and since Run returns nothing, a sound that cannot start still gives S_OK.
    HRESULT CallRoutine(WCHAR* pwszRoutineName, DMUS_SCRIPT_ERRORINFO*) override
    {
        auto it = m_Program.routines.find(Narrow(pwszRoutineName));
        if (it == m_Program.routines.end())
            return DMUS_E_SCRIPT_ROUTINE_NOT_FOUND;
        if (m_pPerformance == nullptr)
            return DMUS_E_NOT_INIT;
        for (const dmscript::Op& op : it->second)
            Run(op);
        return S_OK;
    }

    HRESULT SetVariableNumber(WCHAR* pwszVariableName, LONG lValue, DMUS_SCRIPT_ERRORINFO*) override
    {
        auto it = m_Values.find(Narrow(pwszVariableName));
        if (it == m_Values.end())
            return DMUS_E_SCRIPT_VARIABLE_NOT_FOUND;
        // A groove statement that read this variable earlier is not run again: the level changes
        // when the next one executes. Undeclared names are refused above, not created.
        it->second = lValue;
        return S_OK;
    }

    HRESULT GetVariableNumber(WCHAR* pwszVariableName, LONG* plValue, DMUS_SCRIPT_ERRORINFO*) override
    {
        if (plValue == nullptr)
            return E_POINTER;
        auto it = m_Values.find(Narrow(pwszVariableName));
        if (it == m_Values.end())
            return DMUS_E_SCRIPT_VARIABLE_NOT_FOUND;
        *plValue = it->second;
        return S_OK;
    }

private:
    // isMidi tells which of the two pointers is in use; for an effect that was not loaded both are
    // null.
    struct Sound
    {
        std::shared_ptr<Mix_Chunk> chunk;
        dmaudio::MidiData midi;
        bool isMidi = false;
        bool loop = false;
    };

    int32_t ValueOf(const dmscript::Value& v) const
    {
        if (v.variable.empty())
            return v.number;
        auto it = m_Values.find(v.variable);
        // The parser accepts only declared variables and the constructor copies them all, so 0 is
        // a mere fallback.
        return it != m_Values.end() ? it->second : 0;
    }

    // Bit n set means channel n, counted from 0, is muted; a channel without a layer is never
    // muted. Take channel 1 with ranges 0..3 and 6..9: at groove 7 the first range puts 2 in mask
    // and the second puts 2 in heard, leaving 0, so it sounds. At groove 5 heard stays 0 and the
    // result is 2, so it is muted.
    uint16_t MuteMask() const
    {
        uint16_t mask = 0;
        uint16_t heard = 0;
        for (const dmscript::Layer& layer : m_Program.layers)
        {
            if (m_iGroove >= layer.low && m_iGroove <= layer.high)
                heard |= static_cast<uint16_t>(1u << layer.channel);
            else
                mask |= static_cast<uint16_t>(1u << layer.channel);
        }
        // A channel with several ranges sounds in any of them.
        return static_cast<uint16_t>(mask & ~heard);
    }

    void Run(const dmscript::Op& op)
    {
        switch (op.kind)
        {
        case dmscript::Op::Play:
        {
            Sound& sound = m_Sounds[op.segment];
            // The mute mask goes along with the tune, so it starts with the layers of the current
            // groove level. A fade time has no effect on a WAV.
            if (sound.isMidi)
                dmaudio::MusicPlay(m_pPerformance->Music(), sound.midi, sound.loop, op.fadeMs, MuteMask());
            else
                dmaudio::PlayEffect(sound.chunk, sound.loop, m_pPerformance->GetGain());
            break;
        }
        case dmscript::Op::Stop:
            if (op.segment.empty())
            {
                dmaudio::StopEffects(m_pPerformance->GetGain());
                dmaudio::MusicStop(m_pPerformance->Music(), op.fadeMs);
            }
            else
            {
                Sound& sound = m_Sounds[op.segment];
                // Naming any tune stops the performance's music; whether that tune is the one
                // playing is not checked.
                if (sound.isMidi)
                    dmaudio::MusicStop(m_pPerformance->Music(), op.fadeMs);
                else if (sound.chunk)
                    dmaudio::StopEffect(sound.chunk.get());
            }
            break;
        case dmscript::Op::Groove:
            // The level is kept for tunes started later, and the new mask is also sent to the
            // player at once.
            m_iGroove = ValueOf(op.value);
            dmaudio::MusicSetMute(m_pPerformance->Music(), MuteMask());
            break;
        // Copies the number of the moment: after "set a b" a later change to b leaves a alone.
        case dmscript::Op::Set: m_Values[op.variable] = ValueOf(op.value); break;
        }
    }

    dmscript::Program m_Program;
    std::string m_strDir;
    std::map<std::string, int32_t> m_Values;
    std::map<std::string, Sound> m_Sounds;
    // Starts at 0, so before any groove statement only the layers whose range includes 0 sound.
    int32_t m_iGroove = 0;
    // A counted reference, null until Init; CallRoutine refuses to run without it.
    Performance* m_pPerformance = nullptr;
};

// Keeps a reference to each script it loads until ReleaseObjectByUnknown or its own end. The cache
// is not searched on loading: the same file loaded twice gives two separate scripts.
class Loader : public CRefCounted<IDirectMusicLoader8>
{
public:
    ~Loader() override
    {
        for (IUnknown* p : m_Cache)
            p->Release();
    }

    HRESULT SetSearchDirectory(REFGUID, WCHAR* pwszPath, BOOL) override
    {
        if (pwszPath == nullptr)
            return E_INVALIDARG;
        m_strDir = Narrow(pwszPath);
        // Stops at one character, so that "/" stays the root instead of becoming an empty path.
        // "Data\Music\" ends as "Data/Music".
        while (m_strDir.size() > 1 && (m_strDir.back() == '/' || m_strDir.back() == '\\'))
            m_strDir.pop_back();
        for (char& c : m_strDir)
        {
            if (c == '\\')
                c = '/';
        }
        return S_OK;
    }

    HRESULT LoadObjectFromFile(REFGUID rguidClassID, REFIID iid, WCHAR* pwzFilePath, void** ppObject) override
    {
        if (ppObject == nullptr)
            return E_POINTER;
        *ppObject = nullptr;
        if (pwzFilePath == nullptr)
            return E_INVALIDARG;
        if (!SameGuid(rguidClassID, CLSID_DirectMusicScript) || !SameGuid(iid, IID_IDirectMusicScript8))
            return E_NOINTERFACE;
        std::string name = Narrow(pwzFilePath);
        for (char& c : name)
        {
            if (c == '\\')
                c = '/';
        }
        // A name starting with '/' is used as it stands. Otherwise "a.spt" with the directory
        // "Data/Music" becomes "Data/Music/a.spt".
        std::string path = m_strDir.empty() || (!name.empty() && name[0] == '/') ? name : m_strDir + "/" + name;
        std::string text, error;
        if (!CrtReadFile(path.c_str(), kMaxScriptBytes, text, &error))
        {
            std::fprintf(stderr, "sound script %s cannot be read (%s): it stays silent\n", path.c_str(), error.c_str());
            return DMUS_E_LOADER_FAILEDOPEN;
        }
        dmscript::Program program;
        if (!dmscript::Parse(text, name, program, error))
        {
            std::fprintf(stderr, "%s\n", error.c_str());
            return DMUS_E_SCRIPT_ERROR_IN_SCRIPT;
        }
        size_t slash = path.find_last_of('/');
        // The script's sounds are looked up in its own folder: "Data/Music/a.spt" gives
        // "Data/Music". A path without a slash gives an empty folder, and Init then uses the bare
        // file names.
        Script* pScript = new Script(std::move(program), slash == std::string::npos ? "" : path.substr(0, slash));
        pScript->AddRef(); // the loader's own
        m_Cache.push_back(pScript);
        *ppObject = static_cast<IDirectMusicScript8*>(pScript);
        return S_OK;
    }

    // Does nothing, so cached scripts stay until they are released by name or with the loader.
    void CollectGarbage() override {}

    // Drops only the loader's reference, so a script the caller still holds goes on working.
    // S_FALSE means the object was not in the cache.
    HRESULT ReleaseObjectByUnknown(IUnknown* pObject) override
    {
        for (auto it = m_Cache.begin(); it != m_Cache.end(); ++it)
        {
            if (*it == pObject)
            {
                m_Cache.erase(it);
                pObject->Release();
                return S_OK;
            }
        }
        return S_FALSE;
    }

private:
    std::string m_strDir;
    std::vector<IUnknown*> m_Cache;
};

} // namespace

HRESULT CoInitialize(LPVOID)
{
    // The first call gives S_OK, further ones S_FALSE until the count is back at 0.
    return s_iComRefs++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize()
{
    // Without the test a surplus call would push the count below 0, and the next CoInitialize
    // would not report S_OK.
    if (s_iComRefs > 0)
        --s_iComRefs;
}

HRESULT CoCreateInstance(REFGUID rclsid, LPUNKNOWN pOuter, DWORD, REFIID riid, LPVOID* ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    if (pOuter != nullptr)
        return E_NOINTERFACE;
    // Class and interface have to match as a pair. The cast to the interface comes before the
    // conversion to void*, because the caller will treat the pointer as exactly that interface.
    // Scripts cannot be made here; they come from a loader.
    if (SameGuid(rclsid, CLSID_DirectMusicLoader) && SameGuid(riid, IID_IDirectMusicLoader8))
        *ppv = static_cast<IDirectMusicLoader8*>(new Loader);
    else if (SameGuid(rclsid, CLSID_DirectMusicPerformance) && SameGuid(riid, IID_IDirectMusicPerformance8))
        *ppv = static_cast<IDirectMusicPerformance8*>(new Performance);
    else
        return E_NOINTERFACE;
    return S_OK;
}

int MultiByteToWideChar(UINT, DWORD, LPCSTR pszMulti, int cbMulti, WCHAR* pszWide, int cchWide)
{
    if (pszMulti == nullptr || pszWide == nullptr || cchWide <= 0)
        return 0;
    // A negative count takes the terminator along: "abc" needs room for 4 and returns 4. An
    // explicit count copies exactly that many and adds no terminator.
    size_t len = cbMulti < 0 ? std::strlen(pszMulti) + 1 : static_cast<size_t>(cbMulti);
    if (len > static_cast<size_t>(cchWide))
        return 0;
    for (size_t i = 0; i < len; ++i)
        pszWide[i] = static_cast<WCHAR>(static_cast<unsigned char>(pszMulti[i]));
    return static_cast<int>(len);
}
