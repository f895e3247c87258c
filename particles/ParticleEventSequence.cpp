/*
 * Runs one sequence of an effect: it spawns particles from a fixed pool, ages them, applies timed
 * events and draws them as points. The events must be given times by PickEventTimes, then sorted,
 * then linked, because spawning, event application and fade targets all read the list in time
 * order. AcquireVideoResources creates the pool, without which Update and Render do nothing. In
 * Update, live particles move first and new ones are spawned after; a particle keeps its place in
 * the event list as an iterator.
 */
#include "particles/ParticleEventSequence.h"

#include "particles/ParticleSystemManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <typeinfo>

namespace
{
// Shared by all sequences. Setting another lookup changes no texture already fetched; that waits
// for the next SetTexture or AcquireVideoResources.
ParticleTextureLookup s_pTextureLookup = NULL;

const D3DXVECTOR3 s_vZero(0.0f, 0.0f, 0.0f);

// Strict <, as std::sort requires; events with equal times may come out in either order.
bool EventEarlierThan(const CParticleEvent* a, const CParticleEvent* b)
{
    return a->GetTime() < b->GetTime();
}
} // namespace

void SetParticleTextureLookup(ParticleTextureLookup pLookup)
{
    s_pTextureLookup = pLookup;
}

CParticleEventSequence::CParticleEventSequence()
    : m_pParticles(NULL), m_LifetimeRange(0.0f, 0.0f), m_EmitRateRange(0.0f, 0.0f), m_iLoops(-1),
      m_SpawnDirRange(s_vZero, s_vZero), m_EmitRadiusRange(s_vZero, s_vZero), m_GravityRange(s_vZero, s_vZero),
      m_pTexture(NULL), m_pDevice(NULL), m_iNumParticles(100), m_iDestBlendMode(D3DBLEND_ZERO),
      m_iSrcBlendMode(D3DBLEND_ONE), m_iEmitted(0), m_fEmitCarry(0.0f)
{
    Reset();
}

CParticleEventSequence::~CParticleEventSequence()
{
    Reset();
}

void CParticleEventSequence::Reset()
{
    m_iEmitted = 0;
    m_iLoops = -1;
    m_iNumParticles = 100;
    m_fEmitCarry = 0.0f;
    m_GravityRange = CRandomRange<D3DXVECTOR3>(s_vZero, s_vZero);
    m_EmitRadiusRange = CRandomRange<D3DXVECTOR3>(s_vZero, s_vZero);
    for (CParticleEvent* pEvent : m_Events)
        delete pEvent;
    m_Events.clear();
    delete m_pParticles;
    m_pParticles = NULL;
}

void CParticleEventSequence::SetTexture(const std::string& strFileName)
{
    m_strTexture = strFileName;
    m_pTexture = s_pTextureLookup != NULL && !strFileName.empty() ? s_pTextureLookup(strFileName.c_str()) : NULL;
}

void CParticleEventSequence::PickEventTimes()
{
    for (CParticleEvent* pEvent : m_Events)
        pEvent->SetTime(pEvent->GetTimeRange().Pick());
}

void CParticleEventSequence::SortEventsByTime()
{
    std::sort(m_Events.begin(), m_Events.end(), EventEarlierThan);
    OutputDebugStringA("\n\nSorted Events:");
    for (const CParticleEvent* pEvent : m_Events)
    {
        char szLine[256];
        std::snprintf(szLine, sizeof szLine, "\nTime: %0.2f Type: %20s Fade: %c", pEvent->GetTime(),
                      pEvent->GetClassName(), pEvent->IsFade() ? 'Y' : 'N');
        OutputDebugStringA(szLine);
    }
}

// Looks only forward from an event, so the list must already be sorted. Size events at 0, 1 (fade)
// and 3 (fade) link 0 to 1 and 1 to 3; the last stays null. typeid on the dereferenced events
// compares their dynamic types, which the casts in ApplyToParticle depend on.
void CParticleEventSequence::LinkFadeTargets()
{
    for (auto it = m_Events.begin(); it != m_Events.end(); ++it)
    {
        (*it)->m_pNextFadeEvent = NULL;
        for (auto next = it + 1; next != m_Events.end(); ++next)
        {
            const CParticleEvent& candidate = **next;
            const CParticleEvent& event = **it;
            if (typeid(candidate) == typeid(event) && candidate.IsFade())
            {
                (*it)->m_pNextFadeEvent = *next;
                break;
            }
        }
    }
}

