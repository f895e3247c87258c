#pragma once

#include "Scene Graph/Math/Plane.h"
#include "Scene Graph/Math/SpatialBound.h"
#include "core/object.h"

#include <d3dx9math.h>
#include <windows.h>

// The eye's frame in the world, the viewing frustum and the viewport, with
// six world-space culling planes kept up to date for the scene graph.
class Camera : public CObject
{
public:
    // World plane indices; normals point into the frustum.
    enum
    {
        CAM_NEAR_PLANE = 0,
        CAM_FAR_PLANE = 1,
        CAM_FRUSTUM_PLANES = 6
    };

    Camera();
    virtual ~Camera() = default;

    virtual HRESULT RefreshFrustum();
    virtual HRESULT RefreshViewport();
    virtual HRESULT RefreshFrame();

    void RefreshAll();

    void SetLocation(const D3DXVECTOR3& rkLocation);
    // An orthonormal set: the viewer's left, up and view direction.
    void SetOrientation(const D3DXVECTOR3& rkLeft, const D3DXVECTOR3& rkUp, const D3DXVECTOR3& rkDirection);

    const D3DXVECTOR3& GetLocation() const { return m_vLocation; }
    const D3DXVECTOR3& GetLeftAxis() const { return m_vLeft; }
    const D3DXVECTOR3& GetUpAxis() const { return m_vUp; }
    const D3DXVECTOR3& GetDirection() const { return m_vDirection; }
    void GetFrustum(float& rfLeft, float& rfRight, float& rfTop, float& rfBottom) const;
    float GetNear() const { return m_fNear; }
    float GetFar() const { return m_fFar; }
    const Plane& GetWorldPlane(int i) const { return m_aWorldPlanes[i]; }

    // Bit i set: world plane i must still be tested.
    int GetActivePlanes() const { return m_iPlaneMask; }
    void SetActivePlanes(int iMask) { m_iPlaneMask = iMask; }

    // True when the bound lies wholly outside one of the active planes. Planes
    // the bound lies wholly inside are cleared from the mask for its subtree.
    bool IsBoundCulled(const SpatialBound& rkBound);

protected:
    float m_fScreenWidth, m_fScreenHeight;
    float m_fFieldOfView; // vertical, radians
    float m_fNear, m_fFar;
    float m_fLeft, m_fRight, m_fTop, m_fBottom;                 // on the near plane
    float m_fPortLeft, m_fPortRight, m_fPortTop, m_fPortBottom; // fractions of the screen
    D3DXVECTOR3 m_vLocation;
    D3DXVECTOR3 m_vLeft;
    D3DXVECTOR3 m_vUp;
    D3DXVECTOR3 m_vDirection;
    int m_iPlaneMask;
    Plane m_aWorldPlanes[CAM_FRUSTUM_PLANES];
    float m_afSideCoeff[8]; // a2, b2, a3, b3, a4, b4, a5, b5
};
