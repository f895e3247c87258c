// D3DXLoadMeshFromX on assimp. With aiProcess_ConvertToLeftHanded assimp
// hands back positions, texture coordinates and winding exactly as the
// left-handed file has them.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include "d3dx9mesh.h"
#include "internal/d3dx9mesh_internal.h"
#include "internal/xfile_scene.h"

namespace
{

D3DCOLORVALUE ColourValue(const aiMaterial* material, const char* key, unsigned type, unsigned index)
{
    aiColor4D c(0, 0, 0, 1);
    if (material->Get(key, type, index, c) != AI_SUCCESS)
        c = aiColor4D(0, 0, 0, 1);
    return D3DCOLORVALUE{c.r, c.g, c.b, 1.0f};
}

BYTE ColourByte(float v)
{
    if (!(v > 0.0f))
        return 0;
    return static_cast<BYTE>(std::min(255L, std::lround(v * 255.0f)));
}

struct LoadedMaterial
{
    D3DMATERIAL9 material{};
    std::string texture;
    bool hasTexture = false;
};

LoadedMaterial ConvertMaterial(const aiMaterial* m)
{
    LoadedMaterial out;
    aiColor4D diffuse(1, 1, 1, 1);
    if (m->Get(AI_MATKEY_COLOR_DIFFUSE, diffuse) != AI_SUCCESS)
        diffuse = aiColor4D(1, 1, 1, 1);
    out.material.Diffuse = D3DCOLORVALUE{diffuse.r, diffuse.g, diffuse.b, diffuse.a};
    // X file materials have no ambient colour.
    out.material.Ambient = D3DCOLORVALUE{0, 0, 0, 0};
    out.material.Specular = ColourValue(m, AI_MATKEY_COLOR_SPECULAR);
    out.material.Emissive = ColourValue(m, AI_MATKEY_COLOR_EMISSIVE);
    float power = 0.0f;
    if (m->Get(AI_MATKEY_SHININESS, power) != AI_SUCCESS)
        power = 0.0f;
    out.material.Power = power;
    aiString texture;
    if (m->GetTexture(aiTextureType_DIFFUSE, 0, &texture) == AI_SUCCESS && texture.length > 0)
    {
        out.texture.assign(texture.C_Str(), texture.length);
        out.hasTexture = true;
    }
    return out;
}

// The material records, their names after them in the same buffer.
HRESULT MakeMaterialBuffer(const std::vector<LoadedMaterial>& materials, ID3DXBuffer** out)
{
    size_t size = materials.size() * sizeof(D3DXMATERIAL);
    for (const LoadedMaterial& m : materials)
        if (m.hasTexture)
            size += m.texture.size() + 1;
    if (size > 0x7FFFFFFF)
        return E_OUTOFMEMORY;
    HRESULT hr = ivd3dx::CreateBuffer(static_cast<DWORD>(size), out);
    if (FAILED(hr) || materials.empty())
        return hr;
    uint8_t* base = static_cast<uint8_t*>((*out)->GetBufferPointer());
    auto* records = reinterpret_cast<D3DXMATERIAL*>(base);
    char* names = reinterpret_cast<char*>(base + materials.size() * sizeof(D3DXMATERIAL));
    for (size_t i = 0; i < materials.size(); ++i)
    {
        records[i].MatD3D = materials[i].material;
        records[i].pTextureFilename = nullptr;
        if (materials[i].hasTexture)
        {
            std::memcpy(names, materials[i].texture.c_str(), materials[i].texture.size() + 1);
            records[i].pTextureFilename = names;
            names += materials[i].texture.size() + 1;
        }
    }
    return D3D_OK;
}

struct Float3
{
    float x, y, z;
};
Float3 Vec3Of(const aiVector3D& v)
{
    return Float3{v.x, v.y, v.z};
}

template <class T>
void Put(std::vector<uint8_t>& bytes, size_t at, const T& value)
{
    std::memcpy(&bytes[at], &value, sizeof value);
}

} // namespace

