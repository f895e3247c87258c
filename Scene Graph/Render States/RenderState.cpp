/*
 * Gives each render-state kind its default settings and builds one default instance of each during
 * static initialisation. A file-scope object runs MakeDefault once per kind, which fills the table
 * slot and returns the pointer kept in ms_spkDefault. CRenderer::ApplyDefaultStates reads the same
 * objects through DefaultStateTable, so editing a default changes what is sent.
 */
#include "Scene Graph/Render States/RenderState.h"

#include "Scene Graph/Render States/LightState.h"
#include "Scene Graph/Render States/TextureState.h"

#include <new>

// Factors 4 and 5 are source alpha and inverse source alpha: once blending is enabled, a source
// alpha of 0.25 gives 0.25 of the source plus 0.75 of the destination. Comparison 7 lets every
// pixel pass.
AlphaState::AlphaState()
    : m_bBlendEnabled(false), m_iSrcBlend(4), m_iDstBlend(5), m_bTestEnabled(false), m_iTestFunction(7),
      m_fReference(0.0f)
{}

DitherState::DitherState() : m_bEnabled(false) {}

FogState::FogState()
    : m_bEnabled(false), m_fStart(0.0f), m_fEnd(1.0f), m_fDensity(1.0f), m_kColor(Color::BLACK),
      m_iDensityFunction(DF_LINEAR), m_iPerPixel(0)
{}

MaterialState::MaterialState()
    : m_kEmissive(0.0f, 0.0f, 0.0f), m_kAmbient(0.2f, 0.2f, 0.2f), m_kDiffuse(0.8f, 0.8f, 0.8f),
      m_kSpecular(1.0f, 1.0f, 1.0f), m_fShininess(10.0f)
{}

ShadeState::ShadeState() : m_iShadeMode(SM_SMOOTH) {}

WireframeState::WireframeState() : m_bEnabled(false) {}

// Comparison 3 is less-equal, so geometry drawn again at the same depth still passes.
ZBufferState::ZBufferState() : m_bEnabled(true), m_bWritable(true), m_iCompare(3) {}

// ---- the default instances

AlphaState* AlphaState::ms_spkDefault = nullptr;
DitherState* DitherState::ms_spkDefault = nullptr;
FogState* FogState::ms_spkDefault = nullptr;
LightState* LightState::ms_spkDefault = nullptr;
MaterialState* MaterialState::ms_spkDefault = nullptr;
ShadeState* ShadeState::ms_spkDefault = nullptr;
TextureState* TextureState::ms_spkDefault = nullptr;
WireframeState* WireframeState::ms_spkDefault = nullptr;
ZBufferState* ZBufferState::ms_spkDefault = nullptr;

namespace
{
RenderState* s_apkDefaultTable[RSTATE_Count] = {};

// The defaults live for the whole run and are never destroyed: static
// storage, constructed in place.
template <class T>
T* MakeDefault()
{
    // Each T gets its own buffer. Being raw bytes, it has no destructor to run at exit, so the
    // state inside outlives s_kDefaultStates.
    alignas(T) static unsigned char s_aucStorage[sizeof(T)];
    T* pkState = new (s_aucStorage) T;
    s_apkDefaultTable[pkState->GetStateType()] = pkState;
    return pkState;
}

struct DefaultStates
{
    DefaultStates()
    {
        AlphaState::ms_spkDefault = MakeDefault<AlphaState>();
        DitherState::ms_spkDefault = MakeDefault<DitherState>();
        FogState::ms_spkDefault = MakeDefault<FogState>();
        LightState::ms_spkDefault = MakeDefault<LightState>();
        MaterialState::ms_spkDefault = MakeDefault<MaterialState>();
        ShadeState::ms_spkDefault = MakeDefault<ShadeState>();
        TextureState::ms_spkDefault = MakeDefault<TextureState>();
        WireframeState::ms_spkDefault = MakeDefault<WireframeState>();
        ZBufferState::ms_spkDefault = MakeDefault<ZBufferState>();
    }
    // Clears the typed pointers only; the objects and their table entries stay in place.
    ~DefaultStates()
    {
        AlphaState::ms_spkDefault = nullptr;
        DitherState::ms_spkDefault = nullptr;
        FogState::ms_spkDefault = nullptr;
        LightState::ms_spkDefault = nullptr;
        MaterialState::ms_spkDefault = nullptr;
        ShadeState::ms_spkDefault = nullptr;
        TextureState::ms_spkDefault = nullptr;
        WireframeState::ms_spkDefault = nullptr;
        ZBufferState::ms_spkDefault = nullptr;
    }
} s_kDefaultStates;
} // namespace

// Hands out the live table, not a copy: a write through the result changes it for later callers.
RenderState** RenderState::DefaultStateTable()
{
    return s_apkDefaultTable;
}
