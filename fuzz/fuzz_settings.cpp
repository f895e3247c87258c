// The settings reader on arbitrary bytes: read from a file as the game reads
// it, the progress always lands in 1 to 5, and what is written back reads
// back the same.
#include "frontend/Settings.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    const std::string strPath = "/tmp/fuzz_settings_" + std::to_string(getpid()) + ".ivs";
    FILE* pFile = ::fopen(strPath.c_str(), "wb");
    if (pFile == NULL)
        return 0;
    ::fwrite(pData, 1, uiSize, pFile);
    ::fclose(pFile);

    SettingsValues values;
    if (!ReadSettingsFile(strPath, values))
        __builtin_trap();
    if (values.iLevelProgress < 1 || values.iLevelProgress > 5)
        __builtin_trap();

    if (!WriteSettingsFile(strPath, values))
        __builtin_trap();
    SettingsValues again;
    again.iEffectsVolume = again.iMusicVolume = again.iLevelProgress = -1;
    if (!ReadSettingsFile(strPath, again) || again.iEffectsVolume != values.iEffectsVolume ||
        again.iMusicVolume != values.iMusicVolume || again.iLevelProgress != values.iLevelProgress)
        __builtin_trap();
    unlink(strPath.c_str());
    return 0;
}
