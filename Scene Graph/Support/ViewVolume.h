// Whether a sphere can show in the camera's view, and the sphere around a
// mesh's vertices: what is wholly outside the view is not sent to be drawn.
#pragma once

#include <d3d9.h>
#include <d3dx9math.h>

struct ID3DXMesh;

class CViewVolume
{
public:
    // The combined view and projection (row vectors, depth 0 to w).
    explicit CViewVolume(const D3DXMATRIX& mViewProjection);
    // vCentre in world space; fRadius already scaled to it.
    bool Excludes(const D3DXVECTOR3& vCentre, float fRadius) const;
    // A sphere in model space through a matrix that may scale it.
    bool Excludes(const D3DXVECTOR3& vCentre, float fRadius, const D3DXMATRIX& mWorld) const;

private:
    D3DXVECTOR4 m_aPlanes[6]; // inside positive, normals of unit length
};

// A sphere around a mesh's positions, measured once per mesh.
struct MeshBounds
{
    const void* pMesh = nullptr;
    D3DXVECTOR3 vCentre{0.0f, 0.0f, 0.0f};
    float fRadius = -1.0f; // below zero: not known, the mesh is always drawn

    // Measures pMesh unless it is the mesh measured last.
    void Measure(ID3DXMesh* pMesh);
};
