/*
 * Turns a particle script into a list of event sequences and runs them as one effect. Both compile
 * methods drop the old content, tokenize, and descend through the system, sequence and event
 * parsers, which share one cursor passed by reference. Errors travel as exceptions up to the
 * compile method, where Fail empties the emitter and keeps the message. After a compile the vertex
 * buffer is gone, so video resources must be acquired again before drawing. Update then moves the
 * emitter and passes its position and orientation to the sequences, and Render has them draw
 * through the one shared buffer.
 */
#include "particles/ParticleEmitter.h"

#include "particles/ParticleSystemManager.h"

#include <crt.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

namespace
{
const D3DXVECTOR3 s_vZero(0.0f, 0.0f, 0.0f);

// A case-sensitive substring search, so the keyword may stand anywhere in the token's text.
bool Has(const CScriptToken& token, const char* pszKeyword)
{
    return token.m_strText.find(pszKeyword) != std::string::npos;
}

// The maximum of a range truncated toward zero, kept inside the int range.
int TruncatedMax(const CRandomRange<float>& range)
{
    // 12.9 gives 12 and -3.7 gives -3. NaN, the one value unequal to itself, gives 0. The limit
    // 2147483520 is the largest float below 2^31; the next one up would not fit an int, and
    // converting it is undefined.
    const float f = range.m_Max;
    if (!(f == f))
        return 0;
    return static_cast<int>(std::clamp(std::trunc(f), -2147483520.0f, 2147483520.0f));
}

// The token under the cursor; a script that has run out fails here.
TokenCursor Under(TokenCursor cursor, TokenCursor end)
{
    // Must wrap each cursor that is about to be dereferenced after a step, because the end cursor
    // points at no token.
    if (cursor == end)
        throw ParticleScriptError("Unexpected end-of-file.");
    return cursor;
}

std::string Unexpected(const CScriptToken& token, const char* pszBlock)
{
    // A long token is cut to fit: snprintf writes at most 255 characters and the terminator.
    char szMessage[256];
    std::snprintf(szMessage, sizeof szMessage, "Unexpected \"%s\" in %s Block!", token.m_strText.c_str(), pszBlock);
    return szMessage;
}
} // namespace

CParticleEmitter::CParticleEmitter()
    : m_bInfinite(true), m_iId(0), m_PositionRange(s_vZero, s_vZero), m_vPosition(s_vZero), m_vVelocity(s_vZero),
      m_vAcceleration(s_vZero), m_bRunning(false), m_fLifetime(0.0f), m_fAge(0.0f), m_bUsePointForces(true),
      m_bUseWind(false), m_iVBSize(500), m_pDevice(NULL), m_pVB(NULL)
{
    Clear();
    // Set here and not in Clear, so a direction given to the emitter survives a recompile.
    D3DXMatrixIdentity(&m_matOrientation);
}

CParticleEmitter::~CParticleEmitter()
{
    Clear();
    if (m_pVB != NULL)
        m_pVB->Release();
    m_pVB = NULL;
}

// Deletes the sequences, which the emitter owns, and restores the zero position range and the
// 500-vertex size. Velocity, acceleration, age, orientation and the last error are not reset here;
// Fail relies on the error staying.
void CParticleEmitter::Clear()
{
    m_strName.clear();
    for (CParticleEventSequence* pSequence : m_Sequences)
        delete pSequence;
    m_Sequences.clear();
    SetPositionRange(CRandomRange<D3DXVECTOR3>(s_vZero, s_vZero));
    SetVertexBufferSize(500);
    StopAndClearParticles();
}

void CParticleEmitter::StopAndClearParticles()
{
    Stop();
    ClearParticles();
}

void CParticleEmitter::ClearParticles()
{
    for (CParticleEventSequence* pSequence : m_Sequences)
        pSequence->ClearParticles();
}

int CParticleEmitter::GetLiveParticleCount() const
{
    int iCount = 0;
    for (const CParticleEventSequence* pSequence : m_Sequences)
        iCount += pSequence->GetLiveParticleCount();
    return iCount;
}

