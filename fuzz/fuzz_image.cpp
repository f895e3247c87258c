// The texture loader on arbitrary bytes: a picture either becomes a texture
// with every level filled, or is refused; it never reads out of bounds, and a
// file that declares a huge or endlessly refined picture is refused quickly.
#include "support/recording_device.h"

#include <d3dx9.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    static const std::string s_strPath = "/tmp/fuzz_image_" + std::to_string(getpid()) + ".img";
    FILE* pFile = std::fopen(s_strPath.c_str(), "wb");
    if (!pFile)
        return 0;
    fwrite(pData, 1, uiSize, pFile);
    fclose(pFile);

    RecordingDevice device;
    IDirect3DTexture9* pTexture = nullptr;
    D3DXIMAGE_INFO info{};
    // Colour key and default sizes: the way the game loads its sprites.
    if (SUCCEEDED(D3DXCreateTextureFromFileExA(&device, s_strPath.c_str(), D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                               D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0xFF000000,
                                               &info, nullptr, &pTexture)))
        pTexture->Release();
    unlink(s_strPath.c_str());
    return 0;
}
