#pragma once

#include "Scene Graph/Render States/LightState.h"
#include "Scene Graph/Render States/RenderState.h"
#include "Scene Graph/Render States/TextureState.h"
#include "Scene Graph/Support/Color.h"
#include "core/object.h"

#include <windows.h>

class Camera;
class Spatial;
class Tile;

// The renderer's device-independent part: the camera, the back-buffer size,
// the scene walk and the nine render-state appliers (in RenderStateType order).
class CRenderer : public CObject
{
public:
    CRenderer();
    virtual ~CRenderer() = default;

    virtual void SetBackdropColor(const Color& rkColor) { m_kBackground = rkColor; }
    virtual HRESULT ClearTarget() = 0;
    virtual HRESULT PresentFrame() = 0;
    virtual HRESULT ClearDepth() = 0;
    virtual HRESULT ClearTargetAndDepth() = 0;
    // Takes one visible tile of the cull pass.
    virtual HRESULT BatchTile(Tile* pkTile) = 0;
    // The nine default states through the appliers.
    virtual HRESULT ApplyDefaultStates();
    virtual void ApplyAlphaState(AlphaState* pkState) = 0;
    virtual void ApplyDitherState(DitherState* pkState) = 0;
    virtual void ApplyFogState(FogState* pkState) = 0;
    virtual void ApplyLightState(LightState* pkState) = 0;
    virtual void ApplyMaterialState(MaterialState* pkState) = 0;
    virtual void ApplyShadeState(ShadeState* pkState) = 0;
    virtual void ApplyTextureState(TextureState* pkState) = 0;
    virtual void ApplyWireframeState(WireframeState* pkState) = 0;
    virtual void ApplyZBufferState(ZBufferState* pkState) = 0;

    // A nine-entry array indexed by RenderStateType, through the appliers in that order.
    void ApplyStates(RenderState** apkStates);
    // The cull pass from the root: every visible Tile reaches BatchTile.
    void RenderScene(Spatial* pkRoot);

    int GetWidth() const { return m_iWidth; }
    int GetHeight() const { return m_iHeight; }
    Camera* GetCamera() const { return m_pCamera; }
    // Returns the previous camera. Not owned.
    Camera* UseCamera(Camera* pkCamera);

protected:
    bool m_bReady;
    int m_iWidth, m_iHeight;
    Color m_kBackground;
    Camera* m_pCamera;
};