// Builds the rotation that turns +Z, the script's forward, onto the given direction, which need
// not be normalized. For (1, 0, 0) the cross product gives the axis (0, 1, 0) and the cosine is 0,
// so the result is a quarter turn about Y.
void CParticleEmitter::SetDirection(const D3DXVECTOR3& vDirection)
{
    const D3DXVECTOR3 vForward(0.0f, 0.0f, 1.0f);
    const float fLength = D3DXVec3Length(&vDirection);
    // Written as a negation so that a NaN length also ends up here, along with the zero vector,
    // which points nowhere.
    if (!(fLength > 0.0f))
    {
        D3DXMatrixIdentity(&m_matOrientation);
        return;
    }
    D3DXVECTOR3 vAxis;
    D3DXVec3Cross(&vAxis, &vForward, &vDirection);
    // Rounding can push the quotient slightly past 1 or -1, where acos would return NaN; the clamp
    // prevents that.
    const float fCos = std::clamp(D3DXVec3Dot(&vForward, &vDirection) / fLength, -1.0f, 1.0f);
    // A direction parallel to +Z gives a zero cross product, which cannot be normalized into an
    // axis.
    if (D3DXVec3Length(&vAxis) <= 0.0f)
    {
        // Straight ahead needs no turn; straight back is a half turn about
        // the vertical, so the script's up stays up.
        if (fCos > 0.0f)
            D3DXMatrixIdentity(&m_matOrientation);
        else
            D3DXMatrixRotationY(&m_matOrientation, D3DX_PI);
        return;
    }
    D3DXVec3Normalize(&vAxis, &vAxis);
    D3DXMatrixRotationAxis(&m_matOrientation, &vAxis, std::acos(fCos));
}

// Creates the shared vertex buffer and then lets each sequence acquire its own resources; if the
// buffer fails, the sequences are not asked. A null device changes nothing and still returns S_OK.
// The device is kept without AddRef, so it has to outlive its use here.
HRESULT CParticleEmitter::AcquireVideoResources(IDirect3DDevice9* pDevice)
{
    if (pDevice == NULL)
        return S_OK;
    m_pDevice = pDevice;
    // A second call replaces the buffer, so the old one is released first or its reference would
    // leak.
    if (m_pVB != NULL)
    {
        m_pVB->Release();
        m_pVB = NULL;
    }
    // m_iVBSize counts vertices, not bytes. Being dynamic and in the default pool, the buffer must
    // be released before the device is reset and created again afterwards.
    HRESULT hr = pDevice->CreateVertexBuffer(static_cast<UINT>(m_iVBSize) * sizeof(ParticleVertex),
                                             D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY | D3DUSAGE_POINTS,
                                             D3DFVF_PARTICLEVERTEX, D3DPOOL_DEFAULT, &m_pVB, NULL);
    if (FAILED(hr))
    {
        m_pVB = NULL;
        return hr;
    }
    for (CParticleEventSequence* pSequence : m_Sequences)
        pSequence->AcquireVideoResources(pDevice);
    return S_OK;
}

// Leaves m_pDevice set; only the sequences' resources and the buffer go. Calling it twice is
// harmless to the buffer, whose pointer is nulled.
void CParticleEmitter::ReleaseVideoResources()
{
    for (CParticleEventSequence* pSequence : m_Sequences)
        pSequence->ReleaseVideoResources();
    if (m_pVB != NULL)
        m_pVB->Release();
    m_pVB = NULL;
}

// Returns whether the emitter may still emit, not whether particles are left: once a finite
// lifetime is over it returns false while GetLiveParticleCount can still be above 0. Age and
// position advance even when the emitter is stopped.
bool CParticleEmitter::Update(float fDt, CParticleForceField* pForceField)
{
    m_fAge += fDt;
    const bool bEmitting = m_bInfinite || m_fAge < m_fLifetime;
    // Position uses the velocity from before this step's acceleration. From rest with acceleration
    // 10 and a step of 0.1, the first call leaves the position alone and raises the velocity to 1.
    m_vPosition += m_vVelocity * fDt;
    m_vVelocity += m_vAcceleration * fDt;
    if (m_bRunning)
    {
        // The sequences are updated after emission ends too, with bEmitting false, so that
        // particles already out are not frozen.
        for (CParticleEventSequence* pSequence : m_Sequences)
            pSequence->Update(fDt, m_vPosition, &m_matOrientation, bEmitting, pForceField, m_bUsePointForces,
                              m_bUseWind);
    }
    return bEmitting;
}

