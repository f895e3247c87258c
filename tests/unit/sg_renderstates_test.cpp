/*
 * Runs the Direct3D state appliers against a recording device and checks what reaches it. A test
 * sets fields on a state object, passes it to its applier and then reads two things: the device's
 * text log, which gives the calls and their order, and the device's copy of its state, which gives
 * the contents of structures that the log merely names. Clearing the log keeps that copied state,
 * so one test can follow several applications in a row. Assertions raised by the engine classes
 * are recorded by the test support and compared as text.
 */
#include "Scene Graph/Render States/D3DStateAppliers.h"
#include "Scene Graph/Render States/LightState.h"
#include "Scene Graph/Render States/RenderState.h"
#include "Scene Graph/Render States/TextureState.h"
#include "Scene Graph/Renderer.h"
#include "core/database.h"
#include "support/core_services.h"
#include "support/recording_device.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using Log = std::vector<std::string>;

// Builds the text under which the recording device logs a render state: RS("D3DRS_ALPHAREF", 127)
// gives SetRenderState(D3DRS_ALPHAREF,127). The value is printed as an unsigned decimal, so a
// change to the device's log format has to be repeated here.
std::string RS(const char* name, DWORD value)
{
    return std::string("SetRenderState(") + name + "," + std::to_string(value) + ")";
}

class SgRenderStatesTest : public ::testing::Test
{
protected:
    // Declared ahead of the device, so it is constructed before it and destroyed after it.
    TestCoreServices core;
    // Copies the expression text of the recorded assertions in order and leaves the record as it
    // is. A test interested in later assertions alone has to call CrtClearAssertions first.
    std::vector<std::string> AssertedExpressions() const
    {
        std::vector<std::string> out;
        for (const AssertionRecord& r : CrtAssertions())
            out.push_back(r.expression);
        return out;
    }
    RecordingDevice device;
};

// A renderer whose appliers are the Direct3D ones, on the recording device.
class SgApplyingRenderer : public CRenderer
{
public:
    // Keeps a plain pointer and takes no reference, so the device must outlive the renderer.
    explicit SgApplyingRenderer(IDirect3DDevice9* pDevice) : m_pDevice(pDevice) {}
    // The drawing calls succeed without touching the device, so they add nothing to the log that a
    // test compares.
    HRESULT ClearTarget() override { return S_OK; }
    HRESULT PresentFrame() override { return S_OK; }
    HRESULT ClearDepth() override { return S_OK; }
    HRESULT ClearTargetAndDepth() override { return S_OK; }
    HRESULT BatchTile(Tile*) override { return S_OK; }
    void ApplyAlphaState(AlphaState* p) override { D3DApplyAlphaState(m_pDevice, p); }
    void ApplyDitherState(DitherState* p) override { D3DApplyDitherState(m_pDevice, p); }
    void ApplyFogState(FogState* p) override { D3DApplyFogState(m_pDevice, p); }
    void ApplyLightState(LightState* p) override { D3DApplyLightState(m_pDevice, p); }
    void ApplyMaterialState(MaterialState* p) override { D3DApplyMaterialState(m_pDevice, p); }
    void ApplyShadeState(ShadeState* p) override { D3DApplyShadeState(m_pDevice, p); }
    void ApplyTextureState(TextureState* p) override { D3DApplyTextureState(m_pDevice, p); }
    void ApplyWireframeState(WireframeState* p) override { D3DApplyWireframeState(m_pDevice, p); }
    void ApplyZBufferState(ZBufferState* p) override { D3DApplyZBufferState(m_pDevice, p); }

private:
    IDirect3DDevice9* m_pDevice;
};
} // namespace

TEST_F(SgRenderStatesTest, DefaultTableHoldsTheNineDefaultsByType)
{
    RenderState** apkTable = RenderState::DefaultStateTable();
    // The table is indexed by state type, so entry i must report type i. The null check is an
    // ASSERT because the next line dereferences the entry.
    for (int i = 0; i < RSTATE_Count; ++i)
    {
        ASSERT_NE(nullptr, apkTable[i]);
        EXPECT_EQ(i, apkTable[i]->GetStateType());
    }
    // Compares addresses, not contents: the table has to point at the shared default objects
    // themselves.
    EXPECT_EQ(AlphaState::ms_spkDefault, apkTable[RSTATE_Alpha]);
    EXPECT_EQ(LightState::ms_spkDefault, apkTable[RSTATE_Light]);
    EXPECT_EQ(ZBufferState::ms_spkDefault, apkTable[RSTATE_ZBuffer]);
    EXPECT_EQ(0u, LightState::ms_spkDefault->LightCount());
    EXPECT_EQ(0u, TextureState::ms_spkDefault->TextureCount());
}

