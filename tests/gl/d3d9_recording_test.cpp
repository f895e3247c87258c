// The recording double other tests draw through: it must keep state as a
// device does and log in the documented form. Needs no display.
#include "support/recording_device.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// The defaults are read before anything is set, then six Set calls are checked twice: by their
// text in the log and by reading some of them back.
TEST(D3D9RecordingDevice, StartsAtDirect3DDefaultsAndKeepsWhatItIsGiven)
{
    RecordingDevice dev;
    DWORD v = 0;
    struct Default
    {
        D3DRENDERSTATETYPE state;
        DWORD value;
    };
    // Float-valued states travel as the bits of the float in a DWORD, so 64.0f is expected as
    // 0x42800000 and not as 64.
    for (Default d :
         {Default{D3DRS_ZENABLE, D3DZB_TRUE}, Default{D3DRS_CULLMODE, D3DCULL_CCW}, Default{D3DRS_LIGHTING, TRUE},
          Default{D3DRS_ZFUNC, D3DCMP_LESSEQUAL}, Default{D3DRS_SRCBLEND, D3DBLEND_ONE},
          Default{D3DRS_DESTBLEND, D3DBLEND_ZERO}, Default{D3DRS_LOCALVIEWER, TRUE},
          Default{D3DRS_COLORWRITEENABLE, 0xF}, Default{D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
          Default{D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2}, Default{D3DRS_POINTSIZE_MAX, D3DFloatBits(64.0f)},
          Default{D3DRS_POINTSCALE_A, D3DFloatBits(1.0f)}, Default{D3DRS_TEXTUREFACTOR, 0xFFFFFFFFu}})
    {
        // A failed read has to stop the test, because v would still hold the value of the state
        // before it.
        ASSERT_EQ(dev.GetRenderState(d.state, &v), D3D_OK);
        EXPECT_EQ(v, d.value) << D3DRenderStateName(d.state);
    }
    // Stage 0 starts with a working colour operation and the later stages start disabled. Each
    // stage's coordinate index defaults to its own number, hence 1 for stage 1.
    dev.GetTextureStageState(0, D3DTSS_COLOROP, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DTOP_MODULATE));
    dev.GetTextureStageState(0, D3DTSS_ALPHAOP, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DTOP_SELECTARG1));
    dev.GetTextureStageState(1, D3DTSS_COLOROP, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DTOP_DISABLE));
    dev.GetTextureStageState(1, D3DTSS_TEXCOORDINDEX, &v);
    EXPECT_EQ(v, 1u);
    dev.GetSamplerState(3, D3DSAMP_ADDRESSV, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DTADDRESS_WRAP));

    dev.SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    dev.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE2X);
    dev.SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    D3DMATRIX m{};
    m._11 = 2;
    m._44 = 1;
    dev.SetTransform(D3DTS_WORLD, &m);
    dev.SetFVF(0x152);
    dev.LightEnable(2, TRUE);
    // The whole log is compared, so order counts and the getters called above must have left no
    // entry. Enum values appear as numbers (MODULATE2X is 5, CLAMP is 3), the FVF in hex, and a
    // matrix without its contents.
    EXPECT_EQ(dev.log, (std::vector<std::string>{
                           "SetRenderState(D3DRS_ZENABLE,0)",
                           "SetTextureStageState(0,D3DTSS_COLOROP,5)",
                           "SetSamplerState(0,D3DSAMP_ADDRESSU,3)",
                           "SetTransform(D3DTS_WORLD)",
                           "SetFVF(0x152)",
                           "LightEnable(2,1)",
                       }));
    // v still holds 1 from the address mode read earlier, so the 0 must come from this call.
    dev.GetRenderState(D3DRS_ZENABLE, &v);
    EXPECT_EQ(v, 0u);
    D3DMATRIX got{};
    dev.GetTransform(D3DTS_WORLD, &got);
    EXPECT_EQ(got._11, 2.0f);
    BOOL on = FALSE;
    ASSERT_EQ(dev.GetLightEnable(2, &on), D3D_OK);
    EXPECT_TRUE(on);
    // Light 3 was neither set nor enabled, so asking for it fails, while enabling light 2 was
    // enough to make it exist.
    EXPECT_EQ(dev.GetLightEnable(3, &on), D3DERR_INVALIDCALL);
}

