/*
 * Carries out the timed changes to a particle and parses their values from script tokens. An event
 * without the fade flag sets its value at once; an event with a linked fade target also sets a
 * per-second step, which CParticle::Update adds from then on. The single-number field events share
 * one template chosen by field index, while colour, velocity and the event timer have their own
 * classes.
 */
#include "particles/ParticleEvents.h"

// Returns false once the age reaches the lifetime, leaving the particle unmoved for the caller to
// delete. Age and event clock are kept apart because a timer event resets only the clock.
bool CParticle::Update(float fDt, const D3DXMATRIX& mOrientation)
{
    m_fAge += fDt;
    m_fEventTimer += fDt;
    if (m_fAge >= m_fLifetime)
        return false;
    D3DXVECTOR3 vWorld;
    ParticleMath::TransformPoint(&vWorld, mOrientation, m_vVelocity);
    // Only m_vVelocity turns with the emitter; m_vWorldVelocity, which gathers gravity and forces,
    // is already in world space. Position uses the velocity from before this call's step.
    m_vPosition += (vWorld + m_vWorldVelocity) * fDt;
    m_colColor += m_colColorStep * fDt;
    m_vVelocity += m_vVelocityStep * fDt;
    m_fSize += fDt * m_fSizeStep;
    return true;
}

namespace
{
struct FloatEventInfo
{
    const char* m_pszKeyword;
    const char* m_pszMessage;
    const char* m_pszClassName;
};

// Indexed by FIELD, so the rows must keep the order of ParticleEventField.
const FloatEventInfo s_aFloatEvents[] = {
    {"SIZE", "Expecting Size!", "CParticleEvent_Size"},
    {"REDCOLOR", "Expecting RedColor!", "CParticleEvent_RedColor"},
    {"GREENCOLOR", "Expecting GreenColor!", "CParticleEvent_GreenColor"},
    {"BLUECOLOR", "Expecting BlueColor!", "CParticleEvent_BlueColor"},
    {"ALPHA", "Expecting Alpha!", "CParticleEvent_Alpha"},
    {"VELOCITYX", "Expecting VelocityX!", "CParticleEvent_VelocityX"},
    {"VELOCITYY", "Expecting VelocityY!", "CParticleEvent_VelocityY"},
    {"VELOCITYZ", "Expecting VelocityZ!", "CParticleEvent_VelocityZ"},
};

bool NameContains(const TokenCursor& cursor, const char* pszKeyword)
{
    // Matches anywhere in the token and is case-sensitive. The cursor is dereferenced, so it must
    // not be at the end.
    return cursor->m_strText.find(pszKeyword) != std::string::npos;
}

// Takes the cursor by value: the check moves nothing, and the value parser starts at the keyword
// itself.
void RequireKeyword(TokenCursor cursor, TokenCursor end, const char* pszKeyword, const char* pszMessage)
{
    if (cursor == end)
        throw ParticleScriptError("Unexpected end-of-file.");
    if (!NameContains(cursor, pszKeyword))
        throw ParticleScriptError(pszMessage);
}

// The span to the next fade target; a zero span counts as one second.
float FadeSpan(const CParticleEvent& from, const CParticleEvent& to)
{
    float fSpan = to.GetTime() - from.GetTime();
    // Without this, two events sharing a time would make the step divide by zero.
    return fSpan == 0.0f ? 1.0f : fSpan;
}
} // namespace

namespace ParticleEventDetail
{
float& Field(CParticle& p, int iField)
{
    switch (iField)
    {
    case FIELD_Red: return p.m_colColor.r;
    case FIELD_Green: return p.m_colColor.g;
    case FIELD_Blue: return p.m_colColor.b;
    case FIELD_Alpha: return p.m_colColor.a;
    case FIELD_VelocityX: return p.m_vVelocity.x;
    case FIELD_VelocityY: return p.m_vVelocity.y;
    case FIELD_VelocityZ: return p.m_vVelocity.z;
    default: return p.m_fSize;
    }
}

float& Step(CParticle& p, int iField)
{
    switch (iField)
    {
    case FIELD_Red: return p.m_colColorStep.r;
    case FIELD_Green: return p.m_colColorStep.g;
    case FIELD_Blue: return p.m_colColorStep.b;
    case FIELD_Alpha: return p.m_colColorStep.a;
    case FIELD_VelocityX: return p.m_vVelocityStep.x;
    case FIELD_VelocityY: return p.m_vVelocityStep.y;
    case FIELD_VelocityZ: return p.m_vVelocityStep.z;
    default: return p.m_fSizeStep;
    }
}
} // namespace ParticleEventDetail

template <int FIELD>
void CParticleEventFloat<FIELD>::ApplyToParticle(CParticle& particle)
{
    // A fade event does not set the field; it takes the value the earlier step has reached and
    // aims on from there. A size of 4 set at time 1 with a fade to 10 at time 3 gives a step of
    // (10 - 4) / 2 = 3 per second.
    float& fField = ParticleEventDetail::Field(particle, FIELD);
    if (!m_bFade)
        fField = m_Value.Pick();
    if (m_pNextFadeEvent != NULL)
    {
        // The cast holds because LinkFadeTargets links only events of the same dynamic type.
        const auto* pNext = static_cast<const CParticleEventFloat<FIELD>*>(m_pNextFadeEvent);
        const float fTarget = pNext->m_Value.Pick();
        ParticleEventDetail::Step(particle, FIELD) = (fTarget - fField) / FadeSpan(*this, *pNext);
    }
}

