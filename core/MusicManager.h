#pragma once

#include <dmusic.h>
#include <windows.h>

#include <string>

class CMusicScript;

// What the music is told about the battle.
enum MusicEvent
{
    MUSIC_Intensity = 2,   // the share of a unit's hit points that a hit took
    MUSIC_PlayerShare = 3, // surviving share of the player's side
    MUSIC_EnemyShare = 4,  // the same for the enemy side
};

// All sound of the game: one effects script and one music script at a time,
// each on its own performance, driven by routine names and one variable.
class CMusicManager
{
public:
    static CMusicManager& GetInstance();

    CMusicManager();
    ~CMusicManager();

    HRESULT Initialize(HWND hWnd, DWORD dwChannels, DWORD dwDefaultPathType, IDirectSound* pDirectSound);
    HRESULT SetMediaFolder(const char* pszPath);
    // 0 when both scripts were already the ones loaded, else 1.
    int LoadLevelScripts(const char* pszBaseName, const char* pszNumber);
    void PlaySound(const char* pszName, const char* pszSuffix);
    void PlayMusic(const char* pszName);
    void OnGameEvent(MusicEvent eEvent, float fValue);
    void SetSoundVolume(float fPercent);
    void SetMusicVolume(float fPercent);
    void SaveState();
    void RestoreState();

    // The dial's percent as a master volume in hundredths of a decibel.
    static LONG VolumeFromPercent(float fPercent);
    // The intensity routine's name ("IntensityOne" … "IntensityFive").
    static const char* IntensityName(float fIntensity);

    CMusicScript* m_pEffectsScript;
    CMusicScript* m_pMusicScript;
    float m_fPlayerShare;
    float m_fEnemyShare;
    float m_fIntensity;
    int m_iGrooveLevel;
    int m_iEffectsVolume;
    int m_iMusicVolume;
    std::string m_strEffectsName;
    int m_iMusicNumber;
    bool m_bStateSaved;
    int m_iSavedMusicNumber;
    int m_iSavedIntensity;
    int m_iSavedGrooveLevel;
    std::string m_strSavedEffectsName;
    bool m_bComInitialised;
    IDirectMusicLoader8* m_pLoader;
    IDirectMusicPerformance8* m_pEffectsPerformance;
    IDirectMusicPerformance8* m_pMusicPerformance;

private:
    CMusicManager(const CMusicManager&) = delete;
    CMusicManager& operator=(const CMusicManager&) = delete;

    CMusicScript* LoadScript(const std::string& strFile, IDirectMusicPerformance8* pPerformance);
    void ReleaseObjects();
    void AdjustGroove();
};