HRESULT CParticleEmitter::Render()
{
    if (!m_bRunning || m_pDevice == NULL)
        return S_OK;
    D3DXMATRIX mIdentity;
    D3DXMatrixIdentity(&mIdentity);
    // The vertices are taken as world positions, so a world matrix left over from an earlier draw
    // would displace them.
    m_pDevice->SetTransform(D3DTS_WORLD, &mIdentity);
    for (CParticleEventSequence* pSequence : m_Sequences)
        pSequence->Render(m_pVB, m_iVBSize);
    return S_OK;
}

bool CParticleEmitter::Fail(const std::string& strMessage)
{
    // Stored before Clear, which throws away whatever part of the script was already built.
    m_strLastError = strMessage;
    Clear();
    OutputDebugStringA(strMessage.c_str());
    OutputDebugStringA("\n");
    return false;
}

bool CParticleEmitter::Compile(const char* pszPath)
{
    m_strLastError = "0 error(s), you're good to go!";
    // Must come before Clear, while the sequences that hold video resources still exist.
    ReleaseVideoResources();
    Clear();
    std::string strError;
    try
    {
        FILE* pFile = pszPath != NULL ? CrtOpenFile(pszPath, "rb") : NULL;
        if (pFile == NULL)
            throw ParticleScriptError("Cannot open file for input!");
        std::string strText;
        // Reads to the end in blocks: a 10000-byte file arrives as 4096, 4096 and 1808 bytes. The
        // lexer gets a C string, so a zero byte ends the script there.
        char aBuffer[4096];
        size_t uiRead;
        while ((uiRead = std::fread(aBuffer, 1, sizeof aBuffer, pFile)) > 0)
            strText.append(aBuffer, uiRead);
        std::fclose(pFile);
        CScriptLexer lexer;
        lexer.Tokenize(strText.c_str());
        ParseTokens(lexer);
    }
    catch (const ParticleScriptError& error)
    {
        strError = error.m_strMessage;
    }
    catch (...)
    {
        strError = "Unhandled exception in CParticleEmitter::Compile.";
    }
    // The handlers only record a message; non-empty text is what marks the failure.
    if (!strError.empty())
    {
        // A data file that cannot be used is the player's to know, debugger or not.
        std::fprintf(stderr, "particle script %s cannot be used: %s\n", pszPath != NULL ? pszPath : "",
                     strError.c_str());
        return Fail(strError);
    }
    // One start position is drawn per compile, and Update moves the emitter on from it.
    m_vPosition = m_PositionRange.Pick();
    return true;
}

// Does the same for text in memory, with null treated as empty text. An error goes to Fail alone
// and is not printed to stderr as Compile does.
bool CParticleEmitter::CompileText(const char* pszText)
{
    m_strLastError = "0 error(s), you're good to go!";
    ReleaseVideoResources();
    Clear();
    try
    {
        CScriptLexer lexer;
        lexer.Tokenize(pszText != NULL ? pszText : "");
        ParseTokens(lexer);
    }
    catch (const ParticleScriptError& error)
    {
        return Fail(error.m_strMessage);
    }
    catch (...)
    {
        return Fail("Unhandled exception in CParticleEmitter::Compile.");
    }
    m_vPosition = m_PositionRange.Pick();
    return true;
}

// Expects the ParticleSystem keyword, a quoted name, a number and an opening brace, in that order.
// The number has to be there but its value is not used, and tokens after the block's closing brace
// are not looked at.
void CParticleEmitter::ParseTokens(CScriptLexer& lexer)
{
    if (lexer.m_Tokens.size() < 2)
        throw ParticleScriptError("This script is too small to be valid.");
    TokenCursor cursor = lexer.m_Tokens.begin();
    const TokenCursor end = lexer.m_Tokens.end();
    if (cursor->m_iType != TOKEN_ParticleSystem)
        throw ParticleScriptError("First word must be ParticleSystem");
    NextToken(cursor, end);
    if (Under(cursor, end)->m_iType != TOKEN_QuotedString)
        throw ParticleScriptError("Must name particle system");
    m_strName = StripQuotes(*cursor);
    NextToken(cursor, end);
    if (Under(cursor, end)->m_iType != TOKEN_Number)
        throw ParticleScriptError("Must have version number");
    NextToken(cursor, end);
    if (Under(cursor, end)->m_iType != TOKEN_OpenBrace)
        throw ParticleScriptError("Missing opening brace for ParticleSystem block");
    NextToken(cursor, end);
    ParseSystemBlock(cursor, end);
}

