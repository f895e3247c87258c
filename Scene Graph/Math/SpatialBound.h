#pragma once

#include "Scene Graph/Math/Matrix3.h"
#include "Scene Graph/Math/Plane.h"

#include <d3dx9math.h>

// The bounding volume of a scene-graph node. Only the sphere takes part in
// culling and merging; the box axes and extents are carried along.
class SpatialBound
{
public:
    SpatialBound();

    // Centre and radius of rkBound; axes and extents stay.
    SpatialBound& CopySphere(const SpatialBound& rkBound);
    // Grow this sphere to enclose rkBound's.
    SpatialBound& MergeSphere(const SpatialBound& rkBound);
    // Centre s (R c) + t, radius s r; default axes.
    SpatialBound Transformed(const Matrix3& rkRotate, const D3DXVECTOR3& rkTranslate, float fScale) const;
    // Centre of the points' axis-aligned box, radius to the farthest point.
    SpatialBound& FitPoints(unsigned int uiQuantity, const D3DXVECTOR3* akPoint);
    // 1 wholly on the positive side, 2 wholly on the negative side (touching
    // counts), 0 straddling.
    int SideOfPlane(const Plane& rkPlane) const;

    D3DXVECTOR3 m_vCenter;
    float m_fRadius;
    D3DXVECTOR3 m_avAxis[3];
    D3DXVECTOR3 m_vExtent;
};
