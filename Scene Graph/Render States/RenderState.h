#pragma once

#include "Scene Graph/Support/Color.h"
#include "core/object.h"

// The kind of a render state; also the index into every nine-entry state array.
enum RenderStateType
{
    RSTATE_Alpha = 0,
    RSTATE_Dither = 1,
    RSTATE_Fog = 2,
    RSTATE_Light = 3,
    RSTATE_Material = 4,
    RSTATE_Shade = 5,
    RSTATE_Texture = 6,
    RSTATE_Wireframe = 7,
    RSTATE_ZBuffer = 8,
    RSTATE_Count = 9
};

// The settings of one area of the fixed-function pipeline. Each kind has one
// default instance, built at start-up and kept for the whole run.
class RenderState : public CObject
{
public:
    virtual ~RenderState() = default;
    virtual RenderStateType GetStateType() const = 0;

    // The nine default instances, indexed by RenderStateType.
    static RenderState** DefaultStateTable();
};

// Factor indices: source 0..8 (zero, one, dest colour, inv dest colour, src
// alpha, inv src alpha, dest alpha, inv dest alpha, src alpha saturated);
// destination 0..7 (zero, one, src colour, inv src colour, src alpha, inv src
// alpha, dest alpha, inv dest alpha). Comparisons 0..7: never, less, equal,
// less-equal, greater, not equal, greater-equal, always.
class AlphaState : public RenderState
{
public:
    AlphaState();
    RenderStateType GetStateType() const override { return RSTATE_Alpha; }

    bool GetBlendEnabled() const { return m_bBlendEnabled; }
    int GetSrcBlend() const { return m_iSrcBlend; }
    int GetDstBlend() const { return m_iDstBlend; }
    bool GetTestEnabled() const { return m_bTestEnabled; }
    int GetTestFunction() const { return m_iTestFunction; }
    float GetReference() const { return m_fReference; }

    bool m_bBlendEnabled;
    int m_iSrcBlend;
    int m_iDstBlend;
    bool m_bTestEnabled;
    int m_iTestFunction;
    float m_fReference; // 0 to 1

    static AlphaState* ms_spkDefault;
};

class DitherState : public RenderState
{
public:
    DitherState();
    RenderStateType GetStateType() const override { return RSTATE_Dither; }

    bool GetEnabled() const { return m_bEnabled; }

    bool m_bEnabled;

    static DitherState* ms_spkDefault;
};

class FogState : public RenderState
{
public:
    enum
    {
        DF_LINEAR = 0,
        DF_EXP = 1,
        DF_EXPSQR = 2
    };

    FogState();
    RenderStateType GetStateType() const override { return RSTATE_Fog; }

    bool GetEnabled() const { return m_bEnabled; }
    float GetStart() const { return m_fStart; }
    float GetEnd() const { return m_fEnd; }
    float GetDensity() const { return m_fDensity; }
    const Color& GetColor() const { return m_kColor; }
    int GetDensityFunction() const { return m_iDensityFunction; }
    int GetPerPixel() const { return m_iPerPixel; }

    bool m_bEnabled;
    float m_fStart;
    float m_fEnd;
    float m_fDensity;
    Color m_kColor;
    int m_iDensityFunction;
    int m_iPerPixel; // 0: per vertex

    static FogState* ms_spkDefault;
};

class MaterialState : public RenderState
{
public:
    MaterialState();
    RenderStateType GetStateType() const override { return RSTATE_Material; }

    const Color& GetEmissive() const { return m_kEmissive; }
    const Color& GetAmbient() const { return m_kAmbient; }
    const Color& GetDiffuse() const { return m_kDiffuse; }
    const Color& GetSpecular() const { return m_kSpecular; }
    float GetShininess() const { return m_fShininess; }

    Color m_kEmissive;
    Color m_kAmbient;
    Color m_kDiffuse;
    Color m_kSpecular;
    float m_fShininess;

    static MaterialState* ms_spkDefault;
};

class ShadeState : public RenderState
{
public:
    enum
    {
        SM_FLAT = 0,
        SM_SMOOTH = 1
    };

    ShadeState();
    RenderStateType GetStateType() const override { return RSTATE_Shade; }

    int GetShadeMode() const { return m_iShadeMode; }

    int m_iShadeMode;

    static ShadeState* ms_spkDefault;
};

class WireframeState : public RenderState
{
public:
    WireframeState();
    RenderStateType GetStateType() const override { return RSTATE_Wireframe; }

    bool GetEnabled() const { return m_bEnabled; }

    bool m_bEnabled;

    static WireframeState* ms_spkDefault;
};

class ZBufferState : public RenderState
{
public:
    ZBufferState();
    RenderStateType GetStateType() const override { return RSTATE_ZBuffer; }

    bool GetEnabled() const { return m_bEnabled; }
    bool GetWritable() const { return m_bWritable; }
    int GetCompare() const { return m_iCompare; }

    bool m_bEnabled;  // depth test
    bool m_bWritable; // depth writes
    int m_iCompare;

    static ZBufferState* ms_spkDefault;
};