HRESULT D3DXLoadMeshFromXA(LPCSTR pFilename, DWORD Options, LPDIRECT3DDEVICE9 pD3DDevice,
                           LPD3DXBUFFER* ppAdjacency, LPD3DXBUFFER* ppMaterials,
                           LPD3DXBUFFER* ppEffectInstances, DWORD* pNumMaterials, LPD3DXMESH* ppMesh)
{
    if (ppAdjacency)
        *ppAdjacency = nullptr;
    if (ppMaterials)
        *ppMaterials = nullptr;
    if (ppEffectInstances)
        *ppEffectInstances = nullptr;
    if (pNumMaterials)
        *pNumMaterials = 0;
    if (ppMesh)
        *ppMesh = nullptr;
    if (!pFilename || !pD3DDevice || !ppMesh)
        return D3DERR_INVALIDCALL;
    if (ppEffectInstances)
        return E_NOTIMPL;

    Assimp::Importer importer;
    HRESULT hr = S_OK;
    const aiScene* scene = ivd3dx::ReadCheckedXFile(importer, pFilename, aiProcess_JoinIdenticalVertices, &hr);
    if (!scene)
        return hr;
    const std::vector<ivd3dx::XFilePiece> pieces = ivd3dx::CollectXFilePieces(scene);

    // Assimp makes up a nameless material for a file without any.
    aiString name;
    const bool noMaterials = scene->mNumMaterials == 1 && scene->mMaterials[0] &&
                             scene->mMaterials[0]->Get(AI_MATKEY_NAME, name) != AI_SUCCESS;

    // Attribute ids in the order the meshes use the materials; assimp lists
    // the file's top-level materials first, used or not.
    std::vector<int> attributeOf(scene->mNumMaterials, -1);
    std::vector<LoadedMaterial> materials;
    DWORD fvf = D3DFVF_XYZ;
    size_t vertexCount = 0, faceCount = 0;
    for (const ivd3dx::XFilePiece& p : pieces)
    {
        const aiMesh* m = p.mesh;
        if (!m->mVertices || m->mNumVertices == 0)
            continue;
        if (m->mNormals)
            fvf |= D3DFVF_NORMAL;
        if (m->mColors[0])
            fvf |= D3DFVF_DIFFUSE;
        if (m->mTextureCoords[0])
            fvf |= D3DFVF_TEX1;
        vertexCount += m->mNumVertices;
        for (unsigned f = 0; f < m->mNumFaces; ++f)
            if (m->mFaces[f].mNumIndices >= 3)
                faceCount += m->mFaces[f].mNumIndices - 2;
        const unsigned mi = m->mMaterialIndex;
        if (!noMaterials && mi < scene->mNumMaterials && scene->mMaterials[mi] && attributeOf[mi] < 0)
        {
            attributeOf[mi] = static_cast<int>(materials.size());
            materials.push_back(ConvertMaterial(scene->mMaterials[mi]));
        }
    }
    if (faceCount == 0 || vertexCount == 0)
        return D3DXERR_LOADEDMESHASNODATA;
    // A file without a material list still draws: one plain white material
    // for its one subset.
    if (materials.empty())
    {
        LoadedMaterial white;
        white.material.Diffuse = D3DCOLORVALUE{1, 1, 1, 1};
        materials.push_back(white);
    }
    if (vertexCount >= 0xFFFFFFFFu || faceCount >= 0x55555555u)
        return E_OUTOFMEMORY;

    const UINT stride = D3DFVFVertexSize(fvf);
    const int normalAt = 12;
    const int diffuseAt = 12 + ((fvf & D3DFVF_NORMAL) ? 12 : 0);
    const int texAt = diffuseAt + ((fvf & D3DFVF_DIFFUSE) ? 4 : 0);
    std::vector<uint8_t> vertices(vertexCount * stride, 0);
    std::vector<uint32_t> indices;
    std::vector<DWORD> attributes;
    indices.reserve(faceCount * 3);
    attributes.reserve(faceCount);
    size_t base = 0;
    for (const ivd3dx::XFilePiece& p : pieces)
    {
        const aiMesh* m = p.mesh;
        if (!m->mVertices || m->mNumVertices == 0)
            continue;
        const bool identity = p.transform.IsIdentity();
        aiMatrix3x3 normalMatrix(p.transform);
        normalMatrix.Inverse().Transpose();
        for (unsigned v = 0; v < m->mNumVertices; ++v)
        {
            const size_t at = (base + v) * stride;
            const aiVector3D pos = p.transform * m->mVertices[v];
            Put(vertices, at, Vec3Of(pos));
            if (m->mNormals)
            {
                aiVector3D n = m->mNormals[v];
                if (!identity)
                {
                    n = normalMatrix * n;
                    const float length = n.Length();
                    if (length > 0.0f && std::isfinite(length))
                        n /= length;
                }
                Put(vertices, at + normalAt, Vec3Of(n));
            }
            if (m->mColors[0])
            {
                const aiColor4D& c = m->mColors[0][v];
                Put(vertices, at + diffuseAt,
                    D3DCOLOR_ARGB(ColourByte(c.a), ColourByte(c.r), ColourByte(c.g), ColourByte(c.b)));
            }
            if (m->mTextureCoords[0])
            {
                const float uv[2] = {m->mTextureCoords[0][v].x, m->mTextureCoords[0][v].y};
                Put(vertices, at + texAt, uv);
            }
        }
        const unsigned mi = m->mMaterialIndex;
        const DWORD attribute =
            (mi < attributeOf.size() && attributeOf[mi] >= 0) ? static_cast<DWORD>(attributeOf[mi]) : 0;
        // Polygons as fans from their first corner, as D3DX splits them.
        for (unsigned f = 0; f < m->mNumFaces; ++f)
        {
            const aiFace& face = m->mFaces[f];
            bool inside = true;
            for (unsigned k = 0; k < face.mNumIndices; ++k)
                inside = inside && face.mIndices[k] < m->mNumVertices;
            if (!inside)
                return D3DXERR_INVALIDDATA;
            for (unsigned k = 1; k + 1 < face.mNumIndices; ++k)
            {
                indices.push_back(static_cast<uint32_t>(base + face.mIndices[0]));
                indices.push_back(static_cast<uint32_t>(base + face.mIndices[k]));
                indices.push_back(static_cast<uint32_t>(base + face.mIndices[k + 1]));
                attributes.push_back(attribute);
            }
        }
        base += m->mNumVertices;
    }

    if (vertexCount > 0xFFFF)
        Options |= D3DXMESH_32BIT;
    ID3DXMesh* mesh = nullptr;
    hr = ivd3dx::CreateMesh(static_cast<DWORD>(attributes.size()), static_cast<DWORD>(vertexCount), Options, fvf,
                            pD3DDevice, &mesh);
    if (FAILED(hr))
        return hr;
    auto fail = [&](HRESULT code) {
        mesh->Release();
        if (ppAdjacency && *ppAdjacency)
        {
            (*ppAdjacency)->Release();
            *ppAdjacency = nullptr;
        }
        return code;
    };
    void* data = nullptr;
    if (FAILED(hr = mesh->LockVertexBuffer(0, &data)) || !data)
        return fail(FAILED(hr) ? hr : E_FAIL);
    std::memcpy(data, vertices.data(), vertices.size());
    mesh->UnlockVertexBuffer();
    if (FAILED(hr = mesh->LockIndexBuffer(0, &data)) || !data)
        return fail(FAILED(hr) ? hr : E_FAIL);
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
        return fail(FAILED(hr) ? hr : E_FAIL);
    std::copy(attributes.begin(), attributes.end(), ids);
    mesh->UnlockAttributeBuffer();

    if (ppAdjacency)
    {
        const std::vector<DWORD> adjacency =
            ivd3dx::ComputeAdjacency(vertices.data(), stride, static_cast<DWORD>(vertexCount), indices);
        if (FAILED(hr = ivd3dx::CreateBuffer(static_cast<DWORD>(adjacency.size() * sizeof(DWORD)), ppAdjacency)))
            return fail(hr);
        std::memcpy((*ppAdjacency)->GetBufferPointer(), adjacency.data(), adjacency.size() * sizeof(DWORD));
    }
    if (ppMaterials)
    {
        if (FAILED(hr = MakeMaterialBuffer(materials, ppMaterials)))
            return fail(hr);
    }
    if (pNumMaterials)
        *pNumMaterials = static_cast<DWORD>(materials.size());
    *ppMesh = mesh;
    return D3D_OK;
}
