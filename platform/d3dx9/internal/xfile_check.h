// Inside the D3DX layer: a look at an X file before assimp reads it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ivd3dx
{

// True for a text X file ("xof 0303txt 0032") whose meshes assimp can read
// without trusting a bad index: every face corner names a vertex of its mesh,
// every normal corner a normal, every skin weight a vertex; counts fit in the
// file; frames nest at most 128 deep. Binary and compressed X files are
// refused, as is anything this walk cannot follow.
bool CheckXFileText(const uint8_t* data, size_t size);

} // namespace ivd3dx
