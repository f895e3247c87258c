/*
 * Turns particle script text into typed tokens and reads number, vector, colour, blend mode and
 * time values from them. Tokenize cuts the text into pieces, and each non-empty piece passes
 * through AppendToken, which classifies it before storing it, so the parsers can go by token type
 * alone. The parsers share one cursor by reference, check the token under it before using it, and
 * leave by throwing ParticleScriptError when the script does not fit. Numeric values are kept as
 * minimum and maximum pairs, equal for a plain number. The random helpers turn such a pair into
 * one concrete value when it is picked.
 */
#include "particles/ParticleScript.h"

#include <crt.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace ParticleMath
{
// The first bound is the base and the distance between the bounds is the span. With bounds 2 and
// 6, a draw of 0 gives 2, the largest draw gives 6, and a draw of 16383 gives just under 4.
float RandomFloatInRange(float a, float b)
{
    // Equal bounds leave the shared generator untouched, so changing a fixed script value into a
    // range also shifts the numbers that later draws receive.
    if (a == b)
        return a;
    // Both operands are converted to float first; an integer division would give 0 for nearly
    // every draw.
    const float fUnit = static_cast<float>(CrtRand()) / static_cast<float>(CRT_RAND_MAX);
    return a + std::fabs(b - a) * fUnit;
}

// Treats the point as a row vector with an implied w of 1, which is why the translation comes from
// _41, _42 and _43.
void TransformPoint(D3DXVECTOR3* pOut, const D3DXMATRIX& m, const D3DXVECTOR3& p)
{
    // The copy lets pOut point at p itself. Without it, writing x would change the input used for
    // y and z.
    const D3DXVECTOR3 v = p;
    pOut->x = v.x * m._11 + v.y * m._21 + v.z * m._31 + m._41;
    pOut->y = v.x * m._12 + v.y * m._22 + v.z * m._32 + m._42;
    pOut->z = v.x * m._13 + v.y * m._23 + v.z * m._33 + m._43;
}
} // namespace ParticleMath

// The numbers are those of Direct3D's D3DBLEND enumeration. Names must be upper case, because
// ParseBlendMode compares them with token text that ClassifyToken has already upper-cased.
const BlendModeEntry BlendModeTable[] = {
    {"D3DBLEND_ZERO", 1},          {"D3DBLEND_ONE", 2},          {"D3DBLEND_SRCCOLOR", 3},
    {"D3DBLEND_INVSRCCOLOR", 4},   {"D3DBLEND_SRCALPHA", 5},     {"D3DBLEND_INVSRCALPHA", 6},
    {"D3DBLEND_DESTALPHA", 7},     {"D3DBLEND_INVDESTALPHA", 8}, {"D3DBLEND_DESTCOLOR", 9},
    {"D3DBLEND_INVDESTCOLOR", 10}, {"D3DBLEND_SRCALPHASAT", 11},
};
// Must match the number of rows above, since ParseBlendMode uses it as its loop bound.
const int BlendModeTableSize = 11;

// Each channel is drawn separately, so the result can be a mix that does not lie on the straight
// blend between the two colours. The draws are made in the order r, g, b, a, and that order
// decides which random number each channel gets.
D3DXCOLOR RandomColorInRange(const D3DXCOLOR& min, const D3DXCOLOR& max)
{
    D3DXCOLOR c;
    c.r = ParticleMath::RandomFloatInRange(min.r, max.r);
    c.g = ParticleMath::RandomFloatInRange(min.g, max.g);
    c.b = ParticleMath::RandomFloatInRange(min.b, max.b);
    c.a = ParticleMath::RandomFloatInRange(min.a, max.a);
    return c;
}

// Picks a point in the axis-aligned box between the two corners. An axis with equal bounds stays
// fixed and takes no random number.
D3DXVECTOR3 RandomVectorInRange(const D3DXVECTOR3& min, const D3DXVECTOR3& max)
{
    D3DXVECTOR3 v;
    v.x = ParticleMath::RandomFloatInRange(min.x, max.x);
    v.y = ParticleMath::RandomFloatInRange(min.y, max.y);
    v.z = ParticleMath::RandomFloatInRange(min.z, max.z);
    return v;
}

