/*
 * Holds the parameters of a light as plain data, with a virtual type query so that code holding a
 * Light pointer can tell which derived class to cast to. Colours, range and attenuation sit in the
 * base; the derived classes add position, direction and cone. Nothing here talks to the device:
 * the classes only store values for others to read.
 */
#pragma once

#include "Scene Graph/Support/Color.h"
#include "core/object.h"

#include <d3dx9math.h>

// The game's own light kinds; not D3DLIGHTTYPE's numbers.
enum LightType
{
    LIGHT_Ambient = 0,
    LIGHT_Directional = 1,
    LIGHT_Point = 2,
    LIGHT_Spot = 3
};

class Light : public CObject
{
public:
    Light();
    virtual ~Light() = default;
    virtual LightType GetLightType() const = 0;

    const Color& GetAmbient() const { return m_kAmbient; }
    const Color& GetDiffuse() const { return m_kDiffuse; }
    const Color& GetSpecular() const { return m_kSpecular; }
    float GetConstantAttenuation() const { return m_fConstantAttenuation; }
    float GetLinearAttenuation() const { return m_fLinearAttenuation; }
    float GetQuadraticAttenuation() const { return m_fQuadraticAttenuation; }
    float GetRange() const { return m_fRange; }
    bool GetAttenuate() const { return m_bAttenuate; }

    Color m_kAmbient;
    Color m_kDiffuse;
    Color m_kSpecular;
    // In Direct3D's formula the strength at distance d is 1 / (constant + linear * d + quadratic *
    // d * d): terms of 1, 0.5 and 0 halve a light at d = 2.
    float m_fConstantAttenuation;
    float m_fLinearAttenuation;
    float m_fQuadraticAttenuation;
    float m_fIntensity; // not read
    float m_fRange;
    bool m_bAttenuate; // send the three attenuation values
    bool m_bOn;        // not read
};

class DirectionalLight : public Light
{
public:
    DirectionalLight();
    LightType GetLightType() const override { return LIGHT_Directional; }

    const D3DXVECTOR3& GetDirection() const { return m_vDirection; }

    D3DXVECTOR3 m_vDirection; // not normalised
};

class PointLight : public Light
{
public:
    PointLight();
    LightType GetLightType() const override { return LIGHT_Point; }

    const D3DXVECTOR3& GetPosition() const { return m_vPosition; }

    D3DXVECTOR3 m_vPosition;
};

// Inherits its position from PointLight but reports LIGHT_Spot, so a test for LIGHT_Point does not
// match it.
class SpotLight : public PointLight
{
public:
    SpotLight();
    LightType GetLightType() const override { return LIGHT_Spot; }

    const D3DXVECTOR3& GetDirection() const { return m_vDirection; }
    float GetInnerAngle() const { return m_fInnerAngle; }
    float GetOuterAngle() const { return m_fOuterAngle; }
    float GetFalloff() const { return m_fFalloff; }
    void SetInnerAngle(float fAngle) { m_fInnerAngle = fAngle; }
    void SetOuterAngle(float fAngle) { m_fOuterAngle = fAngle; }

    D3DXVECTOR3 m_vDirection;
    // In radians, like the D3DX_PI default of the outer angle. The setters store what they are
    // given, so callers keep the inner angle within the outer.
    float m_fInnerAngle;
    float m_fOuterAngle;
    float m_fFalloff;
};