TEST(D3D9RecordingDevice, DrawsKeepTheirStateAndVertices)
{
    RecordingDevice dev;
    IDirect3DVertexBuffer9* vb = nullptr;
    // FVF 0x62 is position, point size and diffuse: 12 + 4 + 4 = 20 bytes, so three vertices take
    // 60. The usage flags add up to 0x200 + 0x8 + 0x40 = 0x248 in the log.
    ASSERT_EQ(dev.CreateVertexBuffer(3 * 20, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY | D3DUSAGE_POINTS, 0x62,
                                     D3DPOOL_DEFAULT, &vb, nullptr),
              D3D_OK);
    EXPECT_EQ(dev.log.back(), "CreateVertexBuffer(60,0x248,0x62,0)->vb#1");
    void* p = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &p, D3DLOCK_DISCARD), D3D_OK);
    float first[5] = {1, 2, 3, 0.5f, 0};
    std::memcpy(p, first, sizeof first);
    vb->Unlock();
    dev.SetStreamSource(0, vb, 0, 20);
    dev.SetFVF(0x62);
    dev.SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    ASSERT_EQ(dev.DrawPrimitive(D3DPT_POINTLIST, 0, 1), D3D_OK);
    // Changed after the draw on purpose: the recorded draw must still show blending on, which it
    // can only do with its own copy of the state.
    dev.SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);

    ASSERT_EQ(dev.draws.size(), 1u);
    const RecordedDraw& d = dev.draws[0];
    EXPECT_EQ(d.call, "DrawPrimitive(D3DPT_POINTLIST,0,1)");
    EXPECT_EQ(d.state.RS(D3DRS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(d.state.fvf, 0x62u);
    // One point uses one vertex, although the buffer has room for three.
    EXPECT_EQ(d.vertexCount, 1u);
    struct P
    {
        float x, y, z, size;
    };
    EXPECT_EQ(d.Vertex<P>(0).size, 0.5f);
    EXPECT_EQ(dev.Count("SetStreamSource(0,vb#1,0,20)"), 1u);
    EXPECT_GE(dev.IndexOf("DrawPrimitive(D3DPT_POINTLIST,0,1)"),
              dev.IndexOf("SetRenderState(D3DRS_ALPHABLENDENABLE,1)"));

    // A DEFAULT-pool buffer alive blocks a reset, as on Direct3D.
    D3DPRESENT_PARAMETERS pp{};
    pp.Windowed = TRUE;
    pp.BackBufferWidth = 800;
    pp.BackBufferHeight = 600;
    // This refusal comes from the buffer still being alive. The same parameters are accepted
    // below, once it is released.
    EXPECT_EQ(dev.Reset(&pp), D3DERR_INVALIDCALL);
    vb->Release();
    EXPECT_EQ(dev.LiveResources(), 0u);
    ASSERT_EQ(dev.Reset(&pp), D3D_OK);
    // Starting from 1 shows that the getter really wrote the 0.
    DWORD v = 1;
    dev.GetRenderState(D3DRS_ALPHABLENDENABLE, &v);
    EXPECT_EQ(v, 0u);
    D3DVIEWPORT9 vp{};
    dev.GetViewport(&vp);
    EXPECT_EQ(vp.Width, 800u);
    EXPECT_EQ(vp.Height, 600u);
}

TEST(D3D9RecordingDevice, BindingsHoldReferencesAndUserPointerDrawsDropTheStream)
{
    RecordingDevice dev;
    IDirect3DTexture9* t = nullptr;
    // Zero levels asks for the full chain: 4x2, 2x1 and 1x1, so three.
    ASSERT_EQ(dev.CreateTexture(4, 2, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    EXPECT_EQ(t->GetLevelCount(), 3u);
    dev.SetTexture(0, t);
    EXPECT_EQ(dev.log.back(), "SetTexture(0,tex#1)");
    EXPECT_EQ(t->Release(), 1u); // the device still holds it
    IDirect3DBaseTexture9* bound = nullptr;
    // GetTexture hands out a reference of its own, which must be given back. After that the stage
    // holds the last one, and clearing the stage frees the texture.
    dev.GetTexture(0, &bound);
    EXPECT_EQ(bound, t);
    bound->Release();
    dev.SetTexture(0, nullptr);
    EXPECT_EQ(dev.LiveResources(), 0u);

    IDirect3DVertexBuffer9* vb = nullptr;
    dev.CreateVertexBuffer(36, 0, 0x152, D3DPOOL_MANAGED, &vb, nullptr);
    dev.SetStreamSource(0, vb, 0, 36);
    float tri[3][3] = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}};
    dev.SetFVF(D3DFVF_XYZ);
    dev.DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, 12);
    // The outputs start out non-null and non-zero, so a null stream must have been written by the
    // call.
    IDirect3DVertexBuffer9* stream = vb;
    UINT offset = 1, stride = 1;
    dev.GetStreamSource(0, &stream, &offset, &stride);
    EXPECT_EQ(stream, nullptr);
    // Index 2 at the 12-byte stride is the third corner, whose first float is its x of 1.
    EXPECT_EQ(dev.draws.back().Vertex<float>(2), 1.0f);
    // Zero is reached only because the user-pointer draw also dropped the reference the stream
    // binding held.
    EXPECT_EQ(vb->Release(), 0u);

    // Tests set this field to choose what BeginScene returns, here to play a lost device.
    dev.beginSceneResult = D3DERR_DEVICELOST;
    EXPECT_EQ(dev.BeginScene(), D3DERR_DEVICELOST);
    // The device is a local object that starts with one reference, so the pair must end at 1 and
    // not at 0.
    EXPECT_EQ(dev.AddRef(), 2u);
    EXPECT_EQ(dev.Release(), 1u);
}
} // namespace