// ---- scanner

namespace
{
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Takes a pointer rather than a character because a slash needs a look at its neighbour: two
// slashes start a comment, a single one is a token. Reading p[1] stays inside the string, as it
// happens only when *p is a slash and so not the terminator. The equals sign is not in the set, so
// "Size=3" is scanned as one word, while "Size = 3" gives three tokens.
bool IsDelimiter(const char* p)
{
    const char c = *p;
    return c == '(' || c == ')' || c == ',' || c == '{' || c == '}' || (c == '/' && p[1] != '/');
}

bool Contains(const std::string& str, const char* pszKeyword)
{
    return str.find(pszKeyword) != std::string::npos;
}
} // namespace

// Scans the text once as a small state machine and appends to m_Tokens without clearing it first.
// The text must be non-null and end in a zero. For example, "at Random(1,2) // x" gives at,
// Random, (, 1, comma, 2 and ), and the comment leaves no token.
void CScriptLexer::Tokenize(const char* pszText)
{
    enum
    {
        BETWEEN,
        WORD,
        QUOTED,
        COMMENT
    } state = BETWEEN;
    std::string strCurrent;
    const char* p = pszText;
    while (*p != '\0')
    {
        const char c = *p;
        switch (state)
        {
        case BETWEEN:
            if (IsSpace(c))
                ++p;
            else if (c == '/' && p[1] == '/')
            {
                // Both slashes are skipped together, so the second cannot be read again as the
                // start of something else.
                state = COMMENT;
                p += 2;
            }
            else if (c == '"')
            {
                // The opening quote stays in the token, because ClassifyToken recognises a quoted
                // string by its first character. StripQuotes removes it later.
                strCurrent.assign(1, c);
                state = QUOTED;
                ++p;
            }
            else if (IsDelimiter(p))
            {
                AppendToken(CScriptToken(std::string(1, c)));
                ++p;
            }
            else
            {
                strCurrent.assign(1, c);
                state = WORD;
                ++p;
            }
            break;
        case WORD:
            if (IsSpace(c))
            {
                AppendToken(CScriptToken(strCurrent));
                state = BETWEEN;
                ++p;
            }
            else if (c == '/' && p[1] == '/')
            {
                // A comment may follow a word without a space, so the word has to be stored before
                // the state changes.
                AppendToken(CScriptToken(strCurrent));
                state = COMMENT;
                p += 2;
            }
            else if (IsDelimiter(p))
            {
                // A delimiter ends the word and is also a token itself, so two tokens are
                // appended, the word first to keep the script's order.
                AppendToken(CScriptToken(strCurrent));
                AppendToken(CScriptToken(std::string(1, c)));
                state = BETWEEN;
                ++p;
            }
            else if (c == '"')
            {
                AppendToken(CScriptToken(strCurrent));
                strCurrent.assign(1, c);
                state = QUOTED;
                ++p;
            }
            else
            {
                strCurrent += c;
                ++p;
            }
            break;
        case QUOTED:
            // Everything up to the closing quote is kept as it is, including spaces, line breaks,
            // delimiters and double slashes.
            strCurrent += c;
            ++p;
            if (c == '"')
            {
                AppendToken(CScriptToken(strCurrent));
                state = BETWEEN;
            }
            break;
        case COMMENT:
            if (c == '\n')
                state = BETWEEN;
            ++p;
            break;
        }
    }
    // Text that ends inside a word or quote has no closing character to trigger the append, so the
    // last token is stored here.
    if (state == WORD || state == QUOTED)
        AppendToken(CScriptToken(strCurrent));
}

void CScriptLexer::AppendToken(CScriptToken token)
{
    if (token.m_strText.empty())
        return;
    ClassifyToken(token);
    m_Tokens.push_back(std::move(token));
}

