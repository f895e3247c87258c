#pragma once

#include "Scene Graph/Render States/LightState.h"
#include "Scene Graph/Render States/RenderState.h"
#include "Scene Graph/Render States/TextureState.h"

#include <d3d9.h>

// The Direct3D work of the renderer's nine appliers: each sends its state's
// settings to the device, every value every time (the wireframe one only on a
// change). Device results are ignored.
void D3DApplyAlphaState(IDirect3DDevice9* pDevice, const AlphaState* pkState);
void D3DApplyDitherState(IDirect3DDevice9* pDevice, const DitherState* pkState);
void D3DApplyFogState(IDirect3DDevice9* pDevice, const FogState* pkState);
void D3DApplyLightState(IDirect3DDevice9* pDevice, const LightState* pkState);
void D3DApplyMaterialState(IDirect3DDevice9* pDevice, const MaterialState* pkState);
void D3DApplyShadeState(IDirect3DDevice9* pDevice, const ShadeState* pkState);
void D3DApplyTextureState(IDirect3DDevice9* pDevice, const TextureState* pkState);
void D3DApplyWireframeState(IDirect3DDevice9* pDevice, const WireframeState* pkState);
void D3DApplyZBufferState(IDirect3DDevice9* pDevice, const ZBufferState* pkState);

// 0xFF000000 | r << 16 | g << 8 | b, each channel x 255 truncated, low 8 bits.
DWORD D3DPackColor(const Color& rkColor);
