// D3DXLoadMeshHierarchyFromX on assimp. The importer's matrices are column
// vectors (the transpose of ours). Its rotation keys come back as the
// quaternion of that column-vector rotation, whose x, y, z, w are the same
// numbers D3DXMatrixRotationQuaternion turns into our row-vector matrix.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include "d3dx9anim.h"
#include "internal/d3dx9mesh_internal.h"
#include "internal/xfile_scene.h"

namespace ivd3dx
{
void SetDefaultTrack(ID3DXAnimationController* pController);
}

namespace
{

// Fixed capacity of each controller the loader makes: two tracks are enough for one cross-fade. A
// caller who needs more tracks or events passes larger limits to CloneAnimationController.
constexpr UINT kTracks = 2;
constexpr UINT kEvents = 30;
// The root is at depth 0, so depths 0 to 256 are accepted and a node at 257 fails the load. This
// bounds the recursion in Frames and, for the trees built here, the child recursion in
// D3DXFrameDestroy.
constexpr int kMaxDepth = 256;

// aiMatrix4x4 lies in memory row by row from a1, so reading src[c * 4 + r] transposes it. The x
// translation a4 is src[3] and lands in out.m[3][0], where a row-vector matrix keeps it.
D3DXMATRIX FromAssimp(const aiMatrix4x4& m)
{
    D3DXMATRIX out;
    const float* src = &m.a1;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.m[r][c] = src[c * 4 + r];
    return out;
}

// The texture name is owned here, apart from the record. pTextureFilename stays null until
// Container has its full list, because a growing vector moves the strings and would leave earlier
// pointers dangling.
struct MaterialText
{
    D3DXMATERIAL material{};
    std::string texture;
};

MaterialText ConvertMaterial(const aiMaterial* m)
{
    MaterialText out;
    D3DMATERIAL9& d = out.material.MatD3D;
    aiColor4D c(1, 1, 1, 1);
    // c is set again after a failed Get, so the fallback holds whatever the call left in it:
    // opaque white for diffuse, black for specular and emissive.
    if (m->Get(AI_MATKEY_COLOR_DIFFUSE, c) != AI_SUCCESS)
        c = aiColor4D(1, 1, 1, 1);
    d.Diffuse = D3DCOLORVALUE{c.r, c.g, c.b, c.a};
    // X file materials have no ambient colour.
    d.Ambient = D3DCOLORVALUE{0, 0, 0, 0};
    c = aiColor4D(0, 0, 0, 1);
    if (m->Get(AI_MATKEY_COLOR_SPECULAR, c) != AI_SUCCESS)
        c = aiColor4D(0, 0, 0, 1);
    // Only the diffuse alpha is taken from the material; specular and emissive get a fixed 1.
    d.Specular = D3DCOLORVALUE{c.r, c.g, c.b, 1.0f};
    c = aiColor4D(0, 0, 0, 1);
    if (m->Get(AI_MATKEY_COLOR_EMISSIVE, c) != AI_SUCCESS)
        c = aiColor4D(0, 0, 0, 1);
    d.Emissive = D3DCOLORVALUE{c.r, c.g, c.b, 1.0f};
    float power = 0.0f;
    if (m->Get(AI_MATKEY_SHININESS, power) != AI_SUCCESS)
        power = 0.0f;
    d.Power = power;
    aiString texture;
    if (m->GetTexture(aiTextureType_DIFFUSE, 0, &texture) == AI_SUCCESS && texture.length > 0)
        out.texture.assign(texture.C_Str(), texture.length);
    return out;
}

// Copies the bytes, so the target offset needs no alignment. There is no range check: the caller
// must make sure that at plus the size of T stays inside the buffer.
template <class T>
void Put(std::vector<uint8_t>& bytes, size_t at, const T& value)
{
    std::memcpy(&bytes[at], &value, sizeof value);
}

// Serves one load. Frames must run before Controller, because it fills frames_, from which the
// animation outputs are registered. The created frames belong to the allocator, and the destructor
// frees none of them.
class Loader
{
public:
    Loader(const aiScene* scene, IDirect3DDevice9* device, DWORD options, ID3DXAllocateHierarchy* alloc)
        : scene_(scene), device_(device), options_(options), alloc_(alloc)
    {
        aiString name;
        // A single material without a name counts as no material at all: containers then get no
        // material records and every triangle gets attribute 0.
        noMaterials_ = scene->mNumMaterials == 1 && scene->mMaterials[0] &&
                       scene->mMaterials[0]->Get(AI_MATKEY_NAME, name) != AI_SUCCESS;
    }