TEST_F(SgRenderStatesTest, DefaultStatesSendExactlyTheDefaultDeviceCalls)
{
    SgApplyingRenderer renderer(&device);
    renderer.ApplyDefaultStates();
    // The order is that of the state types, alpha first and z-buffer last. A disabled state sends
    // just its enable flag, so blend factors, fog range and lights are absent here.
    const Log expected = {
        RS("D3DRS_ALPHABLENDENABLE", 0),
        RS("D3DRS_ALPHATESTENABLE", 0),
        RS("D3DRS_DITHERENABLE", 0),
        RS("D3DRS_FOGENABLE", 0),
        RS("D3DRS_LIGHTING", 0),
        "SetMaterial",
        RS("D3DRS_SHADEMODE", D3DSHADE_GOURAUD),
        "SetTextureStageState(0,D3DTSS_COLOROP," + std::to_string(D3DTOP_DISABLE) + ")",
        // no fill-mode call
        RS("D3DRS_ZENABLE", D3DZB_TRUE),
        RS("D3DRS_ZFUNC", D3DCMP_LESSEQUAL),
        RS("D3DRS_ZWRITEENABLE", 1),
    };
    // Compares the whole log, so an extra, missing or reordered call fails as well as a wrong
    // value.
    EXPECT_EQ(expected, device.log);

    // The log has only the name SetMaterial, so the colours are read from the structure the device
    // kept.
    const D3DMATERIAL9& m = device.state.material;
    EXPECT_FLOAT_EQ(0.8f, m.Diffuse.r);
    EXPECT_FLOAT_EQ(0.8f, m.Diffuse.b);
    EXPECT_FLOAT_EQ(0.2f, m.Ambient.g);
    EXPECT_FLOAT_EQ(1.0f, m.Specular.r);
    EXPECT_FLOAT_EQ(0.0f, m.Emissive.r);
    for (const D3DCOLORVALUE* c : {&m.Diffuse, &m.Ambient, &m.Specular, &m.Emissive})
        EXPECT_FLOAT_EQ(1.0f, c->a);
    EXPECT_FLOAT_EQ(10.0f, m.Power);
}

TEST_F(SgRenderStatesTest, AlphaApplierSendsFactorsAndReferenceOnlyWhenOn)
{
    // Blend factors and test function keep their constructor values, so the first expected list
    // also pins those defaults: source alpha, inverse source alpha and "always".
    AlphaState alpha;
    alpha.m_bBlendEnabled = true;
    alpha.m_bTestEnabled = true;
    alpha.m_fReference = 0.5f;
    D3DApplyAlphaState(&device, &alpha);
    // The reference is scaled to 0..255 and truncated: 0.5 * 255 = 127.5 is sent as 127.
    const Log expected = {
        RS("D3DRS_ALPHABLENDENABLE", 1),
        RS("D3DRS_SRCBLEND", D3DBLEND_SRCALPHA),
        RS("D3DRS_DESTBLEND", D3DBLEND_INVSRCALPHA),
        RS("D3DRS_ALPHATESTENABLE", 1),
        RS("D3DRS_ALPHAFUNC", D3DCMP_ALWAYS),
        RS("D3DRS_ALPHAREF", 127),
    };
    EXPECT_EQ(expected, device.log);

    // The two tables differ at index 2: destination colour vs source colour.
    struct Case
    {
        // The first three are the engine's own indices, the last four the Direct3D values they
        // must turn into. The row with 0.999 again tells truncation from rounding: 254.745 must
        // arrive as 254.
        int src, dst, func;
        float ref;
        DWORD srcValue, dstValue, funcValue, refValue;
    } cases[] = {
        {2, 2, 4, 1.0f, D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR, D3DCMP_GREATER, 255},
        {8, 7, 0, 0.0f, D3DBLEND_SRCALPHASAT, D3DBLEND_INVDESTALPHA, D3DCMP_NEVER, 0},
        {3, 3, 5, 0.999f, D3DBLEND_INVDESTCOLOR, D3DBLEND_INVSRCCOLOR, D3DCMP_NOTEQUAL, 254},
    };
    for (const Case& c : cases)
    {
        device.ClearLog();
        alpha.m_iSrcBlend = c.src;
        alpha.m_iDstBlend = c.dst;
        alpha.m_iTestFunction = c.func;
        alpha.m_fReference = c.ref;
        D3DApplyAlphaState(&device, &alpha);
        // With blending and testing both on there are six calls, so the fixed positions below
        // hold: 1 and 2 are the factors, 4 and 5 the function and reference. A shorter log must
        // stop the test before it is indexed.
        ASSERT_EQ(6u, device.log.size());
        EXPECT_EQ(RS("D3DRS_SRCBLEND", c.srcValue), device.log[1]);
        EXPECT_EQ(RS("D3DRS_DESTBLEND", c.dstValue), device.log[2]);
        EXPECT_EQ(RS("D3DRS_ALPHAFUNC", c.funcValue), device.log[4]);
        EXPECT_EQ(RS("D3DRS_ALPHAREF", c.refValue), device.log[5]);
    }
    EXPECT_TRUE(CrtAssertions().empty());
}

