#include "d3dfile.h"

#include "../d3dx9/internal/image_decode.h"
#include "../d3dx9/internal/xfile_scene.h"
#include "dxutil.h"

#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{

// The key, type and index parameters match the three arguments that an AI_MATKEY_ macro expands
// to. The returned alpha is the one passed in, whatever the material holds, and a missing colour
// comes back as black.
D3DCOLORVALUE Colour(const aiMaterial* material, const char* key, unsigned type, unsigned index, float alpha)
{
    aiColor4D c(0, 0, 0, alpha);
    if (material->Get(key, type, index, c) != AI_SUCCESS)
        c = aiColor4D(0, 0, 0, alpha);
    return D3DCOLORVALUE{c.r, c.g, c.b, alpha};
}

// The texture names of a mesh: found as media files, or beside the mesh; a
// name with folders of the modeller's machine is also tried as the file alone.
bool FindTexture(const std::string& name, const std::string& meshFolder, char* path)
{
    // For "C:\art\hull.bmp" and mesh folder "models/", the candidates are the full name, the full
    // name behind "models/", "hull.bmp" and "models/hull.bmp", in that order; the first one found
    // wins and its location is left in path.
    std::string base = name;
    const size_t cut = base.find_last_of("/\\");
    if (cut != std::string::npos)
        base = base.substr(cut + 1);
    for (const std::string& candidate : {name, meshFolder + name, base, meshFolder + base})
    {
        // The caller's buffer holds MAX_PATH characters including the terminator, so a candidate
        // of that length or more is passed over.
        if (candidate.empty() || candidate.size() >= MAX_PATH)
            continue;
        if (SUCCEEDED(FindMediaFile(path, candidate.c_str())))
            return true;
    }
    return false;
}

// Null means the subset is drawn untextured; LoadFromFile does not treat it as an error. On
// success the caller owns the one reference and Unload releases it.
IDirect3DTexture9* LoadTexture(IDirect3DDevice9* device, const std::string& name, const std::string& meshFolder)
{
    char path[MAX_PATH];
    if (!FindTexture(name, meshFolder, path))
        return nullptr;
    ivimage::Image image;
    if (!ivimage::DecodeImageFile(path, &image))
        return nullptr;
    IDirect3DTexture9* texture = nullptr;
    if (FAILED(device->CreateTexture(static_cast<UINT>(image.width), static_cast<UINT>(image.height), 1, 0,
                                     D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr)) ||
        !texture)
        return nullptr;
    // Pitch may be larger than width * 4, so the rows are copied one by one. D3DFMT_A8R8G8B8 lies
    // in memory as blue, green, red, alpha, which lets the decoded bytes go across unchanged.
    D3DLOCKED_RECT locked{};
    if (FAILED(texture->LockRect(0, &locked, nullptr, 0)) || !locked.pBits)
    {
        texture->Release();
        return nullptr;
    }
    const size_t row = static_cast<size_t>(image.width) * 4;
    for (int y = 0; y < image.height; ++y)
        std::memcpy(static_cast<uint8_t*>(locked.pBits) + static_cast<ptrdiff_t>(y) * locked.Pitch,
                    &image.bgra[static_cast<size_t>(y) * row], row);
    texture->UnlockRect(0);
    return texture;
}

} // namespace

CD3DMesh::CD3DMesh(const char* strName) : m_strName(strName ? strName : "") {}

CD3DMesh::~CD3DMesh()
{
    Unload();
}

