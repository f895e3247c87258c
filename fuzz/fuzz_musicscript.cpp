// Sound scripts from any bytes, through the layer's loader: a refusal names
// the file and line, and an accepted script's routines all run (on a
// performance without a device, as on a machine without a sound card).
#include <dmscript.h>
#include <dmusic.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

namespace
{
// Widens byte by byte with no decoding, so only ASCII text is sure to keep its meaning.
std::wstring Wide(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    std::string strText(reinterpret_cast<const char*>(pData), uiSize);
    dmscript::Program program;
    std::string strError;
    if (!dmscript::Parse(strText, "fuzz.spt", program, strError))
    {
        // The test is for position 0: a message holding the prefix further in fails, as does one
        // without it.
        if (strError.find("sound script fuzz.spt line ") != 0)
            __builtin_trap();
        return 0;
    }

    static const std::string s_strDir = "/tmp";
    // The process id keeps fuzzers running side by side from overwriting each other's script.
    static const std::string s_strName = "fuzz_musicscript_" + std::to_string(getpid()) + ".spt";
    FILE* pFile = std::fopen((s_strDir + "/" + s_strName).c_str(), "wb");
    if (pFile == nullptr)
        return 0;
    std::fwrite(pData, 1, uiSize, pFile);
    std::fclose(pFile);

    IDirectMusicLoader8* pLoader = nullptr;
    IDirectMusicPerformance8* pPerformance = nullptr;
    CoCreateInstance(CLSID_DirectMusicLoader, nullptr, CLSCTX_INPROC, IID_IDirectMusicLoader8,
                     reinterpret_cast<void**>(&pLoader));
    CoCreateInstance(CLSID_DirectMusicPerformance, nullptr, CLSCTX_INPROC, IID_IDirectMusicPerformance8,
                     reinterpret_cast<void**>(&pPerformance));
    std::wstring wDir = Wide(s_strDir), wName = Wide(s_strName);
    pLoader->SetSearchDirectory(GUID_DirectMusicAllTypes, wDir.data(), FALSE);
    IDirectMusicScript8* pScript = nullptr;
    // The file holds the bytes Parse has just accepted, so a failure here means the two ways in
    // disagree.
    if (FAILED(pLoader->LoadObjectFromFile(CLSID_DirectMusicScript, IID_IDirectMusicScript8, wName.data(),
                                           reinterpret_cast<void**>(&pScript))))
        __builtin_trap(); // the reader accepted it a moment ago
    pScript->Init(pPerformance, nullptr);
    // The names come from the first parse and are looked up in the loaded script, so a routine
    // lost on the way shows as a result other than S_OK.
    for (const auto& [name, ops] : program.routines)
    {
        std::wstring w = Wide(name);
        if (pScript->CallRoutine(w.data(), nullptr) != S_OK)
            __builtin_trap();
    }
    // Each variable is set to its parsed value and read back; l starts at 0, so for a non-zero
    // value a getter that leaves it alone is caught.
    for (const auto& [name, value] : program.variables)
    {
        std::wstring w = Wide(name);
        LONG l = 0;
        if (pScript->SetVariableNumber(w.data(), value, nullptr) != S_OK ||
            pScript->GetVariableNumber(w.data(), &l, nullptr) != S_OK || l != value)
            __builtin_trap();
    }
    // The loader caches what it loads, so its own reference is dropped as well as the one held
    // here.
    pLoader->ReleaseObjectByUnknown(pScript);
    pScript->Release();
    pLoader->Release();
    pPerformance->Release();
    return 0;
}
