/*
 * Translates the scene graph's render state objects into Direct3D 9 device calls, one function per
 * kind of state. Enumerated settings are indices into the tables at the top and go through Lookup,
 * which holds back the device call when an index is out of range. Colours and floats are converted
 * to the DWORD forms the device takes. The functions can be called in any order and keep nothing
 * between calls except the wireframe flag. Both pointers passed in must be valid.
 */
#include "Scene Graph/Render States/D3DStateAppliers.h"

#include <windows.h>

#include <cmath>
#include <cstring>

namespace
{
// The position of each entry is the setting's number, so the order must match the values the state
// objects return. Source and destination differ at 2 and 3: source 2 is DESTCOLOR, destination 2
// is SRCCOLOR. Only the source table has a ninth entry, SRCALPHASAT.
const D3DBLEND s_aeSrcBlend[] = {
    D3DBLEND_ZERO,        D3DBLEND_ONE,       D3DBLEND_DESTCOLOR,    D3DBLEND_INVDESTCOLOR, D3DBLEND_SRCALPHA,
    D3DBLEND_INVSRCALPHA, D3DBLEND_DESTALPHA, D3DBLEND_INVDESTALPHA, D3DBLEND_SRCALPHASAT,
};
const D3DBLEND s_aeDstBlend[] = {
    D3DBLEND_ZERO,     D3DBLEND_ONE,         D3DBLEND_SRCCOLOR,  D3DBLEND_INVSRCCOLOR,
    D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLEND_DESTALPHA, D3DBLEND_INVDESTALPHA,
};
// Shared by the alpha test and the depth test, so a change of order affects both.
const D3DCMPFUNC s_aeCompare[] = {
    D3DCMP_NEVER,   D3DCMP_LESS,     D3DCMP_EQUAL,        D3DCMP_LESSEQUAL,
    D3DCMP_GREATER, D3DCMP_NOTEQUAL, D3DCMP_GREATEREQUAL, D3DCMP_ALWAYS,
};
const D3DFOGMODE s_aeFog[] = {D3DFOG_LINEAR, D3DFOG_EXP, D3DFOG_EXP2};
const D3DTEXTUREOP s_aeApply[] = {D3DTOP_SELECTARG1, D3DTOP_ADD, D3DTOP_MODULATE, D3DTOP_BLENDTEXTUREALPHA};
const D3DTEXTUREFILTERTYPE s_aeFilter[] = {
    D3DTEXF_NONE, D3DTEXF_POINT, D3DTEXF_LINEAR, D3DTEXF_ANISOTROPIC, D3DTEXF_PYRAMIDALQUAD, D3DTEXF_GAUSSIANQUAD,
};
const D3DTEXTUREFILTERTYPE s_aeMipmap[] = {D3DTEXF_NONE, D3DTEXF_POINT, D3DTEXF_LINEAR};

// A table entry by index. An index outside the table is a programming error:
// reported, and the call that needed it is not made.
template <class E, size_t N>
bool Lookup(const E (&aeTable)[N], int iIndex, DWORD& ruiValue)
{
    // The sign is tested before the cast, since a negative index would turn into a huge size_t. On
    // failure ruiValue is left untouched, so callers may read it only after a true result.
    const bool bValid = iIndex >= 0 && static_cast<size_t>(iIndex) < N;
    ASSERT(bValid);
    if (bValid)
        ruiValue = static_cast<DWORD>(aeTable[iIndex]);
    return bValid;
}

// With a bad index the device simply keeps the value it had for this state.
void SetTableState(IDirect3DDevice9* pDevice, D3DRENDERSTATETYPE eState, const auto& aeTable, int iIndex)
{
    DWORD uiValue;
    if (Lookup(aeTable, iIndex, uiValue))
        pDevice->SetRenderState(eState, uiValue);
}

// SetRenderState takes only DWORDs, and Direct3D reads some of them back as floats. The bits are
// copied, not the value converted: 1.0f becomes 0x3F800000, not 1.
DWORD FloatBits(float fValue)
{
    DWORD uiBits;
    std::memcpy(&uiBits, &fValue, sizeof(uiBits));
    return uiBits;
}

// x 255 truncated toward zero, low 8 bits (without overflowing on wild values).
DWORD TruncatedByte(float fChannel)
{
    // 0.5 gives 127.5 and so 127. Values above 1 wrap instead of clamping: 1.5 gives 382, whose
    // low byte is 126.
    const float fScaled = fChannel * 255.0f;
    // Converting NaN, an infinity or anything beyond the int range to int is undefined in C++, so
    // these become 0 first.
    if (!std::isfinite(fScaled) || std::fabs(fScaled) >= 2147483648.0f)
        return 0;
    return static_cast<DWORD>(static_cast<int>(fScaled)) & 0xFF;
}

D3DCOLORVALUE ColorValue(const Color& rkColor)
{
    return D3DCOLORVALUE{rkColor.r, rkColor.g, rkColor.b, 1.0f};
}

// The device is in wireframe mode; lives for the whole run, through resets.
bool s_bWireframe = false;
} // namespace

