// Inside the D3DX layer: the pieces the X-file loaders share.
#pragma once

#include "d3dx9core.h"
#include "d3dx9mesh.h"

#include <cstdint>
#include <vector>

namespace ivd3dx
{

// A buffer of Size bytes, zero-filled.
HRESULT CreateBuffer(DWORD Size, ID3DXBuffer** ppBuffer);

// A mesh of the given size with its buffers on the device; contents zero.
// More than 65535 vertices need D3DXMESH_32BIT.
HRESULT CreateMesh(DWORD NumFaces, DWORD NumVertices, DWORD Options, DWORD FVF, IDirect3DDevice9* pDevice,
                   ID3DXMesh** ppMesh);

// Three neighbours per face; faces meet where they share an edge between
// two positions (vertices at the same place count as one).
std::vector<DWORD> ComputeAdjacency(const uint8_t* vertices, DWORD stride, DWORD numVertices,
                                    const std::vector<uint32_t>& indices);

} // namespace ivd3dx
