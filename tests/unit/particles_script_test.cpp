// The particle script language: tokens, values and the compiler's messages.
#include "particles/ParticleEmitter.h"
#include "particles/ParticleScript.h"

#include <crt.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
std::vector<CScriptToken> Lex(const char* pszText)
{
    CScriptLexer lexer;
    lexer.Tokenize(pszText);
    // Returns a copy, as the lexer and its tokens end with this function.
    return lexer.m_Tokens;
}

std::vector<std::string> Texts(const char* pszText)
{
    std::vector<std::string> texts;
    for (const CScriptToken& t : Lex(pszText))
        texts.push_back(t.m_strText);
    return texts;
}

// Runs a parser over the text and returns its message, or "" on success.
template <typename F>
std::string ParseError(const char* pszText, F parse)
{
    // The cursor is an iterator into this lexer's tokens, so the lexer has to live until the
    // parser is done.
    CScriptLexer lexer;
    lexer.Tokenize(pszText);
    TokenCursor cursor = lexer.m_Tokens.begin();
    try
    {
        // Whatever the parser returns is ignored; only a ParticleScriptError counts as refusal.
        // Any other exception passes through and fails the test.
        parse(cursor, lexer.m_Tokens.end());
    }
    catch (const ParticleScriptError& e)
    {
        return e.m_strMessage;
    }
    return "";
}

TEST(ParticleLexer, SplitsOnDelimitersAndKeepsQuotedTextWhole)
{
    // All three spellings must give the same eight tokens: spaces around delimiters do not matter
    // and words come out in upper case.
    const std::vector<std::string> expected = {"XYZ", "(", "1", ",", "2", ",", "3", ")"};
    EXPECT_EQ(expected, Texts("XYZ ( 1 , 2 , 3 )"));
    EXPECT_EQ(expected, Texts("XYZ(1,2,3)"));
    EXPECT_EQ(expected, Texts("xyz (1,2,3)"));

    // An equals sign does not split a word, so "size=2" stays one token and a script has to put
    // spaces around it. The extra parentheses keep the macro from splitting its arguments at the
    // commas in the braces.
    EXPECT_EQ((std::vector<std::string>{"SIZE=2"}), Texts("size=2"));
    EXPECT_EQ((std::vector<std::string>{"SIZE", "=", "2"}), Texts("size = 2"));
    EXPECT_EQ((std::vector<std::string>{"\"Spark Trail\""}), Texts("\"Spark Trail\""));
    // The token keeps its quotes, which is how it is told from a word; they come off only when the
    // name is wanted.
    EXPECT_EQ("Spark Trail", StripQuotes(Lex("\"Spark Trail\"")[0]));
    // A comment ends the word before it even without a space between them.
    EXPECT_EQ((std::vector<std::string>{"LIFETIME"}), Texts("lifetime// note"));
    EXPECT_EQ((std::vector<std::string>{"A", "B"}), Texts("a // one\n// two\nb // last"));
    // A word runs into a quote; an unclosed quote runs to the end.
    EXPECT_EQ((std::vector<std::string>{"TEXTURE", "\"a b"}), Texts("texture\"a b"));
    // A single slash is a delimiter of its own.
    EXPECT_EQ((std::vector<std::string>{"A", "/", "B"}), Texts("a/b"));
    EXPECT_TRUE(Lex("").empty());
    EXPECT_TRUE(Lex(" \t\r\n\v\f").empty());
}

