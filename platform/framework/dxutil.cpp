/*
 * Finds media files named in the Windows manner on a case-sensitive file system, and turns failed
 * HRESULTs into readable reports. A lookup normalises the name, lists candidate paths in order of
 * preference and takes the first that resolves to a regular file when case is ignored. The
 * reporting side names the code, writes a debug line and can offer to stop in a debugger.
 */
#include "dxutil.h"

#include "d3d9.h"

#include <SDL.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// stat follows symbolic links, so a link to a file counts; a directory does not.
bool IsRegularFile(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The path with each component matched without regard to case, the way the
// data's Windows-style names were meant; empty when nothing matches.
std::string ResolveIgnoringCase(const std::string& path)
{
    // An exact name needs no directory scan. It also wins over names that differ only in case.
    if (IsRegularFile(path))
        return path;
    std::string resolved;
    size_t pos = 0;
    if (!path.empty() && path[0] == '/')
    {
        resolved = "/";
        pos = 1;
    }
    // Builds the real path one component at a time: for "textures/SKIN.bmp" it may find
    // "Textures/" and then "Textures/skin.bmp". After the last component pos is set past the end,
    // which stops the loop.
    while (pos <= path.size())
    {
        size_t slash = path.find('/', pos);
        std::string part = path.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
        bool last = slash == std::string::npos;
        pos = last ? path.size() + 1 : slash + 1;
        // Empty parts, as in "a//b", and "." change nothing about the path.
        if (part.empty() || part == ".")
            continue;
        std::string dirPath = resolved.empty() ? "." : resolved;
        std::string candidate = resolved + part;
        struct stat st;
        // ".." is kept as written, and a component that exists under its exact name needs no scan.
        // Only the others are searched for in their directory.
        if (part == ".." || ::stat(candidate.c_str(), &st) != 0)
        {
            if (part == "..")
            {
                resolved = candidate + "/";
                continue;
            }
            DIR* dir = ::opendir(dirPath.c_str());
            if (!dir)
                return std::string();
            std::string found;
            while (dirent* entry = ::readdir(dir))
            {
                // The first match in directory order is taken, so where several names differ only
                // in case, the file system decides between them.
                if (strcasecmp(entry->d_name, part.c_str()) == 0)
                {
                    found = entry->d_name;
                    break;
                }
            }
            ::closedir(dir);
            if (found.empty())
                return std::string();
            candidate = resolved + found;
        }
        resolved = last ? candidate : candidate + "/";
    }
    // The walk also accepts directories, so the final result must still prove to be a file.
    return IsRegularFile(resolved) ? resolved : std::string();
}

// Looked up once and kept; empty if SDL cannot tell. SDL ends the path with a separator, so names
// can be appended directly.
std::string GameFolder()
{
    static std::string folder;
    static bool known = false;
    if (!known)
    {
        known = true;
        if (char* base = SDL_GetBasePath())
        {
            folder = base;
            SDL_free(base);
        }
    }
    return folder;
}

// Copies as much as fits and always terminates: "abcdef" into 4 bytes becomes "abc". The source
// must not be null or overlap the destination.
void CopyCut(char* dest, int cchDest, const char* src)
{
    if (!dest || cchDest <= 0)
        return;
    size_t n = std::strlen(src);
    if (n >= static_cast<size_t>(cchDest))
        n = static_cast<size_t>(cchDest) - 1;
    std::memcpy(dest, src, n);
    dest[n] = '\0';
}

// Linux reports the tracing process as TracerPid, which is 0 when there is none. If the file
// cannot be opened the answer is no.
bool DebuggerAttached()
{
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return false;
    char line[256];
    bool attached = false;
    while (std::fgets(line, sizeof line, f))
    {
        if (std::strncmp(line, "TracerPid:", 10) == 0)
        {
            attached = std::atoi(line + 10) != 0;
            break;
        }
    }
    std::fclose(f);
    return attached;
}

} // namespace

HRESULT FindMediaFileCch(char* strDestPath, int cchDest, const char* strFilename)
{
    if (!strDestPath || cchDest <= 0 || !strFilename)
        return E_INVALIDARG;
    std::string name = strFilename; // the output may be the input
    // Should the search fail, the destination holds the name as given, cut to the buffer.
    CopyCut(strDestPath, cchDest, name.c_str());
    if (name.empty())
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

    for (char& c : name)
        if (c == '\\')
            c = '/';
    while (name.compare(0, 2, "./") == 0)
        name.erase(0, 2);

    // In order: the name itself, then under Textures, both relative to the working directory, then
    // the same two in the game folder. "C:\art\skin.bmp" gives four candidates with its path and
    // then four for "skin.bmp".
    std::vector<std::string> candidates;
    const std::string game = GameFolder();
    auto inFolders = [&](const std::string& n) {
        candidates.push_back(n);
        candidates.push_back("Textures/" + n);
        if (!game.empty())
        {
            candidates.push_back(game + n);
            candidates.push_back(game + "Textures/" + n);
        }
    };
    if (name[0] == '/')
        candidates.push_back(name);
    else
        inFolders(name);
    // Exporters write where the file was on the artist's machine
    // ("C:\art\skin.bmp"): the bare name is looked for too.
    const size_t slash = name.find_last_of('/');
    // A name ending in a slash has no bare file name to try.
    if (slash != std::string::npos && slash + 1 < name.size())
        inFolders(name.substr(slash + 1));
    for (const std::string& candidate : candidates)
    {
        std::string found = ResolveIgnoringCase(candidate);
        if (found.empty())
            continue;
        // The length leaves out the terminator, so an equal size is already too long. A later
        // candidate may be shorter and still fit.
        if (found.size() >= static_cast<size_t>(cchDest))
            continue; // would not fit: as good as absent
        CopyCut(strDestPath, cchDest, found.c_str());
        return S_OK;
    }
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
}

