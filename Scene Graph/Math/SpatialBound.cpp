/*
 * Builds, moves and merges the bounding spheres of scene-graph nodes and sorts them against
 * planes. FitPoints makes a sphere from points, Transformed returns a moved copy, MergeSphere
 * widens one in place, and SideOfPlane tests the result. Apart from the constructor, only
 * FitPoints writes a box member, the extent.
 */
#include "Scene Graph/Math/SpatialBound.h"

#include <cmath>

SpatialBound::SpatialBound()
    : m_vCenter(0.0f, 0.0f, 0.0f),
      m_fRadius(0.0f), m_avAxis{D3DXVECTOR3(1.0f, 0.0f, 0.0f), D3DXVECTOR3(0.0f, 1.0f, 0.0f),
                                D3DXVECTOR3(0.0f, 0.0f, 1.0f)},
      m_vExtent(0.0f, 0.0f, 0.0f)
{}

SpatialBound& SpatialBound::CopySphere(const SpatialBound& rkBound)
{
    m_vCenter = rkBound.m_vCenter;
    m_fRadius = rkBound.m_fRadius;
    return *this;
}

// A radius of 0 counts as a point, not as empty, so merging into a fresh bound takes in the
// origin.
SpatialBound& SpatialBound::MergeSphere(const SpatialBound& rkBound)
{
    const D3DXVECTOR3 kDiff = m_vCenter - rkBound.m_vCenter;
    const float fLengthSq = D3DXVec3Dot(&kDiff, &kDiff);
    const float fRadiusDiff = rkBound.m_fRadius - m_fRadius;
    const float fRadiusDiffSq = fRadiusDiff * fRadiusDiff;

    // The centres are no farther apart than the radii differ, so one sphere contains the other and
    // the larger is kept.
    if (fRadiusDiffSq >= fLengthSq)
    {
        if (fRadiusDiff >= 0.0f)
            CopySphere(rkBound);
        return *this;
    }

    const float fLength = std::sqrt(fLengthSq);
    // Radius 2 at x = 10 merged with radius 4 at x = 0 gives factor 0.4, centre 4 and radius 8,
    // spanning -4 to 12. Nearly coincident centres skip the division.
    if (fLength > 1e-6f)
        m_vCenter = rkBound.m_vCenter + ((fLength - fRadiusDiff) / (2.0f * fLength)) * kDiff;
    m_fRadius = (fLength + rkBound.m_fRadius + m_fRadius) * 0.5f;
    return *this;
}

SpatialBound SpatialBound::Transformed(const Matrix3& rkRotate, const D3DXVECTOR3& rkTranslate, float fScale) const
{
    SpatialBound kResult;
    kResult.m_vCenter = fScale * rkRotate.MultiplyVector(m_vCenter) + rkTranslate;
    kResult.m_fRadius = fScale * m_fRadius;
    return kResult;
}

SpatialBound& SpatialBound::FitPoints(unsigned int uiQuantity, const D3DXVECTOR3* akPoint)
{
    if (uiQuantity == 0 || !akPoint)
    {
        m_vCenter = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
        m_fRadius = 0.0f;
        return *this;
    }

    D3DXVECTOR3 kMin = akPoint[0], kMax = akPoint[0];
    for (unsigned int i = 1; i < uiQuantity; ++i)
    {
        D3DXVec3Minimize(&kMin, &kMin, &akPoint[i]);
        D3DXVec3Maximize(&kMax, &kMax, &akPoint[i]);
    }
    m_vExtent = (kMax - kMin) * 0.5f;
    m_vCenter = (kMin + kMax) * 0.5f;

    float fMaxSq = 0.0f;
    for (unsigned int i = 0; i < uiQuantity; ++i)
    {
        const D3DXVECTOR3 kDiff = akPoint[i] - m_vCenter;
        const float fSq = D3DXVec3Dot(&kDiff, &kDiff);
        if (fSq > fMaxSq)
            fMaxSq = fSq;
    }
    m_fRadius = std::sqrt(fMaxSq);
    return *this;
}

int SpatialBound::SideOfPlane(const Plane& rkPlane) const
{
    // The negative side is tested first, so a sphere of radius 0 lying on the plane gives 2.
    const float fDistance = rkPlane.SignedDistance(m_vCenter);
    if (fDistance <= -m_fRadius)
        return 2;
    if (fDistance >= m_fRadius)
        return 1;
    return 0;
}
