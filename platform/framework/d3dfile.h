// A mesh loaded from an X file with everything in it collapsed into one
// vertex list: each frame's transformation applied, one subset per material,
// the materials' textures loaded beside it.
#pragma once

#include "d3d9.h"

#include <windows.h>

#include <string>
#include <vector>

class CD3DMesh
{
public:
    struct Vertex
    {
        float x, y, z;
        float nx, ny, nz;
        float u, v;
    };
    static constexpr DWORD FVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

    explicit CD3DMesh(const char* strName = "CD3DMesh");
    ~CD3DMesh();
    CD3DMesh(const CD3DMesh&) = delete;
    CD3DMesh& operator=(const CD3DMesh&) = delete;

    // With materials off, every subset draws in the opaque pass with its texture
    // and without setting a material.
    void UseMeshMaterials(bool bUse) { m_bUseMaterials = bUse; }

    // Finds the file with FindMediaFile and reads it; the file-not-found result
    // when it is absent, E_FAIL when it cannot be read as a mesh. A texture that
    // cannot be found or read leaves that subset untextured.
    HRESULT LoadFromFile(IDirect3DDevice9* pd3dDevice, const char* strFilename);
    // The device's vertex and index buffers; they go with ReleaseDeviceMesh
    // (before a reset) and come back here. The loaded mesh itself stays.
    HRESULT CreateDeviceMesh(IDirect3DDevice9* pd3dDevice);
    HRESULT ReleaseDeviceMesh();
    // Everything, textures included.
    HRESULT Unload();
    // Subsets in order, each with its texture on stage 0. A subset is
    // translucent when materials are on and its diffuse alpha is below 1.
    HRESULT DrawSubsets(IDirect3DDevice9* pd3dDevice, bool bDrawOpaqueSubsets = true, bool bDrawAlphaSubsets = true);

    const char* GetName() const { return m_strName.c_str(); }
    bool IsLoaded() const { return m_loaded; }
    DWORD GetNumSubsets() const { return static_cast<DWORD>(m_subsets.size()); }
    DWORD GetNumVertices() const { return static_cast<DWORD>(m_vertices.size()); }
    DWORD GetNumFaces() const { return static_cast<DWORD>(m_indices.size() / 3); }
    const std::vector<Vertex>& GetVertices() const { return m_vertices; }
    // Null past the last subset.
    const D3DMATERIAL9* GetMaterial(DWORD subset) const;
    IDirect3DTexture9* GetTexture(DWORD subset) const;
    DWORD GetSubsetFaceCount(DWORD subset) const;

private:
    struct Subset
    {
        D3DMATERIAL9 material{};
        std::string textureName;
        IDirect3DTexture9* texture = nullptr;
        UINT startIndex = 0;
        UINT faceCount = 0;
        UINT minVertex = 0;
        UINT vertexCount = 0;
    };

    std::string m_strName;
    bool m_bUseMaterials = true;
    bool m_loaded = false;
    std::vector<Vertex> m_vertices;
    std::vector<uint32_t> m_indices;
    std::vector<Subset> m_subsets;
    IDirect3DVertexBuffer9* m_pVB = nullptr;
    IDirect3DIndexBuffer9* m_pIB = nullptr;
};