    // The node and the siblings after it, as a chain of frames.
    HRESULT Frames(const aiNode* const* nodes, unsigned count, int depth, D3DXFRAME** out)
    {
        *out = nullptr;
        // link is the slot for the next frame: first *out, then the pFrameSibling of the frame
        // before. Nodes A, null, B therefore give *out = A and A's sibling = B, with no gap.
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
            // The allocator must return the frame with its links null. The last sibling's
            // pFrameSibling is not written here, and Container reads pMeshContainer as the tail of
            // its chain.
            HRESULT hr = alloc_->CreateFrame(name, &frame);
            if (FAILED(hr))
                return hr;
            if (!frame)
                return E_FAIL;
            *link = frame;
            // The frame is linked before its meshes and children are loaded, so a failure further
            // down still leaves it reachable from the root for D3DXFrameDestroy.
            link = &frame->pFrameSibling;
            frame->TransformationMatrix = FromAssimp(node->mTransformation);
            // Only named frames can be animated, since channels find their output by name. The
            // others keep the matrix set above.
            if (name)
                frames_.push_back({name, frame});
            if (FAILED(hr = Container(node, frame)))
                return hr;
            if (FAILED(hr = Frames(node->mChildren, node->mNumChildren, depth + 1, &frame->pFrameFirstChild)))
                return hr;
        }
        return D3D_OK;
    }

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
        // There is one output per named frame, with a minimum of 1 so that the capacity is not
        // zero when no frame has a name.
        HRESULT hr = D3DXCreateAnimationController(static_cast<UINT>(std::max<size_t>(frames_.size(), 1)),
                                                   static_cast<UINT>(animations.size()), kTracks, kEvents, &c);
        if (FAILED(hr))
            return hr;
        // The controller gets the address of the matrix inside the frame and writes there on
        // AdvanceTime, so it must not be advanced once the frames are destroyed.
        for (const auto& f : frames_)
            c->RegisterAnimationOutput(f.first.c_str(), &f.second->TransformationMatrix);
        for (const aiAnimation* a : animations)
        {
            ID3DXAnimationSet* set = nullptr;
            if (FAILED(hr = D3DXCreateKeyframedAnimationSet(a->mName.C_Str(), a->mTicksPerSecond, &set)))
            {
                c->Release();
                return hr;
            }
            for (unsigned k = 0; k < a->mNumChannels; ++k)
                if (const aiNodeAnim* ch = a->mChannels[k])
                    AddChannel(set, ch);
            c->RegisterAnimationSet(set);
            // The controller holds the registered set from here on, so the loader gives up the
            // reference it got from creation.
            set->Release();
        }
        ivd3dx::SetDefaultTrack(c);
        *out = c;
        return D3D_OK;
    }