TEST(ParticleLexer, ClassifiesByFirstCharacterThenKeywordOrder)
{
    struct Case
    {
        const char* text;
        int type;
    };
    // A digit or a minus makes a number whatever follows, so a lone "-" is one, while "+1" and
    // ".5" are not. "=5" counts as an equals sign by its first character. Keywords match in any
    // case, but "SOFT" and "ATE" must not pass for "so" and "at".
    const Case cases[] = {
        {"1e2", TOKEN_Number},
        {"-", TOKEN_Number},
        {"+1", TOKEN_Unknown},
        {".5", TOKEN_Unknown},
        {"=5", TOKEN_Equals},
        {"\"x\"", TOKEN_QuotedString},
        {"particlesystem", TOKEN_ParticleSystem},
        {"EventSequence", TOKEN_EventSequence},
        {"Random", TOKEN_Random},
        {"rgba", TOKEN_RGBA},
        {"fade", TOKEN_Fade},
        {"initial", TOKEN_Initial},
        {"final", TOKEN_Final},
        {"Texture", TOKEN_Texture},
        {"so", TOKEN_So},
        {"So", TOKEN_So},
        {"AT", TOKEN_At},
        {"SOFT", TOKEN_Unknown},
        {"ATE", TOKEN_Unknown},
        {"d3dblend_srcalpha", TOKEN_BlendMode},
        {"DestBlendMode", TOKEN_BlendModeProperty},
        {"loops", TOKEN_NumericSequenceProperty},
        {"EmitRadius", TOKEN_VectorSequenceProperty},
        {"Position", TOKEN_Position},
        {"alpha", TOKEN_NumericEventProperty},
        {"EventTimer", TOKEN_NumericEventProperty},
        {"VELOCITYX", TOKEN_VectorEventProperty},
        {"REDCOLOR", TOKEN_ColorEventProperty},
        {"GREENCOLOR", TOKEN_ColorEventProperty},
        {"banana", TOKEN_Unknown},
    };
    for (const Case& c : cases)
    {
        const std::vector<CScriptToken> tokens = Lex(c.text);
        // Asserted before tokens[0] is read; it also shows that none of these texts is split.
        ASSERT_EQ(1u, tokens.size()) << c.text;
        EXPECT_EQ(c.type, tokens[0].m_iType) << c.text;
    }
    // Only words are upper-cased.
    EXPECT_EQ("\"Mixed\"", Lex("\"Mixed\"")[0].m_strText);
}

TEST(ParticleValues, NumbersRangesVectorsColoursAndBlendModes)
{
    CScriptLexer lexer;
    // One text read by one cursor: each parser must stop right behind its own value, or the next
    // one starts on the wrong token.
    lexer.Tokenize("XYZ(1, RANDOM(0, 2), -3) RGBA(0.5, 1, random(0, 1), 1) d3dblend_one RANDOM(5, 5) 1e2 -");
    TokenCursor cursor = lexer.m_Tokens.begin();
    const TokenCursor end = lexer.m_Tokens.end();
    CRandomRange<D3DXVECTOR3> v;
    ASSERT_TRUE(ParseXYZ(v, cursor, end));
    // Each component has its own range. A plain number fills both ends, so x is 1 to 1, while
    // RANDOM(0, 2) makes y run from 0 to 2.
    EXPECT_EQ(D3DXVECTOR3(1, 0, -3), v.m_Min);
    EXPECT_EQ(D3DXVECTOR3(1, 2, -3), v.m_Max);
    CRandomRange<D3DXCOLOR> c;
    ASSERT_TRUE(ParseRGBA(c, cursor, end));
    EXPECT_FLOAT_EQ(0.5f, c.m_Min.r);
    EXPECT_FLOAT_EQ(0.0f, c.m_Min.b);
    EXPECT_FLOAT_EQ(1.0f, c.m_Max.b);
    int iMode = 0;
    ASSERT_TRUE(ParseBlendMode(iMode, cursor, end));
    // The result is the Direct3D constant itself, and D3DBLEND_ONE is 2.
    EXPECT_EQ(2, iMode);
    CRandomRange<float> f;
    ParseNumberOrRandom(f, cursor, end);
    EXPECT_EQ(5.0f, f.m_Min);
    EXPECT_EQ(5.0f, f.m_Max);
    ParseNumberOrRandom(f, cursor, end);
    // The exponent is honoured: 1e2 is 100, not 1.
    EXPECT_EQ(100.0f, f.m_Max);
    ParseNumberOrRandom(f, cursor, end);
    // A lone minus is read as 0 and replaces the 100 left in f by the call before.
    EXPECT_EQ(0.0f, f.m_Max);
    // Every token has been used up, so no parser stopped short.
    EXPECT_TRUE(cursor == end);
}

