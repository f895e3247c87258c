#pragma once

#include <d3dx9math.h>

// World matrix of a robot or a prop: rotation about y by the facing's angle
// (1: -pi/2, 2: 0, 3: +pi/2, 0 and anything else: pi), then translation.
void MakeMechWorldMatrix(D3DXMATRIX* pOut, float fX, float fZ, float fY, int iFacing);
