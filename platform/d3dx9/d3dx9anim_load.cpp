// D3DXLoadMeshHierarchyFromX on assimp. The importer's matrices are column
// vectors (the transpose of ours). Its rotation keys come back as the
// quaternion of that column-vector rotation, whose x, y, z, w are the same
// numbers D3DXMatrixRotationQuaternion turns into our row-vector matrix.
#include "d3dx9anim.h"
#include "internal/xfile_mesh.h"
#include "internal/xfile_scene.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ivd3dx
{
// Turns an X file read by assimp into a tree of caller-allocated frames with their meshes, plus a
// controller that animates those frames. The loader walks the nodes first, giving each frame its
// matrix and mesh container and noting the named frames in a list. The controller step then binds
// that list by name, so it has to run after the walk. A failure in either step sends the partly
// built tree through D3DXFrameDestroy.
void SetDefaultTrack(ID3DXAnimationController* pController);
}

namespace
{

constexpr UINT kTracks = 2;
constexpr UINT kEvents = 30;
// Bounds the recursion over child nodes, and with it the later recursion in D3DXFrameDestroy. The
// root has depth 0 and the test is for greater than, so 257 levels load and the next one fails.
constexpr int kMaxDepth = 256;

// Transposes by reading the source, which lies row by row from a1, at [c * 4 + r]. The x
// translation a4 is src[3], so r = 3, c = 0 puts it in out.m[3][0], where row vectors need it.
D3DXMATRIX FromAssimp(const aiMatrix4x4& m)
{
    D3DXMATRIX out;
    const float* src = &m.a1;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.m[r][c] = src[c * 4 + r];
    return out;
}

class Loader
{
public:
    Loader(const aiScene* scene, IDirect3DDevice9* device, DWORD options, ID3DXAllocateHierarchy* alloc)
        : scene_(scene), device_(device), options_(options), alloc_(alloc)
    {}

    // The node and the siblings after it, as a chain of frames.
    HRESULT Frames(const aiNode* const* nodes, unsigned count, int depth, D3DXFRAME** out)
    {
        *out = nullptr;
        // The slot the next frame goes into: first the caller's out, then the last frame's
        // pFrameSibling. A null node is skipped without breaking the chain.
        D3DXFRAME** link = out;
        for (unsigned i = 0; i < count; ++i)
        {
            const aiNode* node = nodes[i];
            if (!node)
                continue;
            if (depth > kMaxDepth)
                return D3DXERR_INVALIDDATA;
            D3DXFRAME* frame = nullptr;
            const char* name = node->mName.length > 0 ? node->mName.C_Str() : nullptr;
            // The name points into the imported scene, which is gone once the load returns, so the
            // allocator has to copy it. It also has to null the new frame's links, because the
            // code here relies on them.
            HRESULT hr = alloc_->CreateFrame(name, &frame);
            if (FAILED(hr))
                return hr;
            if (!frame)
                return E_FAIL;
            *link = frame;
            // The frame is linked in before its mesh and children are attempted, so a failure
            // below leaves it reachable from the root and it gets freed.
            link = &frame->pFrameSibling;
            frame->TransformationMatrix = FromAssimp(node->mTransformation);
            if (name)
                frames_.push_back({name, frame});
            if (FAILED(hr = Container(node, frame)))
                return hr;
            if (FAILED(hr = Frames(node->mChildren, node->mNumChildren, depth + 1, &frame->pFrameFirstChild)))
                return hr;
        }
        return D3D_OK;
    }