TEST(ParticleValues, PickDrawsOnlyForUnequalComponents)
{
    CrtSrand(7);
    // Remembers the first number after seed 7. With the same seed set again, the first draw after
    // Pick() must repeat it, which holds only if Pick() drew nothing.
    const int iFirst = CrtRand();
    CrtSrand(7);
    EXPECT_EQ(5.0f, CRandomRange<float>(5, 5).Pick());
    EXPECT_EQ(iFirst, CrtRand()) << "an equal range consumed a number";

    // With the larger number first, the distance of 1 is added to that first number, so values are
    // to lie from 2 to 3 and not from 1 to 2.
    CrtSrand(3);
    for (int i = 0; i < 200; ++i)
    {
        const float f = CRandomRange<float>(2, 1).Pick();
        EXPECT_GE(f, 2.0f);
        EXPECT_LE(f, 3.0f);
    }
    // A vector with one unequal component draws one number.
    CrtSrand(9);
    // Only y differs (0 to 4). The draw after this call must equal the second number of the same
    // seed, so exactly one was used; drawing for x and z too would shift the random sequence for
    // whatever comes after.
    CRandomRange<D3DXVECTOR3>(D3DXVECTOR3(1, 0, 3), D3DXVECTOR3(1, 4, 3)).Pick();
    const int iAfterVector = CrtRand();
    CrtSrand(9);
    CrtRand();
    EXPECT_EQ(CrtRand(), iAfterVector);
}

TEST(ParticleValues, ParserMessages)
{
    struct Case
    {
        const char* text;
        const char* message;
    };
    // These wrappers give each parser the two-argument form that ParseError() calls. The cursor is
    // passed on by reference and the parsed value is thrown away, since only the message matters
    // here.
    auto number = [](TokenCursor& c, TokenCursor e) {
        CRandomRange<float> r;
        ParseNumberOrRandom(r, c, e);
    };
    auto vector = [](TokenCursor& c, TokenCursor e) {
        CRandomRange<D3DXVECTOR3> r;
        ParseXYZ(r, c, e);
    };
    auto colour = [](TokenCursor& c, TokenCursor e) {
        CRandomRange<D3DXCOLOR> r;
        ParseRGBA(r, c, e);
    };
    auto blend = [](TokenCursor& c, TokenCursor e) {
        int i;
        ParseBlendMode(i, c, e);
    };
    auto time = [](TokenCursor& c, TokenCursor e) {
        CRandomRange<float> r;
        bool b;
        ParseTimeSpecifier(r, b, 0, 1, c, e);
    };
    auto equals = [](TokenCursor& c, TokenCursor e) {
        CRandomRange<float> r;
        ParseEqualsNumber(r, c, e);
    };
    // Running out of text and meeting a wrong token are told apart: "random(1, 2" ends too early,
    // "random(1, 2 ," has a comma where the parenthesis belongs. A Random inside a Random is
    // refused as not being a number.
    const Case numbers[] = {
        {"", "Unexpected end-of-file."},
        {"x", "Expecting either Random(...) or a number value."},
        {"random 1", "Expecting opening paren after Random keyword."},
        {"random(x", "Expecting first number within Random(...)."},
        {"random(1 2", "Expecting comma within Random(...)."},
        {"random(1, random(2, 3))", "Expecting second number within Random(...)."},
        {"random(1, 2", "Unexpected end-of-file."},
        {"random(1, 2 ,", "Missing close paren on Random(...)."},
    };
    // Messages are compared letter for letter, so a change of wording in the parser has to be
    // repeated in these tables.
    for (const Case& c : numbers)
        EXPECT_EQ(c.message, ParseError(c.text, number)) << c.text;
    const Case vectors[] = {
        {"rgba(1,2,3)", "Expecting XYZ(...)!"},
        {"xyz 1", "Expecting ( after XYZ!"},
        {"xyz(1 2", "Vector components must be seperated by a comma."},
        {"xyz(1,2,3,", "Expecting ) to close vector."},
        {"XYZ(", "Unexpected end-of-file."},
    };
    for (const Case& c : vectors)
        EXPECT_EQ(c.message, ParseError(c.text, vector)) << c.text;
    // A colour takes four components, so the comma is still required before the last one. Its
    // closing message is the one used for vectors.
    const Case colours[] = {
        {"xyz(1,2,3)", "Expecting RGBA(...)!"},
        {"rgba 1", "Expecting ( after RGBA!"},
        {"rgba(1,2,3 4)", "Color components must be seperated by a comma."},
        {"rgba(1,2,3,4,", "Expecting ) to close vector."},
    };
    for (const Case& c : colours)
        EXPECT_EQ(c.message, ParseError(c.text, colour)) << c.text;
    EXPECT_EQ("Expecting alpha blend mode (D3DBLEND_ZERO, D3DBLEND_ONE, etc.).", ParseError("one", blend));
    // The D3DBLEND_ beginning is enough to be taken for a blend mode, so this fails later than
    // "one" does, when the name is looked up, and with another message.
    EXPECT_EQ("Invalid alpha blending mode!", ParseError("D3DBLEND_ONES", blend));
    EXPECT_EQ("Expecting \"so\" after \"fade\".", ParseError("fade at 1", time));
    EXPECT_EQ("Cannot use \"fade so\" modifier on \"initial\" times.", ParseError("fade so initial", time));
    EXPECT_EQ("Expected time specifier: \"[fade so] at\", \"initial\", or \"[fade so] final\"",
              ParseError("size", time));
    // The empty string means success: "fade so" is refused on "initial" but allowed on "final".
    EXPECT_EQ("", ParseError("fade so final", time));
    EXPECT_EQ("Expecting = after property.", ParseError("size 2", equals));
}

