/*
 * Plays the game's sound through DirectMusic, using one loader and two performances, effects and
 * music, that each run their own script. Initialize has to build the loader and performances
 * before LoadLevelScripts can load anything; until then the play and volume calls find null
 * pointers and do nothing. Sounds and music start by running a script routine by name. Battle
 * events move an intensity, which picks the music routine, and a groove level, which is handed to
 * the music script as a variable. SaveState and RestoreState carry both values and the choice of
 * scripts across a change of level scripts.
 */
#include "core/MusicManager.h"

#include "core/MusicScript.h"

#include <dxutil.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
// Passed to the music script as the variable's name, so a script has to declare a variable of this
// name for the level to reach it.
const char* const NEW_GROOVE_LEVEL = "newGrooveLevel";

// Removes underscores and keeps the other characters in order: "big_gun" joined with "_hit"
// becomes "biggunhit".
std::string WithoutUnderscores(const std::string& s)
{
    std::string out;
    for (char c : s)
    {
        if (c != '_')
            out.push_back(c);
    }
    return out;
}

int GrooveLevel(float fPlayerShare, float fEnemyShare, int iBase)
{
    return static_cast<int>((fPlayerShare - fEnemyShare + 1.0f) * 2.49f) + iBase;
}
} // namespace

// The instance is built on the first call, which is also when COM is initialised, and destroyed at
// program exit.
CMusicManager& CMusicManager::GetInstance()
{
    static CMusicManager s_Instance;
    return s_Instance;
}

CMusicManager::CMusicManager()
    : m_pEffectsScript(NULL), m_pMusicScript(NULL), m_fPlayerShare(1.0f), m_fEnemyShare(1.0f), m_fIntensity(1.0f),
      m_iGrooveLevel(3), m_iEffectsVolume(0), m_iMusicVolume(0), m_iMusicNumber(0), m_bStateSaved(false),
      m_iSavedMusicNumber(0), m_iSavedIntensity(0), m_iSavedGrooveLevel(0), m_bComInitialised(false), m_pLoader(NULL),
      m_pEffectsPerformance(NULL), m_pMusicPerformance(NULL)
{
    // S_FALSE, for a thread where COM was already initialised, counts as success too, and it also
    // has to be balanced by CoUninitialize.
    m_bComInitialised = SUCCEEDED(CoInitialize(NULL));
}

CMusicManager::~CMusicManager()
{
    // The scripts go first: they hold their performances and need the loader.
    delete m_pEffectsScript;
    m_pEffectsScript = NULL;
    delete m_pMusicScript;
    m_pMusicScript = NULL;
    ReleaseObjects();
    // COM is closed last, after the interfaces are released, and only if the constructor's
    // CoInitialize succeeded.
    if (m_bComInitialised)
        CoUninitialize();
}

// Copes with a partly built set, since null pointers are skipped and released ones are set to
// NULL. Both scripts must be deleted before this runs: they keep a plain pointer to the loader and
// call it in their destructors.
void CMusicManager::ReleaseObjects()
{
    if (m_pLoader != NULL)
    {
        m_pLoader->Release();
        m_pLoader = NULL;
    }
    for (IDirectMusicPerformance8** ppPerformance : {&m_pMusicPerformance, &m_pEffectsPerformance})
    {
        if (*ppPerformance != NULL)
        {
            (*ppPerformance)->Stop(NULL, NULL, 0, 0);
            (*ppPerformance)->CloseDown();
            (*ppPerformance)->Release();
            *ppPerformance = NULL;
        }
    }
}

