#include "frontend/Settings.h"

#include <crt.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Far more than three numbers ever need.
const size_t MAX_SETTINGS_BYTES = 64 * 1024;

// Set by tests before any other static is built, so it is made on first use.
struct FolderOverride
{
    bool bSet = false;
    std::string strFolder;
};
FolderOverride& Override()
{
    static FolderOverride s_Override;
    return s_Override;
}

// One number as scanf reads it, without its undefined behaviour on overflow:
// out-of-range values saturate.
bool ReadNumber(const char*& pszAt, int iBase, int& iValue)
{
    char* pszEnd = NULL;
    errno = 0;
    const long lValue = strtol(pszAt, &pszEnd, iBase);
    if (pszEnd == pszAt)
        return false;
    pszAt = pszEnd;
    if (lValue > INT_MAX)
        iValue = INT_MAX;
    else if (lValue < INT_MIN)
        iValue = INT_MIN;
    else
        iValue = static_cast<int>(lValue);
    return true;
}

bool WriteAll(int fd, const char* pData, size_t uiSize)
{
    while (uiSize > 0)
    {
        const ssize_t written = write(fd, pData, uiSize);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        pData += written;
        uiSize -= static_cast<size_t>(written);
    }
    return true;
}

std::string FolderOf(const std::string& strPath)
{
    const size_t slash = strPath.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : strPath.substr(0, slash);
}

// Whether a file can be made in the folder; access() is not enough (it lets
// root through on file systems that refuse every write).
bool CanCreateIn(const std::string& strFolder)
{
    std::string strProbe = (strFolder.empty() ? std::string() : strFolder) + ".settings-probe.XXXXXX";
    const int fd = mkstemp(strProbe.data());
    if (fd < 0)
        return false;
    close(fd);
    unlink(strProbe.c_str());
    return true;
}

// What mkstemp adds to a name: six letters or digits.
bool IsTempOf(const char* pszEntry, const std::string& strBase)
{
    if (std::strncmp(pszEntry, strBase.c_str(), strBase.size()) != 0 || pszEntry[strBase.size()] != '.')
        return false;
    const char* pszSuffix = pszEntry + strBase.size() + 1;
    if (std::strlen(pszSuffix) != 6)
        return false;
    for (const char* p = pszSuffix; *p != '\0'; ++p)
        if (!isalnum(static_cast<unsigned char>(*p)))
            return false;
    return true;
}

