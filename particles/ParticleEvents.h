/*
 * Defines the events that change a particle at given moments of its clock. The base class holds
 * what a sequence needs to order them: a time range, the time picked from it, the fade flag and
 * the link to the next fade target. Derived classes add a value range, parse it and write picks
 * from it to the particle. The sequence handles them through the base pointer alone.
 */
#pragma once

#include "particles/Particle.h"
#include "particles/ParticleScript.h"

#include <string>

// One timed change of a particle's life; the sequence owns it.
class CParticleEvent
{
public:
    CParticleEvent() : m_pNextFadeEvent(NULL), m_TimeRange(0.0f, 0.0f), m_fTime(0.0f), m_bFade(false) {}
    // Virtual because the sequence deletes its events through a base pointer.
    virtual ~CParticleEvent() {}
    virtual void AcquireVideoResources(IDirect3DDevice9* pDevice) { (void)pDevice; }
    virtual void ReleaseVideoResources() {}
    // Called when the particle's clock reaches this event's time, possibly more than once if a
    // timer event turns the clock back.
    virtual void ApplyToParticle(CParticle& particle) = 0;
    virtual bool CanFade() = 0;
    virtual bool ParseValue(TokenCursor& cursor, TokenCursor end) = 0;
    virtual const char* GetClassName() const = 0;

    // The time picked, not the range. It stays 0 until SetTime is called, and an event at 0 runs
    // at birth.
    float GetTime() const { return m_fTime; }
    void SetTime(float fTime) { m_fTime = fTime; }
    CRandomRange<float> GetTimeRange() const { return m_TimeRange; }
    void SetTimeRange(float fMin, float fMax) { m_TimeRange = CRandomRange<float>(fMin, fMax); }
    bool IsFade() const { return m_bFade; }
    void SetFade(bool bFade) { m_bFade = bFade; }

    // Not owned. LinkFadeTargets sets it to the next later fade event of the same class, or null;
    // ApplyToParticle casts it on that promise.
    CParticleEvent* m_pNextFadeEvent;

protected:
    CRandomRange<float> m_TimeRange;
    float m_fTime;
    bool m_bFade;
};

// A template on the value type and the particle field it drives; the names
// below are the classes the scripts make.
namespace ParticleEventDetail
{
float& Field(CParticle& p, int iField);
// Change per second of the field that Field returns for the same index; the two must agree.
float& Step(CParticle& p, int iField);
} // namespace ParticleEventDetail

// Float-valued events on one particle field (and its per-second step).
template <int FIELD>
class CParticleEventFloat : public CParticleEvent
{
public:
    void ApplyToParticle(CParticle& particle) override;
    bool CanFade() override { return true; }
    bool ParseValue(TokenCursor& cursor, TokenCursor end) override;
    const char* GetClassName() const override;
    CRandomRange<float> GetValueRange() const { return m_Value; }

    CRandomRange<float> m_Value;
};

enum ParticleEventField
{
    // The values index the keyword table in ParticleEvents.cpp, so their order matters and they
    // must count from 0.
    FIELD_Size,
    FIELD_Red,
    FIELD_Green,
    FIELD_Blue,
    FIELD_Alpha,
    FIELD_VelocityX,
    FIELD_VelocityY,
    FIELD_VelocityZ
};

typedef CParticleEventFloat<FIELD_Size> CParticleEvent_Size;
typedef CParticleEventFloat<FIELD_Red> CParticleEvent_RedColor;
typedef CParticleEventFloat<FIELD_Green> CParticleEvent_GreenColor;
typedef CParticleEventFloat<FIELD_Blue> CParticleEvent_BlueColor;
typedef CParticleEventFloat<FIELD_Alpha> CParticleEvent_Alpha;
typedef CParticleEventFloat<FIELD_VelocityX> CParticleEvent_VelocityX;
typedef CParticleEventFloat<FIELD_VelocityY> CParticleEvent_VelocityY;
typedef CParticleEventFloat<FIELD_VelocityZ> CParticleEvent_VelocityZ;

class CParticleEvent_EventTimer : public CParticleEvent
{
public:
    void ApplyToParticle(CParticle& particle) override;
    // The clock jumps at once; there is no step that could move it gradually to a target.
    bool CanFade() override { return false; }
    bool ParseValue(TokenCursor& cursor, TokenCursor end) override;
    const char* GetClassName() const override { return "CParticleEvent_EventTimer"; }
    CRandomRange<float> GetValueRange() const { return m_Value; }

    CRandomRange<float> m_Value;
};

class CParticleEvent_Color : public CParticleEvent
{
public:
    // D3DXCOLOR's default constructor leaves its floats unset, so zeros are given here.
    CParticleEvent_Color() : m_Value(D3DXCOLOR(0.0f, 0.0f, 0.0f, 0.0f), D3DXCOLOR(0.0f, 0.0f, 0.0f, 0.0f)) {}
    void ApplyToParticle(CParticle& particle) override;
    bool CanFade() override { return true; }
    bool ParseValue(TokenCursor& cursor, TokenCursor end) override;
    const char* GetClassName() const override { return "CParticleEvent_Color"; }
    CRandomRange<D3DXCOLOR> GetValueRange() const { return m_Value; }

    CRandomRange<D3DXCOLOR> m_Value;
};

class CParticleEvent_Velocity : public CParticleEvent
{
public:
    CParticleEvent_Velocity() : m_Value(D3DXVECTOR3(0.0f, 0.0f, 0.0f), D3DXVECTOR3(0.0f, 0.0f, 0.0f)) {}
    void ApplyToParticle(CParticle& particle) override;
    bool CanFade() override { return true; }
    bool ParseValue(TokenCursor& cursor, TokenCursor end) override;
    const char* GetClassName() const override { return "CParticleEvent_Velocity"; }
    CRandomRange<D3DXVECTOR3> GetValueRange() const { return m_Value; }

    // In the emitter's own axes; CParticle::Update turns it by the orientation.
    CRandomRange<D3DXVECTOR3> m_Value;
};

// The event class whose keyword the (upper-cased) name contains; null for none.
CParticleEvent* CreateEventByName(std::string strName);
