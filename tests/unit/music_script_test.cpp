// The sound-script reader and interpreter, through the layer's loader.
#include <dmscript.h>
#include <dmusic.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace
{
// One script that must be refused: its text, the line to be blamed (counted from 1, blank lines
// included) and a fragment of the message.
struct BadScript
{
    const char* pszText;
    int iLine;
    const char* pszWhat;
};

std::wstring Wide(const std::string& s)
{
    // Widens char by char without decoding, so it suits plain ASCII text.
    return std::wstring(s.begin(), s.end());
}
} // namespace

TEST(MusicScriptReader, RefusesMalformedScriptsNamingTheLine)
{
    // A routine without its "end" is blamed on the line that opened it, while a bad statement
    // inside a routine is blamed on its own line.
    const BadScript cases[] = {
        {"plya x\n", 1, "unknown word"},
        {"segment a a.wav\nroutine R\n  play b\nend\n", 3, "no segment \"b\""},
        {"routine R\n  play\nend\n", 2, "needs a segment"},
        {"routine R\n", 1, "no \"end\""},
        {"end\n", 1, "outside a routine"},
        {"variable v 1\nvariable v 2\n", 2, "declared twice"},
        {"variable v 99999999999\n", 1, "whole number"},
        {"\n\nsegment a ../../etc/passwd\n", 3, "plain file name"},
        {"segment a sub/a.mid\n", 1, "plain file name"},
        {"layer 17 1 2\n", 1, "channel 1 to 16"},
        {"layer 2 5 1\n", 1, "backwards"},
        {"segment a a.mid\nroutine R\n  play a fade -1\nend\n", 3, "fade time"},
        {"routine R\n  groove nowhere\nend\n", 2, "neither a number nor a variable"},
        {"routine R\n  set nowhere 1\nend\n", 2, "no variable"},
        {"variable v 1\x00\n", 1, "NUL"},
    };
    for (const BadScript& c : cases)
    {
        dmscript::Program program;
        std::string strError;
        // Measuring the text stops at its first zero byte, which would cut off the very thing the
        // NUL case tests. That case gets 2 more characters, the zero and the newline: 12 + 2 = 14.
        // Another case marked "NUL" would need exactly two characters from its zero on.
        std::string strText(c.pszText,
                            std::char_traits<char>::length(c.pszText) + (std::string(c.pszWhat) == "NUL" ? 2 : 0));
        EXPECT_FALSE(dmscript::Parse(strText, "x.spt", program, strError)) << c.pszText;
        EXPECT_NE(strError.find("x.spt line " + std::to_string(c.iLine) + ":"), std::string::npos)
            << c.pszText << " -> " << strError;
        EXPECT_NE(strError.find(c.pszWhat), std::string::npos) << c.pszText << " -> " << strError;
    }
}

TEST(MusicScriptReader, ReadsSegmentsLayersVariablesAndRoutines)
{
    // Mixes what the reader must put up with: a CRLF line, comments on their own and after a
    // statement, tabs and spaces, an upper-case extension and a last line without a newline.
    const char* pszText = "# comment\r\n"
                          "segment calm calm.mid loop   # trailing comment\n"
                          "segment boom boom.WAV\n"
                          "layer 5 1 2\n"
                          "variable newGrooveLevel 3\n"
                          "routine Go\n"
                          "\tgroove newGrooveLevel\n"
                          "    play calm fade 1500\n"
                          "    stop fade 10\n"
                          "    stop boom\n"
                          "    set newGrooveLevel -4\n"
                          "end";
    dmscript::Program program;
    std::string strError;
    ASSERT_TRUE(dmscript::Parse(pszText, "x.spt", program, strError)) << strError;
    ASSERT_EQ(program.segments.size(), 2u);
    EXPECT_TRUE(program.segments["calm"].loop);
    EXPECT_FALSE(program.segments["boom"].loop);
    ASSERT_EQ(program.layers.size(), 1u);
    // Scripts count channels from 1 and the program from 0, so the script's 5 is stored as 4.
    EXPECT_EQ(program.layers[0].channel, 4);
    const auto& ops = program.routines["Go"];
    // Asserted because the lines below index entries 0 to 4.
    ASSERT_EQ(ops.size(), 5u);
    EXPECT_EQ(ops[0].kind, dmscript::Op::Groove);
    // The operand keeps the variable's name instead of the 3 it was declared with, which leaves
    // the value to be looked up when the routine runs.
    EXPECT_EQ(ops[0].value.variable, "newGrooveLevel");
    EXPECT_EQ(ops[1].fadeMs, 1500);
    // "stop fade 10" names no segment; the empty name is what sets it apart from "stop boom".
    EXPECT_TRUE(ops[2].segment.empty());
    EXPECT_EQ(ops[3].segment, "boom");
    EXPECT_EQ(ops[4].value.number, -4);
}

