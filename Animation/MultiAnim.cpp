/*
 * Loads one animated mesh hierarchy through D3DX and lets several instances play it, each with its
 * own animation controller and world matrix. CMultiAnim::Load has D3DX build the frame tree
 * through the allocator and keeps the resulting controller as a master, which AddInstance clones
 * for a new instance. Advance writes one instance's pose into the frame tree, and Render walks
 * that same tree and draws it. The tree is shared and holds the pose of the instance advanced
 * last, so an instance has to be rendered before another is advanced if its own pose is to be
 * seen.
 */
#include "Animation/MultiAnim.h"

#include <dxutil.h>

#include <cassert>
#include <cstring>
#include <new>

namespace
{

// Frames and mesh containers own their names, so the string is duplicated, and a null name becomes
// a nine-character placeholder in a ten-byte buffer. A null result can therefore only mean that
// memory ran out. The caller frees the copy with delete[].
char* CopyName(LPCSTR pszName)
{
    const char* pszSource = pszName != NULL ? pszName : "<no_name>";
    const size_t n = std::strlen(pszSource) + 1;
    char* pszCopy = new (std::nothrow) char[n];
    if (pszCopy != NULL)
        std::memcpy(pszCopy, pszSource, n);
    return pszCopy;
}

} // namespace

// ---- allocator

HRESULT CMultiAnimAllocateHierarchy::SetOwner(CMultiAnim* pMA)
{
    assert(pMA != NULL && "m_pMA");
    m_pMA = pMA;
    return S_OK;
}

HRESULT CMultiAnimAllocateHierarchy::CreateFrame(LPCSTR Name, LPD3DXFRAME* ppNewFrame)
{
    assert(m_pMA && "m_pMA");
    if (ppNewFrame == NULL)
        return E_INVALIDARG;
    *ppNewFrame = NULL;
    // The empty parentheses zero the object, so the name, sibling, child and mesh container
    // pointers start out null.
    MultiAnimFrame* pFrame = new (std::nothrow) MultiAnimFrame();
    if (pFrame == NULL)
        return E_OUTOFMEMORY;
    pFrame->Name = CopyName(Name);
    if (pFrame->Name == NULL)
    {
        delete pFrame;
        return E_OUTOFMEMORY;
    }
    D3DXMatrixIdentity(&pFrame->TransformationMatrix);
    D3DXMatrixIdentity(&pFrame->CombinedTransformationMatrix);
    *ppNewFrame = pFrame;
    return S_OK;
}