TEST_F(SgRenderStatesTest, FogApplierPacksColourAndOrdersTheModes)
{
    FogState fog;
    fog.m_bEnabled = true;
    fog.m_fStart = 2.0f;
    fog.m_fEnd = 50.0f;
    fog.m_fDensity = 0.25f;
    fog.m_kColor = Color(1.0f, 0.5f, 0.0f);
    fog.m_iDensityFunction = FogState::DF_EXPSQR;
    D3DApplyFogState(&device, &fog);
    // Direct3D takes float render states as their bit pattern in a DWORD. A cast would convert the
    // number instead: 2.0f has to arrive as 0x40000000, not as 2. Copying the bytes avoids reading
    // a float through a DWORD pointer.
    auto bits = [](float f) {
        DWORD d;
        std::memcpy(&d, &f, 4);
        return d;
    };
    // Both fog modes are sent, and the one not in use is set to none, so a mode left from an
    // earlier state cannot stay active beside the new one. The colour is packed as alpha, red,
    // green, blue: 0.5 * 255 truncates to 127, which is the 7F.
    const Log perVertex = {
        RS("D3DRS_FOGENABLE", 1),
        RS("D3DRS_FOGSTART", bits(2.0f)),
        RS("D3DRS_FOGEND", bits(50.0f)),
        RS("D3DRS_FOGCOLOR", 0xFFFF7F00u),
        RS("D3DRS_FOGDENSITY", bits(0.25f)),
        RS("D3DRS_FOGVERTEXMODE", D3DFOG_EXP2),
        RS("D3DRS_FOGTABLEMODE", D3DFOG_NONE),
    };
    EXPECT_EQ(perVertex, device.log);

    device.ClearLog();
    // Per-pixel fog moves the mode from the vertex to the table render state, and density function
    // 0 is the linear one.
    fog.m_iPerPixel = 1;
    fog.m_iDensityFunction = 0;
    D3DApplyFogState(&device, &fog);
    ASSERT_EQ(7u, device.log.size());
    EXPECT_EQ(RS("D3DRS_FOGVERTEXMODE", D3DFOG_NONE), device.log[5]);
    EXPECT_EQ(RS("D3DRS_FOGTABLEMODE", D3DFOG_LINEAR), device.log[6]);

    // Checks the packing helper directly. Alpha comes out as FF even for black.
    EXPECT_EQ(0xFFFF7F00u, D3DPackColor(Color(1.0f, 0.5f, 0.0f)));
    EXPECT_EQ(0xFF000000u, D3DPackColor(Color::BLACK));
    EXPECT_EQ(0xFFFFFFFFu, D3DPackColor(Color::WHITE));
}

