/*
 * Builds paths to the fixtures and the shipped data, and writes throwaway files for tests to load.
 */
#pragma once

#include <cstdio>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

// Writes test files into a folder of this process's own under /tmp.
inline std::string BattleTempFile(const std::string& strName, const std::string& strContents)
{
    std::string strDir = "/tmp/ivtests_bdata_" + std::to_string(getpid());
    // From the second call on the folder already exists and mkdir reports an error, so its result
    // is ignored and fopen decides.
    mkdir(strDir.c_str(), 0700);
    std::string strPath = strDir + "/" + strName;
    FILE* pFile = ::fopen(strPath.c_str(), "wb");
    if (pFile == NULL)
        return "";
    ::fwrite(strContents.data(), 1, strContents.size(), pFile);
    ::fclose(pFile);
    return strPath;
}

inline std::string BattleFixture(const char* pszName)
{
    return std::string(IV_SOURCE_DIR) + "/tests/fixtures/battle/" + pszName;
}

inline std::string ShippedData(const std::string& strName)
{
    return std::string(IV_SOURCE_DIR) + "/data/" + strName;
}
