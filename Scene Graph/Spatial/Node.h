#pragma once

#include "Scene Graph/Spatial/Spatial.h"
#include "Scene Graph/Support/tclassarray.h"

// An inner node: owns its children, in slots that may be empty.
class Node : public Spatial
{
public:
    Node(unsigned int uiCapacity, unsigned int uiGrowBy);
    ~Node() override;

    void ComputeWorldTransform(float fTime) override;
    void ComputeWorldBound() override;
    HRESULT Render(CRenderer* pkRenderer) override;

    // The slot the child went into: the first empty one, or a new one when
    // the node is full and may grow.
    unsigned int AddChild(Spatial* pkChild);
    // The detached child, or null for an empty slot or an index past the end.
    Spatial* RemoveChildAt(unsigned int uiIndex);

    unsigned int GetQuantity() const { return m_kChildren.Size(); }
    unsigned int GetUsed() const { return m_uiChildCount; }
    Spatial* GetChild(unsigned int uiIndex) const
    {
        return uiIndex < m_kChildren.Size() ? m_kChildren[uiIndex] : nullptr;
    }

protected:
    TClassArray<Spatial*> m_kChildren;
    unsigned int m_uiGrowBy;
    unsigned int m_uiChildCount;
};