TEST_F(SgRenderStatesTest, LightApplierSendsEachLightThenTheAmbientSum)
{
    LightState lights;
    // AddLight returns the slot it used, and that slot is the light's index on the device. The
    // checks on device lights 0, 1 and 2 below rely on it.
    ASSERT_EQ(0u, lights.AddLight(new DirectionalLight));
    PointLight* point = new PointLight;
    point->m_vPosition = D3DXVECTOR3(4, 5, 6);
    point->m_kDiffuse = Color(0.5f, 0.25f, 0.125f);
    point->m_fConstantAttenuation = 0.5f;
    point->m_fLinearAttenuation = 0.1f;
    point->m_fQuadraticAttenuation = 0.01f;
    point->m_fRange = 12.0f;
    ASSERT_EQ(1u, lights.AddLight(point));
    // Has a linear factor but attenuation switched off. The applier must then ignore the 0.7 and
    // send constant 1, linear 0 and quadratic 0.
    PointLight* unattenuated = new PointLight;
    unattenuated->m_fLinearAttenuation = 0.7f;
    unattenuated->m_bAttenuate = false;
    ASSERT_EQ(2u, lights.AddLight(unattenuated));

    D3DApplyLightState(&device, &lights);
    // A light is enabled and then filled, slot by slot. The ambient render state goes out once,
    // after the last light; it is opaque black here although device light 0 has a white Ambient,
    // so the two do not carry the same value.
    const Log expected = {
        RS("D3DRS_LIGHTING", 1), "LightEnable(0,1)", "SetLight(0)", "LightEnable(1,1)",
        "SetLight(1)",           "LightEnable(2,1)", "SetLight(2)", RS("D3DRS_AMBIENT", 0xFF000000u),
    };
    EXPECT_EQ(expected, device.log);

    // The directional light was added untouched, so these are its defaults. The direction has a
    // length of about 1.14, which shows that it is not normalised on the way to the device.
    const D3DLIGHT9& d = device.state.lights[0];
    EXPECT_EQ(D3DLIGHT_DIRECTIONAL, d.Type);
    EXPECT_FLOAT_EQ(-0.2f, d.Direction.x);
    EXPECT_FLOAT_EQ(-1.0f, d.Direction.y);
    EXPECT_FLOAT_EQ(0.5f, d.Direction.z);
    EXPECT_FLOAT_EQ(1000.0f, d.Range);
    EXPECT_FLOAT_EQ(1.0f, d.Attenuation0);
    EXPECT_FLOAT_EQ(0.0f, d.Attenuation1);
    EXPECT_FLOAT_EQ(0.0f, d.Attenuation2);
    for (const D3DCOLORVALUE* c : {&d.Diffuse, &d.Specular, &d.Ambient})
    {
        EXPECT_FLOAT_EQ(1.0f, c->r);
        EXPECT_FLOAT_EQ(1.0f, c->g);
        EXPECT_FLOAT_EQ(1.0f, c->b);
        EXPECT_FLOAT_EQ(1.0f, c->a);
    }

    // The point light's own numbers all differ, so two factors swapped by the applier would show
    // up.
    const D3DLIGHT9& p = device.state.lights[1];
    EXPECT_EQ(D3DLIGHT_POINT, p.Type);
    EXPECT_FLOAT_EQ(5.0f, p.Position.y);
    EXPECT_FLOAT_EQ(0.25f, p.Diffuse.g);
    EXPECT_FLOAT_EQ(1.0f, p.Diffuse.a);
    EXPECT_FLOAT_EQ(12.0f, p.Range);
    EXPECT_FLOAT_EQ(0.5f, p.Attenuation0);
    EXPECT_FLOAT_EQ(0.1f, p.Attenuation1);
    EXPECT_FLOAT_EQ(0.01f, p.Attenuation2);

    const D3DLIGHT9& u = device.state.lights[2];
    EXPECT_FLOAT_EQ(1.0f, u.Attenuation0);
    EXPECT_FLOAT_EQ(0.0f, u.Attenuation1);
    EXPECT_FLOAT_EQ(0.0f, u.Attenuation2);
}

TEST_F(SgRenderStatesTest, SpotLightFillsItsCone)
{
    LightState lights;
    SpotLight* spot = new SpotLight;
    // The inner angle must arrive as Theta and the outer as Phi. Direct3D expects Theta to lie
    // between 0 and Phi, so swapping the two would give an invalid cone.
    spot->SetInnerAngle(0.3f);
    spot->SetOuterAngle(0.6f);
    spot->m_vPosition = D3DXVECTOR3(1, 2, 3);
    lights.AddLight(spot);
    D3DApplyLightState(&device, &lights);
    const D3DLIGHT9& s = device.state.lights[0];
    EXPECT_EQ(D3DLIGHT_SPOT, s.Type);
    EXPECT_FLOAT_EQ(3.0f, s.Position.z);
    EXPECT_FLOAT_EQ(1.0f, s.Direction.z);
    EXPECT_FLOAT_EQ(0.3f, s.Theta);
    EXPECT_FLOAT_EQ(0.6f, s.Phi);
    EXPECT_FLOAT_EQ(1.0f, s.Falloff);
}

