// Tunes from any bytes, through the layer's check: it never reads past the
// bytes, and what it passes has a header and at least one whole track.
#include <dmmidi.h>

#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    // A copy of exactly the size, so that a read past it is caught.
    uint8_t* pCopy = new uint8_t[uiSize > 0 ? uiSize : 1];
    if (uiSize > 0)
        std::memcpy(pCopy, pData, uiSize);
    dmmidi::Info info;
    std::string strWhy;
    const bool bOk = dmmidi::Check(pCopy, uiSize, info, strWhy);
    delete[] pCopy;
    if (bOk && (uiSize < 14 + 8 + 4 || info.tracks < 1 || info.tracks > 128 || info.format > 2 || !strWhy.empty()))
        __builtin_trap();
    if (!bOk && strWhy.empty())
        __builtin_trap();
    return 0;
}