HRESULT CParticleEventSequence::AcquireVideoResources(IDirect3DDevice9* pDevice)
{
    m_pDevice = pDevice;
    delete m_pParticles;
    // A script may ask for any count; the pool stays within memory.
    m_pParticles = new CRecyclingArrayDyn<CParticle>(std::min(m_iNumParticles, static_cast<int>(MAX_POOL_PARTICLES)));
    // Looks the texture up again, since the lookup may have been set only after the name was
    // given.
    SetTexture(m_strTexture);
    for (CParticleEvent* pEvent : m_Events)
        pEvent->AcquireVideoResources(pDevice);
    return S_OK;
}

HRESULT CParticleEventSequence::ReleaseVideoResources()
{
    delete m_pParticles;
    m_pParticles = NULL;
    for (CParticleEvent* pEvent : m_Events)
        pEvent->ReleaseVideoResources();
    return S_OK;
}

void CParticleEventSequence::SpawnParticle(D3DXVECTOR3 vEmitterPosition, const D3DXMATRIX* pOrientation)
{
    CParticle* pParticle = m_pParticles->New();
    pParticle->m_fLifetime = m_LifetimeRange.Pick();
    D3DXVECTOR3 vOffset;
    ParticleMath::TransformPoint(&vOffset, *pOrientation, m_EmitRadiusRange.Pick());
    pParticle->m_vPosition = vEmitterPosition + vOffset;

    // Only events at exactly 0 run at birth; the cursor then waits at the first later one, for
    // ApplyDueEvents to take up.
    auto it = m_Events.begin();
    for (; it != m_Events.end() && (*it)->GetTime() == 0.0f; ++it)
        (*it)->ApplyToParticle(*pParticle);
    pParticle->m_EventCursor = it;
    ++m_iEmitted;
}

// Runs the events from the particle's cursor up to its clock. An event that moves the clock sends
// the cursor to the first event at or after the new time: with events at 0, 1 and 2, a timer event
// at 2 that sets 0 makes the event at 0 run again, and the one at 1 then waits.
void CParticleEventSequence::ApplyDueEvents(CParticle& particle)
{
    auto it = particle.m_EventCursor;
    // An event-timer loop that keeps setting the clock onto its own time
    // would never end; such an event applies once per call.
    size_t uiApplied = 0;
    // Two events that set the clock to each other's time would swap forever; with just those two,
    // the loop stops after 6 applications.
    const size_t uiLimit = m_Events.size() * 2 + 2;
    while (it != m_Events.end() && (*it)->GetTime() <= particle.m_fEventTimer && uiApplied < uiLimit)
    {
        const float fClock = particle.m_fEventTimer;
        (*it)->ApplyToParticle(particle);
        ++uiApplied;
        if (particle.m_fEventTimer == fClock)
            ++it;
        else
        {
            const float fNew = particle.m_fEventTimer;
            it = std::find_if(m_Events.begin(), m_Events.end(),
                              [fNew](const CParticleEvent* p) { return !(p->GetTime() < fNew); });
        }
    }
    particle.m_EventCursor = it;
}

void CParticleEventSequence::Update(float fDt, D3DXVECTOR3 vEmitterPosition, const D3DXMATRIX* pOrientation,
                                    bool bEmitting, CParticleForceField* pForceField, bool bUsePointForces,
                                    bool bUseWind)
{
    if (m_pParticles == NULL)
        return;
    const int iCapacity = m_pParticles->GetCapacity();
    for (int i = 0; i < iCapacity; ++i)
    {
        if (!m_pParticles->IsAlive(i))
            continue;
        CParticle& particle = *m_pParticles->GetAt(i);
        // Movement comes before the forces below, so their change of velocity shows in the
        // position at the next update.
        if (!particle.Update(fDt, *pOrientation))
        {
            m_pParticles->Delete(&particle);
            continue;
        }
        D3DXVECTOR3 vForce(0.0f, 0.0f, 0.0f);
        if (bUsePointForces && pForceField != NULL)
        {
            for (const CPointForce* pForce : pForceField->m_PointForces)
            {
                const D3DXVECTOR3 d = particle.m_vPosition - pForce->m_vPosition;
                const float fLength = D3DXVec3Length(&d);
                // The falloff explodes toward the force's own point: a
                // particle that close would be flung out of the world.
                if (!(fLength >= MIN_FORCE_DISTANCE))
                    continue;
                // Strength falls with the square of the distance and counts in full at 3 units. At
                // distance 6, r is 2 and a strength of 2 pushes outward with 0.5.
                const float r = fLength / 3.0f;
                vForce += (d / fLength) * (pForce->m_fStrength / (r * r));
            }
        }
        if (bUseWind && pForceField != NULL)
            vForce += pForceField->m_vWind;
        particle.m_vWorldVelocity += (m_GravityRange.Pick() + vForce) * fDt;
        ApplyDueEvents(particle);
    }

    if (!bEmitting)
        return;
    const float fRate = m_EmitRateRange.Pick();
    const float fWanted = fRate * fDt;
    // Truncation of a huge or odd rate stays within the int range.
    const float fWhole = std::trunc(fWanted);
    // An infinite or NaN count becomes 0, since converting it to an integer would be undefined.
    long long llCount = std::isfinite(fWhole) ? static_cast<long long>(std::clamp(fWhole, -1e9f, 1e9f)) : 0;
    // The fraction waits for later calls. At 2.5 wanted per call, the carry goes 0.5, 1.0, then
    // 1.5; only above 1 does it add a particle, so the third call emits 3 and keeps 0.5.
    m_fEmitCarry += fWanted - fWhole;
    if (!std::isfinite(m_fEmitCarry))
        m_fEmitCarry = 0.0f;
    if (m_fEmitCarry > 1.0f)
    {
        const float fCarryWhole = std::trunc(m_fEmitCarry);
        llCount += static_cast<long long>(std::min(fCarryWhole, 1e9f));
        m_fEmitCarry -= fCarryWhole;
    }
    if (m_iLoops > 0)
    {
        // Widening before the multiplication keeps it from overflowing int. With 3 loops of 100
        // and 295 emitted, a wish for 10 is cut to 5.
        const long long llLimit = static_cast<long long>(m_iLoops) * m_iNumParticles;
        if (m_iEmitted + llCount > llLimit)
            llCount = std::max(0LL, llLimit - m_iEmitted);
    }
    for (long long i = 0; i < llCount; ++i)
    {
        // A full pool drops the rest of this call's count; it is not carried over.
        if (m_pParticles->GetFreeCount() <= 0)
            break;
        try
        {
            SpawnParticle(vEmitterPosition, pOrientation);
        }
        catch (const std::exception&)
        {
            break;
        }
    }
}