// Alpha is fixed at 255. Red 1, green 0.5, blue 0 packs to 0xFFFF7F00.
DWORD D3DPackColor(const Color& rkColor)
{
    return 0xFF000000u | (TruncatedByte(rkColor.r) << 16) | (TruncatedByte(rkColor.g) << 8) | TruncatedByte(rkColor.b);
}

// Blending and testing are switched independently. The factors, function and reference of a
// disabled half are not sent, as the device ignores them until it is enabled again.
void D3DApplyAlphaState(IDirect3DDevice9* pDevice, const AlphaState* pkState)
{
    if (pkState->GetBlendEnabled())
    {
        pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        SetTableState(pDevice, D3DRS_SRCBLEND, s_aeSrcBlend, pkState->GetSrcBlend());
        SetTableState(pDevice, D3DRS_DESTBLEND, s_aeDstBlend, pkState->GetDstBlend());
    }
    else
    {
        pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    }

    if (pkState->GetTestEnabled())
    {
        pDevice->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
        SetTableState(pDevice, D3DRS_ALPHAFUNC, s_aeCompare, pkState->GetTestFunction());
        // The device compares against a 0 to 255 reference, so 0.5 becomes 127. Negative values
        // and NaN fail the first comparison below and give 0.
        const float fRef = pkState->GetReference() * 255.0f;
        // The reference is nominally 0 to 1; keep the conversion defined outside it.
        const DWORD uiRef = fRef > 0.0f ? (fRef < 4294967040.0f ? static_cast<DWORD>(fRef) : 0xFFFFFF00u) : 0;
        pDevice->SetRenderState(D3DRS_ALPHAREF, uiRef);
    }
    else
    {
        pDevice->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    }
}

void D3DApplyDitherState(IDirect3DDevice9* pDevice, const DitherState* pkState)
{
    pDevice->SetRenderState(D3DRS_DITHERENABLE, pkState->GetEnabled() ? TRUE : FALSE);
}

void D3DApplyFogState(IDirect3DDevice9* pDevice, const FogState* pkState)
{
    if (!pkState->GetEnabled())
    {
        pDevice->SetRenderState(D3DRS_FOGENABLE, FALSE);
        return;
    }
    pDevice->SetRenderState(D3DRS_FOGENABLE, TRUE);
    pDevice->SetRenderState(D3DRS_FOGSTART, FloatBits(pkState->GetStart()));
    pDevice->SetRenderState(D3DRS_FOGEND, FloatBits(pkState->GetEnd()));
    pDevice->SetRenderState(D3DRS_FOGCOLOR, D3DPackColor(pkState->GetColor()));
    pDevice->SetRenderState(D3DRS_FOGDENSITY, FloatBits(pkState->GetDensity()));
    // Direct3D can compute fog per vertex or per pixel (table fog). The mode not chosen is set to
    // NONE so that a choice left by an earlier state does not stay active beside it.
    if (pkState->GetPerPixel() == 0)
    {
        SetTableState(pDevice, D3DRS_FOGVERTEXMODE, s_aeFog, pkState->GetDensityFunction());
        pDevice->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
    }
    else
    {
        pDevice->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_NONE);
        SetTableState(pDevice, D3DRS_FOGTABLEMODE, s_aeFog, pkState->GetDensityFunction());
    }
}