HRESULT CMusicManager::Initialize(HWND hWnd, DWORD dwChannels, DWORD dwDefaultPathType, IDirectSound* pDirectSound)
{
    // A device change calls this again: the objects there carry on playing,
    // and only the audio is asked for again.
    if (m_pLoader == NULL || m_pEffectsPerformance == NULL || m_pMusicPerformance == NULL)
    {
        // One missing object has the whole set rebuilt, which also clears up after an earlier call
        // that failed halfway through.
        delete m_pEffectsScript;
        m_pEffectsScript = NULL;
        delete m_pMusicScript;
        m_pMusicScript = NULL;
        // With the name forgotten, LoadLevelScripts no longer matches the level whose scripts were
        // just deleted, and loads it again when asked.
        m_strEffectsName.clear();
        ReleaseObjects();
        // Only a fresh start: a window change must not grade the battle's
        // music from the bottom again.
        m_fPlayerShare = 1.0f;
        m_fEnemyShare = 1.0f;
        m_fIntensity = 1.0f;
        // The level that GrooveLevel gives for equal shares with base 1: 1.0 * 2.49 is cut to 2,
        // plus 1.
        m_iGrooveLevel = 3;

        HRESULT hr = CoCreateInstance(CLSID_DirectMusicLoader, NULL, CLSCTX_INPROC, IID_IDirectMusicLoader8,
                                      reinterpret_cast<void**>(&m_pLoader));
        if (FAILED(hr))
            return TraceHResult(__FILE__, __LINE__, hr, "CoCreateInstance", false);
        for (IDirectMusicPerformance8** ppPerformance : {&m_pEffectsPerformance, &m_pMusicPerformance})
        {
            hr = CoCreateInstance(CLSID_DirectMusicPerformance, NULL, CLSCTX_INPROC, IID_IDirectMusicPerformance8,
                                  reinterpret_cast<void**>(ppPerformance));
            if (FAILED(hr))
                return TraceHResult(__FILE__, __LINE__, hr, "CoCreateInstance", false);
        }
    }
    // InitAudio takes the address of a DirectSound pointer. Without a device from the caller it
    // gets NULL instead, and each performance makes its own.
    IDirectSound* apDirectSound[1] = {pDirectSound};
    for (IDirectMusicPerformance8* pPerformance : {m_pEffectsPerformance, m_pMusicPerformance})
    {
        HRESULT hr = pPerformance->InitAudio(NULL, pDirectSound != NULL ? apDirectSound : NULL, hWnd, dwDefaultPathType,
                                             dwChannels, DMUS_AUDIOF_ALL, NULL);
        // A machine without a sound card gets a plain warning instead of an error trace. The
        // caller still receives the failure code.
        if (hr == DSERR_NODRIVER)
        {
            std::fputs("Warning: No sound card found\n", stderr);
            return hr;
        }
        if (FAILED(hr))
            return TraceHResult(__FILE__, __LINE__, hr, "InitAudio", false);
    }
    // Lets the music performance download instruments by itself when a segment plays. The effects
    // performance keeps its default.
    BOOL bAutoDownload = TRUE;
    m_pMusicPerformance->SetGlobalParam(GUID_PerfAutoDownload, &bAutoDownload, sizeof(bAutoDownload));
    return S_OK;
}

HRESULT CMusicManager::SetMediaFolder(const char* pszPath)
{
    if (m_pLoader == NULL)
        return E_UNEXPECTED;
    if (pszPath == NULL)
        return E_INVALIDARG;
    WCHAR wszPath[MAX_PATH];
    // Zero means the path could not be converted or did not fit, terminator included, in MAX_PATH
    // characters.
    if (MultiByteToWideChar(CP_ACP, 0, pszPath, -1, wszPath, MAX_PATH) == 0)
        return E_INVALIDARG;
    // FALSE keeps what the loader already knows about objects when the folder changes.
    return m_pLoader->SetSearchDirectory(GUID_DirectMusicAllTypes, wszPath, FALSE);
}

// The caller owns the returned object. Failures of any kind come back as NULL, which the other
// methods test for before using a script.
CMusicScript* CMusicManager::LoadScript(const std::string& strFile, IDirectMusicPerformance8* pPerformance)
{
    // Without Initialize there is nothing to load into: the game runs silent.
    if (m_pLoader == NULL || pPerformance == NULL)
        return NULL;
    WCHAR wszFile[MAX_PATH];
    if (MultiByteToWideChar(CP_ACP, 0, strFile.c_str(), -1, wszFile, MAX_PATH) == 0)
    {
        TraceHResult(__FILE__, __LINE__, E_INVALIDARG, strFile.c_str(), false);
        return NULL;
    }
    IDirectMusicScript8* pScript = NULL;
    HRESULT hr = m_pLoader->LoadObjectFromFile(CLSID_DirectMusicScript, IID_IDirectMusicScript8, wszFile,
                                               reinterpret_cast<void**>(&pScript));
    if (FAILED(hr) || pScript == NULL)
    {
        // The loader has named the file and why; the game plays on without it.
        if (hr != DMUS_E_LOADER_FAILEDOPEN && hr != DMUS_E_SCRIPT_ERROR_IN_SCRIPT)
            TraceHResult(__FILE__, __LINE__, hr, strFile.c_str(), false);
        return NULL;
    }
    hr = pScript->Init(pPerformance, NULL);
    if (FAILED(hr))
    {
        TraceHResult(__FILE__, __LINE__, hr, "Init", false);
        // The loader keeps its own reference to what it loaded, so both that one and ours have to
        // be given up.
        m_pLoader->ReleaseObjectByUnknown(pScript);
        pScript->Release();
        return NULL;
    }
    // The new object takes over our reference to the script and releases it in its destructor.
    return new CMusicScript(pScript, m_pLoader, pPerformance);
}

