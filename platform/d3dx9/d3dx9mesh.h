// Triangle meshes with subsets, loaded from X files, as D3DX keeps them.
#pragma once

#include "d3dx9core.h"

#include <d3d9.h>
#include <windows.h>

// Mesh options. Buffers go to the managed pool unless SYSTEMMEM asks
// otherwise, so a mesh never stands in the way of a device reset.
enum _D3DXMESH
{
    D3DXMESH_32BIT = 0x001,
    D3DXMESH_VB_SYSTEMMEM = 0x010,
    D3DXMESH_VB_MANAGED = 0x020,
    D3DXMESH_IB_SYSTEMMEM = 0x100,
    D3DXMESH_IB_MANAGED = 0x200,
    D3DXMESH_SYSTEMMEM = 0x110,
    D3DXMESH_MANAGED = 0x220,
};

enum _D3DXMESHOPT
{
    D3DXMESHOPT_COMPACT = 0x01000000,
    D3DXMESHOPT_ATTRSORT = 0x02000000,
    D3DXMESHOPT_VERTEXCACHE = 0x04000000,
    D3DXMESHOPT_STRIPREORDER = 0x08000000,
    D3DXMESHOPT_IGNOREVERTS = 0x10000000,
    D3DXMESHOPT_DONOTSPLIT = 0x20000000,
    D3DXMESHOPT_DEVICEINDEPENDENT = 0x00400000,
};

// The faces and vertices one subset draws.
struct D3DXATTRIBUTERANGE
{
    DWORD AttribId;
    DWORD FaceStart;
    DWORD FaceCount;
    DWORD VertexStart;
    DWORD VertexCount;
};

// pTextureFilename points into the same buffer, or is null.
struct D3DXMATERIAL
{
    D3DMATERIAL9 MatD3D;
    LPSTR pTextureFilename;
};
typedef D3DXMATERIAL* LPD3DXMATERIAL;

struct ID3DXMesh;
typedef ID3DXMesh* LPD3DXMESH;

struct ID3DXMesh : IUnknown
{
    // Draws the faces whose attribute is AttribId with the mesh's own vertex
    // format and buffers (stream 0 and the indices stay set). Sets no
    // material and no texture.
    virtual HRESULT DrawSubset(DWORD AttribId) = 0;
    virtual DWORD GetNumFaces() = 0;
    virtual DWORD GetNumVertices() = 0;
    virtual DWORD GetFVF() = 0;
    virtual DWORD GetNumBytesPerVertex() = 0;
    virtual DWORD GetOptions() = 0;
    virtual HRESULT GetDevice(LPDIRECT3DDEVICE9* ppDevice) = 0;
    // A copy of its own on pDevice with another vertex format: elements both
    // formats have are copied, the rest are zero.
    virtual HRESULT CloneMeshFVF(DWORD Options, DWORD FVF, LPDIRECT3DDEVICE9 pDevice, LPD3DXMESH* ppCloneMesh) = 0;
    virtual HRESULT LockVertexBuffer(DWORD Flags, LPVOID* ppData) = 0;
    virtual HRESULT UnlockVertexBuffer() = 0;
    // 16-bit indices unless the options hold D3DXMESH_32BIT.
    virtual HRESULT LockIndexBuffer(DWORD Flags, LPVOID* ppData) = 0;
    virtual HRESULT UnlockIndexBuffer() = 0;
    // Null table: only the size. The table is empty until OptimizeInplace
    // sorts the faces by attribute; changing the attributes empties it again.
    virtual HRESULT GetAttributeTable(D3DXATTRIBUTERANGE* pAttribTable, DWORD* pAttribTableSize) = 0;
    // One attribute id per face.
    virtual HRESULT LockAttributeBuffer(DWORD Flags, DWORD** ppData) = 0;
    virtual HRESULT UnlockAttributeBuffer() = 0;
    // Faces sorted by attribute (stably) with ATTRSORT, VERTEXCACHE or
    // STRIPREORDER; vertices renumbered in the order the faces first use
    // them, unused ones dropped with COMPACT (IGNOREVERTS leaves vertices
    // alone). pFaceRemap gets the old face of each new face, the vertex remap
    // buffer the old vertex of each new vertex.
    virtual HRESULT OptimizeInplace(DWORD Flags, const DWORD* pAdjacencyIn, DWORD* pAdjacencyOut, DWORD* pFaceRemap,
                                    LPD3DXBUFFER* ppVertexRemap) = 0;
};

// Every mesh of the file in one, each frame's transformation applied; one
// attribute id per material, in the order the file's meshes use them;
// adjacency three DWORDs per face (0xFFFFFFFF: no neighbour). Vertex format:
// position, plus normal, diffuse colour and one set of texture coordinates
// where the file has them. Effect instances are not supported:
// ppEffectInstances must be null.
HRESULT D3DXLoadMeshFromXA(LPCSTR pFilename, DWORD Options, LPDIRECT3DDEVICE9 pD3DDevice, LPD3DXBUFFER* ppAdjacency,
                           LPD3DXBUFFER* ppMaterials, LPD3DXBUFFER* ppEffectInstances, DWORD* pNumMaterials,
                           LPD3DXMESH* ppMesh);
#define D3DXLoadMeshFromX D3DXLoadMeshFromXA

// Area-weighted face normals averaged at each vertex; with adjacency, also
// over vertices at the same position. D3DERR_INVALIDCALL when the vertex
// format has no normal.
HRESULT D3DXComputeNormals(LPD3DXMESH pMesh, const DWORD* pAdjacency);