// Builds the container step by step and hands it out only at the end, so on failure the caller
// sees null. Skin data and effects are not stored, and the mesh is drawn rigidly with its frame's
// matrix.
HRESULT CMultiAnimAllocateHierarchy::CreateMeshContainer(LPCSTR Name, const D3DXMESHDATA* pMeshData,
                                                         const D3DXMATERIAL* pMaterials,
                                                         const D3DXEFFECTINSTANCE* pEffectInstances, DWORD NumMaterials,
                                                         const DWORD* pAdjacency, LPD3DXSKININFO pSkinInfo,
                                                         LPD3DXMESHCONTAINER* ppNewMeshContainer)
{
    (void)pEffectInstances, (void)pSkinInfo;
    assert(m_pMA && "m_pMA");
    if (ppNewMeshContainer == NULL)
        return E_INVALIDARG;
    *ppNewMeshContainer = NULL;
    // The type is tested before pMesh is read because D3DXMESHDATA keeps its mesh pointers in a
    // union.
    if (pMeshData == NULL || pMeshData->Type != D3DXMESHTYPE_MESH || pMeshData->pMesh == NULL)
        return E_FAIL;

    MultiAnimMeshContainer* pMC = new (std::nothrow) MultiAnimMeshContainer();
    if (pMC == NULL)
        return E_OUTOFMEMORY;
    HRESULT hr = S_OK;
    // The container starts zeroed and DestroyMeshContainer skips what is still null, so it can
    // clean up a container that is only partly built.
    auto Fail = [&](HRESULT hrFail) {
        DestroyMeshContainer(pMC);
        return hrFail;
    };

    pMC->Name = CopyName(Name);
    if (pMC->Name == NULL)
        return Fail(E_OUTOFMEMORY);
    pMC->MeshData.Type = D3DXMESHTYPE_MESH;
    pMC->MeshData.pMesh = pMeshData->pMesh;
    // This reference is the container's own and is given back in DestroyMeshContainer.
    pMC->MeshData.pMesh->AddRef();

    ID3DXMesh* pMesh = pMC->MeshData.pMesh;
    // Three neighbours per face: a mesh of 12 faces has 36 entries.
    const DWORD dwAdjacency = pMesh->GetNumFaces() * 3;
    pMC->pAdjacency = new (std::nothrow) DWORD[dwAdjacency > 0 ? dwAdjacency : 1];
    if (pMC->pAdjacency == NULL)
        return Fail(E_OUTOFMEMORY);
    // With no adjacency given, each entry becomes 0xFFFFFFFF, which D3DX reads as no neighbour
    // across that edge.
    if (pAdjacency != NULL)
        std::memcpy(pMC->pAdjacency, pAdjacency, dwAdjacency * sizeof(DWORD));
    else
        std::memset(pMC->pAdjacency, 0xFF, dwAdjacency * sizeof(DWORD));

    // RenderMeshFrame draws one subset per slot, so a mesh that came without materials needs one
    // slot to be drawn at all.
    pMC->NumMaterials = NumMaterials > 0 ? NumMaterials : 1;
    // Both arrays must start zeroed, because DestroyMeshContainer frees each filename and releases
    // each texture that is not null, even if the loop below never ran.
    pMC->pMaterials = new (std::nothrow) D3DXMATERIAL[pMC->NumMaterials]();
    pMC->m_apTextures = new (std::nothrow) IDirect3DTexture9*[pMC->NumMaterials]();
    if (pMC->pMaterials == NULL || pMC->m_apTextures == NULL)
        return Fail(E_OUTOFMEMORY);

    if (NumMaterials > 0 && pMaterials != NULL)
    {
        for (DWORD i = 0; i < NumMaterials; ++i)
        {
            pMC->pMaterials[i].MatD3D = pMaterials[i].MatD3D;
            pMC->pMaterials[i].pTextureFilename = NULL;
            if (pMaterials[i].pTextureFilename == NULL)
                continue;
            char szName[MAX_PATH];
            // strncpy adds no terminator when the name fills the buffer, so a longer name is cut
            // to 259 characters and closed by hand.
            std::strncpy(szName, pMaterials[i].pTextureFilename, MAX_PATH - 1);
            szName[MAX_PATH - 1] = '\0';
            pMC->pMaterials[i].pTextureFilename = CopyName(szName);
            char szPath[MAX_PATH];
            // A texture that cannot be found or loaded leaves its slot null and does not fail the
            // mesh.
            if (FAILED(FindMediaFile(szPath, szName)) ||
                FAILED(D3DXCreateTextureFromFileA(m_pMA->GetDevice(), szPath, &pMC->m_apTextures[i])))
                pMC->m_apTextures[i] = NULL;
        }
    }
    else
    {
        D3DMATERIAL9& grey = pMC->pMaterials[0].MatD3D;
        grey = D3DMATERIAL9();
        grey.Diffuse.r = grey.Diffuse.g = grey.Diffuse.b = 0.5f;
        grey.Ambient = grey.Diffuse;
        pMC->pMaterials[0].pTextureFilename = NULL;
    }

    // Lighting needs normals: a mesh without them gets a slot to compute them in.
    const DWORD dwFVF = pMesh->GetFVF();
    const bool bNormals = (dwFVF & D3DFVF_NORMAL) != 0;
    // The clone is made even when normals are already there, because m_pWorkingMesh is what gets
    // measured and drawn. CloneMeshFVF only makes room for missing normals; it does not compute
    // them.
    hr = pMesh->CloneMeshFVF(pMesh->GetOptions(), dwFVF | D3DFVF_NORMAL, m_pMA->GetDevice(), &pMC->m_pWorkingMesh);
    if (FAILED(hr))
        return Fail(hr);
    if (!bNormals)
        D3DXComputeNormals(pMC->m_pWorkingMesh, pMC->pAdjacency);

    *ppNewMeshContainer = pMC;
    return S_OK;
}

// Frees this one frame only; D3DXFrameDestroy walks the tree and calls back for each child and
// mesh container.
HRESULT CMultiAnimAllocateHierarchy::DestroyFrame(LPD3DXFRAME pFrameToFree)
{
    assert(m_pMA && "m_pMA");
    if (pFrameToFree == NULL)
        return S_OK;
    delete[] pFrameToFree->Name;
    // D3DXFRAME has no virtual destructor, so the delete must go through the type that CreateFrame
    // allocated.
    delete static_cast<MultiAnimFrame*>(pFrameToFree);
    return S_OK;
}

