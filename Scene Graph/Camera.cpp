/*
 * Derives the frustum extents and six world-space culling planes from the eye's position, axes and
 * lens values. RefreshFrustum works out the side-plane coefficients and RefreshFrame combines them
 * with the axes and location, so a lens change needs both, in that order, while moving or turning
 * needs only the second. IsBoundCulled then tests bounds against the planes that the mask leaves
 * active.
 */
#include "Scene Graph/Camera.h"

#include <cmath>

Camera::Camera()
    // The screen size and field of view are set by the Direct3D camera and
    // its renderer; until then the derived values mean nothing.
    : m_fScreenWidth(0.0f), m_fScreenHeight(0.0f), m_fFieldOfView(0.0f), m_fNear(1.0f), m_fFar(2.0f), m_fLeft(-0.5f),
      m_fRight(0.5f), m_fTop(0.5f), m_fBottom(-0.5f), m_fPortLeft(0.0f), m_fPortRight(1.0f), m_fPortTop(0.0f),
      m_fPortBottom(1.0f), m_vLocation(0.0f, 0.0f, -5.0f), m_vLeft(-1.0f, 0.0f, 0.0f), m_vUp(0.0f, 1.0f, 0.0f),
      m_vDirection(0.0f, 0.0f, 1.0f), m_iPlaneMask(-1), m_afSideCoeff{}
{
    // Runs this class's own refreshes: the subclass does not exist yet.
    RefreshFrustum();
    RefreshViewport();
    RefreshFrame();
}

HRESULT Camera::RefreshFrustum()
{
    const float n = m_fNear;
    const float t = n * std::tan(m_fFieldOfView * 0.5f);
    m_fTop = t;
    m_fBottom = -t;
    // A height of zero gives an aspect of zero instead of a division by zero.
    const float fAspect = m_fScreenHeight != 0.0f ? m_fScreenWidth / m_fScreenHeight : 0.0f;
    const float r = fAspect * t;
    m_fRight = r;
    m_fLeft = -r;

    // With a 90 degree field, near 1 and a 4:3 screen, t is 1 and r is 1.333; the first pair below
    // becomes 0.6 and 0.8, a unit vector.
    const float l = m_fLeft, b = m_fBottom;
    const float fNearSq = n * n;
    float fInv = 1.0f / std::sqrt(fNearSq + l * l);
    m_afSideCoeff[0] = n * fInv;
    m_afSideCoeff[1] = -l * fInv;
    fInv = 1.0f / std::sqrt(fNearSq + r * r);
    m_afSideCoeff[2] = -n * fInv;
    m_afSideCoeff[3] = r * fInv;
    fInv = 1.0f / std::sqrt(fNearSq + b * b);
    m_afSideCoeff[4] = n * fInv;
    m_afSideCoeff[5] = -b * fInv;
    fInv = 1.0f / std::sqrt(fNearSq + t * t);
    m_afSideCoeff[6] = -n * fInv;
    m_afSideCoeff[7] = t * fInv;
    return S_OK;
}

// Nothing to send without a device; CD3DCamera overrides it.
HRESULT Camera::RefreshViewport()
{
    return S_OK;
}

HRESULT Camera::RefreshFrame()
{
    const D3DXVECTOR3& E = m_vLocation;
    const D3DXVECTOR3& L = m_vLeft;
    const D3DXVECTOR3& U = m_vUp;
    const D3DXVECTOR3& D = m_vDirection;
    const float fDirDotEye = D3DXVec3Dot(&D, &E);

    // A plane holds the points whose dot product with the normal equals the constant: with the eye
    // at z = -5, looking along +z, and near 1, the near plane is z = -4.
    m_aWorldPlanes[0].GetNormal() = D;
    m_aWorldPlanes[0].GetConstant() = fDirDotEye + m_fNear;

    m_aWorldPlanes[1].GetNormal() = -D;
    m_aWorldPlanes[1].GetConstant() = -(fDirDotEye + m_fFar);

    const D3DXVECTOR3* apkAxis[4] = {&L, &L, &U, &U};
    for (int i = 0; i < 4; ++i)
    {
        Plane& rkPlane = m_aWorldPlanes[2 + i];
        rkPlane.GetNormal() = m_afSideCoeff[2 * i] * *apkAxis[i] + m_afSideCoeff[2 * i + 1] * D;
        rkPlane.GetConstant() = D3DXVec3Dot(&rkPlane.GetNormal(), &E);
    }
    return S_OK;
}

void Camera::RefreshAll()
{
    RefreshFrustum();
    RefreshViewport();
    RefreshFrame();
}

void Camera::SetLocation(const D3DXVECTOR3& rkLocation)
{
    m_vLocation = rkLocation;
    RefreshFrame();
}

void Camera::SetOrientation(const D3DXVECTOR3& rkLeft, const D3DXVECTOR3& rkUp, const D3DXVECTOR3& rkDirection)
{
    m_vLeft = rkLeft;
    m_vUp = rkUp;
    m_vDirection = rkDirection;
    RefreshFrame();
}

void Camera::GetFrustum(float& rfLeft, float& rfRight, float& rfTop, float& rfBottom) const
{
    rfLeft = m_fLeft;
    rfRight = m_fRight;
    rfTop = m_fTop;
    rfBottom = m_fBottom;
}

// Bits cleared here stay cleared, so the caller must save the mask and restore it before testing
// anything outside this bound's subtree.
bool Camera::IsBoundCulled(const SpatialBound& rkBound)
{
    for (int i = 0; i < CAM_FRUSTUM_PLANES; ++i)
    {
        const int iBit = 1 << i;
        if (!(m_iPlaneMask & iBit))
            continue;
        const int iSide = rkBound.SideOfPlane(m_aWorldPlanes[i]);
        if (iSide == 2)
            return true;
        if (iSide == 1)
            m_iPlaneMask &= ~iBit;
    }
    return false;
}
