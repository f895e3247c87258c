// The scene graph's side of drawing: culling against the renderer's camera.
#include "Scene Graph/Camera.h"
#include "Scene Graph/Renderer.h"
#include "Scene Graph/Spatial/Spatial.h"
#include "Scene Graph/Spatial/Tile.h"

void Spatial::CullAndRender(CRenderer* pkRenderer)
{
    if (m_bForceCulled)
        return;
    Camera* pkCamera = pkRenderer->GetCamera();
    if (!pkCamera)
    {
        // Without a camera nothing is culled.
        Render(pkRenderer);
        return;
    }
    const int iSavedMask = pkCamera->GetActivePlanes();
    if (!pkCamera->IsBoundCulled(m_kWorldBound))
        Render(pkRenderer);
    pkCamera->SetActivePlanes(iSavedMask);
}

HRESULT Tile::Render(CRenderer* pkRenderer)
{
    return pkRenderer->BatchTile(this);
}