// The applier touches the device lights below the state's light count and no others. After five
// lights and then three, slots 0 to 2 are overwritten, while 3 and 4 keep the earlier point lights
// and stay enabled.
TEST_F(SgRenderStatesTest, FewerLightsLeaveTheExtraDeviceLightsOn)
{
    LightState five, three;
    for (int i = 0; i < 5; ++i)
    {
        PointLight* l = new PointLight;
        // The x coordinate equals the slot, so the 4.0 read back below identifies the fifth light
        // of the first state.
        l->m_vPosition = D3DXVECTOR3(static_cast<float>(i), 0, 0);
        five.AddLight(l);
    }
    for (int i = 0; i < 3; ++i)
        three.AddLight(new DirectionalLight);
    D3DApplyLightState(&device, &five);
    // Empties the log but not the device's state, so the counts below cover the second application
    // and the light checks see the result of both.
    device.ClearLog();
    D3DApplyLightState(&device, &three);
    EXPECT_EQ(0u, device.Count("LightEnable(3,0)") + device.Count("LightEnable(4,0)"));
    EXPECT_EQ(0u, device.Count("SetLight(3)") + device.Count("SetLight(4)"));
    EXPECT_TRUE(device.state.lightEnabled[3]);
    EXPECT_TRUE(device.state.lightEnabled[4]);
    EXPECT_FLOAT_EQ(4.0f, device.state.lights[4].Position.x);
    EXPECT_EQ(D3DLIGHT_POINT, device.state.lights[3].Type);
    EXPECT_EQ(D3DLIGHT_DIRECTIONAL, device.state.lights[2].Type);
}

TEST_F(SgRenderStatesTest, AddLightRefusesNullDuplicatesAndANinth)
{
    LightState lights;
    // 8 is the refusal value: valid slots are 0 to 7. A null light raises the assertion "pkLight"
    // and a duplicate raises "false", while a full state refuses silently.
    EXPECT_EQ(8u, lights.AddLight(nullptr));
    DirectionalLight* first = new DirectionalLight;
    EXPECT_EQ(0u, lights.AddLight(first));
    EXPECT_EQ(8u, lights.AddLight(first));
    EXPECT_EQ((std::vector<std::string>{"pkLight", "false"}), AssertedExpressions());
    CrtClearAssertions();

    // Starts at 1 because the first light holds slot 0, and neither refused call above used up a
    // slot.
    for (unsigned int i = 1; i < 8; ++i)
        EXPECT_EQ(i, lights.AddLight(new PointLight));
    // Can live on the stack because the full state refuses it and keeps no pointer to it.
    PointLight ninth;
    EXPECT_EQ(8u, lights.AddLight(&ninth));
    EXPECT_TRUE(CrtAssertions().empty());
    EXPECT_EQ(8u, lights.LightCount());
    EXPECT_EQ(first, lights.LightAt(0));
    EXPECT_EQ(nullptr, lights.LightAt(8));
    EXPECT_EQ((std::vector<std::string>{"uiIndex < MAX_LIGHTS"}), AssertedExpressions());

    lights.DeleteAllLights();
    EXPECT_EQ(0u, lights.LightCount());
}

