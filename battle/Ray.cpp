/*
 * Tests a ray against an axis-aligned box in two ways. RayIntersectsBox narrows one distance
 * interval slab by slab with the values the constructor precomputes, and yields only an exit
 * distance. SegmentIntersectsBox uses the plain direction instead, visits the faces one at a time
 * and yields the crossing points. Both expect aBox[0] to hold the smaller corner and aBox[1] the
 * larger.
 */
#include "battle/Ray.h"

namespace
{
float Component(const D3DXVECTOR3& v, int iAxis)
{
    return iAxis == 0 ? v.x : (iAxis == 1 ? v.y : v.z);
}
} // namespace

// A zero direction component gives an infinite reciprocal, which the slab test's comparisons work
// with.
Ray::Ray(float fOriginX, float fOriginY, float fOriginZ, float fDirectionX, float fDirectionY, float fDirectionZ)
    : m_vOrigin(fOriginX, fOriginY, fOriginZ), m_vDirection(fDirectionX, fDirectionY, fDirectionZ),
      m_vInverseDirection(1.0f / fDirectionX, 1.0f / fDirectionY, 1.0f / fDirectionZ)
{
    // The sign comes from the reciprocal, not the direction: a component of -0.0 is not below
    // zero, but its reciprocal, minus infinity, is.
    m_aiSign[0] = m_vInverseDirection.x < 0.0f ? 1 : 0;
    m_aiSign[1] = m_vInverseDirection.y < 0.0f ? 1 : 0;
    m_aiSign[2] = m_vInverseDirection.z < 0.0f ? 1 : 0;
}

bool RayIntersectsBox(const Ray& ray, const D3DXVECTOR3 aBox[2], float t0, float t1, float& fBest)
{
    // The sign picks the face the ray meets first, so tMin is the entry. With origin x 5,
    // direction -1 and a box from 0 to 2, the sign is 1, tMin is (2 - 5) * -1 = 3 and tMax is 5.
    float tMin = (aBox[ray.m_aiSign[0]].x - ray.m_vOrigin.x) * ray.m_vInverseDirection.x;
    float tMax = (aBox[1 - ray.m_aiSign[0]].x - ray.m_vOrigin.x) * ray.m_vInverseDirection.x;
    const float tyMin = (aBox[ray.m_aiSign[1]].y - ray.m_vOrigin.y) * ray.m_vInverseDirection.y;
    const float tyMax = (aBox[1 - ray.m_aiSign[1]].y - ray.m_vOrigin.y) * ray.m_vInverseDirection.y;
    if (tMin > tyMax || tyMin > tMax)
        return false;
    if (tyMin > tMin)
        tMin = tyMin;
    if (tyMax < tMax)
        tMax = tyMax;
    const float tzMin = (aBox[ray.m_aiSign[2]].z - ray.m_vOrigin.z) * ray.m_vInverseDirection.z;
    const float tzMax = (aBox[1 - ray.m_aiSign[2]].z - ray.m_vOrigin.z) * ray.m_vInverseDirection.z;
    if (tMin > tzMax || tzMin > tMax)
        return false;
    if (tzMin > tMin)
        tMin = tzMin;
    if (tzMax < tMax)
        tMax = tzMax;
    // Merely touching t0 or t1 does not count, and fBest stays unwritten on a miss.
    if (!(tMin < t1 && tMax > t0))
        return false;
    // The exit may lie beyond t1, since only an overlap with the range is required.
    fBest = tMax;
    return true;
}

int SegmentIntersectsBox(const Ray& ray, const D3DXVECTOR3 aBox[2], D3DXVECTOR3 aOut[2])
{
    int iCount = 0;
    for (int iAxis = 0; iAxis < 3 && iCount < 2; ++iAxis)
    {
        const float fDirection = Component(ray.m_vDirection, iAxis);
        // A ray parallel to this pair of faces cannot cross them, and the division below would
        // fail.
        if (fDirection == 0.0f)
            continue;
        for (int iSide = 0; iSide < 2 && iCount < 2; ++iSide)
        {
            const float fFace = Component(aBox[iSide], iAxis);
            const float t = (fFace - Component(ray.m_vOrigin, iAxis)) / fDirection;
            if (!(t > 0.0f))
                continue;
            D3DXVECTOR3 vPoint = ray.m_vOrigin + ray.m_vDirection * t;
            // Setting the coordinate to the face exactly removes rounding error, so points found
            // through two faces can compare equal at the end.
            if (iAxis == 0)
                vPoint.x = fFace;
            else if (iAxis == 1)
                vPoint.y = fFace;
            else
                vPoint.z = fFace;
            bool bInside = true;
            for (int iOther = 0; iOther < 3; ++iOther)
            {
                if (iOther == iAxis)
                    continue;
                const float f = Component(vPoint, iOther);
                if (f < Component(aBox[0], iOther) || f > Component(aBox[1], iOther))
                    bInside = false;
            }
            if (bInside)
                aOut[iCount++] = vPoint;
        }
    }
    if (iCount == 2 && aOut[0] == aOut[1])
        iCount = 1;
    return iCount;
}