TEST(MusicScriptInterpreter, RoutinesAndVariablesByName)
{
    // The process id keeps test processes running at the same time out of each other's folder.
    auto dir = std::filesystem::temp_directory_path() / ("iv_music_script_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The stream is a temporary, so the file is written out and closed at the end of this
    // statement, before the loader opens it.
    std::ofstream(dir / "t.spt") << "variable a 7\nvariable b 0\n"
                                    "routine CopyA\n  set b a\nend\n"
                                    "routine Five\n  set a 5\n  set b a\nend\n";
    IDirectMusicLoader8* pLoader = nullptr;
    IDirectMusicPerformance8* pPerformance = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_DirectMusicLoader, nullptr, CLSCTX_INPROC, IID_IDirectMusicLoader8,
                               reinterpret_cast<void**>(&pLoader)),
              S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_DirectMusicPerformance, nullptr, CLSCTX_INPROC, IID_IDirectMusicPerformance8,
                               reinterpret_cast<void**>(&pPerformance)),
              S_OK);
    // Names are kept in std::wstring because the calls take pointers to writable wide characters,
    // which data() gives and a literal does not.
    std::wstring wDir = Wide(dir.string());
    // Must come before the load, which passes a bare file name.
    ASSERT_EQ(pLoader->SetSearchDirectory(GUID_DirectMusicAllTypes, wDir.data(), FALSE), S_OK);
    std::wstring wFile = L"t.spt";
    IDirectMusicScript8* pScript = nullptr;
    ASSERT_EQ(pLoader->LoadObjectFromFile(CLSID_DirectMusicScript, IID_IDirectMusicScript8, wFile.data(),
                                          reinterpret_cast<void**>(&pScript)),
              S_OK);
    std::wstring wA = L"a", wB = L"b", wCopy = L"CopyA", wFive = L"Five", wNone = L"None";
    LONG l = 0;
    // Not initialised on a performance yet: routines refuse, variables work.
    EXPECT_EQ(pScript->CallRoutine(wCopy.data(), nullptr), DMUS_E_NOT_INIT);
    ASSERT_EQ(pScript->Init(pPerformance, nullptr), S_OK);
    // b starts at 0, so reading 7 below proves that the routine copied a.
    EXPECT_EQ(pScript->CallRoutine(wCopy.data(), nullptr), S_OK);
    EXPECT_EQ(pScript->GetVariableNumber(wB.data(), &l, nullptr), S_OK);
    EXPECT_EQ(l, 7);
    EXPECT_EQ(pScript->SetVariableNumber(wA.data(), -12, nullptr), S_OK);
    // Setting a does not touch b; b follows only once the copying routine runs again.
    pScript->CallRoutine(wCopy.data(), nullptr);
    pScript->GetVariableNumber(wB.data(), &l, nullptr);
    EXPECT_EQ(l, -12);
    // Five sets a and then copies it. Getting 5 and not the earlier -12 shows that the statements
    // run in order and that the second sees the first one's result.
    pScript->CallRoutine(wFive.data(), nullptr);
    pScript->GetVariableNumber(wB.data(), &l, nullptr);
    EXPECT_EQ(l, 5);
    EXPECT_EQ(pScript->CallRoutine(wNone.data(), nullptr), DMUS_E_SCRIPT_ROUTINE_NOT_FOUND);
    EXPECT_EQ(pScript->SetVariableNumber(wNone.data(), 1, nullptr), DMUS_E_SCRIPT_VARIABLE_NOT_FOUND);
    EXPECT_EQ(pScript->GetVariableNumber(wNone.data(), &l, nullptr), DMUS_E_SCRIPT_VARIABLE_NOT_FOUND);

    std::wstring wMissing = L"missing.spt";
    IDirectMusicScript8* pMissing = nullptr;
    EXPECT_EQ(pLoader->LoadObjectFromFile(CLSID_DirectMusicScript, IID_IDirectMusicScript8, wMissing.data(),
                                          reinterpret_cast<void**>(&pMissing)),
              DMUS_E_LOADER_FAILEDOPEN);
    // The pointer was null before the call and must still be null, so there is nothing to release.
    EXPECT_EQ(pMissing, nullptr);

    // The loader gives up its hold on the script before the test drops its own reference; the
    // performance is closed down before its release.
    pLoader->ReleaseObjectByUnknown(pScript);
    pScript->Release();
    pLoader->Release();
    pPerformance->CloseDown();
    pPerformance->Release();
    std::filesystem::remove_all(dir);
}
