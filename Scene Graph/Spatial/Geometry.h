#pragma once

#include "Scene Graph/Render States/RenderState.h"
#include "Scene Graph/Spatial/Spatial.h"
#include "Scene Graph/Support/Color.h"

// A leaf with vertex arrays. It owns the five arrays (allocated with new[],
// each of the vertex count's length) and frees them.
class Geometry : public Spatial
{
public:
    Geometry();
    Geometry(int iVertexCount, D3DXVECTOR3* avPosition, D3DXVECTOR3* avNormal, Color* akColor,
             unsigned int* aiVertexValue, D3DXVECTOR2* avTexCoord);
    ~Geometry() override;

    void ComputeWorldBound() override;
    virtual void ComputeModelBound();

    int GetVertexCount() const { return m_uiVertexCount; }
    D3DXVECTOR3* GetPositions() const { return m_avPosition; }
    D3DXVECTOR3* GetNormals() const { return m_avNormal; }
    D3DXVECTOR2* GetTexCoords() const { return m_avTexCoord; }

    int m_uiVertexCount;
    D3DXVECTOR3* m_avPosition;
    D3DXVECTOR3* m_avNormal;
    Color* m_akColor;
    unsigned int* m_aiVertexValue; // not read
    D3DXVECTOR2* m_avTexCoord;
    SpatialBound m_kModelBound;
    RenderState* m_apState[RSTATE_Count]; // never filled
};