HRESULT CD3DMesh::LoadFromFile(IDirect3DDevice9* pd3dDevice, const char* strFilename)
{
    if (!pd3dDevice || !strFilename)
        return E_INVALIDARG;
    Unload();
    char path[MAX_PATH];
    HRESULT hr = FindMediaFile(path, strFilename);
    if (FAILED(hr))
        return hr;

    Assimp::Importer importer;
    HRESULT readFailure = S_OK;
    const aiScene* scene =
        ivd3dx::ReadCheckedXFile(importer, path, aiProcess_Triangulate | aiProcess_JoinIdenticalVertices, &readFailure);
    if (!scene)
        return E_FAIL;

    const std::vector<ivd3dx::XFilePiece> meshes = ivd3dx::CollectXFilePieces(scene);
    if (meshes.empty())
        return E_FAIL;

    const unsigned materialCount = std::max(1u, scene->mNumMaterials);
    m_subsets.assign(materialCount, Subset());
    for (unsigned m = 0; m < scene->mNumMaterials; ++m)
    {
        const aiMaterial* material = scene->mMaterials[m];
        if (!material)
            continue;
        Subset& s = m_subsets[m];
        float opacity = 1.0f;
        material->Get(AI_MATKEY_OPACITY, opacity);
        aiColor4D diffuse(1, 1, 1, 1);
        if (material->Get(AI_MATKEY_COLOR_DIFFUSE, diffuse) == AI_SUCCESS && opacity >= 1.0f)
            opacity = diffuse.a;
        s.material.Diffuse = D3DCOLORVALUE{diffuse.r, diffuse.g, diffuse.b, opacity};
        // X file materials have no ambient colour.
        s.material.Ambient = D3DCOLORVALUE{0, 0, 0, 0};
        s.material.Specular = Colour(material, AI_MATKEY_COLOR_SPECULAR, 1.0f);
        s.material.Emissive = Colour(material, AI_MATKEY_COLOR_EMISSIVE, 1.0f);
        float power = 0.0f;
        if (material->Get(AI_MATKEY_SHININESS, power) != AI_SUCCESS)
            power = 0.0f;
        s.material.Power = power;
        aiString texture;
        if (material->GetTexture(aiTextureType_DIFFUSE, 0, &texture) == AI_SUCCESS && texture.length > 0)
            s.textureName = texture.C_Str();
    }

    // One subset per material, in material order.
    for (unsigned m = 0; m < materialCount; ++m)
    {
        Subset& s = m_subsets[m];
        s.startIndex = static_cast<UINT>(m_indices.size());
        s.minVertex = static_cast<UINT>(m_vertices.size());
        for (const auto& [mesh, transform] : meshes)
        {
            const unsigned meshMaterial = mesh->mMaterialIndex < materialCount ? mesh->mMaterialIndex : 0;
            if (meshMaterial != m || !mesh->mVertices || mesh->mNumVertices == 0)
                continue;
            if (m_vertices.size() + mesh->mNumVertices > std::numeric_limits<uint32_t>::max())
                return Unload(), E_FAIL;
            aiMatrix3x3 normalMatrix(transform);
            normalMatrix.Inverse().Transpose();
            const uint32_t base = static_cast<uint32_t>(m_vertices.size());
            for (unsigned v = 0; v < mesh->mNumVertices; ++v)
            {
                const aiVector3D p = transform * mesh->mVertices[v];
                Vertex out{p.x, p.y, p.z, 0, 0, 0, 0, 0};
                if (mesh->mNormals)
                {
                    aiVector3D n = normalMatrix * mesh->mNormals[v];
                    const float len = n.Length();
                    if (len > 0.0f && std::isfinite(len))
                        n /= len;
                    out.nx = n.x;
                    out.ny = n.y;
                    out.nz = n.z;
                }
                if (mesh->mTextureCoords[0])
                {
                    out.u = mesh->mTextureCoords[0][v].x;
                    out.v = mesh->mTextureCoords[0][v].y;
                }
                m_vertices.push_back(out);
            }
            for (unsigned f = 0; f < mesh->mNumFaces; ++f)
            {
                const aiFace& face = mesh->mFaces[f];
                if (face.mNumIndices != 3)
                    continue; // points and lines are not drawn
                if (face.mIndices[0] >= mesh->mNumVertices || face.mIndices[1] >= mesh->mNumVertices ||
                    face.mIndices[2] >= mesh->mNumVertices)
                    continue;
                for (int k = 0; k < 3; ++k)
                    m_indices.push_back(base + face.mIndices[k]);
            }
        }
        s.faceCount = static_cast<UINT>((m_indices.size() - s.startIndex) / 3);
        s.vertexCount = static_cast<UINT>(m_vertices.size() - s.minVertex);
    }
    if (m_indices.empty())
        return Unload(), E_FAIL;

    std::string folder = path;
    const size_t slash = folder.find_last_of('/');
    folder = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
    for (Subset& s : m_subsets)
        if (!s.textureName.empty())
            s.texture = LoadTexture(pd3dDevice, s.textureName, folder);
    m_loaded = true;
    return CreateDeviceMesh(pd3dDevice);
}

