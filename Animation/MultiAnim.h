#pragma once

#include "Scene Graph/Support/ViewVolume.h"

#include <d3d9.h>
#include <d3dx9.h>
#include <windows.h>

#include <vector>

class CMultiAnim;

// A frame with the world matrix of the instance last posed on it.
struct MultiAnimFrame : public D3DXFRAME
{
    // Written by ComputeFrameMatrices and sent as the world transform by RenderMeshFrame;
    // TransformationMatrix stays local to the parent.
    D3DXMATRIX CombinedTransformationMatrix;
};

struct MultiAnimMeshContainer : public D3DXMESHCONTAINER
{
    IDirect3DTexture9** m_apTextures; // one per material, may be null
    ID3DXMesh* m_pWorkingMesh;        // the clone that is drawn
    MeshBounds m_Bounds;              // of the working mesh
};

// Makes the frames and mesh containers of a CMultiAnim in its own layout.
class CMultiAnimAllocateHierarchy : public ID3DXAllocateHierarchy
{
public:
    CMultiAnimAllocateHierarchy() : m_pMA(NULL) {}
    virtual ~CMultiAnimAllocateHierarchy() {}

    HRESULT CreateFrame(LPCSTR Name, LPD3DXFRAME* ppNewFrame) override;
    HRESULT CreateMeshContainer(LPCSTR Name, const D3DXMESHDATA* pMeshData, const D3DXMATERIAL* pMaterials,
                                const D3DXEFFECTINSTANCE* pEffectInstances, DWORD NumMaterials, const DWORD* pAdjacency,
                                LPD3DXSKININFO pSkinInfo, LPD3DXMESHCONTAINER* ppNewMeshContainer) override;
    HRESULT DestroyFrame(LPD3DXFRAME pFrameToFree) override;
    HRESULT DestroyMeshContainer(LPD3DXMESHCONTAINER pMeshContainerToFree) override;
    virtual HRESULT SetOwner(CMultiAnim* pMA);

private:
    // Not owned; Load sets it through SetOwner before the first callback.
    CMultiAnim* m_pMA;
};

// One copy of the model: its own controller and world matrix over the
// shared frames.
class CAnimInstance
{
public:
    explicit CAnimInstance(CMultiAnim* pMultiAnim);

protected:
    virtual HRESULT AttachController(ID3DXAnimationController* pAC);
    virtual void ComputeFrameMatrices(MultiAnimFrame* pFrame, const D3DXMATRIX* pmxBase);
    virtual void RenderFrameTree(MultiAnimFrame* pFrame);
    virtual void RenderMeshFrame(MultiAnimFrame* pFrame);

public:
    virtual ~CAnimInstance();
    virtual void ReleaseController();
    virtual HRESULT Advance(double dTimeDelta, ID3DXAnimationCallbackHandler* pCH);
    virtual HRESULT Rewind();
    virtual HRESULT Render();

    CMultiAnim* GetMultiAnim() const { return m_pMultiAnim; }
    HRESULT GetController(ID3DXAnimationController** ppAC);
    void SetWorldMatrix(const D3DXMATRIX* pmxWorld);
    void SetReady(bool bReady) { m_bReady = bReady; }
    bool IsReady() const { return m_bReady; }

protected:
    // Lets CMultiAnim attach cloned controllers through the protected AttachController.
    friend class CMultiAnim;

    CMultiAnim* m_pMultiAnim;
    D3DXMATRIX m_mWorld;
    // Owned reference to a clone of the master; NULL after ReleaseController.
    ID3DXAnimationController* m_pAC;
    // Set by callers through SetReady; dropping the controller resets it.
    bool m_bReady;
};

// One animated model loaded once, played by many instances.
class CMultiAnim
{
public:
    CMultiAnim();
    virtual ~CMultiAnim();
    virtual HRESULT Load(IDirect3DDevice9* pDevice, LPCSTR sXFile, CMultiAnimAllocateHierarchy* pAH,
                         LPD3DXLOADUSERDATA pLUD = NULL);
    virtual HRESULT Unload(CMultiAnimAllocateHierarchy* pAH);
    virtual HRESULT AddInstance(DWORD* pdwIndex);
    virtual HRESULT RenderAll();

    CAnimInstance* GetInstanceAt(DWORD dwIndex);
    DWORD GetInstanceCount() const { return static_cast<DWORD>(m_v_pAnimInstances.size()); }
    IDirect3DDevice9* GetDevice() const { return m_pDevice; }
    MultiAnimFrame* GetFrameRoot() const { return m_pFrameRoot; }
    ID3DXAnimationController* GetMasterController() const { return m_pAC; }
    // While set, a part wholly outside this view is not drawn.
    void SetViewVolume(const CViewVolume* pView) { m_pView = pView; }
    const CViewVolume* GetViewVolume() const { return m_pView; }

    // A copy would delete the same instances and release the same pointers twice.
    CMultiAnim(const CMultiAnim&) = delete;
    CMultiAnim& operator=(const CMultiAnim&) = delete;

protected:
    HRESULT CloneInstance(CAnimInstance** ppInstance);
    HRESULT CloneMaster(ID3DXAnimationController** ppClone);

    IDirect3DDevice9* m_pDevice;
    std::vector<CAnimInstance*> m_v_pAnimInstances;
    MultiAnimFrame* m_pFrameRoot;
    ID3DXAnimationController* m_pAC;
    const CViewVolume* m_pView = NULL;
};
