// Particle scripts from any bytes: compiling never crashes, a refused script
// leaves an empty emitter, and whatever compiles can play and draw.
#include "particles/ParticleEmitter.h"
#include "particles/ParticleSystemManager.h"
#include "support/recording_device.h"

#include <crt.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    static const std::string s_strPath = "/tmp/fuzz_particles_" + std::to_string(getpid()) + ".txt";
    // The compiler's dumps and messages would flood the fuzzer's output; the
    // fuzzer and the sanitizers keep writing to the real stream.
    static FILE* s_pQuiet = [] {
        FILE* pNull = std::fopen("/dev/null", "w");
        if (pNull != nullptr)
            stderr = pNull;
        return pNull;
    }();
    (void)s_pQuiet;
    FILE* pFile = ::fopen(s_strPath.c_str(), "wb");
    if (pFile == nullptr)
        return 0;
    ::fwrite(pData, 1, uiSize, pFile);
    ::fclose(pFile);

    CrtSrand(1);
    CParticleEmitter emitter;
    const bool bOk = emitter.Compile(s_strPath.c_str());
    if (!bOk && (!emitter.GetSequences().empty() || emitter.GetLastError().empty()))
        __builtin_trap();
    if (!bOk)
        return 0;

    // Play a short while; big pools are skipped to keep each run fast.
    long long llParticles = 0;
    for (const CParticleEventSequence* pSequence : emitter.GetSequences())
        llParticles += pSequence->GetNumParticles() > 0 ? pSequence->GetNumParticles() : 0;
    if (llParticles > 5000)
        return 0;
    RecordingDevice device;
    CParticleForceField field;
    field.AddPointForce(0, 0, 0, 50.0f, 100.0f, 1);
    emitter.AcquireVideoResources(&device);
    emitter.Start();
    for (int i = 0; i < 8; ++i)
    {
        field.Update(0.05f, nullptr);
        emitter.Update(0.05f, &field);
        emitter.Render();
        device.log.clear();
    }
    emitter.ReleaseVideoResources();
    return 0;
}
