// The map reader on arbitrary text, then the prop placement over what loads.
#include "battle/LevelMap.h"
#include "battle/SceneryManager.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    std::string strPath = "/tmp/fuzz_map_" + std::to_string(getpid()) + ".map";
    FILE* pFile = ::fopen(strPath.c_str(), "wb");
    if (pFile == NULL)
        return 0;
    ::fwrite(pData, 1, uiSize, pFile);
    ::fclose(pFile);

    CLevelMap map;
    if (map.Load(strPath.c_str()))
    {
        if (map.m_iWidth <= 0 || map.m_iHeight <= 0 || map.m_pppCells == NULL)
            __builtin_trap();
        // Summing every elevation makes the loop read through each cell pointer, so a missing or
        // stray cell shows up at once.
        long long llSum = 0;
        for (int r = 0; r < map.m_iHeight; ++r)
            for (int c = 0; c < map.m_iWidth; ++c)
                llSum += map.GetCell(c, r)->m_iElevation;
        CSceneryManager scenery;
        scenery.PlaceFromMap(&map);
        (void)llSum;
    }
    else if (map.m_iWidth != 0 || map.m_iHeight != 0 || map.m_pppCells != NULL)
    {
        // A refused map must be left with zero sizes and no cell array; a half-loaded one stops
        // the run here.
        __builtin_trap();
    }
    unlink(strPath.c_str());
    return 0;
}
