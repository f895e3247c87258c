// The key file reader on arbitrary bytes: it reads no more codes than asked
// for, and the codes it read, written out again, read back the same.
#include "core/InputManager.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    int aiCodes[ACTION_Count + 1];
    aiCodes[ACTION_Count] = 12345;
    const int iRead = ReadKeyCodes(reinterpret_cast<const char*>(pData), uiSize, aiCodes, ACTION_Count);
    if (iRead < 0 || iRead > ACTION_Count || aiCodes[ACTION_Count] != 12345)
        __builtin_trap();

    std::string strText;
    for (int i = 0; i < iRead; ++i)
        strText += std::to_string(aiCodes[i]) + "\n";
    int aiAgain[ACTION_Count];
    if (ReadKeyCodes(strText.data(), strText.size(), aiAgain, ACTION_Count) != iRead)
        __builtin_trap();
    for (int i = 0; i < iRead; ++i)
        if (aiAgain[i] != aiCodes[i])
            __builtin_trap();
    return 0;
}
