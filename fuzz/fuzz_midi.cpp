// Tunes from any bytes, through the layer's check: it never reads past the
// bytes, it gives a reason for every refusal, and a tune it passes the
// synthesiser reads without an error and plays (one of no length is over
// at once, so that is not asked of it).
#include <dmusic_testing.h>

#include <cstdint>
#include <cstring>
#include <string>

#include <dmmidi.h>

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
    if (bOk != strWhy.empty())
        __builtin_trap();
    if (bOk && (info.tracks < 1 || info.tracks > 128 || info.format > 2))
        __builtin_trap();
    if (bOk && info.ticks > 0 && !dmusic_testing::SynthesiserReads(pData, uiSize))
        __builtin_trap();
    return 0;
}