private:
    // The three key lists are independent and may differ in length. A channel with 3 rotation keys
    // and no scale keys passes a scale count of 0, and GetSRT then leaves the caller's scale
    // alone. Times stay in ticks; the set was given the tick rate when it was created.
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
                translation.push_back(
                    {static_cast<float>(k.mTime), D3DXVECTOR3(k.mValue.x, k.mValue.y, k.mValue.z)});
            }
        if (ch->mRotationKeys)
            for (unsigned i = 0; i < ch->mNumRotationKeys; ++i)
            {
                const aiQuatKey& k = ch->mRotationKeys[i];
                // The components go by name because aiQuaternion's own constructor takes w first,
                // while D3DXQUATERNION takes it last.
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
        // Entries with a bad index or without vertices are passed over. A node left with no mesh
        // is a success and its frame simply gets no container.
        std::vector<const aiMesh*> meshes;
        for (unsigned i = 0; i < node->mNumMeshes; ++i)
        {
            const unsigned index = node->mMeshes[i];
            if (index < scene_->mNumMeshes && scene_->mMeshes[index] && scene_->mMeshes[index]->mVertices &&
                scene_->mMeshes[index]->mNumVertices > 0)
                meshes.push_back(scene_->mMeshes[index]);
        }
        if (meshes.empty())
            return D3D_OK;

        // Maps a scene material to its attribute id in this container, -1 while unused. Ids follow
        // first use: meshes with materials 5, 2, 5 get ids 0, 1, 0 and the container holds two
        // records.
        std::vector<int> attributeOf(scene_->mNumMaterials, -1);
        std::vector<MaterialText> materials;
        DWORD fvf = D3DFVF_XYZ;
        size_t vertexCount = 0, faceCount = 0;
        for (const aiMesh* m : meshes)
        {
            // All meshes share one vertex format, the union of what they have. A mesh without
            // normals or texture coordinates keeps zeros there from the zero-filled buffer.
            if (m->mNormals)
                fvf |= D3DFVF_NORMAL;
            if (m->mTextureCoords[0])
                fvf |= D3DFVF_TEX1;
            vertexCount += m->mNumVertices;
            // A polygon with n corners makes n - 2 triangles, so a quad counts 2; points and lines
            // count nothing. The fan loop below must produce exactly this number.
            for (unsigned f = 0; f < m->mNumFaces; ++f)
                if (m->mFaces[f].mNumIndices >= 3)
                    faceCount += m->mFaces[f].mNumIndices - 2;
            const unsigned mi = m->mMaterialIndex;
            if (!noMaterials_ && mi < scene_->mNumMaterials && scene_->mMaterials[mi] && attributeOf[mi] < 0)
            {
                attributeOf[mi] = static_cast<int>(materials.size());
                materials.push_back(ConvertMaterial(scene_->mMaterials[mi]));
            }
        }
        if (faceCount == 0)
            return D3D_OK;
        // Both counts are narrowed to DWORD later. Below 0x55555555 triangles, three indices each
        // also stay within 32 bits.
        if (vertexCount >= 0xFFFFFFFFu || faceCount >= 0x55555555u)
            return E_OUTOFMEMORY;

        const UINT stride = D3DFVFVertexSize(fvf);
        // Position takes 12 bytes, the normal 12 and the texture coordinates 8. With everything
        // present the stride is 32 and the coordinates start at 24; without normals they start at
        // 12.
        const size_t texAt = 12 + ((fvf & D3DFVF_NORMAL) ? 12 : 0);
        std::vector<uint8_t> vertices(vertexCount * stride, 0);
        std::vector<uint32_t> indices;
        std::vector<DWORD> attributes;
        size_t base = 0;
        for (const aiMesh* m : meshes)
        {
            for (unsigned v = 0; v < m->mNumVertices; ++v)
            {
                const size_t at = (base + v) * stride;
                const aiVector3D& p = m->mVertices[v];
                Put(vertices, at, D3DXVECTOR3(p.x, p.y, p.z));
                if (m->mNormals)
                    Put(vertices, at + 12, D3DXVECTOR3(m->mNormals[v].x, m->mNormals[v].y, m->mNormals[v].z));
                if (m->mTextureCoords[0])
                {
                    const float uv[2] = {m->mTextureCoords[0][v].x, m->mTextureCoords[0][v].y};
                    Put(vertices, at + texAt, uv);
                }
            }
            const unsigned mi = m->mMaterialIndex;
            const DWORD attribute =
                (mi < attributeOf.size() && attributeOf[mi] >= 0) ? static_cast<DWORD>(attributeOf[mi]) : 0;
            for (unsigned f = 0; f < m->mNumFaces; ++f)
            {
                const aiFace& face = m->mFaces[f];
                // Every corner is checked before any is used, even in faces too small to give a
                // triangle, so base plus index stays inside the merged vertex array.
                for (unsigned k = 0; k < face.mNumIndices; ++k)
                    if (face.mIndices[k] >= m->mNumVertices)
                        return D3DXERR_INVALIDDATA;
                // Polygons as fans from their first corner.
                for (unsigned k = 1; k + 1 < face.mNumIndices; ++k)
                {
                    // A quad 0, 1, 2, 3 becomes 0, 1, 2 and 0, 2, 3, which keeps the winding. base
                    // shifts the numbers into the merged array: after a first mesh of 100
                    // vertices, vertex 5 of the second is 105.
                    indices.push_back(static_cast<uint32_t>(base + face.mIndices[0]));
                    indices.push_back(static_cast<uint32_t>(base + face.mIndices[k]));
                    indices.push_back(static_cast<uint32_t>(base + face.mIndices[k + 1]));
                    attributes.push_back(attribute);
                }
            }
            base += m->mNumVertices;
        }

        DWORD options = options_;
        // With 65535 vertices the highest index is 65534 and still fits 16 bits; from 65536 on the
        // mesh is made with 32-bit indices, whatever the caller asked for.
        if (vertexCount > 0xFFFF)
            options |= D3DXMESH_32BIT;
        ID3DXMesh* mesh = nullptr;
        HRESULT hr = ivd3dx::CreateMesh(static_cast<DWORD>(attributes.size()), static_cast<DWORD>(vertexCount),
                                        options, fvf, device_, &mesh);
        if (FAILED(hr))
            return hr;
        hr = Fill(mesh, vertices, indices, attributes);
        if (SUCCEEDED(hr))
        {
            const std::vector<DWORD> adjacency =
                ivd3dx::ComputeAdjacency(vertices.data(), stride, static_cast<DWORD>(vertexCount), indices);
            std::vector<D3DXMATERIAL> records;
            for (MaterialText& m : materials)
            {
                // materials no longer grows, so these pointers hold, but only until this method
                // returns. An allocator that keeps the names must copy them, and the same goes for
                // the adjacency array.
                m.material.pTextureFilename = m.texture.empty() ? nullptr : m.texture.data();
                records.push_back(m.material);
            }
            const D3DXMESHDATA data{D3DXMESHTYPE_MESH, mesh};
            LPD3DXMESHCONTAINER container = nullptr;
            const char* name = meshes[0]->mName.length > 0 ? meshes[0]->mName.C_Str() : nullptr;
            hr = alloc_->CreateMeshContainer(name, &data, records.empty() ? nullptr : records.data(), nullptr,
                                             static_cast<DWORD>(records.size()), adjacency.data(), nullptr,
                                             &container);
            // An allocator may succeed and return no container; the frame then stays without this
            // mesh. Otherwise the container goes in front of any chain the frame already has.
            if (SUCCEEDED(hr) && container)
            {
                container->pNextMeshContainer = frame->pMeshContainer;
                frame->pMeshContainer = container;
            }
        }
        // Runs on failure too. An allocator that keeps the mesh needs its own reference, since the
        // loader's ends here.
        mesh->Release();
        return hr;
    }

    // Copies the three arrays into the mesh, one lock at a time. Each early return follows a lock
    // that gave no data, and the previous buffer is already unlocked by then. A lock that succeeds
    // with a null pointer becomes E_FAIL.
    static HRESULT Fill(ID3DXMesh* mesh, const std::vector<uint8_t>& vertices, const std::vector<uint32_t>& indices,
                        const std::vector<DWORD>& attributes)
    {
        void* data = nullptr;
        HRESULT hr;
        if (FAILED(hr = mesh->LockVertexBuffer(0, &data)) || !data)
            return FAILED(hr) ? hr : E_FAIL;
        std::memcpy(data, vertices.data(), vertices.size());
        mesh->UnlockVertexBuffer();
        if (FAILED(hr = mesh->LockIndexBuffer(0, &data)) || !data)
            return FAILED(hr) ? hr : E_FAIL;
        // The mesh's own options decide the index width, because the caller may have asked for 32
        // bits on a small mesh. Narrowing loses nothing, as a mesh without that option has at most
        // 65535 vertices.
        if (mesh->GetOptions() & D3DXMESH_32BIT)
            std::memcpy(data, indices.data(), indices.size() * 4);
        else
            for (size_t i = 0; i < indices.size(); ++i)
            {
                const uint16_t narrow = static_cast<uint16_t>(indices[i]);
                std::memcpy(static_cast<uint8_t*>(data) + i * 2, &narrow, 2);
            }
        mesh->UnlockIndexBuffer();
        DWORD* ids = nullptr;
        if (FAILED(hr = mesh->LockAttributeBuffer(0, &ids)) || !ids)
            return FAILED(hr) ? hr : E_FAIL;
        std::copy(attributes.begin(), attributes.end(), ids);
        mesh->UnlockAttributeBuffer();
        return D3D_OK;
    }

    const aiScene* scene_;
    IDirect3DDevice9* device_;
    DWORD options_;
    ID3DXAllocateHierarchy* alloc_;
    bool noMaterials_ = false;
    // One entry per named frame, parents before their children; equal names are all kept.
    std::vector<std::pair<std::string, D3DXFRAME*>> frames_;
};

} // namespace

