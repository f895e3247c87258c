/*
 * Combines one of four rotations, built on the first call and reused afterwards, with a
 * translation.
 */
#include "battle/MechWorldMatrix.h"

void MakeMechWorldMatrix(D3DXMATRIX* pOut, float fX, float fZ, float fY, int iFacing)
{
    static D3DXMATRIX s_aRotation[4];
    static bool s_bReady = false;
    if (!s_bReady)
    {
        D3DXMatrixRotationY(&s_aRotation[0], D3DX_PI);
        D3DXMatrixRotationY(&s_aRotation[1], -D3DX_PI / 2.0f);
        D3DXMatrixRotationY(&s_aRotation[2], 0.0f);
        D3DXMatrixRotationY(&s_aRotation[3], D3DX_PI / 2.0f);
        s_bReady = true;
    }
    const D3DXMATRIX& rotation = (iFacing >= 1 && iFacing <= 3) ? s_aRotation[iFacing] : s_aRotation[0];
    D3DXMATRIX translation;
    D3DXMatrixTranslation(&translation, fX, fY, fZ);
    // D3DX transforms row vectors, so the left matrix acts first; swapped, the rotation would
    // swing the model around the world origin.
    D3DXMatrixMultiply(pOut, &rotation, &translation);
}