template <int FIELD>
bool CParticleEventFloat<FIELD>::ParseValue(TokenCursor& cursor, TokenCursor end)
{
    const FloatEventInfo& info = s_aFloatEvents[FIELD];
    RequireKeyword(cursor, end, info.m_pszKeyword, info.m_pszMessage);
    return ParseEqualsNumber(m_Value, cursor, end);
}

template <int FIELD>
const char* CParticleEventFloat<FIELD>::GetClassName() const
{
    return s_aFloatEvents[FIELD].m_pszClassName;
}

// The member bodies are visible in this file alone, so they are instantiated here for others to
// link. A new field also needs an enum value, a table row and cases in Field and Step.
template class CParticleEventFloat<FIELD_Size>;
template class CParticleEventFloat<FIELD_Red>;
template class CParticleEventFloat<FIELD_Green>;
template class CParticleEventFloat<FIELD_Blue>;
template class CParticleEventFloat<FIELD_Alpha>;
template class CParticleEventFloat<FIELD_VelocityX>;
template class CParticleEventFloat<FIELD_VelocityY>;
template class CParticleEventFloat<FIELD_VelocityZ>;

void CParticleEvent_EventTimer::ApplyToParticle(CParticle& particle)
{
    // Moves the event clock and not the age, so a loop of events does not prolong the particle's
    // life. ApplyDueEvents sees the change and searches for its new place.
    particle.m_fEventTimer = m_Value.Pick();
}

bool CParticleEvent_EventTimer::ParseValue(TokenCursor& cursor, TokenCursor end)
{
    RequireKeyword(cursor, end, "EVENTTIMER", "Expecting EventTimer!");
    return ParseEqualsNumber(m_Value, cursor, end);
}

void CParticleEvent_Color::ApplyToParticle(CParticle& particle)
{
    if (!m_bFade)
        particle.m_colColor = m_Value.Pick();
    if (m_pNextFadeEvent != NULL)
    {
        const auto* pNext = static_cast<const CParticleEvent_Color*>(m_pNextFadeEvent);
        const D3DXCOLOR target = pNext->m_Value.Pick();
        const float fSpan = FadeSpan(*this, *pNext);
        const D3DXCOLOR& c = particle.m_colColor;
        particle.m_colColorStep = D3DXCOLOR((target.r - c.r) / fSpan, (target.g - c.g) / fSpan,
                                            (target.b - c.b) / fSpan, (target.a - c.a) / fSpan);
    }
}

bool CParticleEvent_Color::ParseValue(TokenCursor& cursor, TokenCursor end)
{
    RequireKeyword(cursor, end, "COLOR", "Expecting Color!");
    return ParseEqualsRGBA(m_Value, cursor, end);
}

void CParticleEvent_Velocity::ApplyToParticle(CParticle& particle)
{
    if (!m_bFade)
        particle.m_vVelocity = m_Value.Pick();
    if (m_pNextFadeEvent != NULL)
    {
        const auto* pNext = static_cast<const CParticleEvent_Velocity*>(m_pNextFadeEvent);
        const D3DXVECTOR3 target = pNext->m_Value.Pick();
        particle.m_vVelocityStep = (target - particle.m_vVelocity) / FadeSpan(*this, *pNext);
    }
}

bool CParticleEvent_Velocity::ParseValue(TokenCursor& cursor, TokenCursor end)
{
    RequireKeyword(cursor, end, "VELOCITY", "Expecting Velocity!");
    return ParseEqualsXYZ(m_Value, cursor, end);
}

CParticleEvent* CreateEventByName(std::string strName)
{
    // Longer names must be tried before the words they contain: REDCOLOR also contains COLOR, and
    // VELOCITYX contains VELOCITY. Were COLOR tested first, REDCOLOR would make a
    // CParticleEvent_Color.
    auto has = [&strName](const char* psz) { return strName.find(psz) != std::string::npos; };
    if (has("SIZE"))
        return new CParticleEvent_Size;
    if (has("EVENTTIMER"))
        return new CParticleEvent_EventTimer;
    if (has("REDCOLOR"))
        return new CParticleEvent_RedColor;
    if (has("GREENCOLOR"))
        return new CParticleEvent_GreenColor;
    if (has("BLUECOLOR"))
        return new CParticleEvent_BlueColor;
    if (has("ALPHA"))
        return new CParticleEvent_Alpha;
    if (has("COLOR"))
        return new CParticleEvent_Color;
    if (has("VELOCITYX"))
        return new CParticleEvent_VelocityX;
    if (has("VELOCITYY"))
        return new CParticleEvent_VelocityY;
    if (has("VELOCITYZ"))
        return new CParticleEvent_VelocityZ;
    if (has("VELOCITY"))
        return new CParticleEvent_Velocity;
    return NULL;
}