HRESULT CMultiAnimAllocateHierarchy::DestroyMeshContainer(LPD3DXMESHCONTAINER pMeshContainerToFree)
{
    assert(m_pMA && "m_pMA");
    MultiAnimMeshContainer* pMC = static_cast<MultiAnimMeshContainer*>(pMeshContainerToFree);
    if (pMC == NULL)
        return S_OK;
    delete[] pMC->Name;
    delete[] pMC->pAdjacency;
    // The filenames go before the array that holds their pointers, and NumMaterials must still be
    // the count the arrays were allocated with.
    if (pMC->pMaterials != NULL)
        for (DWORD i = 0; i < pMC->NumMaterials; ++i)
            delete[] pMC->pMaterials[i].pTextureFilename;
    delete[] pMC->pMaterials;
    if (pMC->m_apTextures != NULL)
        for (DWORD i = 0; i < pMC->NumMaterials; ++i)
            if (pMC->m_apTextures[i] != NULL)
                pMC->m_apTextures[i]->Release();
    delete[] pMC->m_apTextures;
    if (pMC->m_pWorkingMesh != NULL)
        pMC->m_pWorkingMesh->Release();
    if (pMC->MeshData.pMesh != NULL)
        pMC->MeshData.pMesh->Release();
    delete pMC;
    return S_OK;
}

// ---- instance

CAnimInstance::CAnimInstance(CMultiAnim* pMultiAnim) : m_pMultiAnim(pMultiAnim), m_pAC(NULL), m_bReady(false)
{
    assert(pMultiAnim != NULL && "pMultiAnim != NULL");
    D3DXMatrixIdentity(&m_mWorld);
}

// The controller is not released here, so whoever deletes an instance calls ReleaseController
// first, as CMultiAnim does.
CAnimInstance::~CAnimInstance() {}

// Takes over the caller's reference without AddRef and overwrites the old pointer, so a previous
// controller must be released beforehand. The tracks all start disabled, so nothing plays until
// one is enabled on the controller.
HRESULT CAnimInstance::AttachController(ID3DXAnimationController* pAC)
{
    assert(pAC != NULL && "pAC != NULL");
    m_pAC = pAC;
    for (UINT i = 0; i < m_pAC->GetMaxNumTracks(); ++i)
        m_pAC->SetTrackEnable(i, FALSE);
    return S_OK;
}

// Vectors are rows here, so a local matrix stands left of its parent's. Siblings share pmxBase,
// while children get the combined matrix of this frame, which is why that product is computed
// before the recursion.
void CAnimInstance::ComputeFrameMatrices(MultiAnimFrame* pFrame, const D3DXMATRIX* pmxBase)
{
    assert(pFrame != NULL && "pFrame != NULL");
    assert(pmxBase != NULL && "pmxBase != NULL");
    // Siblings in a loop, children by recursion.
    for (; pFrame != NULL; pFrame = static_cast<MultiAnimFrame*>(pFrame->pFrameSibling))
    {
        D3DXMatrixMultiply(&pFrame->CombinedTransformationMatrix, &pFrame->TransformationMatrix, pmxBase);
        if (pFrame->pFrameFirstChild != NULL)
            ComputeFrameMatrices(static_cast<MultiAnimFrame*>(pFrame->pFrameFirstChild),
                                 &pFrame->CombinedTransformationMatrix);
    }
}

void CAnimInstance::RenderFrameTree(MultiAnimFrame* pFrame)
{
    for (; pFrame != NULL; pFrame = static_cast<MultiAnimFrame*>(pFrame->pFrameSibling))
    {
        if (pFrame->pMeshContainer != NULL)
            RenderMeshFrame(pFrame);
        if (pFrame->pFrameFirstChild != NULL)
            RenderFrameTree(static_cast<MultiAnimFrame*>(pFrame->pFrameFirstChild));
    }
}