// A light's index in the state is also its device slot. Ambient lights are summed into the global
// ambient colour, while other types carry their ambient term in their own record.
void D3DApplyLightState(IDirect3DDevice9* pDevice, const LightState* pkState)
{
    const unsigned int uiCount = pkState->LightCount();
    if (uiCount == 0)
    {
        pDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
        return;
    }
    pDevice->SetRenderState(D3DRS_LIGHTING, TRUE);

    Color kAmbientSum(0.0f, 0.0f, 0.0f);
    for (unsigned int i = 0; i < uiCount; ++i)
    {
        const Light* pkLight = pkState->LightAt(i);
        if (!pkLight)
            continue;
        pDevice->LightEnable(i, TRUE);

        D3DLIGHT9 kRecord;
        // Fields that a light type does not set below, such as the position of a directional
        // light, go to the device as zero.
        std::memset(&kRecord, 0, sizeof(kRecord));
        kRecord.Diffuse = ColorValue(pkLight->GetDiffuse());
        kRecord.Specular = ColorValue(pkLight->GetSpecular());
        kRecord.Ambient = ColorValue(pkLight->GetAmbient());
        if (pkLight->GetAttenuate())
        {
            kRecord.Attenuation0 = pkLight->GetConstantAttenuation();
            kRecord.Attenuation1 = pkLight->GetLinearAttenuation();
            kRecord.Attenuation2 = pkLight->GetQuadraticAttenuation();
        }
        else
        {
            // Direct3D divides intensity by A0 + A1 d + A2 d², so 1, 0, 0 gives a constant divisor
            // of 1 and no fading with distance.
            kRecord.Attenuation0 = 1.0f;
            kRecord.Attenuation1 = 0.0f;
            kRecord.Attenuation2 = 0.0f;
        }
        kRecord.Range = pkLight->GetRange();

        // The reported type decides the static_cast below, so GetLightType must agree with the
        // object's real class.
        switch (pkLight->GetLightType())
        {
        case LIGHT_Ambient:
            // Its share goes through D3DRS_AMBIENT; its own slot lights nothing.
            kAmbientSum.r += pkLight->GetAmbient().r;
            kAmbientSum.g += pkLight->GetAmbient().g;
            kAmbientSum.b += pkLight->GetAmbient().b;
            kRecord.Type = D3DLIGHT_DIRECTIONAL;
            kRecord.Diffuse = kRecord.Specular = kRecord.Ambient = D3DCOLORVALUE{0.0f, 0.0f, 0.0f, 1.0f};
            // Direct3D wants a non-zero direction for a directional light, even though this one is
            // black.
            kRecord.Direction = D3DVECTOR{0.0f, 0.0f, 1.0f};
            break;
        case LIGHT_Directional:
            kRecord.Type = D3DLIGHT_DIRECTIONAL;
            kRecord.Direction = static_cast<const DirectionalLight*>(pkLight)->GetDirection();
            break;
        case LIGHT_Point:
            kRecord.Type = D3DLIGHT_POINT;
            kRecord.Position = static_cast<const PointLight*>(pkLight)->GetPosition();
            break;
        case LIGHT_Spot:
        {
            const SpotLight* pkSpot = static_cast<const SpotLight*>(pkLight);
            kRecord.Type = D3DLIGHT_SPOT;
            kRecord.Position = pkSpot->GetPosition();
            kRecord.Direction = pkSpot->GetDirection();
            // The angles are passed on unconverted. Direct3D takes them as full cone angles in
            // radians, with Theta no larger than Phi.
            kRecord.Theta = pkSpot->GetInnerAngle();
            kRecord.Phi = pkSpot->GetOuterAngle();
            kRecord.Falloff = pkSpot->GetFalloff();
            break;
        }
        }
        pDevice->SetLight(i, &kRecord);
    }
    // Written even when no ambient light was found, which resets the global ambient to black
    // instead of leaving an earlier sum in force.
    pDevice->SetRenderState(D3DRS_AMBIENT, D3DPackColor(kAmbientSum));
}