// ---- the compiler

const char* const kOk = "0 error(s), you're good to go!";

// Wraps the body in the smallest valid system and sequence, so that an error can come only from
// the body.
std::string Script(const std::string& strSequenceBody)
{
    return "ParticleSystem \"t\" 1 { EventSequence \"s\" { " + strSequenceBody + " } }";
}

TEST(ParticleCompiler, MessagesOfBadScripts)
{
    struct Case
    {
        std::string text;
        std::string message;
    };
    // The cases go from the outer block inwards, and each breaks one rule after a valid beginning.
    // In the last, the opening words and quote take 12 characters, so 243 of the 300 Qs fit within
    // the 255 that are kept.
    const Case cases[] = {
        {"", "This script is too small to be valid."},
        {"ParticleSystem", "This script is too small to be valid."},
        {"EventSequence \"a\" {}", "First word must be ParticleSystem"},
        {"ParticleSystem name 1 {}", "Must name particle system"},
        {"ParticleSystem \"n\" {}", "Must have version number"},
        {"ParticleSystem \"n\" 1 }", "Missing opening brace for ParticleSystem block"},
        {"ParticleSystem \"n\" 1 {", "Unexpected end-of-file."},
        {"ParticleSystem \"n\"", "Unexpected end-of-file."},
        {"ParticleSystem \"n\" 1", "Unexpected end-of-file."},
        {"ParticleSystem \"n\" 1 { EventSequence \"s\" { }", "Unexpected end-of-file."},
        {"ParticleSystem \"n\" 1 { position XYZ(1,2,3) }", "Expected equals sign!"},
        {"ParticleSystem \"n\" 1 { EventSequence \"s\" { } Position = XYZ(1,2,3) }",
         "Cannot specify any particle system properties after specifying sequences."},
        {"ParticleSystem \"n\" 1 { lifetime = 1 }", "Unexpected \"LIFETIME\" in Particle System Block!"},
        {"ParticleSystem \"n\" 1 { EventSequence s { } }", "Must name particle sequence block!"},
        {"ParticleSystem \"n\" 1 { EventSequence \"s\" lifetime }",
         "Expected opening brace for particle sequence block!"},
        {Script("initial size = 1 lifetime = 2"), "Cannot specify any sequence properties after specifying events."},
        {Script("lifetime 2"), "Expected equals sign!"},
        {Script("texture = name.png"), "Expected filename after texture sequence property."},
        {Script("gravity = 1"), "Expecting XYZ(...)!"},
        {Script("sourceblendmode = D3DBLEND_FOO"), "Invalid alpha blending mode!"},
        {Script("size = 2"), "Unexpected \"SIZE\" in Sequence Block!"},
        {Script("position = XYZ(0,0,0)"), "Unexpected \"POSITION\" in Sequence Block!"},
        {Script("initial lifetime = 2"), "Expecting particle property after time specifier!"},
        {Script("fade so at 1 eventtimer = 0"), "Fading is not supported on this event."},
        {Script("initial size 2"), "Expecting = after property."},
        {Script("initial color = XYZ(1,1,1)"), "Expecting RGBA(...)!"},
        {Script("at x size = 1"), "Expecting either Random(...) or a number value."},
        {Script("fade so initial alpha = 0"), "Cannot use \"fade so\" modifier on \"initial\" times."},
        // Long names are cut with the message at 255 characters.
        {Script(std::string(300, 'Q')), ("Unexpected \"" + std::string(300, 'Q')).substr(0, 255)},
    };
    // Makes the compiler write its message to standard error too, where the loop looks for it.
    setenv("IRONVALE_DEBUG", "1", 1);
    for (const Case& c : cases)
    {
        // A new emitter for each case, so no message or sequence is left over from the one before.
        CParticleEmitter emitter;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(emitter.CompileText(c.text.c_str())) << c.text;
        const std::string strDebug = testing::internal::GetCapturedStderr();
        EXPECT_EQ(c.message, emitter.GetLastError()) << c.text;
        EXPECT_NE(std::string::npos, strDebug.find(c.message)) << "not on the debugger output: " << c.text;
        // Holds even where a complete sequence came before the error, as in the case with Position
        // after EventSequence: a failed compile leaves no partial result.
        EXPECT_TRUE(emitter.GetSequences().empty()) << c.text;
        EXPECT_FALSE(emitter.IsRunning());
    }
    // The environment belongs to the whole process, so later tests would otherwise run with debug
    // output on.
    unsetenv("IRONVALE_DEBUG");
}