void ToUpperInPlace(std::string& str)
{
    for (char& c : str)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// Decides by the first character where that is enough, and otherwise by keywords found anywhere in
// the upper-cased text. Numbers must start with a digit or a minus sign; ".5" is not taken as one.
// Text that matches nothing stays TOKEN_Unknown and raises no error here.
void CScriptLexer::ClassifyToken(CScriptToken& token)
{
    std::string& s = token.m_strText;
    token.m_iType = TOKEN_Unknown;
    if (s.empty())
        return;
    const char c = s[0];
    if ((c >= '0' && c <= '9') || c == '-')
        token.m_iType = TOKEN_Number;
    else if (c == '=')
        token.m_iType = TOKEN_Equals;
    else if (c == ',')
        token.m_iType = TOKEN_Comma;
    else if (c == '(')
        token.m_iType = TOKEN_OpenParen;
    else if (c == ')')
        token.m_iType = TOKEN_CloseParen;
    else if (c == '{')
        token.m_iType = TOKEN_OpenBrace;
    else if (c == '}')
        token.m_iType = TOKEN_CloseBrace;
    else if (c == '"')
        token.m_iType = TOKEN_QuotedString;
    // Returning before the upper-casing keeps the letter case of quoted strings.
    if (token.m_iType != TOKEN_Unknown)
        return;

    // These are substring tests, so their order and the two length checks matter.
    // "D3DBLEND_SRCALPHA" also contains ALPHA and "D3DBLEND_SRCCOLOR" contains COLOR, so the blend
    // modes are tested before those properties. "SOURCEBLENDMODE" contains SO and "EMITRATE"
    // contains AT, which is why those two keywords must be exactly two characters long. Check a
    // new keyword against all the earlier tests.
    ToUpperInPlace(s);
    if (Contains(s, "PARTICLESYSTEM"))
        token.m_iType = TOKEN_ParticleSystem;
    else if (Contains(s, "EVENTSEQUENCE"))
        token.m_iType = TOKEN_EventSequence;
    else if (Contains(s, "RANDOM"))
        token.m_iType = TOKEN_Random;
    else if (Contains(s, "XYZ"))
        token.m_iType = TOKEN_XYZ;
    else if (Contains(s, "RGBA"))
        token.m_iType = TOKEN_RGBA;
    else if (Contains(s, "FADE"))
        token.m_iType = TOKEN_Fade;
    else if (Contains(s, "INITIAL"))
        token.m_iType = TOKEN_Initial;
    else if (Contains(s, "FINAL"))
        token.m_iType = TOKEN_Final;
    else if (Contains(s, "TEXTURE"))
        token.m_iType = TOKEN_Texture;
    else if (Contains(s, "SO") && s.size() == 2)
        token.m_iType = TOKEN_So;
    else if (Contains(s, "AT") && s.size() == 2)
        token.m_iType = TOKEN_At;
    else if (Contains(s, "D3DBLEND_"))
        token.m_iType = TOKEN_BlendMode;
    else if (Contains(s, "SOURCEBLENDMODE") || Contains(s, "DESTBLENDMODE"))
        token.m_iType = TOKEN_BlendModeProperty;
    else if (Contains(s, "LIFETIME") || Contains(s, "EMITRATE") || Contains(s, "NUMPARTICLES") || Contains(s, "LOOPS"))
        token.m_iType = TOKEN_NumericSequenceProperty;
    else if (Contains(s, "SPAWNDIR") || Contains(s, "GRAVITY") || Contains(s, "EMITRADIUS"))
        token.m_iType = TOKEN_VectorSequenceProperty;
    else if (Contains(s, "POSITION"))
        token.m_iType = TOKEN_Position;
    else if (Contains(s, "SIZE") || Contains(s, "EVENTTIMER") || Contains(s, "ALPHA"))
        token.m_iType = TOKEN_NumericEventProperty;
    else if (Contains(s, "VELOCITY"))
        token.m_iType = TOKEN_VectorEventProperty;
    else if (Contains(s, "COLOR"))
        token.m_iType = TOKEN_ColorEventProperty;
}

// ---- parsers

namespace
{
// Every look at a token goes through this check or follows one at the same position, so the end
// iterator is not dereferenced.
const CScriptToken& Current(TokenCursor cursor, TokenCursor end)
{
    if (cursor == end)
        throw ParticleScriptError("Unexpected end-of-file.");
    return *cursor;
}

void Require(TokenCursor cursor, TokenCursor end, int iType, const char* pszMessage)
{
    if (Current(cursor, end).m_iType != iType)
        throw ParticleScriptError(pszMessage);
}

// atof reads the leading numeric part and ignores the rest, so "3.5x" gives 3.5.
float NumberValue(const CScriptToken& token)
{
    return static_cast<float>(std::atof(token.m_strText.c_str()));
}
} // namespace

// Moving onto the end is allowed, so a value may be the last token of a script; only a step beyond
// it throws.
void NextToken(TokenCursor& cursor, TokenCursor end)
{
    if (cursor == end)
        throw ParticleScriptError("Unexpected end-of-file.");
    ++cursor;
}

// A plain 4 gives the range 4 to 4, and Random(2, 6) gives 2 to 6. The bounds inside Random must
// be plain numbers, so it cannot be nested.
bool ParseNumberOrRandom(CRandomRange<float>& out, TokenCursor& cursor, TokenCursor end)
{
    const CScriptToken& token = Current(cursor, end);
    if (token.m_iType == TOKEN_Number)
    {
        out.m_Min = out.m_Max = NumberValue(token);
        NextToken(cursor, end);
        return true;
    }
    if (token.m_iType != TOKEN_Random)
        throw ParticleScriptError("Expecting either Random(...) or a number value.");
    NextToken(cursor, end);
    Require(cursor, end, TOKEN_OpenParen, "Expecting opening paren after Random keyword.");
    NextToken(cursor, end);
    Require(cursor, end, TOKEN_Number, "Expecting first number within Random(...).");
    const float fMin = NumberValue(*cursor);
    NextToken(cursor, end);
    Require(cursor, end, TOKEN_Comma, "Expecting comma within Random(...).");
    NextToken(cursor, end);
    Require(cursor, end, TOKEN_Number, "Expecting second number within Random(...).");
    const float fMax = NumberValue(*cursor);
    NextToken(cursor, end);
    Require(cursor, end, TOKEN_CloseParen, "Missing close paren on Random(...).");
    NextToken(cursor, end);
    // Stored only after the closing parenthesis has been accepted, so a malformed Random(...)
    // leaves the caller's range unchanged.
    out.m_Min = fMin;
    out.m_Max = fMax;
    return true;
}

namespace
{
// Components separated by commas in parentheses after the keyword.
template <int N>
void ParseComponents(CRandomRange<float> (&aOut)[N], TokenCursor& cursor, TokenCursor end, int iKeyword,
                     const char* pszKeyword, const char* pszParen, const char* pszComma)
{
    Require(cursor, end, iKeyword, pszKeyword);
    NextToken(cursor, end);
    Require(cursor, end, TOKEN_OpenParen, pszParen);
    NextToken(cursor, end);
    for (int i = 0; i < N; ++i)
    {
        if (i > 0)
        {
            Require(cursor, end, TOKEN_Comma, pszComma);
            NextToken(cursor, end);
        }
        // Each component may be a number or its own Random(...), and the call leaves the cursor on
        // the comma or parenthesis checked next.
        ParseNumberOrRandom(aOut[i], cursor, end);
    }
    Require(cursor, end, TOKEN_CloseParen, "Expecting ) to close vector.");
    NextToken(cursor, end);
}
} // namespace

// Regroups the per-axis ranges into two corners: XYZ(0, Random(1, 2), 3) gives minimum (0, 1, 3)
// and maximum (0, 2, 3). The local array keeps the output unchanged if a later component fails.
bool ParseXYZ(CRandomRange<D3DXVECTOR3>& out, TokenCursor& cursor, TokenCursor end)
{
    CRandomRange<float> a[3];
    ParseComponents(a, cursor, end, TOKEN_XYZ, "Expecting XYZ(...)!", "Expecting ( after XYZ!",
                    "Vector components must be seperated by a comma.");
    out.m_Min = D3DXVECTOR3(a[0].m_Min, a[1].m_Min, a[2].m_Min);
    out.m_Max = D3DXVECTOR3(a[0].m_Max, a[1].m_Max, a[2].m_Max);
    return true;
}

bool ParseRGBA(CRandomRange<D3DXCOLOR>& out, TokenCursor& cursor, TokenCursor end)
{
    CRandomRange<float> a[4];
    ParseComponents(a, cursor, end, TOKEN_RGBA, "Expecting RGBA(...)!", "Expecting ( after RGBA!",
                    "Color components must be seperated by a comma.");
    out.m_Min = D3DXCOLOR(a[0].m_Min, a[1].m_Min, a[2].m_Min, a[3].m_Min);
    out.m_Max = D3DXCOLOR(a[0].m_Max, a[1].m_Max, a[2].m_Max, a[3].m_Max);
    return true;
}

bool ParseBlendMode(int& out, TokenCursor& cursor, TokenCursor end)
{
    Require(cursor, end, TOKEN_BlendMode, "Expecting alpha blend mode (D3DBLEND_ZERO, D3DBLEND_ONE, etc.).");
    const std::string& strText = cursor->m_strText;
    for (int i = 0; i < BlendModeTableSize; ++i)
    {
        const BlendModeEntry& row = BlendModeTable[i];
        // Equal length plus containment amounts to an exact match. The length test is needed
        // because "D3DBLEND_SRCALPHASAT" contains "D3DBLEND_SRCALPHA", which comes earlier in the
        // table.
        if (strText.size() == std::strlen(row.m_szName) && Contains(strText, row.m_szName))
        {
            out = static_cast<int>(row.m_dwValue);
            NextToken(cursor, end);
            return true;
        }
    }
    // Reached by words such as "D3DBLEND_FOO", which the lexer accepts as a blend mode on the
    // prefix alone.
    throw ParticleScriptError("Invalid alpha blending mode!");
}

// Reads when an event happens: "at 2" gives 2 to 2, "at Random(1, 3)" gives 1 to 3, and "initial"
// and "final" take the times passed in. A leading "fade so" sets bFade and is accepted before "at"
// and "final" only.
bool ParseTimeSpecifier(CRandomRange<float>& out, bool& bFade, float fInitialTime, float fFinalTime,
                        TokenCursor& cursor, TokenCursor end)
{
    bFade = false;
    if (Current(cursor, end).m_iType == TOKEN_Fade)
    {
        NextToken(cursor, end);
        Require(cursor, end, TOKEN_So, "Expecting \"so\" after \"fade\".");
        bFade = true;
        NextToken(cursor, end);
    }
    switch (Current(cursor, end).m_iType)
    {
    case TOKEN_At: NextToken(cursor, end); return ParseNumberOrRandom(out, cursor, end);
    case TOKEN_Initial:
        if (bFade)
            throw ParticleScriptError("Cannot use \"fade so\" modifier on \"initial\" times.");
        out.m_Min = out.m_Max = fInitialTime;
        NextToken(cursor, end);
        return true;
    case TOKEN_Final:
        out.m_Min = out.m_Max = fFinalTime;
        NextToken(cursor, end);
        return true;
    default:
        throw ParticleScriptError("Expected time specifier: \"[fade so] at\", \"initial\", or \"[fade so] final\"");
    }
}

namespace
{
// Steps over the property name without checking it; the caller must already have the cursor on
// that token.
void StepPastPropertyAndEquals(TokenCursor& cursor, TokenCursor end)
{
    NextToken(cursor, end);
    Require(cursor, end, TOKEN_Equals, "Expecting = after property.");
    NextToken(cursor, end);
}
} // namespace

bool ParseEqualsNumber(CRandomRange<float>& out, TokenCursor& cursor, TokenCursor end)
{
    StepPastPropertyAndEquals(cursor, end);
    return ParseNumberOrRandom(out, cursor, end);
}

bool ParseEqualsXYZ(CRandomRange<D3DXVECTOR3>& out, TokenCursor& cursor, TokenCursor end)
{
    StepPastPropertyAndEquals(cursor, end);
    return ParseXYZ(out, cursor, end);
}

bool ParseEqualsRGBA(CRandomRange<D3DXCOLOR>& out, TokenCursor& cursor, TokenCursor end)
{
    StepPastPropertyAndEquals(cursor, end);
    return ParseRGBA(out, cursor, end);
}

// Removes every quote character, not just the outer pair, so a string without its closing quote
// also comes out bare.
std::string StripQuotes(const CScriptToken& token)
{
    std::string str;
    for (char c : token.m_strText)
        if (c != '"')
            str += c;
    return str;
}
