/*
 * Places a node in the world: composes its transform from the parent's, has the derived class
 * compute the bound, and for the initiator carries the change up to the root. The parent's world
 * transform is read as it stands, so it must be current before a child is refreshed.
 */
#include "Scene Graph/Spatial/Spatial.h"

#include "Scene Graph/Spatial/Node.h"

Spatial::Spatial()
    : m_pParent(nullptr), m_mLocalRotation(Matrix3::IDENTITY), m_vLocalTranslation(0.0f, 0.0f, 0.0f),
      m_fLocalScale(1.0f), m_mWorldRotation(Matrix3::IDENTITY), m_vWorldTranslation(0.0f, 0.0f, 0.0f),
      m_fWorldScale(1.0f), m_bForceCulled(false), m_pStateList(nullptr)
{}

Spatial::~Spatial()
{
    while (m_pStateList)
    {
        StateNode* pkNext = m_pStateList->m_pkNext;
        delete m_pStateList;
        m_pStateList = pkNext;
    }
}

void Spatial::ComputeWorldTransform(float)
{
    if (m_pParent)
    {
        const Spatial& rkParent = *m_pParent;
        m_fWorldScale = rkParent.m_fWorldScale * m_fLocalScale;
        m_mWorldRotation = rkParent.m_mWorldRotation * m_mLocalRotation;
        // The offset is in the parent's space: with parent scale 2, no rotation and translation
        // (10, 0, 0), a local (3, 0, 0) lands at (16, 0, 0).
        m_vWorldTranslation = rkParent.m_vWorldTranslation +
                              rkParent.m_fWorldScale * rkParent.m_mWorldRotation.MultiplyVector(m_vLocalTranslation);
    }
    else
    {
        m_fWorldScale = m_fLocalScale;
        m_mWorldRotation = m_mLocalRotation;
        m_vWorldTranslation = m_vLocalTranslation;
    }
}

void Spatial::RefreshSpatial(float fTime, bool bInitiator)
{
    ComputeWorldTransform(fTime);
    ComputeWorldBound();
    if (bInitiator)
        RefreshAncestorBounds();
}

void Spatial::RefreshAncestorBounds()
{
    for (Spatial* pkAncestor = m_pParent; pkAncestor; pkAncestor = pkAncestor->m_pParent)
        pkAncestor->ComputeWorldBound();
}
