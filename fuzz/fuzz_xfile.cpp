// The X-file loaders on arbitrary bytes: a file either loads into a mesh
// whose every subset can be drawn, or fails; a hierarchy either loads into
// frames that a robot can pose, play and draw, or fails; neither ever reads
// out of bounds.
#include "Animation/MultiAnim.h"
#include "battle/AMech.h"
#include "support/recording_device.h"

#include <d3dx9.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    static const int s_iQuietBoxes = ::setenv("CI", "1", 1); // load error boxes to stderr
    (void)s_iQuietBoxes;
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
    if (SUCCEEDED(
            D3DXLoadMeshFromX(s_strPath.c_str(), 0, &device, &pAdjacency, &pMaterials, nullptr, &dwMaterials, &pMesh)))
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

    {
        CMultiAnim anim;
        CMultiAnimAllocateHierarchy ah;
        ah.SetOwner(&anim);
        if (SUCCEEDED(anim.Load(&device, s_strPath.c_str(), &ah)))
        {
            // The sets a robot needs may be missing: it plays what there is.
            CAMech mech;
            mech.Init(&anim, 0.0, nullptr);
            mech.ResolveAnimationSets();
            mech.RestoreAnimation(&device, false);
            for (MechAnimation a : {ANIM_Walk, ANIM_RaiseGun, ANIM_Dead})
            {
                mech.PlayAnimation(a);
                mech.Advance(0.1);
                mech.Advance(0.3);
                mech.Render();
            }
            mech.SaveAnimation(&device);
            anim.Unload(&ah);
        }
    }
    unlink(s_strPath.c_str());
    return 0;
}