    // Needs frames_ as filled by Frames. A scene without animations succeeds and leaves *out null.
    HRESULT Controller(ID3DXAnimationController** out)
    {
        *out = nullptr;
        std::vector<const aiAnimation*> animations;
        for (unsigned i = 0; i < scene_->mNumAnimations; ++i)
            if (scene_->mAnimations[i])
                animations.push_back(scene_->mAnimations[i]);
        if (animations.empty())
            return D3D_OK;
        ID3DXAnimationController* c = nullptr;
        HRESULT hr = D3DXCreateAnimationController(static_cast<UINT>(std::max<size_t>(frames_.size(), 1)),
                                                   static_cast<UINT>(animations.size()), kTracks, kEvents, &c);
        if (FAILED(hr))
            return hr;
        // The controller gets the address of the matrix inside each frame, so the frames must stay
        // alive as long as it is advanced.
        for (const auto& f : frames_)
            c->RegisterAnimationOutput(f.first.c_str(), &f.second->TransformationMatrix);
        for (const aiAnimation* a : animations)
        {
            ID3DXAnimationSet* set = nullptr;
            if (FAILED(hr = D3DXCreateKeyframedAnimationSet(a->mName.C_Str(), a->mTicksPerSecond, &set)))
            {
                // Sets from earlier passes had their local reference released already, so the
                // controller is the one thing left to release.
                c->Release();
                return hr;
            }
            for (unsigned k = 0; k < a->mNumChannels; ++k)
                if (const aiNodeAnim* ch = a->mChannels[k])
                    AddChannel(set, ch);
            c->RegisterAnimationSet(set);
            set->Release();
        }
        ivd3dx::SetDefaultTrack(c);
        *out = c;
        return D3D_OK;
    }

private:
    // Copies the key lists of one node into D3DX form, with times still in ticks but narrowed from
    // double to float. A missing list goes in with a count of 0, and GetSRT then leaves that part
    // alone.
    static void AddChannel(ID3DXAnimationSet* set, const aiNodeAnim* ch)
    {
        std::vector<D3DXKEY_VECTOR3> scale, translation;
        std::vector<D3DXKEY_QUATERNION> rotation;
        if (ch->mScalingKeys)
            for (unsigned i = 0; i < ch->mNumScalingKeys; ++i)
            {
                const aiVectorKey& k = ch->mScalingKeys[i];
                scale.push_back({static_cast<float>(k.mTime), D3DXVECTOR3(k.mValue.x, k.mValue.y, k.mValue.z)});
            }
        if (ch->mPositionKeys)
            for (unsigned i = 0; i < ch->mNumPositionKeys; ++i)
            {
                const aiVectorKey& k = ch->mPositionKeys[i];
                translation.push_back({static_cast<float>(k.mTime), D3DXVECTOR3(k.mValue.x, k.mValue.y, k.mValue.z)});
            }
        if (ch->mRotationKeys)
            for (unsigned i = 0; i < ch->mNumRotationKeys; ++i)
            {
                const aiQuatKey& k = ch->mRotationKeys[i];
                rotation.push_back(
                    {static_cast<float>(k.mTime), D3DXQUATERNION(k.mValue.x, k.mValue.y, k.mValue.z, k.mValue.w)});
            }
        D3DXKeyframedAnimationSetAdd(set, ch->mNodeName.C_Str(), scale.data(), static_cast<UINT>(scale.size()),
                                     rotation.data(), static_cast<UINT>(rotation.size()), translation.data(),
                                     static_cast<UINT>(translation.size()));
    }

    // Every mesh of the node in one, in the node's own coordinates.
    HRESULT Container(const aiNode* node, D3DXFRAME* frame)
    {
        std::vector<ivd3dx::XFilePiece> pieces;
        for (unsigned i = 0; i < node->mNumMeshes; ++i)
        {
            const unsigned index = node->mMeshes[i];
            // An index out of range or a mesh without vertices is passed over. The default matrix
            // is the identity, so the node's transform stays in the frame's matrix alone.
            if (index < scene_->mNumMeshes && scene_->mMeshes[index] && scene_->mMeshes[index]->mVertices &&
                scene_->mMeshes[index]->mNumVertices > 0)
                pieces.push_back({scene_->mMeshes[index], aiMatrix4x4()});
        }
        if (pieces.empty())
            return D3D_OK;

        ivd3dx::XFileMesh loaded;
        HRESULT hr = ivd3dx::MeshFromXFilePieces(scene_, pieces, options_, device_, true, &loaded);
        // A result without data is not an error: the frame simply goes without a container.
        if (hr == D3DXERR_LOADEDMESHASNODATA)
            return D3D_OK;
        if (FAILED(hr))
            return hr;
        std::vector<D3DXMATERIAL> records;
        // The records point into the texture strings held by loaded, so the loop takes references;
        // with copies the pointers would dangle after each pass.
        for (ivd3dx::XFileMaterial& m : loaded.materials)
            records.push_back({m.material, m.texture.empty() ? nullptr : m.texture.data()});
        const D3DXMESHDATA data{D3DXMESHTYPE_MESH, loaded.mesh};
        LPD3DXMESHCONTAINER container = nullptr;
        const aiString& meshName = pieces[0].mesh->mName;
        hr = alloc_->CreateMeshContainer(
            meshName.length > 0 ? meshName.C_Str() : nullptr, &data, records.empty() ? nullptr : records.data(),
            nullptr, static_cast<DWORD>(records.size()), loaded.adjacency.data(), nullptr, &container);
        if (SUCCEEDED(hr) && container)
        {
            container->pNextMeshContainer = frame->pMeshContainer;
            frame->pMeshContainer = container;
        }
        // The loader's own reference ends here on success and failure alike, so an allocator that
        // keeps the mesh has to add its own.
        loaded.mesh->Release();
        return hr;
    }

