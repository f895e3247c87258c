#pragma once

#include <windows.h> // file names in the game's Windows form open too

#include <cstdio>
#include <string>

// Reads the game's text data files as a stream of words separated by white
// space. Words and lines may be of any length. The first value that cannot
// be read fails the reader for good, so every later read fails too.
class CWordReader
{
public:
    // Opens the file for reading; it is closed with the reader.
    explicit CWordReader(const char* pszFileName)
        : m_pFile(pszFileName != NULL ? CrtOpenFile(pszFileName, "r") : NULL), m_bFailed(m_pFile == NULL)
    {}
    ~CWordReader()
    {
        if (m_pFile != NULL)
            fclose(m_pFile);
    }
    CWordReader(const CWordReader&) = delete;
    CWordReader& operator=(const CWordReader&) = delete;

    bool IsOpen() const { return m_pFile != NULL; }

    bool SkipLine();
    bool ReadWord(std::string& strWord);
    // A whole word of decimal digits with an optional sign, within int range.
    bool ReadInt(int& iValue);
    // The three header lines every data file starts with, then a labelled
    // record count; false unless the count lies in 0..iMax.
    bool ReadHeaderAndCount(int& iCount, int iMax);
    // Exactly 0 or 1.
    bool ReadFlag(bool& bValue);
    bool SkipWord()
    {
        std::string strIgnored;
        return ReadWord(strIgnored);
    }

    bool Failed() const { return m_bFailed; }

private:
    FILE* m_pFile;
    bool m_bFailed;
};
