#pragma once

#include "Scene Graph/Spatial/Geometry.h"
#include "Scene Graph/Spatial/TileHighlight.h"

#include <cstdint>

// The geometry of one map cell: a non-indexed triangle list in world
// coordinates (triangle t is vertices 3t, 3t + 1, 3t + 2), drawn through the
// renderer's tile batching.
class Tile : public Geometry
{
public:
    Tile();
    Tile(int iVertexCount, D3DXVECTOR3* avPosition, D3DXVECTOR3* avNormal, Color* akColor, unsigned int* aiVertexValue,
         D3DXVECTOR2* avTexCoord, unsigned int uiNumTriangles);
    ~Tile() override = default;

    HRESULT Render(CRenderer* pkRenderer) override;

    // Fits the model bound to the positions and makes it the world bound.
    void ComputeStaticBounds();

    unsigned int GetTriangleCount() const { return m_uiNumTriangles; }
    TileHighlight GetHighlightKind() const { return static_cast<TileHighlight>(m_eHighlight); }
    void SetHighlightKind(TileHighlight eHighlight) { m_eHighlight = eHighlight; }

    int32_t m_eHighlight; // a TileHighlight
    unsigned int m_uiNumTriangles;
};
