#pragma once

#include <cstddef>
#include <string>

// What "settings.ivs" holds.
struct SettingsValues
{
    int iEffectsVolume = 100; // percent
    int iMusicVolume = 80;    // percent
    int iLevelProgress = 1;   // 1 to 5
};

// Reads the three numbers as "%d %d %i" would (the progress may be written in
// hexadecimal or octal); a value that does not read keeps what it held, and a
// progress outside 1 to 5 becomes 1. Volumes are taken as they stand.
void ParseSettings(const char* pText, size_t uiLength, SettingsValues& values);
// "%d\n%d\n%i".
std::string FormatSettings(const SettingsValues& values);

// False, leaving the values alone, when the file does not open (or is no
// regular file).
bool ReadSettingsFile(const std::string& strPath, SettingsValues& values);
// Writes a new file beside the old one, syncs it and renames it over the old
// one, so that a crash or a full disk leaves the old file whole. The file
// keeps the old one's permissions; the leftovers of a save that was killed
// are cleared first.
bool WriteSettingsFile(const std::string& strPath, const SettingsValues& values);

// The folder a settings file goes in: "" for the working directory when it can
// be written and no folder stands there under the file's name, else
// $XDG_CONFIG_HOME/ironvale/ (~/.config/ironvale/ when unset), made when
// missing. False when neither can be written.
bool FindSettingsFolder(const char* pszFileName, std::string& strFolder);
// The per-user folder above, whether or not it exists.
std::string UserSettingsFolder();

// Tests keep their settings out of the game's folders; null searches again.
void OverrideSettingsFolder(const char* pszFolder);