TEST(ParticleCompiler, GoodScriptSetsSequenceProperties)
{
    // The first sequence has no lifetime and the second sets one before its events; this decides
    // what "final" means in each. EmitRate is given twice on purpose, and the second sequence's
    // events are not in order of time.
    const char* pszText = "// a comment\n"
                          "particlesystem \"Spark Trail\" 1.0 {\n"
                          "  Position = XYZ(1, 2, 3)\n"
                          "  EventSequence \"Sparks\" {\n"
                          "    NumParticles = RANDOM(10, 20.9)  Loops = 2.9\n"
                          "    final size = 7\n"
                          "  }\n"
                          "  EventSequence \"Two\" {\n"
                          "    Lifetime = Random(1, 4) EmitRate = 5 EmitRate = 6\n"
                          "    SourceBlendMode = D3DBLEND_SRCALPHA DestBlendMode = d3dblend_invsrcalpha\n"
                          "    Texture = \"fx_glow.png\" Gravity = XYZ(0, -1, 0)\n"
                          "    final size = 3  initial Color = RGBA(1, 1, 1, 1)  at 2 velocityy = 1\n"
                          "  }\n"
                          "} trailing words are ignored {";
    CParticleEmitter emitter;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(emitter.CompileText(pszText)) << emitter.GetLastError();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(kOk, emitter.GetLastError());
    EXPECT_EQ("Spark Trail", emitter.GetName());
    EXPECT_EQ(D3DXVECTOR3(1, 2, 3), emitter.GetPosition());
    ASSERT_EQ(2u, emitter.GetSequences().size());
    const CParticleEventSequence& one = *emitter.GetSequences()[0];
    // A sequence keeps the quotes in its name, unlike the system's name and the texture's.
    EXPECT_EQ("\"Sparks\"", one.GetName());
    // The upper end of the range counts, cut to a whole number: 20.9 gives 20, just as 2.9 loops
    // give 2.
    EXPECT_EQ(20, one.GetNumParticles());
    EXPECT_EQ(2, one.GetLoops());
    ASSERT_EQ(1u, one.m_Events.size());
    EXPECT_EQ(0.0f, one.m_Events[0]->GetTime()) << "final before any lifetime is time 0";

    const CParticleEventSequence& two = *emitter.GetSequences()[1];
    // The later of two settings wins, so the 5 is gone.
    EXPECT_EQ(6.0f, two.GetEmitRateRange().m_Max);
    EXPECT_EQ(D3DBLEND_SRCALPHA, two.GetSrcBlendMode());
    EXPECT_EQ(D3DBLEND_INVSRCALPHA, two.GetDestBlendMode());
    EXPECT_EQ("fx_glow.png", two.GetTextureName());
    // Asserted because the lines below index all three events.
    ASSERT_EQ(3u, two.m_Events.size());
    // Sorted by time: initial colour, at 2, final (the lifetime's maximum).
    EXPECT_STREQ("CParticleEvent_Color", two.m_Events[0]->GetClassName());
    EXPECT_STREQ("CParticleEvent_VelocityY", two.m_Events[1]->GetClassName());
    // "final" becomes a time from the lifetime set before it: Random(1, 4) gives 4, so even the
    // longest-lived particle has its last event at its end.
    EXPECT_EQ(4.0f, two.m_Events[2]->GetTime());
}

