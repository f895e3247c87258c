/*
 * Implements the device-independent steps of the renderer: states go out through the virtual
 * appliers, and drawing starts by handing the renderer to the root of the scene.
 */
#include "Scene Graph/Renderer.h"

#include "Scene Graph/Spatial/Spatial.h"

CRenderer::CRenderer() : m_bReady(false), m_iWidth(0), m_iHeight(0), m_kBackground(Color::WHITE), m_pCamera(nullptr) {}

HRESULT CRenderer::ApplyDefaultStates()
{
    ApplyStates(RenderState::DefaultStateTable());
    return S_OK;
}

// The casts are unchecked, so each entry must really be of the kind its index names; entries are
// passed on without a null test.
void CRenderer::ApplyStates(RenderState** apkStates)
{
    ApplyAlphaState(static_cast<AlphaState*>(apkStates[RSTATE_Alpha]));
    ApplyDitherState(static_cast<DitherState*>(apkStates[RSTATE_Dither]));
    ApplyFogState(static_cast<FogState*>(apkStates[RSTATE_Fog]));
    ApplyLightState(static_cast<LightState*>(apkStates[RSTATE_Light]));
    ApplyMaterialState(static_cast<MaterialState*>(apkStates[RSTATE_Material]));
    ApplyShadeState(static_cast<ShadeState*>(apkStates[RSTATE_Shade]));
    ApplyTextureState(static_cast<TextureState*>(apkStates[RSTATE_Texture]));
    ApplyWireframeState(static_cast<WireframeState*>(apkStates[RSTATE_Wireframe]));
    ApplyZBufferState(static_cast<ZBufferState*>(apkStates[RSTATE_ZBuffer]));
}

void CRenderer::RenderScene(Spatial* pkRoot)
{
    if (pkRoot)
        pkRoot->CullAndRender(this);
}

// Returning the old camera lets a caller switch for one pass and restore it with a second call.
Camera* CRenderer::UseCamera(Camera* pkCamera)
{
    Camera* pkPrevious = m_pCamera;
    m_pCamera = pkCamera;
    return pkPrevious;
}
