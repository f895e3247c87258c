/*
 * Cuts a text file into blank-separated words and turns them into numbers and flags. ReadFlag
 * builds on ReadInt and ReadInt on ReadWord, and they share one failure flag that SkipLine and
 * ReadWord test before touching the file.
 */
#include "battle/WordReader.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace
{
// A NUL byte separates words too: names travel as C strings, and one with a
// NUL inside could never be found again.
bool IsBlank(int c)
{
    return c == '\0' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
} // namespace

bool CWordReader::SkipLine()
{
    if (m_bFailed)
        return false;
    int c = fgetc(m_pFile);
    // End of file fails only before the first character; a last line without a newline still
    // counts.
    if (c == EOF)
    {
        m_bFailed = true;
        return false;
    }
    while (c != EOF && c != '\n')
        c = fgetc(m_pFile);
    return true;
}

bool CWordReader::ReadWord(std::string& strWord)
{
    strWord.clear();
    if (m_bFailed)
        return false;
    int c = fgetc(m_pFile);
    while (c != EOF && IsBlank(c))
        c = fgetc(m_pFile);
    if (c == EOF)
    {
        m_bFailed = true;
        return false;
    }
    while (c != EOF && !IsBlank(c))
    {
        strWord.push_back(static_cast<char>(c));
        c = fgetc(m_pFile);
    }
    return true;
}

bool CWordReader::ReadInt(int& iValue)
{
    std::string strWord;
    if (!ReadWord(strWord))
        return false;
    // A successful ReadWord leaves at least one character, so strWord[0] exists. A lone sign has
    // no digits and fails below.
    size_t uiStart = (strWord[0] == '+' || strWord[0] == '-') ? 1 : 0;
    bool bDigits = uiStart < strWord.size();
    for (size_t i = uiStart; i < strWord.size() && bDigits; ++i)
        bDigits = strWord[i] >= '0' && strWord[i] <= '9';
    if (!bDigits)
    {
        m_bFailed = true;
        return false;
    }
    // strtoll sets errno on overflow but does not clear it on success. 3000000000 passes strtoll
    // and fails the INT_MAX test.
    errno = 0;
    long long llValue = strtoll(strWord.c_str(), NULL, 10);
    if (errno == ERANGE || llValue < INT_MIN || llValue > INT_MAX)
    {
        m_bFailed = true;
        return false;
    }
    iValue = static_cast<int>(llValue);
    return true;
}

bool CWordReader::ReadFlag(bool& bValue)
{
    int iValue = 0;
    if (!ReadInt(iValue))
        return false;
    if (iValue != 0 && iValue != 1)
    {
        m_bFailed = true;
        return false;
    }
    bValue = iValue == 1;
    return true;
}

bool CWordReader::ReadHeaderAndCount(int& iCount, int iMax)
{
    iCount = 0;
    if (!(SkipLine() && SkipLine() && SkipLine() && SkipWord() && ReadInt(iCount)))
        return false;
    return iCount >= 0 && iCount <= iMax;
}
