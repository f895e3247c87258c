// The D3DX 9 subset the game uses: math, textures from files, meshes from X
// files, frame hierarchies and their animation.
#pragma once

#include "d3dx9anim.h"
#include "d3dx9core.h"
#include "d3dx9math.h"
#include "d3dx9mesh.h"
#include "d3dx9tex.h"

#include <d3d9.h>
#include <windows.h>