HRESULT CParticleEventSequence::Render(IDirect3DVertexBuffer9* pVB, int iBufferCapacity)
{
    if (m_pDevice == NULL || m_pParticles == NULL || pVB == NULL || iBufferCapacity <= 0)
        return S_OK;
    m_pDevice->SetRenderState(D3DRS_SRCBLEND, static_cast<DWORD>(m_iSrcBlendMode));
    m_pDevice->SetRenderState(D3DRS_DESTBLEND, static_cast<DWORD>(m_iDestBlendMode));
    m_pDevice->SetStreamSource(0, pVB, 0, sizeof(ParticleVertex));
    m_pDevice->SetFVF(D3DFVF_PARTICLEVERTEX);
    m_pDevice->SetTexture(0, m_pTexture);

    const UINT uiBytes = static_cast<UINT>(iBufferCapacity) * sizeof(ParticleVertex);
    ParticleVertex* pVertices = NULL;
    HRESULT hr = pVB->Lock(0, uiBytes, reinterpret_cast<void**>(&pVertices), D3DLOCK_DISCARD);
    if (FAILED(hr))
        return hr;
    int iWritten = 0;
    const int iSlots = std::min(m_iNumParticles, m_pParticles->GetCapacity());
    for (int i = 0; i < iSlots; ++i)
    {
        if (!m_pParticles->IsAlive(i))
            continue;
        const CParticle& particle = *m_pParticles->GetAt(i);
        ParticleVertex& v = pVertices[iWritten++];
        v.x = particle.m_vPosition.x;
        v.y = particle.m_vPosition.y;
        v.z = particle.m_vPosition.z;
        v.fSize = particle.m_fSize;
        v.dwColor = static_cast<DWORD>(particle.m_colColor);
        // A full buffer is drawn and locked anew. With room for 100 and 250 live particles, two
        // batches of 100 go out here and the last 50 after the loop.
        if (iWritten == iBufferCapacity)
        {
            pVB->Unlock();
            hr = m_pDevice->DrawPrimitive(D3DPT_POINTLIST, 0, static_cast<UINT>(iWritten));
            if (FAILED(hr))
                return hr;
            iWritten = 0;
            hr = pVB->Lock(0, uiBytes, reinterpret_cast<void**>(&pVertices), D3DLOCK_DISCARD);
            if (FAILED(hr))
                return hr;
        }
    }
    hr = pVB->Unlock();
    if (iWritten > 0)
        hr = m_pDevice->DrawPrimitive(D3DPT_POINTLIST, 0, static_cast<UINT>(iWritten));
    return hr;
}

void CParticleEventSequence::ClearParticles()
{
    if (m_pParticles != NULL)
        m_pParticles->DeleteAll();
    // Clearing the count lets a loop-limited sequence emit its full number again.
    m_iEmitted = 0;
}

int CParticleEventSequence::GetLiveParticleCount() const
{
    return m_pParticles != NULL ? m_pParticles->GetUsedCount() : 0;
}