TEST_F(SgRenderStatesTest, TextureApplierSetsOnlyFilledStages)
{
    IDirect3DTexture9* pTex = nullptr;
    ASSERT_EQ(D3D_OK, device.CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &pTex, nullptr));
    TextureState textures;
    Texture* t = new Texture;
    t->SetDeviceTexture(pTex);
    // Stage 0 stays empty on purpose: the applier must skip it and still send stage 1 under its
    // own number.
    textures.SetTextureAt(1, t);
    device.ClearLog();
    D3DApplyTextureState(&device, &textures);
    const Log expected = {
        "SetTextureStageState(1,D3DTSS_COLOROP," + std::to_string(D3DTOP_MODULATE) + ")",
        "SetSamplerState(1,D3DSAMP_ADDRESSU," + std::to_string(D3DTADDRESS_CLAMP) + ")",
        "SetSamplerState(1,D3DSAMP_ADDRESSV," + std::to_string(D3DTADDRESS_CLAMP) + ")",
        "SetSamplerState(1,D3DSAMP_MAGFILTER," + std::to_string(D3DTEXF_LINEAR) + ")",
        "SetSamplerState(1,D3DSAMP_MINFILTER," + std::to_string(D3DTEXF_LINEAR) + ")",
        "SetSamplerState(1,D3DSAMP_MIPFILTER," + std::to_string(D3DTEXF_NONE) + ")",
        "SetTexture(1,tex#1)",
    };
    EXPECT_EQ(expected, device.log);

    // Address modes: u then v; any other value sends neither.
    struct Case
    {
        int mode;
        std::vector<DWORD> uv;
    } cases[] = {
        {1, {D3DTADDRESS_CLAMP, D3DTADDRESS_WRAP}},
        {2, {D3DTADDRESS_WRAP, D3DTADDRESS_CLAMP}},
        {3, {D3DTADDRESS_WRAP, D3DTADDRESS_WRAP}},
        {4, {}},
    };
    // The texture is changed through the test's pointer after it was put in the stage, and the
    // next application sees the change, so the state holds the pointer and not a copy.
    for (const Case& c : cases)
    {
        device.ClearLog();
        t->m_iAddressMode = c.mode;
        D3DApplyTextureState(&device, &textures);
        std::vector<DWORD> sent;
        // The prefix matches both the U and the V line. The number is what follows the last comma:
        // from "...ADDRESSU,3)" the text "3)" is cut, and stoul stops at the bracket.
        for (const std::string& line : device.Matching("SetSamplerState(1,D3DSAMP_ADDRESS"))
            sent.push_back(static_cast<DWORD>(std::stoul(line.substr(line.rfind(',') + 1))));
        EXPECT_EQ(c.uv, sent) << "mode " << c.mode;
    }

    device.ClearLog();
    // Back to a known address mode, since the last case used one that sends nothing. The other
    // three fields then leave their defaults together.
    t->m_iAddressMode = 0;
    t->m_iApplyMode = 3;
    t->m_iFilter = 5;
    t->m_iMipmap = 2;
    D3DApplyTextureState(&device, &textures);
    EXPECT_TRUE(
        device.Contains("SetTextureStageState(1,D3DTSS_COLOROP," + std::to_string(D3DTOP_BLENDTEXTUREALPHA) + ")"));
    EXPECT_TRUE(device.Contains("SetSamplerState(1,D3DSAMP_MINFILTER," + std::to_string(D3DTEXF_GAUSSIANQUAD) + ")"));
    EXPECT_TRUE(device.Contains("SetSamplerState(1,D3DSAMP_MIPFILTER," + std::to_string(D3DTEXF_LINEAR) + ")"));
    EXPECT_TRUE(device.Matching("SetTextureStageState(0,").empty());

    // Deleting the bindings leaves the device texture alone.
    textures.DeleteAllTextures();
    EXPECT_EQ(0u, textures.TextureCount());
    // A device holds a reference to a bound texture, so it is unbound first. Release returning 0
    // then shows that the test's reference was the last one and had not been given up by the
    // bindings.
    device.SetTexture(1, nullptr);
    EXPECT_EQ(0u, pTex->Release());
}

TEST_F(SgRenderStatesTest, TextureStageOutOfRangeIsReportedAndNotStored)
{
    TextureState textures;
    Texture t;
    // One assertion comes from storing and one from reading, hence two equal entries in the
    // expected list. The texture is not kept, so a local object will do.
    textures.SetTextureAt(8, &t);
    EXPECT_EQ(nullptr, textures.TextureAt(8));
    EXPECT_EQ(0u, textures.TextureCount());
    EXPECT_EQ((std::vector<std::string>{"uiIndex < MAX_TEXTURES", "uiIndex < MAX_TEXTURES"}), AssertedExpressions());
}

