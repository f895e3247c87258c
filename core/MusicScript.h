/*
 * Wraps a script interface so that callers can use plain char names for its routines and
 * variables.
 */
#pragma once

#include <dmusic.h>
#include <windows.h>

// One loaded DirectMusic script, initialised on its performance.
class CMusicScript
{
public:
    CMusicScript(IDirectMusicScript8* pScript, IDirectMusicLoader8* pLoader, IDirectMusicPerformance8* pPerformance);
    virtual ~CMusicScript();

    HRESULT RunRoutine(const char* pszName);
    HRESULT SetNumberVariable(const char* pszName, int iValue);
    HRESULT GetNumberVariable(const char* pszName, int* piValue);

    IDirectMusicScript8* m_pScript;
    // Held without a reference of its own; the destructor still calls it.
    IDirectMusicLoader8* m_pLoader;
    IDirectMusicPerformance8* m_pPerformance;
};