void D3DApplyMaterialState(IDirect3DDevice9* pDevice, const MaterialState* pkState)
{
    // Not cleared first, because the five assignments cover the whole structure. A member left out
    // here would reach the device with an indeterminate value.
    D3DMATERIAL9 kMaterial;
    kMaterial.Diffuse = ColorValue(pkState->GetDiffuse());
    kMaterial.Ambient = ColorValue(pkState->GetAmbient());
    kMaterial.Specular = ColorValue(pkState->GetSpecular());
    kMaterial.Emissive = ColorValue(pkState->GetEmissive());
    kMaterial.Power = pkState->GetShininess();
    pDevice->SetMaterial(&kMaterial);
}

void D3DApplyShadeState(IDirect3DDevice9* pDevice, const ShadeState* pkState)
{
    // Any mode other than SM_FLAT is drawn with Gouraud shading.
    pDevice->SetRenderState(D3DRS_SHADEMODE,
                            pkState->GetShadeMode() == ShadeState::SM_FLAT ? D3DSHADE_FLAT : D3DSHADE_GOURAUD);
}

void D3DApplyTextureState(IDirect3DDevice9* pDevice, const TextureState* pkState)
{
    if (pkState->TextureCount() == 0)
    {
        // Disabling stage 0 also ends the stages after it, so this one call turns texturing off.
        pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
        return;
    }
    // Runs over every slot, not up to TextureCount, because null slots may lie between used ones.
    // The slot number is both the texture stage and the sampler.
    for (unsigned int i = 0; i < TextureState::MAX_TEXTURES; ++i)
    {
        const Texture* pkTexture = pkState->TextureAt(i);
        if (!pkTexture)
            continue;

        DWORD uiValue;
        if (Lookup(s_aeApply, pkTexture->GetApplyMode(), uiValue))
            pDevice->SetTextureStageState(i, D3DTSS_COLOROP, uiValue);

        // The mode packs two choices: 2 and 3 wrap U, odd values wrap V. So 1 clamps U and wraps
        // V, and 2 does the reverse. Other values leave the sampler's addressing as it was.
        const int iAddress = pkTexture->GetAddressMode();
        if (iAddress >= 0 && iAddress <= 3)
        {
            pDevice->SetSamplerState(i, D3DSAMP_ADDRESSU, iAddress < 2 ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP);
            pDevice->SetSamplerState(i, D3DSAMP_ADDRESSV, iAddress % 2 == 0 ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP);
        }

        if (Lookup(s_aeFilter, pkTexture->GetFilter(), uiValue))
        {
            pDevice->SetSamplerState(i, D3DSAMP_MAGFILTER, uiValue);
            pDevice->SetSamplerState(i, D3DSAMP_MINFILTER, uiValue);
        }
        if (Lookup(s_aeMipmap, pkTexture->GetMipmap(), uiValue))
            pDevice->SetSamplerState(i, D3DSAMP_MIPFILTER, uiValue);

        pDevice->SetTexture(i, pkTexture->GetDeviceTexture());
    }
}

void D3DApplyWireframeState(IDirect3DDevice9* pDevice, const WireframeState* pkState)
{
    // Only a change of mode reaches the device. This relies on s_bWireframe matching the device's
    // fill mode, so code that sets D3DRS_FILLMODE elsewhere must keep the flag in step.
    if (s_bWireframe && !pkState->GetEnabled())
    {
        pDevice->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
        s_bWireframe = false;
    }
    else if (!s_bWireframe && pkState->GetEnabled())
    {
        pDevice->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
        s_bWireframe = true;
    }
}

void D3DApplyZBufferState(IDirect3DDevice9* pDevice, const ZBufferState* pkState)
{
    if (pkState->GetEnabled())
    {
        pDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        SetTableState(pDevice, D3DRS_ZFUNC, s_aeCompare, pkState->GetCompare());
    }
    else
    {
        pDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        pDevice->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    }
    // Sent in both cases, but Direct3D writes no depth while ZENABLE is off, so the flag matters
    // only with the buffer enabled. Enabled and not writable tests against the stored depth
    // without changing it.
    pDevice->SetRenderState(D3DRS_ZWRITEENABLE, pkState->GetWritable() ? TRUE : FALSE);
}
