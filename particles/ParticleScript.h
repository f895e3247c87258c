#pragma once

#include <d3dx9math.h>
#include <windows.h>

#include <string>
#include <vector>

// A script error: the message the compiler keeps as the emitter's last error.
struct ParticleScriptError
{
    explicit ParticleScriptError(std::string strMessage) : m_strMessage(std::move(strMessage)) {}
    std::string m_strMessage;
};

// The shared random draw and point transform of the particle code.
namespace ParticleMath
{
// a when a == b (no number drawn); otherwise a + |b - a| * rand / 32767.
float RandomFloatInRange(float a, float b);
// p times the 3x3 part plus the fourth row; no division by w.
void TransformPoint(D3DXVECTOR3* pOut, const D3DXMATRIX& m, const D3DXVECTOR3& p);
} // namespace ParticleMath

enum ScriptTokenType
{
    TOKEN_Number = 1,
    TOKEN_Equals,
    TOKEN_Comma,
    TOKEN_OpenParen,
    TOKEN_CloseParen,
    TOKEN_OpenBrace,
    TOKEN_CloseBrace,
    TOKEN_QuotedString,
    TOKEN_ParticleSystem,
    TOKEN_EventSequence,
    TOKEN_Random,
    TOKEN_XYZ,
    TOKEN_RGBA,
    TOKEN_Texture,
    TOKEN_BlendMode,
    TOKEN_Position,
    TOKEN_BlendModeProperty,
    TOKEN_Fade,
    TOKEN_So,
    TOKEN_At,
    TOKEN_Initial,
    TOKEN_Final,
    TOKEN_NumericEventProperty,
    TOKEN_VectorEventProperty,
    TOKEN_ColorEventProperty,
    TOKEN_NumericSequenceProperty,
    TOKEN_VectorSequenceProperty,
    TOKEN_Unknown
};

class CScriptToken
{
public:
    CScriptToken() : m_iType(0) {}
    explicit CScriptToken(std::string strText) : m_strText(std::move(strText)), m_iType(0) {}

    std::string m_strText;
    int m_iType;
};

typedef std::vector<CScriptToken>::iterator TokenCursor;

class CScriptLexer
{
public:
    void Tokenize(const char* pszText);
    void AppendToken(CScriptToken token);
    static void ClassifyToken(CScriptToken& token);

    std::vector<CScriptToken> m_Tokens;
};

struct BlendModeEntry
{
    char m_szName[28];
    DWORD m_dwValue;
};
extern const BlendModeEntry BlendModeTable[];
extern const int BlendModeTableSize;

template <typename T>
class CRandomRange
{
public:
    CRandomRange() {}
    CRandomRange(const T& min, const T& max) : m_Min(min), m_Max(max) {}
    T Pick() const;

    T m_Min;
    T m_Max;
};

template <>
inline CRandomRange<float>::CRandomRange() : m_Min(0.0f), m_Max(0.0f)
{}

template <>
inline float CRandomRange<float>::Pick() const
{
    return ParticleMath::RandomFloatInRange(m_Min, m_Max);
}

D3DXCOLOR RandomColorInRange(const D3DXCOLOR& min, const D3DXCOLOR& max);
D3DXVECTOR3 RandomVectorInRange(const D3DXVECTOR3& min, const D3DXVECTOR3& max);

template <>
inline D3DXCOLOR CRandomRange<D3DXCOLOR>::Pick() const
{
    return RandomColorInRange(m_Min, m_Max);
}

template <>
inline D3DXVECTOR3 CRandomRange<D3DXVECTOR3>::Pick() const
{
    return RandomVectorInRange(m_Min, m_Max);
}

// Token parsers: each reads from the cursor, leaves it after what it used and
// throws ParticleScriptError on a failure.
void NextToken(TokenCursor& cursor, TokenCursor end);
bool ParseNumberOrRandom(CRandomRange<float>& out, TokenCursor& cursor, TokenCursor end);
bool ParseXYZ(CRandomRange<D3DXVECTOR3>& out, TokenCursor& cursor, TokenCursor end);
bool ParseRGBA(CRandomRange<D3DXCOLOR>& out, TokenCursor& cursor, TokenCursor end);
bool ParseBlendMode(int& out, TokenCursor& cursor, TokenCursor end);
bool ParseTimeSpecifier(CRandomRange<float>& out, bool& bFade, float fInitialTime, float fFinalTime,
                        TokenCursor& cursor, TokenCursor end);
bool ParseEqualsNumber(CRandomRange<float>& out, TokenCursor& cursor, TokenCursor end);
bool ParseEqualsXYZ(CRandomRange<D3DXVECTOR3>& out, TokenCursor& cursor, TokenCursor end);
bool ParseEqualsRGBA(CRandomRange<D3DXCOLOR>& out, TokenCursor& cursor, TokenCursor end);
std::string StripQuotes(const CScriptToken& token);
void ToUpperInPlace(std::string& str);
