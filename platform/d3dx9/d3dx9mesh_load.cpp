// D3DXLoadMeshFromX on assimp. With aiProcess_ConvertToLeftHanded assimp
// hands back positions, texture coordinates and winding exactly as the
// left-handed file has them.
#include "d3dx9mesh.h"
#include "internal/d3dx9mesh_internal.h"
#include "internal/xfile_mesh.h"
#include "internal/xfile_scene.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cstring>
#include <vector>

namespace
{

// The material records, their names after them in the same buffer.
HRESULT MakeMaterialBuffer(const std::vector<ivd3dx::XFileMaterial>& materials, ID3DXBuffer** out)
{
    // Each name is counted with its terminating zero. Two materials, one named "wood.bmp" and one
    // without a texture, need two records plus 9 bytes.
    size_t size = materials.size() * sizeof(D3DXMATERIAL);
    for (const ivd3dx::XFileMaterial& m : materials)
        if (!m.texture.empty())
            size += m.texture.size() + 1;
    // Checked before the cast below, which would cut a larger size_t down to a wrong DWORD.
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
        if (!materials[i].texture.empty())
        {
            // The extra byte copies the terminator. The record points into this buffer, so the
            // name lives only as long as the buffer does.
            std::memcpy(names, materials[i].texture.c_str(), materials[i].texture.size() + 1);
            records[i].pTextureFilename = names;
            names += materials[i].texture.size() + 1;
        }
    }
    return D3D_OK;
}

} // namespace

HRESULT D3DXLoadMeshFromXA(LPCSTR pFilename, DWORD Options, LPDIRECT3DDEVICE9 pD3DDevice, LPD3DXBUFFER* ppAdjacency,
                           LPD3DXBUFFER* ppMaterials, LPD3DXBUFFER* ppEffectInstances, DWORD* pNumMaterials,
                           LPD3DXMESH* ppMesh)
{
    // Outputs are cleared before any check, so an early error leaves null or zero in those the
    // caller passed.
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

    // Assimp's importer owns the scene it reads, so it has to outlive the conversion below.
    Assimp::Importer importer;
    HRESULT hr = S_OK;
    const aiScene* scene = ivd3dx::ReadCheckedXFile(importer, pFilename, aiProcess_JoinIdenticalVertices, &hr);
    if (!scene)
        return hr;
    ivd3dx::XFileMesh loaded;
    // Adjacency is asked for only when the caller wants it.
    hr = ivd3dx::MeshFromXFilePieces(scene, ivd3dx::CollectXFilePieces(scene), Options, pD3DDevice,
                                     ppAdjacency != nullptr, &loaded);
    if (FAILED(hr))
        return hr;
    // A file without a material list still draws: one plain white material
    // for its one subset.
    if (loaded.materials.empty())
    {
        ivd3dx::XFileMaterial white;
        white.material.Diffuse = D3DCOLORVALUE{1, 1, 1, 1};
        loaded.materials.push_back(white);
    }

    // From here this function holds the mesh, so every error exit has to go through this release.
    // The material buffer is not handled here because making it is the last step that can fail.
    auto fail = [&](HRESULT code) {
        loaded.mesh->Release();
        if (ppAdjacency && *ppAdjacency)
        {
            (*ppAdjacency)->Release();
            *ppAdjacency = nullptr;
        }
        return code;
    };
    if (ppAdjacency)
    {
        const std::vector<DWORD>& adjacency = loaded.adjacency;
        // Three DWORDs per face: a mesh of 12 faces gives 36 entries, 144 bytes.
        if (FAILED(hr = ivd3dx::CreateBuffer(static_cast<DWORD>(adjacency.size() * sizeof(DWORD)), ppAdjacency)))
            return fail(hr);
        std::memcpy((*ppAdjacency)->GetBufferPointer(), adjacency.data(), adjacency.size() * sizeof(DWORD));
    }
    if (ppMaterials)
    {
        if (FAILED(hr = MakeMaterialBuffer(loaded.materials, ppMaterials)))
            return fail(hr);
    }
    // Counts the white stand-by material too, so a caller looping over the materials draws its
    // subset. Nothing fails after this point, and the mesh reference passes to the caller without
    // an AddRef.
    if (pNumMaterials)
        *pNumMaterials = static_cast<DWORD>(loaded.materials.size());
    *ppMesh = loaded.mesh;
    return D3D_OK;
}
