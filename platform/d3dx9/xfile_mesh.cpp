/*
 * Builds one D3DX mesh, with its material list and optional adjacency, from pieces of an imported
 * Assimp scene. MeshFromXFilePieces goes over the pieces twice: the first pass settles the vertex
 * format, the counts and the materials, the second writes transformed vertices and triangles into
 * plain arrays, which Fill then copies into the mesh's locked buffers. Both passes must skip the
 * same pieces and faces, because the first one's counts size what the second one writes. The
 * result is cleared at the start and receives its mesh only after every step has succeeded.
 */
#include "internal/xfile_mesh.h"

#include "internal/d3dx9mesh_internal.h"

#include <assimp/material.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace ivd3dx
{
namespace
{

// The AI_MATKEY_COLOR macros expand to the key, type and index taken here. A missing colour
// becomes black, and alpha is 1 whatever the material says.
D3DCOLORVALUE ColourValue(const aiMaterial* material, const char* key, unsigned type, unsigned index)
{
    aiColor4D c(0, 0, 0, 1);
    if (material->Get(key, type, index, c) != AI_SUCCESS)
        c = aiColor4D(0, 0, 0, 1);
    return D3DCOLORVALUE{c.r, c.g, c.b, 1.0f};
}

BYTE ColourByte(float v)
{
    // Written as a negated test so that NaN also gives 0. Above that, 0.5 becomes 127.5 and rounds
    // to 128, while 2.0 becomes 510 and is capped at 255.
    if (!(v > 0.0f))
        return 0;
    return static_cast<BYTE>(std::min(255L, std::lround(v * 255.0f)));
}

XFileMaterial ConvertMaterial(const aiMaterial* m)
{
    XFileMaterial out;
    aiColor4D diffuse(1, 1, 1, 1);
    // Without a diffuse colour the material is opaque white, not black as for specular and
    // emissive; a diffuse alpha that is present is kept.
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
        out.texture.assign(texture.C_Str(), texture.length);
    return out;
}

// Three floats, 12 bytes: the vertex offsets below count on that size.
struct Float3
{
    float x, y, z;
};
Float3 Vec3Of(const aiVector3D& v)
{
    return Float3{v.x, v.y, v.z};
}

// Copies bytes instead of casting the address, so the offset needs no alignment. The caller keeps
// at plus the value's size inside the buffer.
template <class T>
void Put(std::vector<uint8_t>& bytes, size_t at, const T& value)
{
    std::memcpy(&bytes[at], &value, sizeof value);
}

// The mesh must have been created with the same vertex format and counts as these arrays, as
// nothing here compares sizes. On failure the mesh stays the caller's to release.
HRESULT Fill(ID3DXMesh* mesh, const std::vector<uint8_t>& vertices, const std::vector<uint32_t>& indices,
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
    // The mesh itself is asked for its index width. Narrowing loses nothing, since the caller
    // forces 32-bit indices above 65535 vertices, so the largest 16-bit index is 65534.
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

} // namespace

HRESULT MeshFromXFilePieces(const aiScene* scene, const std::vector<XFilePiece>& pieces, DWORD options,
                            IDirect3DDevice9* device, bool withAdjacency, XFileMesh* out)
{
    *out = XFileMesh{};
    // Assimp makes up a nameless material for a file without any.
    aiString name;
    // When this holds, the material list stays empty and every triangle gets attribute 0.
    const bool noMaterials = scene->mNumMaterials == 1 && scene->mMaterials[0] &&
                             scene->mMaterials[0]->Get(AI_MATKEY_NAME, name) != AI_SUCCESS;

    // Assimp lists the file's top-level materials first, used or not.
    std::vector<int> attributeOf(scene->mNumMaterials, -1);
    std::vector<XFileMaterial> materials;
    DWORD fvf = D3DFVF_XYZ;
    size_t vertexCount = 0, faceCount = 0;
    for (const XFilePiece& p : pieces)
    {
        const aiMesh* m = p.mesh;
        if (!m->mVertices || m->mNumVertices == 0)
            continue;
        // The format is the union over all pieces: one piece with normals gives every vertex room
        // for a normal.
        if (m->mNormals)
            fvf |= D3DFVF_NORMAL;
        if (m->mColors[0])
            fvf |= D3DFVF_DIFFUSE;
        if (m->mTextureCoords[0])
            fvf |= D3DFVF_TEX1;
        vertexCount += m->mNumVertices;
        // A polygon of n corners makes n - 2 triangles; points and lines make none.
        for (unsigned f = 0; f < m->mNumFaces; ++f)
            if (m->mFaces[f].mNumIndices >= 3)
                faceCount += m->mFaces[f].mNumIndices - 2;
        const unsigned mi = m->mMaterialIndex;
        // Attributes are numbered by first use. Pieces using materials 2, 0, 2 get attributes 0,
        // 1, 0, and an unused material 1 is left out.
        if (!noMaterials && mi < scene->mNumMaterials && scene->mMaterials[mi] && attributeOf[mi] < 0)
        {
            attributeOf[mi] = static_cast<int>(materials.size());
            materials.push_back(ConvertMaterial(scene->mMaterials[mi]));
        }
    }
    if (faceCount == 0 || vertexCount == 0)
        return D3DXERR_LOADEDMESHASNODATA;
    // Three times the face count has to fit in 32 bits, and 0x55555555 * 3 is 0xFFFFFFFF.
    if (vertexCount >= 0xFFFFFFFFu || faceCount >= 0x55555555u)
        return E_OUTOFMEMORY;

    const UINT stride = D3DFVFVertexSize(fvf);
    const int normalAt = 12;
    // Offsets follow the fixed FVF order of position, normal, diffuse, texture coordinates. With
    // all of them they are 0, 12, 24 and 28 in a 36-byte vertex; without normals, diffuse moves to
    // 12 and texture coordinates to 16.
    const int diffuseAt = 12 + ((fvf & D3DFVF_NORMAL) ? 12 : 0);
    const int texAt = diffuseAt + ((fvf & D3DFVF_DIFFUSE) ? 4 : 0);
    // Zero-filled, so a piece lacking a channel that another piece brought in leaves zeros there.
    std::vector<uint8_t> vertices(vertexCount * stride, 0);
    std::vector<uint32_t> indices;
    std::vector<DWORD> attributes;
    indices.reserve(faceCount * 3);
    attributes.reserve(faceCount);
    size_t base = 0;
    for (const XFilePiece& p : pieces)
    {
        const aiMesh* m = p.mesh;
        if (!m->mVertices || m->mNumVertices == 0)
            continue;
        const bool identity = p.transform.IsIdentity();
        aiMatrix3x3 normalMatrix(p.transform);
        // The inverse transpose keeps normals perpendicular under uneven scaling: doubling x turns
        // (1, 1, 0) into (0.5, 1, 0), which is then normalised.
        normalMatrix.Inverse().Transpose();
        for (unsigned v = 0; v < m->mNumVertices; ++v)
        {
            const size_t at = (base + v) * stride;
            Put(vertices, at, Vec3Of(identity ? m->mVertices[v] : p.transform * m->mVertices[v]));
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
            // Checked against this piece's own count before base is added; a larger index could
            // otherwise land on another piece's vertices unnoticed. No mesh exists yet, so
            // returning leaks nothing.
            for (unsigned k = 0; k < face.mNumIndices; ++k)
                if (face.mIndices[k] >= m->mNumVertices)
                    return D3DXERR_INVALIDDATA;
            // Corners 0 1 2 3 give 0 1 2 and 0 2 3. Each triangle adds one attribute, which keeps
            // that array as long as the face count.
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
        options |= D3DXMESH_32BIT;
    ID3DXMesh* mesh = nullptr;
    HRESULT hr =
        CreateMesh(static_cast<DWORD>(attributes.size()), static_cast<DWORD>(vertexCount), options, fvf, device, &mesh);
    if (FAILED(hr))
        return hr;
    if (FAILED(hr = Fill(mesh, vertices, indices, attributes)))
    {
        mesh->Release();
        return hr;
    }
    // Uses the arrays still in memory, so the mesh need not be locked again.
    if (withAdjacency)
        out->adjacency = ComputeAdjacency(vertices.data(), stride, static_cast<DWORD>(vertexCount), indices);
    // The reference from CreateMesh passes to the caller here.
    out->mesh = mesh;
    out->materials = std::move(materials);
    return D3D_OK;
}

} // namespace ivd3dx
