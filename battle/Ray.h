#pragma once

#include <d3dx9math.h>

// A ray for the box tests: the reciprocal direction and the sign flags are
// kept so that each slab costs two multiplications.
struct Ray
{
    Ray(float fOriginX, float fOriginY, float fOriginZ, float fDirectionX, float fDirectionY, float fDirectionZ);

    D3DXVECTOR3 m_vOrigin;
    D3DXVECTOR3 m_vDirection; // distances along the ray are in multiples of it
    D3DXVECTOR3 m_vInverseDirection;
    int m_aiSign[3]; // 1 where the reciprocal component is negative
};

// The slab test: true when the ray crosses the box between t0 and t1; then
// fBest is the distance at which it leaves the box.
bool RayIntersectsBox(const Ray& ray, const D3DXVECTOR3 aBox[2], float t0, float t1, float& fBest);

// The points ahead of the origin where the ray crosses the box's faces, in
// face order (min x, max x, min y, max y, min z, max z); returns how many
// (0, 1 or 2). Two equal points, as on an edge, count as one.
int SegmentIntersectsBox(const Ray& ray, const D3DXVECTOR3 aBox[2], D3DXVECTOR3 aOut[2]);
