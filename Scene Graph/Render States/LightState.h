#pragma once

#include "Scene Graph/Render States/Light.h"
#include "Scene Graph/Render States/RenderState.h"

// Up to eight lights, owned, always in the first slots.
class LightState : public RenderState
{
public:
    enum
    {
        MAX_LIGHTS = 8
    };

    LightState();
    ~LightState() override;
    RenderStateType GetStateType() const override { return RSTATE_Light; }

    // The slot index, or MAX_LIGHTS when the light is null, already attached
    // (same object ID) or the state is full; the caller then keeps the light.
    unsigned int AddLight(Light* pkLight);
    unsigned int LightCount() const;
    Light* LightAt(unsigned int uiIndex) const;
    void DeleteAllLights();

    static LightState* ms_spkDefault;

private:
    Light* m_apLight[MAX_LIGHTS];
};
