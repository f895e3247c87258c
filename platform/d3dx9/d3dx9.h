// The D3DX 9 subset the game uses: math, textures from files, meshes from X
// files.
#pragma once

#include <windows.h>

#include <d3d9.h>

#include "d3dx9core.h"
#include "d3dx9math.h"
#include "d3dx9mesh.h"
#include "d3dx9tex.h"