void CParticleEmitter::ParseSystemBlock(TokenCursor& cursor, TokenCursor end)
{
    for (;;)
    {
        if (cursor == end)
            throw ParticleScriptError("Unexpected end-of-file.");
        const CScriptToken& token = *cursor;
        if (token.m_iType == TOKEN_CloseBrace)
        {
            NextToken(cursor, end);
            return;
        }
        if (token.m_iType == TOKEN_Position)
        {
            // Position has to precede the first sequence; a script that gives none keeps the zero
            // range set by Clear.
            if (!m_Sequences.empty())
                throw ParticleScriptError("Cannot specify any particle system properties after specifying sequences.");
            NextToken(cursor, end);
            if (Under(cursor, end)->m_iType != TOKEN_Equals)
                throw ParticleScriptError("Expected equals sign!");
            NextToken(cursor, end);
            CRandomRange<D3DXVECTOR3> range;
            ParseXYZ(range, cursor, end);
            SetPositionRange(range);
        }
        else if (token.m_iType == TOKEN_EventSequence)
        {
            CParticleEventSequence* pSequence = new CParticleEventSequence;
            // Handed to the emitter before its block is parsed, so that if parsing throws, the
            // Clear in Fail deletes it.
            m_Sequences.push_back(pSequence);
            pSequence->Reset();
            NextToken(cursor, end);
            ParseSequenceBlock(*pSequence, cursor, end);
        }
        else
            throw ParticleScriptError(Unexpected(token, "Particle System"));
    }
}