// The destination must have room for MAX_PATH characters.
HRESULT FindMediaFile(char* strDestPath, const char* strFilename)
{
    return FindMediaFileCch(strDestPath, MAX_PATH, strFilename);
}

// The returned strings are literals and need no freeing. The general codes are compared as
// unsigned because failure codes are negative as HRESULT; what they do not match goes on to the
// Direct3D and framework codes.
const char* HResultName(HRESULT hr)
{
    switch (static_cast<uint32_t>(hr))
    {
    case 0x00000000u: return "S_OK";
    case 0x00000001u: return "S_FALSE";
    case 0x80004005u: return "E_FAIL";
    case 0x8007000Eu: return "E_OUTOFMEMORY";
    case 0x80070057u: return "E_INVALIDARG";
    case 0x8000FFFFu: return "E_UNEXPECTED";
    case 0x80004001u: return "E_NOTIMPL";
    case 0x80004003u: return "E_POINTER";
    case 0x80004002u: return "E_NOINTERFACE";
    case 0x80070002u: return "ERROR_FILE_NOT_FOUND";
    case 0x80070003u: return "ERROR_PATH_NOT_FOUND";
    case 0x88780078u: return "DSERR_NODRIVER";
    default: break;
    }
    switch (hr)
    {
    case D3DERR_WRONGTEXTUREFORMAT: return "D3DERR_WRONGTEXTUREFORMAT";
    case D3DERR_UNSUPPORTEDCOLOROPERATION: return "D3DERR_UNSUPPORTEDCOLOROPERATION";
    case D3DERR_UNSUPPORTEDALPHAOPERATION: return "D3DERR_UNSUPPORTEDALPHAOPERATION";
    case D3DERR_DRIVERINTERNALERROR: return "D3DERR_DRIVERINTERNALERROR";
    case D3DERR_NOTFOUND: return "D3DERR_NOTFOUND";
    case D3DERR_MOREDATA: return "D3DERR_MOREDATA";
    case D3DERR_DEVICELOST: return "D3DERR_DEVICELOST";
    case D3DERR_DEVICENOTRESET: return "D3DERR_DEVICENOTRESET";
    case D3DERR_NOTAVAILABLE: return "D3DERR_NOTAVAILABLE";
    case D3DERR_OUTOFVIDEOMEMORY: return "D3DERR_OUTOFVIDEOMEMORY";
    case D3DERR_INVALIDDEVICE: return "D3DERR_INVALIDDEVICE";
    case D3DERR_INVALIDCALL: return "D3DERR_INVALIDCALL";
    case D3DERR_WASSTILLDRAWING: return "D3DERR_WASSTILLDRAWING";
    case D3DAPPERR_NODIRECT3D: return "D3DAPPERR_NODIRECT3D";
    case D3DAPPERR_NOCOMPATIBLEDEVICES: return "D3DAPPERR_NOCOMPATIBLEDEVICES";
    case D3DAPPERR_NOWINDOW: return "D3DAPPERR_NOWINDOW";
    case D3DAPPERR_MEDIANOTFOUND: return "D3DAPPERR_MEDIANOTFOUND";
    case D3DAPPERR_RESETFAILED: return "D3DAPPERR_RESETFAILED";
    default: return "Unknown error";
    }
}

// Hands hr back unchanged, so a caller can report and return in one statement. Null strings are
// replaced before formatting, and snprintf cuts text that is too long.
HRESULT TraceHResult(const char* strFile, DWORD dwLine, HRESULT hr, const char* strMsg, bool bPopMsgBox)
{
    const char* file = strFile ? strFile : "?";
    const char* call = strMsg ? strMsg : "";
    char line[1024];
    std::snprintf(line, sizeof line, "%s(%u): %s failed: %s (0x%08x)\n", file, static_cast<unsigned>(dwLine), call,
                  HResultName(hr), static_cast<unsigned>(hr));
    OutputDebugStringA(line);
    if (bPopMsgBox)
    {
        char text[1400];
        std::snprintf(text, sizeof text,
                      "File: %s\nLine: %u\nError: %s (0x%08x)\nCalling: %s\n\nDo you want to debug the application?",
                      file, static_cast<unsigned>(dwLine), HResultName(hr), static_cast<unsigned>(hr), call);
        // Without a debugger SIGTRAP would end the process by default, so it is raised only when
        // the user says yes and a debugger is attached.
        if (MessageBoxA(nullptr, text, "Unexpected error encountered", MB_YESNO | MB_ICONERROR) == IDYES &&
            DebuggerAttached())
            std::raise(SIGTRAP);
    }
    return hr;
}
