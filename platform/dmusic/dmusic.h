// The DirectMusic subset the game uses: a loader, performances and scripts
// that expose routines and number variables by name. Our own script format
// (dmscript.h) is read by an interpreter here; music segments are General
// MIDI files synthesised by FluidSynth on a thread of their own, effects are
// WAV files mixed by SDL2_mixer. COM's start-up and object creation come with it.
#pragma once

#include "unknwn.h"

#include <windows.h>

// ---- COM
#define CLSCTX_INPROC_SERVER 0x1u
#define CLSCTX_INPROC 0x3u

HRESULT CoInitialize(LPVOID pReserved);
void CoUninitialize();
HRESULT CoCreateInstance(REFGUID rclsid, LPUNKNOWN pOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv);

// ---- wide text for the names DirectMusic takes
#define CP_ACP 0u
// Returns the characters written including the terminator, 0 when the
// buffer is too small (nothing past cchWide is written).
int MultiByteToWideChar(UINT codePage, DWORD dwFlags, LPCSTR pszMulti, int cbMulti, WCHAR* pszWide, int cchWide);

// ---- results
#define DSERR_NODRIVER ((HRESULT)0x88780078u)
#define DMUS_E_LOADER_FAILEDOPEN ((HRESULT)0x88781219u)
#define DMUS_E_SCRIPT_ERROR_IN_SCRIPT ((HRESULT)0x88781282u)
#define DMUS_E_SCRIPT_ROUTINE_NOT_FOUND ((HRESULT)0x8878127Cu)
#define DMUS_E_SCRIPT_VARIABLE_NOT_FOUND ((HRESULT)0x8878127Du)
#define DMUS_E_NOT_INIT ((HRESULT)0x88781191u)

// ---- classes, interfaces and parameters
extern const GUID CLSID_DirectMusicLoader;
extern const GUID CLSID_DirectMusicPerformance;
extern const GUID CLSID_DirectMusicScript;
extern const GUID IID_IDirectMusicLoader8;
extern const GUID IID_IDirectMusicPerformance8;
extern const GUID IID_IDirectMusicScript8;
extern const GUID GUID_DirectMusicAllTypes;
extern const GUID GUID_PerfMasterVolume;      // LONG, hundredths of a decibel
extern const GUID GUID_PerfMasterGrooveLevel; // signed char offset
extern const GUID GUID_PerfAutoDownload;      // BOOL

#define DMUS_APATH_SHARED_STEREOPLUSREVERB 1u
#define DMUS_APATH_DYNAMIC_3D 6u
#define DMUS_APATH_DYNAMIC_MONO 7u
#define DMUS_APATH_DYNAMIC_STEREO 8u
#define DMUS_AUDIOF_ALL 0x3Fu

// The master volume a performance accepts; the lowest is silence.
#define DMUS_MASTERVOLUME_MIN (-20000)
#define DMUS_MASTERVOLUME_MAX 2000

#define DMUS_MAX_NAME 64

typedef long MUSIC_TIME;

struct IDirectMusic;
struct IDirectSound;
struct IDirectMusicSegment;
struct IDirectMusicSegmentState;

// What a failing script call can report; the game passes none.
struct DMUS_SCRIPT_ERRORINFO
{
    DWORD dwSize;
    HRESULT hr;
    ULONG ulLineNumber;
};

struct IDirectMusicPerformance8 : IUnknown
{
    virtual HRESULT InitAudio(IDirectMusic** ppDirectMusic, IDirectSound** ppDirectSound, HWND hWnd,
                              DWORD dwDefaultPathType, DWORD dwPChannelCount, DWORD dwFlags, void* pParams) = 0;
    virtual HRESULT SetGlobalParam(REFGUID rguidType, void* pParam, DWORD dwSize) = 0;
    virtual HRESULT GetGlobalParam(REFGUID rguidType, void* pParam, DWORD dwSize) = 0;
    virtual HRESULT Stop(IDirectMusicSegment* pSegment, IDirectMusicSegmentState* pSegmentState, MUSIC_TIME mtTime,
                         DWORD dwFlags) = 0;
    virtual HRESULT CloseDown() = 0;
};

struct IDirectMusicScript8 : IUnknown
{
    virtual HRESULT Init(IDirectMusicPerformance8* pPerformance, DMUS_SCRIPT_ERRORINFO* pErrorInfo) = 0;
    virtual HRESULT CallRoutine(WCHAR* pwszRoutineName, DMUS_SCRIPT_ERRORINFO* pErrorInfo) = 0;
    virtual HRESULT SetVariableNumber(WCHAR* pwszVariableName, LONG lValue, DMUS_SCRIPT_ERRORINFO* pErrorInfo) = 0;
    virtual HRESULT GetVariableNumber(WCHAR* pwszVariableName, LONG* plValue, DMUS_SCRIPT_ERRORINFO* pErrorInfo) = 0;
};

struct IDirectMusicLoader8 : IUnknown
{
    virtual HRESULT SetSearchDirectory(REFGUID rguidClass, WCHAR* pwszPath, BOOL fClear) = 0;
    virtual HRESULT LoadObjectFromFile(REFGUID rguidClassID, REFIID iidInterfaceID, WCHAR* pwzFilePath,
                                       void** ppObject) = 0;
    virtual void CollectGarbage() = 0;
    virtual HRESULT ReleaseObjectByUnknown(IUnknown* pObject) = 0;
};
