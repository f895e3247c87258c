// Textures made from picture files (BMP, PNG, JPEG), as D3DX makes them.
#pragma once

#include "d3dx9core.h"

#include <d3d9.h>
#include <windows.h>

// Image and mip filters. The low byte picks the filter; the flags above it
// are accepted and have no effect here (pixels are 8 bits a channel already,
// and edges clamp).
#define D3DX_FILTER_NONE (1 << 0)
#define D3DX_FILTER_POINT (2 << 0)
#define D3DX_FILTER_LINEAR (3 << 0)
#define D3DX_FILTER_TRIANGLE (4 << 0)
#define D3DX_FILTER_BOX (5 << 0)
#define D3DX_FILTER_MIRROR_U (1 << 16)
#define D3DX_FILTER_MIRROR_V (2 << 16)
#define D3DX_FILTER_MIRROR_W (4 << 16)
#define D3DX_FILTER_MIRROR (7 << 16)
#define D3DX_FILTER_DITHER (1 << 19)
#define D3DX_FILTER_DITHER_DIFFUSION (2 << 19)

enum D3DXIMAGE_FILEFORMAT
{
    D3DXIFF_BMP = 0,
    D3DXIFF_JPG = 1,
    D3DXIFF_TGA = 2,
    D3DXIFF_PNG = 3,
    D3DXIFF_DDS = 4,
    D3DXIFF_FORCE_DWORD = 0x7fffffff
};

// What the file held, before any resampling.
struct D3DXIMAGE_INFO
{
    UINT Width;
    UINT Height;
    UINT Depth;
    UINT MipLevels;
    D3DFORMAT Format;
    D3DRESOURCETYPE ResourceType;
    D3DXIMAGE_FILEFORMAT ImageFileFormat;
};

#ifndef IV_PALETTEENTRY_DEFINED
#define IV_PALETTEENTRY_DEFINED
struct PALETTEENTRY
{
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
};
#endif

// Default size and full mip chain, managed pool, triangle filter for the
// image and box filter for the mips, no colour key.
HRESULT D3DXCreateTextureFromFileA(LPDIRECT3DDEVICE9 pDevice, LPCSTR pSrcFile, LPDIRECT3DTEXTURE9* ppTexture);

// Width and Height 0 or D3DX_DEFAULT: the file's size, each rounded up to a
// power of two, the picture stretched over it with Filter. MipLevels 0 or
// D3DX_DEFAULT: the full chain down to 1 x 1, each level made from the one
// above with MipFilter. A non-zero ColorKey turns the source pixels whose
// ARGB value equals it into 0x00000000 before any resampling. The texture is
// always A8R8G8B8, whatever Format asks for. pPalette is not used (no
// palettised formats). A file that is missing gives the file-not-found
// HRESULT, one that cannot be decoded D3DXERR_INVALIDDATA; *ppTexture is
// then null.
HRESULT D3DXCreateTextureFromFileExA(LPDIRECT3DDEVICE9 pDevice, LPCSTR pSrcFile, UINT Width, UINT Height,
                                     UINT MipLevels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool, DWORD Filter,
                                     DWORD MipFilter, D3DCOLOR ColorKey, D3DXIMAGE_INFO* pSrcInfo,
                                     PALETTEENTRY* pPalette, LPDIRECT3DTEXTURE9* ppTexture);

// While kept (around a device reset), a managed texture made from a file
// that its owner lets go of stays alive, and loading the same unchanged file
// with the same arguments on the same device hands it back without decoding
// or uploading it again: managed textures survive a reset, so only the
// owner's release and reload would cost anything. Ending the keep lets go
// of the ones nobody loaded again. Not part of D3DX.
void D3DXKeepReleasedTextures(BOOL bKeep);
