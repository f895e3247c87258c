/*
 * Keeps the attached lights in a fixed array that AddLight fills from the front. Lights can't be
 * taken out singly, only all at once, so the slots in use stay 0 to LightCount() - 1.
 */
#include "Scene Graph/Render States/LightState.h"

#include <windows.h>

LightState::LightState() : m_apLight{} {}

LightState::~LightState()
{
    DeleteAllLights();
}

unsigned int LightState::AddLight(Light* pkLight)
{
    ASSERT(pkLight);
    if (!pkLight)
        return MAX_LIGHTS;

    // The whole array is searched for the object ID before a slot is taken, because a light stored
    // twice would be deleted twice by DeleteAllLights.
    for (unsigned int i = 0; i < MAX_LIGHTS; ++i)
    {
        if (m_apLight[i] && m_apLight[i]->GetObjectId() == pkLight->GetObjectId())
        {
            ASSERT(false);
            return MAX_LIGHTS;
        }
    }
    for (unsigned int i = 0; i < MAX_LIGHTS; ++i)
    {
        if (!m_apLight[i])
        {
            m_apLight[i] = pkLight;
            return i;
        }
    }
    return MAX_LIGHTS;
}

unsigned int LightState::LightCount() const
{
    unsigned int uiCount = 0;
    for (Light* pkLight : m_apLight)
        if (pkLight)
            ++uiCount;
    return uiCount;
}

Light* LightState::LightAt(unsigned int uiIndex) const
{
    ASSERT(uiIndex < MAX_LIGHTS);
    return uiIndex < MAX_LIGHTS ? m_apLight[uiIndex] : nullptr;
}

void LightState::DeleteAllLights()
{
    for (Light*& pkLight : m_apLight)
    {
        delete pkLight;
        pkLight = nullptr;
    }
}
