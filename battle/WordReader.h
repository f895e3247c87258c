#pragma once

#include <cstdio>
#include <string>

// Reads the game's text data files as a stream of words separated by white
// space. Words and lines may be of any length. The first value that cannot
// be read fails the reader for good, so every later read fails too.
class CWordReader
{
public:
    explicit CWordReader(FILE* pFile) : m_pFile(pFile), m_bFailed(pFile == NULL) {}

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

// Closes the file when it goes out of scope.
class CFileCloser
{
public:
    explicit CFileCloser(FILE* pFile) : m_pFile(pFile) {}
    ~CFileCloser()
    {
        if (m_pFile != NULL)
            fclose(m_pFile);
    }
    CFileCloser(const CFileCloser&) = delete;
    CFileCloser& operator=(const CFileCloser&) = delete;

private:
    FILE* m_pFile;
};