    const aiScene* scene_;
    IDirect3DDevice9* device_;
    DWORD options_;
    ID3DXAllocateHierarchy* alloc_;
    // Copied names with the frames they belong to, parents before children. The frames are not
    // owned here.
    std::vector<std::pair<std::string, D3DXFRAME*>> frames_;
};

} // namespace

HRESULT D3DXLoadMeshHierarchyFromXA(LPCSTR pFilename, DWORD MeshOptions, LPDIRECT3DDEVICE9 pD3DDevice,
                                    LPD3DXALLOCATEHIERARCHY pAlloc, LPD3DXLOADUSERDATA pUserDataLoader,
                                    LPD3DXFRAME* ppFrameHierarchy, LPD3DXANIMATIONCONTROLLER* ppAnimController)
{
    if (ppFrameHierarchy)
        *ppFrameHierarchy = nullptr;
    if (ppAnimController)
        *ppAnimController = nullptr;
    if (!pFilename || !pD3DDevice || !pAlloc || !ppFrameHierarchy)
        return D3DERR_INVALIDCALL;
    if (pUserDataLoader)
        return E_NOTIMPL;

    // Owns the scene the loader reads, so it must outlive the loader.
    Assimp::Importer importer;
    HRESULT hr = S_OK;
    const aiScene* scene = ivd3dx::ReadCheckedXFile(importer, pFilename, aiProcess_JoinIdenticalVertices, &hr);
    if (!scene)
        return hr;

    Loader loader(scene, pD3DDevice, MeshOptions, pAlloc);
    D3DXFRAME* root = nullptr;
    const aiNode* top = scene->mRootNode;
    hr = loader.Frames(&top, 1, 0, &root);
    ID3DXAnimationController* controller = nullptr;
    if (SUCCEEDED(hr) && ppAnimController)
        hr = loader.Controller(&controller);
    if (FAILED(hr))
    {
        // root is set even when Frames failed halfway. The controller needs no release, as it is
        // still null on failure.
        if (root)
            D3DXFrameDestroy(root, pAlloc);
        return hr;
    }
    *ppFrameHierarchy = root;
    if (ppAnimController)
        *ppAnimController = controller;
    return D3D_OK;
}

// Frees a frame's children, then its mesh containers, then the frame itself. A null root is an
// error, not an empty tree.
HRESULT D3DXFrameDestroy(LPD3DXFRAME pFrameRoot, LPD3DXALLOCATEHIERARCHY pAlloc)
{
    if (!pFrameRoot || !pAlloc)
        return D3DERR_INVALIDCALL;
    // Siblings iteratively, children recursively: long chains cannot exhaust the stack.
    while (pFrameRoot)
    {
        D3DXFRAME* next = pFrameRoot->pFrameSibling;
        if (pFrameRoot->pFrameFirstChild)
            D3DXFrameDestroy(pFrameRoot->pFrameFirstChild, pAlloc);
        LPD3DXMESHCONTAINER container = pFrameRoot->pMeshContainer;
        while (container)
        {
            LPD3DXMESHCONTAINER after = container->pNextMeshContainer;
            pAlloc->DestroyMeshContainer(container);
            container = after;
        }
        pAlloc->DestroyFrame(pFrameRoot);
        pFrameRoot = next;
    }
    return D3D_OK;
}
