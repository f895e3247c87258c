// Inside the D3DX layer: a look at an X file before assimp reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ivd3dx
{

// True for an X file, text, binary or compressed, whose meshes assimp can
// read without trusting a bad index: every face corner names a vertex of its
// mesh, every normal corner a normal, every skin weight a vertex; counts fit
// in the file; objects nest at most 128 deep. A compressed file is unpacked
// into `readable`, and texture coordinates and normals that a text file keeps
// in DeclData blocks are written out as the objects assimp reads; assimp then
// reads `readable` instead (empty when the file stands as it is). On false,
// `why` says in words what is wrong with the file.
bool CheckXFile(const uint8_t* data, size_t size, std::vector<uint8_t>* readable, std::string* why);

} // namespace ivd3dx