// The request is compared by name and number, and a match leaves the running scripts alone. The
// number is compared as an integer, but the file name uses the text as given: "3" loads
// level3_music.spt.
int CMusicManager::LoadLevelScripts(const char* pszBaseName, const char* pszNumber)
{
    std::string strName = pszBaseName != NULL ? pszBaseName : "";
    std::string strNumber = pszNumber != NULL ? pszNumber : "";
    int iNumber = std::atoi(strNumber.c_str());
    if (strName == m_strEffectsName && iNumber == m_iMusicNumber)
        return 0;

    // The old scripts go before CollectGarbage, so that the loader can drop what only they were
    // using.
    delete m_pEffectsScript;
    m_pEffectsScript = NULL;
    delete m_pMusicScript;
    m_pMusicScript = NULL;
    if (m_pLoader != NULL)
        m_pLoader->CollectGarbage();
    m_fIntensity = 1.0f;
    m_iGrooveLevel = 3;

    // Recorded before loading and kept even if a file fails, so asking for the same level again
    // returns 0 without another try.
    m_strEffectsName = strName;
    m_iMusicNumber = iNumber;

    m_pEffectsScript = LoadScript(strName + "_sfx.spt", m_pEffectsPerformance);
    m_pMusicScript = LoadScript("level" + strNumber + "_music.spt", m_pMusicPerformance);
    return 1;
}

// Name and suffix are joined into one routine name, with null counting as empty. The result of the
// run is dropped, so a sound the script lacks does not disturb the game.
void CMusicManager::PlaySound(const char* pszName, const char* pszSuffix)
{
    if (m_pEffectsScript == NULL)
        return;
    std::string strRoutine = std::string(pszName != NULL ? pszName : "") + (pszSuffix != NULL ? pszSuffix : "");
    m_pEffectsScript->RunRoutine(WithoutUnderscores(strRoutine).c_str());
}

// Runs the routine named "Play" plus the given name, so "IntensityTwo" runs PlayIntensityTwo. The
// groove setting below is made even when no script is loaded.
void CMusicManager::PlayMusic(const char* pszName)
{
    if (m_pMusicScript != NULL)
        m_pMusicScript->RunRoutine(WithoutUnderscores(std::string("Play") + (pszName != NULL ? pszName : "")).c_str());
    if (m_pMusicPerformance != NULL)
    {
        char acGroove[4] = {'1', 0, 0, 0};
        m_pMusicPerformance->SetGlobalParam(GUID_PerfMasterGrooveLevel, acGroove, sizeof(acGroove));
    }
}

// The bounds are exclusive: 2.0 still gives IntensityOne and 2.1 gives IntensityTwo. Everything
// above 5, up to the cap of 6, is IntensityFive.
const char* CMusicManager::IntensityName(float fIntensity)
{
    if (fIntensity > 5.0f)
        return "IntensityFive";
    if (fIntensity > 4.0f)
        return "IntensityFour";
    if (fIntensity > 3.0f)
        return "IntensityThree";
    if (fIntensity > 2.0f)
        return "IntensityTwo";
    return "IntensityOne";
}

// The variable is set before the routine runs, so that the routine can already read the new level.
void CMusicManager::AdjustGroove()
{
    if (m_pMusicScript == NULL)
        return;
    m_pMusicScript->SetNumberVariable(NEW_GROOVE_LEVEL, m_iGrooveLevel);
    m_pMusicScript->RunRoutine("AdjustGroove");
}

