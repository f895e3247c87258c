// Small services of the application framework: finding media files and
// reporting failed calls.
#pragma once

#include <windows.h>

#ifndef SAFE_DELETE
#define SAFE_DELETE(p)                                                                                                 \
    do                                                                                                                 \
    {                                                                                                                  \
        delete (p);                                                                                                    \
        (p) = nullptr;                                                                                                 \
    } while (0)
#endif
#ifndef SAFE_DELETE_ARRAY
#define SAFE_DELETE_ARRAY(p)                                                                                           \
    do                                                                                                                 \
    {                                                                                                                  \
        delete[](p);                                                                                                   \
        (p) = nullptr;                                                                                                 \
    } while (0)
#endif
#ifndef SAFE_RELEASE
#define SAFE_RELEASE(p)                                                                                                \
    do                                                                                                                 \
    {                                                                                                                  \
        if (p)                                                                                                         \
        {                                                                                                              \
            (p)->Release();                                                                                            \
            (p) = nullptr;                                                                                             \
        }                                                                                                              \
    } while (0)
#endif

// The framework's own failures.
#define D3DAPPERR_NODIRECT3D ((HRESULT)0x87A10001u)
#define D3DAPPERR_NOCOMPATIBLEDEVICES ((HRESULT)0x87A10002u)
#define D3DAPPERR_NOWINDOW ((HRESULT)0x87A10003u)
#define D3DAPPERR_MEDIANOTFOUND ((HRESULT)0x87A10004u)
#define D3DAPPERR_RESETFAILED ((HRESULT)0x87A10005u)

// Finds a file the game names: first as given (relative to the working
// directory), then in the working directory's "Textures" folder, then in the
// game folder (where the program lives) and its "Textures" folder. Backslashes
// count as folder separators and the file name's case is not significant.
// strDestPath receives at most MAX_PATH characters including the terminator;
// on failure it holds the name as given (cut to fit) and the result is
// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND).
HRESULT FindMediaFile(char* strDestPath, const char* strFilename);
// The same with an explicit size of strDestPath in characters.
HRESULT FindMediaFileCch(char* strDestPath, int cchDest, const char* strFilename);

// Writes "file(line): call failed: NAME (0x...)" to the debugger output and, when
// bPopMsgBox, shows the "Unexpected error encountered" box offering to debug.
// Returns hr.
HRESULT TraceHResult(const char* strFile, DWORD dwLine, HRESULT hr, const char* strMsg, bool bPopMsgBox);
#define DXTRACE_ERR(str, hr) TraceHResult(__FILE__, (DWORD)__LINE__, hr, str, false)
#define DXTRACE_ERR_MSGBOX(str, hr) TraceHResult(__FILE__, (DWORD)__LINE__, hr, str, true)

// The symbolic name of a result ("E_FAIL", "D3DERR_DEVICELOST"), or "Unknown error".
const char* HResultName(HRESULT hr);