HRESULT CD3DMesh::CreateDeviceMesh(IDirect3DDevice9* pd3dDevice)
{
    if (!m_loaded)
        return S_OK;
    if (!pd3dDevice)
        return E_INVALIDARG;
    // A repeated call with both buffers present changes nothing.
    if (m_pVB && m_pIB)
        return S_OK;
    ReleaseDeviceMesh();
    // 65535 vertices still use 16-bit indices, the highest being 65534; from 65536 on, the indices
    // are 32-bit.
    const bool wide = m_vertices.size() > 0xFFFF;
    const UINT vbBytes = static_cast<UINT>(m_vertices.size() * sizeof(Vertex));
    const UINT ibBytes = static_cast<UINT>(m_indices.size() * (wide ? 4 : 2));
    HRESULT hr = pd3dDevice->CreateVertexBuffer(vbBytes, D3DUSAGE_WRITEONLY, FVF, D3DPOOL_MANAGED, &m_pVB, nullptr);
    if (FAILED(hr))
    {
        m_pVB = nullptr;
        return hr;
    }
    hr = pd3dDevice->CreateIndexBuffer(ibBytes, D3DUSAGE_WRITEONLY, wide ? D3DFMT_INDEX32 : D3DFMT_INDEX16,
                                       D3DPOOL_MANAGED, &m_pIB, nullptr);
    if (FAILED(hr))
    {
        m_pIB = nullptr;
        ReleaseDeviceMesh();
        return hr;
    }
    void* data = nullptr;
    if (FAILED(hr = m_pVB->Lock(0, 0, &data, 0)) || !data)
    {
        ReleaseDeviceMesh();
        return FAILED(hr) ? hr : E_FAIL;
    }
    std::memcpy(data, m_vertices.data(), vbBytes);
    m_pVB->Unlock();
    data = nullptr;
    if (FAILED(hr = m_pIB->Lock(0, 0, &data, 0)) || !data)
    {
        ReleaseDeviceMesh();
        return FAILED(hr) ? hr : E_FAIL;
    }
    // The stored indices are 32-bit, so they can be copied as a block only into a wide buffer.
    // Otherwise each is narrowed, which loses nothing because the vertex count is at most 0xFFFF.
    if (wide)
        std::memcpy(data, m_indices.data(), ibBytes);
    else
        for (size_t i = 0; i < m_indices.size(); ++i)
            static_cast<uint16_t*>(data)[i] = static_cast<uint16_t>(m_indices[i]);
    m_pIB->Unlock();
    return S_OK;
}

HRESULT CD3DMesh::ReleaseDeviceMesh()
{
    SAFE_RELEASE(m_pIB);
    SAFE_RELEASE(m_pVB);
    return S_OK;
}

HRESULT CD3DMesh::Unload()
{
    ReleaseDeviceMesh();
    // Subset has no destructor that releases its texture, so this must come before the vector is
    // cleared.
    for (Subset& s : m_subsets)
        SAFE_RELEASE(s.texture);
    m_subsets.clear();
    m_vertices.clear();
    m_indices.clear();
    m_loaded = false;
    return S_OK;
}

HRESULT CD3DMesh::DrawSubsets(IDirect3DDevice9* pd3dDevice, bool bDrawOpaqueSubsets, bool bDrawAlphaSubsets)
{
    if (!pd3dDevice)
        return E_INVALIDARG;
    if (!m_pVB || !m_pIB)
        return S_OK; // nothing loaded, or between a release and a re-create
    pd3dDevice->SetFVF(FVF);
    pd3dDevice->SetStreamSource(0, m_pVB, 0, sizeof(Vertex));
    pd3dDevice->SetIndices(m_pIB);
    // Opaque subsets go first so that translucent ones can blend over them. Blend and depth states
    // are not touched here and remain the caller's business.
    for (int pass = 0; pass < 2; ++pass)
    {
        const bool alphaPass = pass == 1;
        if ((!alphaPass && !bDrawOpaqueSubsets) || (alphaPass && !bDrawAlphaSubsets))
            continue;
        for (const Subset& s : m_subsets)
        {
            const bool translucent = m_bUseMaterials && s.material.Diffuse.a < 1.0f;
            if (translucent != alphaPass || s.faceCount == 0)
                continue;
            if (m_bUseMaterials)
                pd3dDevice->SetMaterial(&s.material);
            // Set even when null, or an untextured subset would show the texture of the one before
            // it.
            pd3dDevice->SetTexture(0, s.texture);
            // The base vertex is 0 because the stored indices already count from the start of the
            // shared vertex list.
            HRESULT hr = pd3dDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, s.minVertex, s.vertexCount,
                                                          s.startIndex, s.faceCount);
            if (FAILED(hr))
                return hr;
        }
    }
    return S_OK;
}

// Points into the subset vector, so the result is good only until the next load or Unload.
const D3DMATERIAL9* CD3DMesh::GetMaterial(DWORD subset) const
{
    return subset < m_subsets.size() ? &m_subsets[subset].material : nullptr;
}

// No reference is added; a caller that keeps the texture beyond Unload must add its own.
IDirect3DTexture9* CD3DMesh::GetTexture(DWORD subset) const
{
    return subset < m_subsets.size() ? m_subsets[subset].texture : nullptr;
}

DWORD CD3DMesh::GetSubsetFaceCount(DWORD subset) const
{
    return subset < m_subsets.size() ? m_subsets[subset].faceCount : 0;
}
