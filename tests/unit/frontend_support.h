// Settings folders for the tests: every front-end manager this test program
// builds keeps its "settings.ivs" in a temporary folder, never in the source
// or game folders; a test that looks at the file takes a fresh one.
#pragma once

#include "frontend/Settings.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace frontend_test
{
inline std::string MakeTempFolder()
{
    char szTemplate[] = "/tmp/ivtests-frontend-XXXXXX";
    const char* pszDir = mkdtemp(szTemplate);
    return pszDir != nullptr ? pszDir : "/tmp";
}

// Kept for the whole run (never destroyed, so the clean-up at exit can read it).
inline const std::string& ProgramSettingsFolder()
{
    static const std::string* s_pFolder = [] {
        const std::string* pFolder = new std::string(MakeTempFolder());
        std::atexit([] { std::filesystem::remove_all(ProgramSettingsFolder()); });
        return pFolder;
    }();
    return *s_pFolder;
}

inline const bool s_bProgramSettingsFolderSet = (OverrideSettingsFolder(ProgramSettingsFolder().c_str()), true);

inline std::string ReadWhole(const std::string& strPath)
{
    std::ifstream file(strPath, std::ios::binary);
    if (!file)
        return "<missing>";
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

inline void WriteWhole(const std::string& strPath, const std::string& strText)
{
    std::ofstream(strPath, std::ios::binary) << strText;
}

class ScopedSettingsFolder
{
public:
    ScopedSettingsFolder() : m_strFolder(MakeTempFolder()) { OverrideSettingsFolder(m_strFolder.c_str()); }
    ~ScopedSettingsFolder()
    {
        OverrideSettingsFolder(ProgramSettingsFolder().c_str());
        std::filesystem::remove_all(m_strFolder);
    }
    ScopedSettingsFolder(const ScopedSettingsFolder&) = delete;
    ScopedSettingsFolder& operator=(const ScopedSettingsFolder&) = delete;

    const std::string& Folder() const { return m_strFolder; }
    std::string File() const { return m_strFolder + "/settings.ivs"; }

private:
    std::string m_strFolder;
};
} // namespace frontend_test