TEST_F(SgRenderStatesTest, ShadeAndZBufferAppliers)
{
    ShadeState shade;
    struct
    {
        // Values other than 0 and 1, negative ones included, fall back to Gouraud instead of
        // indexing outside a table.
        int mode;
        DWORD sent;
    } modes[] = {{0, D3DSHADE_FLAT}, {1, D3DSHADE_GOURAUD}, {7, D3DSHADE_GOURAUD}, {-1, D3DSHADE_GOURAUD}};
    for (const auto& m : modes)
    {
        device.ClearLog();
        shade.m_iShadeMode = m.mode;
        D3DApplyShadeState(&device, &shade);
        EXPECT_EQ((Log{RS("D3DRS_SHADEMODE", m.sent)}), device.log) << m.mode;
    }

    ZBufferState z;
    // Switching the test off still sends all three calls, with the compare function forced to
    // "always". The write flag is passed on by itself and stays 0 when the test is switched on
    // again below.
    z.m_bEnabled = false;
    z.m_bWritable = false;
    z.m_iCompare = 1; // ignored while the test is off
    device.ClearLog();
    D3DApplyZBufferState(&device, &z);
    EXPECT_EQ((Log{RS("D3DRS_ZENABLE", D3DZB_FALSE), RS("D3DRS_ZFUNC", D3DCMP_ALWAYS), RS("D3DRS_ZWRITEENABLE", 0)}),
              device.log);
    z.m_bEnabled = true;
    device.ClearLog();
    D3DApplyZBufferState(&device, &z);
    EXPECT_EQ((Log{RS("D3DRS_ZENABLE", D3DZB_TRUE), RS("D3DRS_ZFUNC", D3DCMP_LESS), RS("D3DRS_ZWRITEENABLE", 0)}),
              device.log);

    DitherState dither;
    dither.m_bEnabled = true;
    device.ClearLog();
    D3DApplyDitherState(&device, &dither);
    EXPECT_EQ((Log{RS("D3DRS_DITHERENABLE", 1)}), device.log);
}

TEST_F(SgRenderStatesTest, WireframeApplierSendsOnlyChanges)
{
    // The flag is process-wide: this test leaves it as it found it (clear).
    WireframeState off, on;
    on.m_bEnabled = true;
    // The applier remembers the last fill mode and sends a call just when it changes, so "off" on
    // a clear flag is silent. Ending the test with wireframe on would add a fill-mode call to the
    // default-states test if that ran later in the same process.
    D3DApplyWireframeState(&device, &off);
    EXPECT_TRUE(device.log.empty());
    D3DApplyWireframeState(&device, &on);
    D3DApplyWireframeState(&device, &on);
    EXPECT_EQ((Log{RS("D3DRS_FILLMODE", D3DFILL_WIREFRAME)}), device.log);
    device.ClearLog();
    D3DApplyWireframeState(&device, &off);
    D3DApplyWireframeState(&device, &off);
    EXPECT_EQ((Log{RS("D3DRS_FILLMODE", D3DFILL_SOLID)}), device.log);
}

TEST_F(SgRenderStatesTest, ApplyStatesRunsTheNineInTypeOrder)
{
    // The array must follow the RSTATE order, because ApplyStates finds a state by its index. The
    // casts below rely on the same order and would reinterpret the wrong object if two entries
    // were swapped.
    RenderState* apkStates[RSTATE_Count] = {
        new AlphaState, new DitherState,  new FogState,       new LightState,   new MaterialState,
        new ShadeState, new TextureState, new WireframeState, new ZBufferState,
    };
    static_cast<LightState*>(apkStates[RSTATE_Light])->AddLight(new DirectionalLight);
    // A texture without a device texture still counts as a filled stage, so it shows up in the log
    // as SetTexture(0,null).
    static_cast<TextureState*>(apkStates[RSTATE_Texture])->SetTextureAt(0, new Texture);
    SgApplyingRenderer renderer(&device);
    renderer.ApplyStates(apkStates);
    const int lighting = device.IndexOf(RS("D3DRS_LIGHTING", 1));
    const int material = device.IndexOf("SetMaterial");
    const int texture = device.IndexOf("SetTexture(0,null)");
    const int zenable = device.IndexOf(RS("D3DRS_ZENABLE", D3DZB_TRUE));
    EXPECT_LT(device.IndexOf(RS("D3DRS_FOGENABLE", 0)), lighting);
    EXPECT_LT(lighting, material);
    EXPECT_LT(material, texture);
    EXPECT_LT(texture, zenable);
    // The z-buffer state sends three calls, so its first being third from the end proves that
    // nothing follows it.
    EXPECT_EQ(static_cast<int>(device.log.size()) - 3, zenable); // then ZFUNC, ZWRITEENABLE
    // ApplyStates leaves ownership with the caller, so the states are deleted here.
    for (RenderState* p : apkStates)
        delete p;
}