// A save killed before its rename leaves its temporary file behind.
void RemoveStaleTemps(const std::string& strPath)
{
    const std::string strFolder = FolderOf(strPath);
    const size_t slash = strPath.rfind('/');
    const std::string strBase = slash == std::string::npos ? strPath : strPath.substr(slash + 1);
    DIR* pDir = opendir(strFolder.c_str());
    if (pDir == NULL)
        return;
    while (const dirent* pEntry = readdir(pDir))
    {
        if (!IsTempOf(pEntry->d_name, strBase))
            continue;
        const std::string strStale = strFolder + "/" + pEntry->d_name;
        struct stat info;
        if (lstat(strStale.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            unlink(strStale.c_str());
    }
    closedir(pDir);
}

// The old file's permissions, or those of a file made the ordinary way.
mode_t ModeForSave(const std::string& strPath)
{
    struct stat info;
    if (stat(strPath.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        return info.st_mode & 0777;
    // umask can only be read by setting it; the game makes no other file meanwhile.
    const mode_t mask = umask(0);
    umask(mask);
    return 0644 & ~mask;
}

bool MakeFolder(const std::string& strFolder)
{
    return mkdir(strFolder.c_str(), 0700) == 0 || errno == EEXIST;
}
} // namespace

void ParseSettings(const char* pText, size_t uiLength, SettingsValues& values)
{
    // A string stops the number reader at the end and at any NUL inside.
    const std::string strText(pText, uiLength);
    const char* pszAt = strText.c_str();
    // As scanf, the first value that does not read ends the reading.
    if (ReadNumber(pszAt, 10, values.iEffectsVolume) && ReadNumber(pszAt, 10, values.iMusicVolume))
        ReadNumber(pszAt, 0, values.iLevelProgress);
    if (values.iLevelProgress < 1 || values.iLevelProgress > 5)
        values.iLevelProgress = 1;
}

std::string FormatSettings(const SettingsValues& values)
{
    char szText[64];
    snprintf(szText, sizeof(szText), "%d\n%d\n%i", values.iEffectsVolume, values.iMusicVolume, values.iLevelProgress);
    return szText;
}

bool ReadSettingsFile(const std::string& strPath, SettingsValues& values)
{
    FILE* pFile = CrtOpenFile(strPath.c_str(), "rb");
    if (pFile == NULL)
        return false;
    std::string strText(MAX_SETTINGS_BYTES, '\0');
    const size_t uiRead = fread(strText.data(), 1, strText.size(), pFile);
    fclose(pFile);
    ParseSettings(strText.data(), uiRead, values);
    return true;
}

bool WriteSettingsFile(const std::string& strPath, const SettingsValues& values)
{
    const std::string strText = FormatSettings(values);
    RemoveStaleTemps(strPath);
    const mode_t mode = ModeForSave(strPath);
    std::string strTemp = strPath + ".XXXXXX";
    const int fd = mkstemp(strTemp.data());
    if (fd < 0)
        return false;
    bool bOk = fchmod(fd, mode) == 0 && WriteAll(fd, strText.data(), strText.size()) && fsync(fd) == 0;
    bOk = close(fd) == 0 && bOk;
    bOk = bOk && rename(strTemp.c_str(), strPath.c_str()) == 0;
    if (!bOk)
    {
        unlink(strTemp.c_str());
        return false;
    }
    // The rename itself survives a power cut only once the folder is synced.
    const int dirFd = open(FolderOf(strPath).c_str(), O_RDONLY | O_DIRECTORY);
    if (dirFd >= 0)
    {
        fsync(dirFd);
        close(dirFd);
    }
    return true;
}

std::string UserSettingsFolder()
{
    const char* pszConfig = getenv("XDG_CONFIG_HOME");
    std::string strBase;
    // Relative values are to be ignored.
    if (pszConfig != NULL && pszConfig[0] == '/')
        strBase = pszConfig;
    else
    {
        const char* pszHome = getenv("HOME");
        if (pszHome == NULL || pszHome[0] == '\0')
            return std::string();
        strBase = std::string(pszHome) + "/.config";
    }
    return strBase + "/ironvale/";
}

bool FindSettingsFolder(const char* pszFileName, std::string& strFolder)
{
    if (Override().bSet)
    {
        strFolder = Override().strFolder;
        return true;
    }
    // A save renames its file over the old one, which a folder refuses.
    struct stat info;
    const bool bFolderInPlace = lstat(pszFileName, &info) == 0 && S_ISDIR(info.st_mode);
    if (!bFolderInPlace && CanCreateIn(""))
    {
        strFolder.clear();
        return true;
    }
    const std::string strUser = UserSettingsFolder();
    if (strUser.empty())
        return false;
    const std::string strBase = strUser.substr(0, strUser.size() - std::strlen("ironvale/") - 1);
    if (!MakeFolder(strBase) || !MakeFolder(strUser.substr(0, strUser.size() - 1)) || !CanCreateIn(strUser))
        return false;
    strFolder = strUser;
    return true;
}

void OverrideSettingsFolder(const char* pszFolder)
{
    FolderOverride& folder = Override();
    folder.bSet = pszFolder != NULL;
    folder.strFolder = pszFolder != NULL ? pszFolder : "";
    if (!folder.strFolder.empty() && folder.strFolder.back() != '/')
        folder.strFolder += '/';
}
