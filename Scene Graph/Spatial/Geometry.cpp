/*
 * Holds a leaf's vertex arrays, fits a model-space sphere to the positions and carries that sphere
 * through the world transform, so the model bound has to be fitted before a world bound can be
 * computed from it.
 */
#include "Scene Graph/Spatial/Geometry.h"

Geometry::Geometry()
    : m_uiVertexCount(0), m_avPosition(nullptr), m_avNormal(nullptr), m_akColor(nullptr), m_aiVertexValue(nullptr),
      m_avTexCoord(nullptr), m_apState{}
{}

Geometry::Geometry(int iVertexCount, D3DXVECTOR3* avPosition, D3DXVECTOR3* avNormal, Color* akColor,
                   unsigned int* aiVertexValue, D3DXVECTOR2* avTexCoord)
    : m_uiVertexCount(iVertexCount), m_avPosition(avPosition), m_avNormal(avNormal), m_akColor(akColor),
      m_aiVertexValue(aiVertexValue), m_avTexCoord(avTexCoord), m_apState{}
{}

Geometry::~Geometry()
{
    delete[] m_avPosition;
    delete[] m_avNormal;
    delete[] m_akColor;
    delete[] m_aiVertexValue;
    delete[] m_avTexCoord;
}

void Geometry::ComputeModelBound()
{
    // The count is signed: a negative one is taken as no points instead of wrapping to a huge
    // unsigned number.
    m_kModelBound.FitPoints(m_uiVertexCount > 0 ? static_cast<unsigned int>(m_uiVertexCount) : 0, m_avPosition);
}

void Geometry::ComputeWorldBound()
{
    m_kWorldBound.CopySphere(m_kModelBound.Transformed(m_mWorldRotation, m_vWorldTranslation, m_fWorldScale));
}
