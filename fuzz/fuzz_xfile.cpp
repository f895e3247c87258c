// The X-file mesh loader on arbitrary bytes: a file either loads into a mesh
// whose every subset can be drawn, or fails; it never reads out of bounds.
#include "support/recording_device.h"

#include <d3dx9.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    static const std::string s_strPath = "/tmp/fuzz_xfile_" + std::to_string(getpid()) + ".x";
    FILE* pFile = std::fopen(s_strPath.c_str(), "wb");
    if (!pFile)
        return 0;
    fwrite(pData, 1, uiSize, pFile);
    fclose(pFile);

    RecordingDevice device;
    ID3DXMesh* pMesh = nullptr;
    ID3DXBuffer* pAdjacency = nullptr;
    ID3DXBuffer* pMaterials = nullptr;
    DWORD dwMaterials = 0;
    if (SUCCEEDED(D3DXLoadMeshFromX(s_strPath.c_str(), 0, &device, &pAdjacency, &pMaterials, nullptr, &dwMaterials,
                                    &pMesh)))
    {
        if (pAdjacency)
            pMesh->OptimizeInplace(D3DXMESHOPT_COMPACT | D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE,
                                   static_cast<const DWORD*>(pAdjacency->GetBufferPointer()), nullptr, nullptr,
                                   nullptr);
        for (DWORD i = 0; i < dwMaterials; ++i)
            pMesh->DrawSubset(i);
        pMesh->Release();
    }
    if (pAdjacency)
        pAdjacency->Release();
    if (pMaterials)
        pMaterials->Release();
    unlink(s_strPath.c_str());
    return 0;
}