void CAnimInstance::RenderMeshFrame(MultiAnimFrame* pFrame)
{
    MultiAnimMeshContainer* pMC = static_cast<MultiAnimMeshContainer*>(pFrame->pMeshContainer);
    IDirect3DDevice9* pDevice = m_pMultiAnim->GetDevice();
    if (pMC->m_pWorkingMesh == NULL || pDevice == NULL)
        return;
    const CViewVolume* pView = m_pMultiAnim->GetViewVolume();
    if (pView != NULL)
    {
        pMC->m_Bounds.Measure(pMC->m_pWorkingMesh);
        // The bounds are in the mesh's own space and are tested together with the frame's matrix.
        // A negative radius skips the test, so the part is drawn.
        if (pMC->m_Bounds.fRadius >= 0.0f &&
            pView->Excludes(pMC->m_Bounds.vCentre, pMC->m_Bounds.fRadius, pFrame->CombinedTransformationMatrix))
            return;
    }
    pDevice->SetTransform(D3DTS_WORLD, &pFrame->CombinedTransformationMatrix);
    for (DWORD i = 0; i < pMC->NumMaterials; ++i)
        pMC->m_pWorkingMesh->DrawSubset(i);
}

void CAnimInstance::ReleaseController()
{
    if (m_pAC != NULL)
    {
        m_pAC->Release();
        m_pAC = NULL;
    }
    m_bReady = false;
}

// AdvanceTime writes the animated local matrices into the shared frames, so the combined matrices
// are rebuilt right after it, starting from this instance's world matrix. Without a controller the
// call fails and the frames keep their pose.
HRESULT CAnimInstance::Advance(double dTimeDelta, ID3DXAnimationCallbackHandler* pCH)
{
    if (m_pAC == NULL)
        return E_FAIL;
    HRESULT hr = m_pAC->AdvanceTime(dTimeDelta, pCH);
    if (FAILED(hr))
        return hr;
    if (m_pMultiAnim->GetFrameRoot() != NULL)
        ComputeFrameMatrices(m_pMultiAnim->GetFrameRoot(), &m_mWorld);
    return S_OK;
}

HRESULT CAnimInstance::Rewind()
{
    return m_pAC != NULL ? m_pAC->ResetTime() : E_FAIL;
}

HRESULT CAnimInstance::Render()
{
    if (m_pMultiAnim->GetFrameRoot() != NULL)
        RenderFrameTree(m_pMultiAnim->GetFrameRoot());
    return S_OK;
}

// The caller receives a reference of its own and must release it; with no controller the result is
// null and E_FAIL.
HRESULT CAnimInstance::GetController(ID3DXAnimationController** ppAC)
{
    assert(ppAC != NULL && "ppAC != NULL");
    *ppAC = m_pAC;
    if (m_pAC != NULL)
        m_pAC->AddRef();
    return m_pAC != NULL ? S_OK : E_FAIL;
}

// Takes effect at the next Advance, since Render uses the matrices already combined in the frames.
void CAnimInstance::SetWorldMatrix(const D3DXMATRIX* pmxWorld)
{
    assert(pmxWorld != NULL && "pmxWorld != NULL");
    m_mWorld = *pmxWorld;
}

// ---- the model

CMultiAnim::CMultiAnim() : m_pDevice(NULL), m_pFrameRoot(NULL), m_pAC(NULL) {}

CMultiAnim::~CMultiAnim()
{
    for (CAnimInstance* pInstance : m_v_pAnimInstances)
    {
        pInstance->ReleaseController();
        delete pInstance;
    }
    m_v_pAnimInstances.clear();
    // A model still loaded at the end gives its frames and device back too.
    if (m_pFrameRoot != NULL || m_pAC != NULL || m_pDevice != NULL)
    {
        CMultiAnimAllocateHierarchy AH;
        // The destroy callbacks assert an owner, so this temporary allocator needs one before
        // Unload hands it to D3DX.
        AH.SetOwner(this);
        Unload(&AH);
    }
}

// Unload has to run before a second Load, because the device, frame and controller pointers are
// overwritten here without a release. A failed Load unloads again and leaves no model behind.
HRESULT CMultiAnim::Load(IDirect3DDevice9* pDevice, LPCSTR sXFile, CMultiAnimAllocateHierarchy* pAH,
                         LPD3DXLOADUSERDATA pLUD)
{
    assert(pDevice != NULL && "pDevice != NULL");
    assert(sXFile && "sXFile");
    assert(pAH && "pAH");
    pAH->SetOwner(this);
    pDevice->AddRef();
    m_pDevice = pDevice;

    HRESULT hr;
    char szPath[MAX_PATH];
    if (SUCCEEDED(hr = FindMediaFile(szPath, sXFile)))
    {
        LPD3DXFRAME pRoot = NULL;
        hr = D3DXLoadMeshHierarchyFromX(szPath, 0, m_pDevice, pAH, pLUD, &pRoot, &m_pAC);
        m_pFrameRoot = static_cast<MultiAnimFrame*>(pRoot);
    }
    if (SUCCEEDED(hr))
    {
        // D3DX can succeed on a file without animation and give no controller. Instances would
        // then have nothing to clone, so this counts as a failure.
        if (m_pAC == NULL)
        {
            hr = E_FAIL;
            MessageBoxA(NULL,
                        "The sample is attempting to load a mesh without animation or incompatible animation.  "
                        "This sample requires tiny_4anim.x or a mesh with identical animation sets.  "
                        "The program will now exit.",
                        "Mesh Load Error", MB_OK);
        }
        else
        {
            // Instances made before a device loss get clones of the new master.
            for (CAnimInstance* pInstance : m_v_pAnimInstances)
            {
                ID3DXAnimationController* pClone = NULL;
                if (FAILED(hr = CloneMaster(&pClone)))
                    break;
                pInstance->ReleaseController();
                pInstance->AttachController(pClone);
            }
        }
    }
    if (FAILED(hr))
        Unload(pAH);
    return hr;
}

