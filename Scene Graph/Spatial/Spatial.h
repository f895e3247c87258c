#pragma once

#include "Scene Graph/Math/Matrix3.h"
#include "Scene Graph/Math/SpatialBound.h"
#include "core/object.h"

#include <d3dx9math.h>
#include <windows.h>

class CRenderer;
class Node;
class RenderState;

// The base of every scene-graph node: a local and a world transform and a
// world bounding sphere. A model-space point p is at
// scale * (rotation . p) + translation in the world.
class Spatial : public CObject
{
public:
    Spatial();
    virtual ~Spatial();

    // Composes the world transform from the parent's. The time is passed down
    // the tree unread.
    virtual void ComputeWorldTransform(float fTime);
    virtual void ComputeWorldBound() = 0;
    virtual HRESULT Render(CRenderer* pkRenderer) = 0;

    void SetParent(Node* pkParent) { m_pParent = pkParent; }
    Node* GetParent() const { return m_pParent; }

    // World transform, then world bound; the initiator then refreshes the
    // bounds of all its ancestors.
    void RefreshSpatial(float fTime, bool bInitiator);
    void RefreshAncestorBounds();

    // Renders the node unless its world bound is culled by the renderer's
    // camera; the camera's plane mask is the same afterwards.
    void CullAndRender(CRenderer* pkRenderer);

    Node* m_pParent;
    Matrix3 m_mLocalRotation;
    D3DXVECTOR3 m_vLocalTranslation;
    float m_fLocalScale;
    Matrix3 m_mWorldRotation;
    D3DXVECTOR3 m_vWorldTranslation;
    float m_fWorldScale;
    SpatialBound m_kWorldBound;
    bool m_bForceCulled;

protected:
    // Attached render states; nothing in the game attaches any.
    struct StateNode
    {
        RenderState* m_pkState; // not owned
        StateNode* m_pkNext;
    };
    StateNode* m_pStateList;
};
