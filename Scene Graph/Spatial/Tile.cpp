/*
 * Builds tiles that start without a highlight, and bounds them by copying the model sphere
 * unchanged, since their vertices are already in world coordinates.
 */
#include "Scene Graph/Spatial/Tile.h"

Tile::Tile() : m_eHighlight(HIGHLIGHT_None), m_uiNumTriangles(0) {}

Tile::Tile(int iVertexCount, D3DXVECTOR3* avPosition, D3DXVECTOR3* avNormal, Color* akColor,
           unsigned int* aiVertexValue, D3DXVECTOR2* avTexCoord, unsigned int uiNumTriangles)
    : Geometry(iVertexCount, avPosition, avNormal, akColor, aiVertexValue, avTexCoord), m_eHighlight(HIGHLIGHT_None),
      m_uiNumTriangles(uiNumTriangles)
{}

void Tile::ComputeStaticBounds()
{
    ComputeModelBound();
    m_kWorldBound.CopySphere(m_kModelBound);
}
