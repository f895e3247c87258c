// Inside the layer: an X file's meshes as one D3DX mesh, for both loaders
// (the flat one and the frame hierarchy's).
#pragma once

#include "d3dx9mesh.h"
#include "internal/xfile_scene.h"

#include <assimp/scene.h>

#include <string>
#include <vector>

namespace ivd3dx
{

struct XFileMaterial
{
    D3DMATERIAL9 material{};
    std::string texture; // empty: none
};

struct XFileMesh
{
    ID3DXMesh* mesh = nullptr;            // the caller's reference
    std::vector<DWORD> adjacency;         // three per face, when asked for
    std::vector<XFileMaterial> materials; // by attribute id; empty when the file lists none
};

// The pieces joined into one mesh, each moved by its transform. Attribute ids
// follow the order in which the pieces first use a material.
// D3DXERR_LOADEDMESHASNODATA when no piece has a face.
HRESULT MeshFromXFilePieces(const aiScene* scene, const std::vector<XFilePiece>& pieces, DWORD options,
                            IDirect3DDevice9* device, bool withAdjacency, XFileMesh* out);

} // namespace ivd3dx