// Without a music script the event is dropped altogether: neither the shares nor the intensity
// change.
void CMusicManager::OnGameEvent(MusicEvent eEvent, float fValue)
{
    if (m_pMusicScript == NULL)
        return;
    switch (eEvent)
    {
    case MUSIC_Intensity:
        // A hit that takes 0.3 of the hit points leaves the intensity as it is. One of 0.5 raises
        // it by 0.2, and one of 0.1 lowers it by 0.2.
        m_fIntensity += fValue - 0.3f;
        if (m_fIntensity < 1.0f)
            m_fIntensity = 1.0f;
        if (m_fIntensity > 6.0f)
            m_fIntensity = 6.0f;
        PlayMusic(IntensityName(m_fIntensity));
        break;
    case MUSIC_PlayerShare:
        m_fPlayerShare = fValue;
        // The base depends on which side changed: equal shares give 3 after a player event and 4
        // after an enemy event.
        m_iGrooveLevel = GrooveLevel(m_fPlayerShare, m_fEnemyShare, 1);
        break;
    case MUSIC_EnemyShare:
        m_fEnemyShare = fValue;
        m_iGrooveLevel = GrooveLevel(m_fPlayerShare, m_fEnemyShare, 2);
        break;
    }
    AdjustGroove();
}

LONG CMusicManager::VolumeFromPercent(float fPercent)
{
    // ln(0) has no volume: the dial's bottom is the quietest there is.
    if (!(fPercent > 0.0f))
        return DMUS_MASTERVOLUME_MIN;
    // A stored volume may be anything; the dial goes no further than 100.
    if (fPercent > 100.0f)
        fPercent = 100.0f;
    // The curve is logarithmic with a small lift: 100 percent gives 0.2 * 1800 = 360, and 50
    // percent gives (-0.693 + 0.2) * 1800, about -887.
    double dVolume = (std::log(static_cast<double>(fPercent) / 100.0) + 0.2) * 1800.0;
    if (dVolume < DMUS_MASTERVOLUME_MIN)
        return DMUS_MASTERVOLUME_MIN;
    if (dVolume > DMUS_MASTERVOLUME_MAX)
        return DMUS_MASTERVOLUME_MAX;
    return static_cast<LONG>(dVolume);
}

void CMusicManager::SetSoundVolume(float fPercent)
{
    if (m_pEffectsScript == NULL || m_pEffectsPerformance == NULL)
        return;
    LONG lVolume = VolumeFromPercent(fPercent);
    // Holds the converted master volume, not the dial's percent.
    m_iEffectsVolume = lVolume;
    m_pEffectsPerformance->SetGlobalParam(GUID_PerfMasterVolume, &lVolume, sizeof(lVolume));
}

void CMusicManager::SetMusicVolume(float fPercent)
{
    if (m_pMusicPerformance == NULL)
        return;
    LONG lVolume = VolumeFromPercent(fPercent);
    m_iMusicVolume = lVolume;
    m_pMusicPerformance->SetGlobalParam(GUID_PerfMasterVolume, &lVolume, sizeof(lVolume));
}

void CMusicManager::SaveState()
{
    m_iSavedMusicNumber = m_iMusicNumber;
    m_strSavedEffectsName = m_strEffectsName;
    m_iSavedGrooveLevel = m_iGrooveLevel;
    // The fraction is dropped, so an intensity of 3.7 comes back as 3.0.
    m_iSavedIntensity = static_cast<int>(m_fIntensity);
    m_bStateSaved = true;
}

void CMusicManager::RestoreState()
{
    if (!m_bStateSaved)
        return;
    char szNumber[16];
    std::snprintf(szNumber, sizeof(szNumber), "%d", m_iSavedMusicNumber);
    // Loading other scripts resets the intensity and groove level, so the saved values can only be
    // put back after this call.
    LoadLevelScripts(m_strSavedEffectsName.c_str(), szNumber);
    m_iGrooveLevel = m_iSavedGrooveLevel;
    m_fIntensity = static_cast<float>(m_iSavedIntensity);
    AdjustGroove();
    PlayMusic(IntensityName(m_fIntensity));
    // A saved state is good for one restore; further calls do nothing until SaveState runs again.
    m_bStateSaved = false;
}
