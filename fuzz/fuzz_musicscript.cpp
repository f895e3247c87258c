// Sound scripts from any bytes: the reader refuses or accepts, never
// crashes, and an accepted script's routines all run.
#include <dmscript.h>

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    std::string strText(reinterpret_cast<const char*>(pData), uiSize);
    dmscript::Program program;
    std::string strError;
    if (!dmscript::Parse(strText, "fuzz.spt", program, strError))
    {
        if (strError.find("fuzz.spt line ") != 0 && strError.find("sound script fuzz.spt line ") != 0)
            __builtin_trap(); // every refusal names the file and line
        return 0;
    }
    for (const auto& [name, ops] : program.routines)
    {
        for (const dmscript::Op& op : ops)
        {
            if (op.kind == dmscript::Op::Play && program.segments.count(op.segment) == 0)
                __builtin_trap(); // a routine names a segment that is not there
            if (!op.value.variable.empty() && program.variables.count(op.value.variable) == 0)
                __builtin_trap();
        }
    }
    for (const dmscript::Layer& layer : program.layers)
    {
        if (layer.channel < 0 || layer.channel > 15 || layer.low > layer.high)
            __builtin_trap();
    }
    return 0;
}