HRESULT CMultiAnim::Unload(CMultiAnimAllocateHierarchy* pAH)
{
    // The master goes before the frames whose matrices it animates, and the device reference goes
    // last. Each pointer is cleared once released, so a second call does nothing.
    if (m_pAC != NULL)
    {
        m_pAC->Release();
        m_pAC = NULL;
    }
    if (m_pFrameRoot != NULL)
    {
        D3DXFrameDestroy(m_pFrameRoot, pAH);
        m_pFrameRoot = NULL;
    }
    if (m_pDevice != NULL)
    {
        m_pDevice->Release();
        m_pDevice = NULL;
    }
    return S_OK;
}

// The master's own limits are passed on so that the clone has room for the same outputs, sets,
// tracks and events.
HRESULT CMultiAnim::CloneMaster(ID3DXAnimationController** ppClone)
{
    *ppClone = NULL;
    if (m_pAC == NULL)
        return E_FAIL;
    return m_pAC->CloneAnimationController(m_pAC->GetMaxNumAnimationOutputs(), m_pAC->GetMaxNumAnimationSets(),
                                           m_pAC->GetMaxNumTracks(), m_pAC->GetMaxNumEvents(), ppClone);
}

HRESULT CMultiAnim::CloneInstance(CAnimInstance** ppInstance)
{
    *ppInstance = NULL;
    ID3DXAnimationController* pClone = NULL;
    HRESULT hr = CloneMaster(&pClone);
    if (FAILED(hr))
        return hr;
    CAnimInstance* pInstance = new (std::nothrow) CAnimInstance(this);
    if (pInstance == NULL)
    {
        // No instance has taken the clone over yet, so it is released here.
        pClone->Release();
        return E_OUTOFMEMORY;
    }
    if (FAILED(hr = pInstance->AttachController(pClone)))
    {
        pInstance->ReleaseController();
        delete pInstance;
        return hr;
    }
    *ppInstance = pInstance;
    return S_OK;
}

HRESULT CMultiAnim::AddInstance(DWORD* pdwIndex)
{
    CAnimInstance* pInstance = NULL;
    HRESULT hr = CloneInstance(&pInstance);
    if (FAILED(hr))
        return hr;
    try
    {
        // push_back can throw while the vector grows, and until it succeeds nothing else owns the
        // instance.
        m_v_pAnimInstances.push_back(pInstance);
    }
    catch (const std::bad_alloc&)
    {
        pInstance->ReleaseController();
        delete pInstance;
        return E_OUTOFMEMORY;
    }
    // The new instance is the last one: the third to be added gets index 2.
    if (pdwIndex != NULL)
        *pdwIndex = static_cast<DWORD>(m_v_pAnimInstances.size() - 1);
    return S_OK;
}

// A bad index stops a debug build at the assert and gives null in a release build.
CAnimInstance* CMultiAnim::GetInstanceAt(DWORD dwIndex)
{
    assert(dwIndex < m_v_pAnimInstances.size() && "dwIndex < m_v_pAnimInstances.size()");
    return dwIndex < m_v_pAnimInstances.size() ? m_v_pAnimInstances[dwIndex] : NULL;
}

// One failure does not keep the other instances from being drawn; the last failure is the one
// returned.
HRESULT CMultiAnim::RenderAll()
{
    HRESULT hrResult = S_OK;
    for (CAnimInstance* pInstance : m_v_pAnimInstances)
    {
        HRESULT hr = pInstance->Render();
        if (FAILED(hr))
            hrResult = hr;
    }
    return hrResult;
}
