/*
 * Keeps child pointers in slots that may be null, so the loops test each slot before using it. A
 * refresh runs down the tree first, each child finishing its own transform and bound, and this
 * node's bound is then merged from the fresh child bounds. Drawing walks the same slots and leaves
 * each child to cull itself.
 */
#include "Scene Graph/Spatial/Node.h"

Node::Node(unsigned int uiCapacity, unsigned int uiGrowBy)
    : m_kChildren(uiCapacity), m_uiGrowBy(uiGrowBy), m_uiChildCount(0)
{}

Node::~Node()
{
    for (unsigned int i = 0; i < m_kChildren.Size(); ++i)
        delete RemoveChildAt(i);
}

unsigned int Node::AddChild(Spatial* pkChild)
{
    for (unsigned int i = 0; i < m_kChildren.Size(); ++i)
    {
        if (!m_kChildren[i])
        {
            pkChild->SetParent(this);
            ++m_uiChildCount;
            m_kChildren[i] = pkChild;
            return i;
        }
    }

    const unsigned int uiOld = m_kChildren.Size();
    // With 4 full slots and a growth of 2 the array becomes 6 long and the child goes into slot 4.
    m_kChildren.Resize(uiOld + m_uiGrowBy, true);
    if (uiOld >= m_kChildren.Size())
    {
        // A full node that may not grow: the array reports the bad index, and
        // the child stays unattached (the caller keeps it) rather than being
        // written past the end.
        m_kChildren[uiOld] = pkChild;
        return uiOld;
    }
    pkChild->SetParent(this);
    ++m_uiChildCount;
    m_kChildren[uiOld] = pkChild;
    return uiOld;
}

Spatial* Node::RemoveChildAt(unsigned int uiIndex)
{
    if (uiIndex >= m_kChildren.Size())
        return nullptr;
    Spatial* pkChild = m_kChildren[uiIndex];
    if (!pkChild)
        return nullptr;
    pkChild->SetParent(nullptr);
    m_kChildren[uiIndex] = nullptr;
    --m_uiChildCount;
    return pkChild;
}

void Node::ComputeWorldTransform(float fTime)
{
    // The node's own world transform comes first, because each child composes its transform from
    // it.
    Spatial::ComputeWorldTransform(fTime);
    for (unsigned int i = 0; i < m_kChildren.Size(); ++i)
        if (Spatial* pkChild = m_kChildren[i])
            pkChild->RefreshSpatial(fTime, false);
}

void Node::ComputeWorldBound()
{
    // A node without children keeps the bound it had.
    bool bFirst = true;
    for (unsigned int i = 0; i < m_kChildren.Size(); ++i)
    {
        Spatial* pkChild = m_kChildren[i];
        if (!pkChild)
            continue;
        if (bFirst)
        {
            // The first child replaces the old bound; merging into it would keep space the
            // children have since left.
            m_kWorldBound.CopySphere(pkChild->m_kWorldBound);
            bFirst = false;
        }
        else
        {
            m_kWorldBound.MergeSphere(pkChild->m_kWorldBound);
        }
    }
}

HRESULT Node::Render(CRenderer* pkRenderer)
{
    for (unsigned int i = 0; i < m_kChildren.Size(); ++i)
        if (Spatial* pkChild = m_kChildren[i])
            pkChild->CullAndRender(pkRenderer);
    return S_OK;
}