TEST(ParticleCompiler, SortedEventsAreDumpedForTheDebuggerAndAFileThatIsMissingIsRefused)
{
    CParticleEmitter emitter;
    // The fading event at time 2 is written before the one at time 0, so the dump comes out right
    // only after sorting.
    const std::string strScript = Script("lifetime = 2 fade so final alpha = 0 initial size = 1");
    // The variable may be set in the environment the tests were started from.
    unsetenv("IRONVALE_DEBUG");
    testing::internal::CaptureStderr();
    ASSERT_TRUE(emitter.CompileText(strScript.c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "quiet unless asked";

    setenv("IRONVALE_DEBUG", "1", 1);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(emitter.CompileText(strScript.c_str()));
    const std::string strDump = testing::internal::GetCapturedStderr();
    unsetenv("IRONVALE_DEBUG");
    // Searched as one piece, so order, line breaks and spacing all count, including the two spaces
    // after the first "Type:".
    EXPECT_NE(std::string::npos, strDump.find("\n\nSorted Events:\nTime: 0.00 Type:  CParticleEvent_Size Fade: N"
                                              "\nTime: 2.00 Type: CParticleEvent_Alpha Fade: Y"))
        << strDump;

    // A file that cannot be used is named without the debugger's output.
    testing::internal::CaptureStderr();
    // The debug variable is unset by now, yet the complaint must still appear: an unusable file is
    // reported to everyone.
    EXPECT_FALSE(emitter.Compile("/nonexistent/particles/none.txt"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "particle script /nonexistent/particles/none.txt cannot be used: Cannot open file for input!\n");
    // The file's name is added for standard error only; the stored message stays bare.
    EXPECT_EQ("Cannot open file for input!", emitter.GetLastError());
    // This emitter held a compiled script until now, so the failed load must have cleared it.
    EXPECT_TRUE(emitter.GetSequences().empty());
}

TEST(ParticleEmitterDirection, TurnsPlusZOntoTheDirection)
{
    struct Case
    {
        D3DXVECTOR3 direction;
        D3DXVECTOR3 up; // where +Y goes
    };
    // Turning +Z onto -Z can be done about X or about Y, and both satisfy the forward check. Only
    // the turn about Y leaves +Y where it is, which the up vector tests. The last case is not of
    // unit length.
    const Case cases[] = {
        {D3DXVECTOR3(0, 0, 1), D3DXVECTOR3(0, 1, 0)},
        {D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(0, 1, 0)},
        {D3DXVECTOR3(-1, 0, 0), D3DXVECTOR3(0, 1, 0)},
        {D3DXVECTOR3(0, 0, -1), D3DXVECTOR3(0, 1, 0)}, // a half turn, not a mirror
        {D3DXVECTOR3(0, 0, -5), D3DXVECTOR3(0, 1, 0)},
    };
    for (const Case& c : cases)
    {
        CParticleEmitter emitter;
        emitter.SetDirection(c.direction);
        D3DXVECTOR3 vForward, vUp, vExpected;
        ParticleMath::TransformPoint(&vForward, emitter.GetOrientation(), D3DXVECTOR3(0, 0, 1));
        ParticleMath::TransformPoint(&vUp, emitter.GetOrientation(), D3DXVECTOR3(0, 1, 0));
        // The expected vector is brought to length 1, so (0, 0, -5) must give (0, 0, -1): the
        // direction's length may not scale the particles.
        D3DXVec3Normalize(&vExpected, &c.direction);
        EXPECT_NEAR(vExpected.x, vForward.x, 1e-5f);
        EXPECT_NEAR(vExpected.y, vForward.y, 1e-5f);
        EXPECT_NEAR(vExpected.z, vForward.z, 1e-5f);
        EXPECT_NEAR(c.up.y, vUp.y, 1e-5f);
    }
    CParticleEmitter emitter;
    emitter.SetDirection(D3DXVECTOR3(0, 0, 1));
    D3DXMATRIX mIdentity;
    D3DXMatrixIdentity(&mIdentity);
    // Compared exactly, without the tolerance used above: facing +Z must leave the orientation
    // untouched.
    EXPECT_TRUE(emitter.GetOrientation() == mIdentity);
}
} // namespace
