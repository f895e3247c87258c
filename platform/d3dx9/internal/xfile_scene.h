// Inside the layer: an X file read by assimp once it has passed the check,
// for both mesh loaders (D3DX's and the framework's).
#pragma once

#include <windows.h>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <vector>

namespace ivd3dx
{

struct XFilePiece
{
    const aiMesh* mesh;
    aiMatrix4x4 transform; // the node's, with every parent's applied
};

// Reads the whole file, refuses what CheckXFile refuses (saying why once per file), then parses it
// with assimp (aiProcess_ConvertToLeftHanded added to `flags`). Null on any
// fault, with *failure the file-not-found result or D3DXERR_INVALIDDATA.
const aiScene* ReadCheckedXFile(Assimp::Importer& importer, const char* path, unsigned flags, HRESULT* failure);

// Every mesh of the scene in node order, with its node's transform.
std::vector<XFilePiece> CollectXFilePieces(const aiScene* scene);

} // namespace ivd3dx
