#include "battle/LevelScript.h"

#include <windows.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
bool IsBlank(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Words, numbers and whole lines of a story script. Words and lines may be of
// any length. The first read that fails fails every later one.
class CStoryReader
{
public:
    explicit CStoryReader(FILE* pFile) : m_pFile(pFile), m_bFailed(pFile == NULL) {}

    // The rest of the current line, without its line end (LF or CR LF).
    bool ReadLine(std::string& strLine)
    {
        strLine.clear();
        if (m_bFailed)
            return false;
        int c = fgetc(m_pFile);
        if (c == EOF)
            return Fail();
        while (c != EOF && c != '\n')
        {
            strLine.push_back(static_cast<char>(c));
            c = fgetc(m_pFile);
        }
        if (!strLine.empty() && strLine.back() == '\r')
            strLine.pop_back();
        return true;
    }
    bool SkipLine()
    {
        std::string strIgnored;
        return ReadLine(strIgnored);
    }

    bool ReadWord(std::string& strWord)
    {
        strWord.clear();
        if (m_bFailed)
            return false;
        int c = SkipBlanks();
        if (c == EOF)
            return Fail();
        while (c != EOF && !IsBlank(c))
        {
            strWord.push_back(static_cast<char>(c));
            c = fgetc(m_pFile);
        }
        // The blank after a word may end the line a text follows.
        if (c != EOF)
            ungetc(c, m_pFile);
        return true;
    }
    bool SkipWord()
    {
        std::string strIgnored;
        return ReadWord(strIgnored);
    }

    // A decimal int with an optional sign; reading stops at the first
    // character that is no digit, as a stream's does.
    bool ReadInt(int& iValue)
    {
        if (m_bFailed)
            return false;
        int c = SkipBlanks();
        std::string strDigits;
        if (c == '+' || c == '-')
        {
            strDigits.push_back(static_cast<char>(c));
            c = fgetc(m_pFile);
        }
        bool bAny = false;
        while (c >= '0' && c <= '9')
        {
            bAny = true;
            if (strDigits.size() < 32)
                strDigits.push_back(static_cast<char>(c));
            else
                strDigits = "x"; // far beyond any int
            c = fgetc(m_pFile);
        }
        if (c != EOF)
            ungetc(c, m_pFile);
        if (!bAny)
            return Fail();
        errno = 0;
        char* pEnd = NULL;
        long long llValue = strtoll(strDigits.c_str(), &pEnd, 10);
        if (errno == ERANGE || *pEnd != '\0' || llValue < INT_MIN || llValue > INT_MAX)
            return Fail();
        iValue = static_cast<int>(llValue);
        return true;
    }
    // Exactly 0 or 1.
    bool ReadFlag(bool& bValue)
    {
        int iValue = 0;
        if (!ReadInt(iValue))
            return false;
        if (iValue != 0 && iValue != 1)
            return Fail();
        bValue = iValue == 1;
        return true;
    }

private:
    int SkipBlanks()
    {
        int c = fgetc(m_pFile);
        while (c != EOF && IsBlank(c))
            c = fgetc(m_pFile);
        return c;
    }
    bool Fail()
    {
        m_bFailed = true;
        return false;
    }

    FILE* m_pFile;
    bool m_bFailed;
};

intptr_t Text(const std::string& str)
{
    return reinterpret_cast<intptr_t>(str.c_str());
}

// The commands that name only a unit after their wait flag.
struct UnitKeyword
{
    const char* pszKeyword;
    int iType;
};
const UnitKeyword s_aUnitKeywords[] = {
    {"Anim_Raise_Weapon", CMD_AnimRaiseWeapon},
    {"Anim_Fire_Weapon", CMD_AnimFireWeapon},
    {"Anim_Lower_Weapon", CMD_AnimLowerWeapon},
    {"Anim_Death", CMD_AnimDeath},
    {"Cam_Zoom_To", CMD_CamZoomTo},
};

// One command after its keyword; false when the script ends here.
bool ReadCommand(const std::string& strKeyword, CStoryReader& reader, CLevelScript& queue)
{
    bool bWait = false;
    std::string strName, strText;
    int iA = 0, iB = 0;

    if (strKeyword == "Text_Dialogue")
    {
        if (!(reader.SkipWord() && reader.ReadFlag(bWait) && reader.SkipWord() && reader.ReadInt(iA) &&
              reader.SkipWord() && reader.ReadInt(iB) && reader.SkipLine() && reader.ReadLine(strText)))
            return false;
        queue.AddCommand(CMD_TextDialogue, bWait, Text(strText), iA, iB);
        return true;
    }
    if (strKeyword == "Wait")
    {
        if (!reader.ReadInt(iA))
            return false;
        queue.AddCommand(CMD_Wait, false, iA);
        return true;
    }
    if (strKeyword == "Do_Damage")
    {
        if (!(reader.SkipWord() && reader.ReadWord(strName) && reader.SkipWord() && reader.ReadInt(iA)))
            return false;
        queue.AddCommand(CMD_DoDamage, false, Text(strName), iA);
        return true;
    }
    if (strKeyword == "Move_Robot")
    {
        if (!(reader.SkipWord() && reader.ReadFlag(bWait) && reader.SkipWord() && reader.ReadWord(strName) &&
              reader.SkipWord() && reader.ReadInt(iA) && reader.ReadInt(iB)))
            return false;
        queue.AddCommand(CMD_MoveRobot, bWait, Text(strName), iA, iB);
        return true;
    }
    if (strKeyword == "Turn_Robot")
    {
        if (!(reader.SkipWord() && reader.ReadFlag(bWait) && reader.SkipWord() && reader.ReadWord(strName) &&
              reader.SkipWord() && reader.ReadInt(iA)))
            return false;
        queue.AddCommand(CMD_TurnRobot, bWait, Text(strName), iA);
        return true;
    }
    for (const UnitKeyword& keyword : s_aUnitKeywords)
    {
        if (strKeyword != keyword.pszKeyword)
            continue;
        if (!(reader.SkipWord() && reader.ReadFlag(bWait) && reader.SkipWord() && reader.ReadWord(strName)))
            return false;
        queue.AddCommand(keyword.iType, bWait, Text(strName));
        return true;
    }
    if (strKeyword == "Cam_Rotate_Left" || strKeyword == "Cam_Rotate_Right")
    {
        if (!(reader.SkipWord() && reader.ReadFlag(bWait)))
            return false;
        queue.AddCommand(strKeyword == "Cam_Rotate_Left" ? CMD_CamRotateLeft : CMD_CamRotateRight, bWait);
        return true;
    }
    // A stray or misspelt word is passed over on its own.
    return strKeyword != "END_OF_FILE";
}
} // namespace

// The opening is wrapped in story mode even when the file is missing or
// damaged, so the battle always gets its HUD back and both sides refreshed.
bool CLevelScript::LoadScript(const char* pszFileName)
{
    AddCommand(CMD_StoryModeOn, false);
    FILE* pFile = pszFileName != NULL ? CrtOpenFile(pszFileName, "r") : NULL;
    if (pFile != NULL)
    {
        CStoryReader reader(pFile);
        std::string strWord;
        if (reader.SkipLine() && reader.SkipLine() && reader.SkipLine())
        {
            while (reader.ReadWord(strWord) && ReadCommand(strWord, reader, *this))
            {}
        }
        fclose(pFile);
    }
    AddCommand(CMD_StoryModeOff, false);
    AddCommand(CMD_RefreshTeams, false);
    return true;
}