// Reads the name, then properties, then events, until the closing brace. The order matters because
// ParseEvent reads the lifetime range, which therefore has to be final before the first event.
void CParticleEmitter::ParseSequenceBlock(CParticleEventSequence& sequence, TokenCursor& cursor, TokenCursor end)
{
    if (cursor == end)
        throw ParticleScriptError("Unexpected end-of-file.");
    if (cursor->m_iType != TOKEN_QuotedString)
        throw ParticleScriptError("Must name particle sequence block!");
    sequence.SetName(cursor->m_strText);
    NextToken(cursor, end);
    if (cursor == end)
        throw ParticleScriptError("Unexpected end-of-file.");
    if (cursor->m_iType != TOKEN_OpenBrace)
        throw ParticleScriptError("Expected opening brace for particle sequence block!");
    NextToken(cursor, end);

    for (;;)
    {
        if (cursor == end)
            throw ParticleScriptError("Unexpected end-of-file.");
        const CScriptToken& token = *cursor;
        const int iType = token.m_iType;
        const bool bProperty = iType == TOKEN_NumericSequenceProperty || iType == TOKEN_VectorSequenceProperty ||
                               iType == TOKEN_BlendModeProperty || iType == TOKEN_Texture;
        if (bProperty)
        {
            if (!sequence.m_Events.empty())
                throw ParticleScriptError("Cannot specify any sequence properties after specifying events.");
            const CScriptToken property = token;
            NextToken(cursor, end);
            if (cursor == end)
                throw ParticleScriptError("Unexpected end-of-file.");
            if (cursor->m_iType != TOKEN_Equals)
                throw ParticleScriptError("Expected equals sign!");
            NextToken(cursor, end);
            if (iType == TOKEN_Texture)
            {
                if (cursor == end)
                    throw ParticleScriptError("Unexpected end-of-file.");
                if (cursor->m_iType != TOKEN_QuotedString)
                    throw ParticleScriptError("Expected filename after texture sequence property.");
                sequence.SetTexture(StripQuotes(*cursor));
                NextToken(cursor, end);
                continue;
            }
            if (iType == TOKEN_NumericSequenceProperty)
            {
                CRandomRange<float> value;
                ParseNumberOrRandom(value, cursor, end);
                // Rates and lifetimes keep their whole range, while the particle and loop counts
                // take only its upper end: a range from 10 to 20.7 gives 20.
                if (Has(property, "EMITRATE"))
                    sequence.SetEmitRateRange(value.m_Min, value.m_Max);
                else if (Has(property, "LIFETIME"))
                    sequence.SetLifetimeRange(value.m_Min, value.m_Max);
                else if (Has(property, "NUMPARTICLES"))
                    sequence.SetNumParticles(TruncatedMax(value));
                else if (Has(property, "LOOPS"))
                    sequence.SetLoops(TruncatedMax(value));
                else
                    throw ParticleScriptError("Unknown sequence numeric property!");
            }
            else if (iType == TOKEN_VectorSequenceProperty)
            {
                CRandomRange<D3DXVECTOR3> value;
                ParseXYZ(value, cursor, end);
                if (Has(property, "SPAWNDIR"))
                    sequence.SetSpawnDirRange(value);
                else if (Has(property, "EMITRADIUS"))
                    sequence.SetEmitRadiusRange(value);
                else if (Has(property, "GRAVITY"))
                    sequence.SetGravityRange(value);
                else
                    throw ParticleScriptError("Unknown sequence vector property!");
            }
            else
            {
                int iMode = 0;
                ParseBlendMode(iMode, cursor, end);
                if (Has(property, "SOURCEBLENDMODE"))
                    sequence.SetSrcBlendMode(iMode);
                else if (Has(property, "DESTBLENDMODE"))
                    sequence.SetDestBlendMode(iMode);
                else
                    throw ParticleScriptError("Unknown sequence alpha blending mode property!");
            }
        }
        else if (iType == TOKEN_Fade || iType == TOKEN_At || iType == TOKEN_Initial || iType == TOKEN_Final)
            ParseEvent(sequence, cursor, end);
        else if (iType == TOKEN_CloseBrace)
        {
            // The order matters: the sort needs the picked times, and fades are linked only once
            // the events stand in their final order.
            sequence.PickEventTimes();
            sequence.SortEventsByTime();
            sequence.LinkFadeTargets();
            NextToken(cursor, end);
            return;
        }
        else
            throw ParticleScriptError(Unexpected(token, "Sequence"));
    }
}

void CParticleEmitter::ParseEvent(CParticleEventSequence& sequence, TokenCursor& cursor, TokenCursor end)
{
    CRandomRange<float> timeRange;
    bool bFade = false;
    // The bounds handed over are 0 and the longest lifetime: with a lifetime of 2 to 5, the upper
    // one is 5.
    ParseTimeSpecifier(timeRange, bFade, 0.0f, sequence.GetLifetimeRange().m_Max, cursor, end);
    if (cursor == end)
        throw ParticleScriptError("Unexpected end-of-file.");
    const int iType = cursor->m_iType;
    if (iType != TOKEN_NumericEventProperty && iType != TOKEN_VectorEventProperty && iType != TOKEN_ColorEventProperty)
        throw ParticleScriptError("Expecting particle property after time specifier!");
    CParticleEvent* pEvent = CreateEventByName(cursor->m_strText);
    if (pEvent == NULL)
        throw ParticleScriptError("Unknown event type, or there was an error creating this event.");
    // The new event belongs to this method until push_back succeeds, and from then on to the
    // sequence. Each throw before that has to delete it.
    try
    {
        if (bFade && !pEvent->CanFade())
            throw ParticleScriptError("Fading is not supported on this event.");
        pEvent->ParseValue(cursor, end);
        pEvent->SetTimeRange(timeRange.m_Min, timeRange.m_Max);
        pEvent->SetFade(bFade);
        sequence.m_Events.push_back(pEvent);
    }
    catch (const ParticleScriptError&)
    {
        delete pEvent;
        throw;
    }
    catch (...)
    {
        delete pEvent;
        // Anything that is not a script error becomes one, so this text reaches the user and not
        // the general one in the compile methods.
        throw ParticleScriptError("Unhandled exception creating event!");
    }
}