HRESULT D3DXLoadMeshHierarchyFromXA(LPCSTR pFilename, DWORD MeshOptions, LPDIRECT3DDEVICE9 pD3DDevice,
                                    LPD3DXALLOCATEHIERARCHY pAlloc, LPD3DXLOADUSERDATA pUserDataLoader,
                                    LPD3DXFRAME* ppFrameHierarchy, LPD3DXANIMATIONCONTROLLER* ppAnimController)
{
    // The outputs are cleared before any check, so a failed call leaves them null. The controller
    // pointer is optional, the frame pointer is not.
    if (ppFrameHierarchy)
        *ppFrameHierarchy = nullptr;
    if (ppAnimController)
        *ppAnimController = nullptr;
    if (!pFilename || !pD3DDevice || !pAlloc || !ppFrameHierarchy)
        return D3DERR_INVALIDCALL;
    if (pUserDataLoader)
        return E_NOTIMPL;

    // The importer owns the scene that the loader reads, so it has to outlive the loader.
    Assimp::Importer importer;
    HRESULT hr = S_OK;
    const aiScene* scene = ivd3dx::ReadCheckedXFile(importer, pFilename, aiProcess_JoinIdenticalVertices, &hr);
    if (!scene)
        return hr;

    Loader loader(scene, pD3DDevice, MeshOptions, pAlloc);
    D3DXFRAME* root = nullptr;
    const aiNode* top = scene->mRootNode;
    // The root is passed as an array of one node, so the top level has no siblings.
    hr = loader.Frames(&top, 1, 0, &root);
    ID3DXAnimationController* controller = nullptr;
    if (SUCCEEDED(hr) && ppAnimController)
        hr = loader.Controller(&controller);
    if (FAILED(hr))
    {
        // Only the frames need undoing: Controller hands out its result as its last step, so
        // controller is still null after a failure. root is null when not even the first frame was
        // made.
        if (root)
            D3DXFrameDestroy(root, pAlloc);
        return hr;
    }
    *ppFrameHierarchy = root;
    if (ppAnimController)
        *ppAnimController = controller;
    return D3D_OK;
}

HRESULT D3DXFrameDestroy(LPD3DXFRAME pFrameRoot, LPD3DXALLOCATEHIERARCHY pAlloc)
{
    if (!pFrameRoot || !pAlloc)
        return D3DERR_INVALIDCALL;
    // Siblings iteratively, children recursively: long chains cannot exhaust the stack.
    while (pFrameRoot)
    {
        // The sibling is read first because DestroyFrame may free the frame. Children and
        // containers go before the frame for the same reason, as it holds the only links to them.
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
