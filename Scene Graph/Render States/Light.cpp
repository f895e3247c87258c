/*
 * Sets the starting values of each light kind: a new light is white and, with attenuation terms of
 * 1, 0 and 0, does not fade with distance within its range.
 */
#include "Scene Graph/Render States/Light.h"

Light::Light()
    : m_kAmbient(Color::WHITE), m_kDiffuse(Color::WHITE), m_kSpecular(Color::WHITE), m_fConstantAttenuation(1.0f),
      m_fLinearAttenuation(0.0f), m_fQuadraticAttenuation(0.0f), m_fIntensity(1.0f), m_fRange(1000.0f),
      m_bAttenuate(true), m_bOn(true)
{}

DirectionalLight::DirectionalLight() : m_vDirection(-0.2f, -1.0f, 0.5f) {}

PointLight::PointLight() : m_vPosition(0.0f, 0.0f, 0.0f) {}

SpotLight::SpotLight() : m_vDirection(0.0f, 0.0f, 1.0f), m_fInnerAngle(0.0f), m_fOuterAngle(D3DX_PI), m_fFalloff(1.0f)
{}
