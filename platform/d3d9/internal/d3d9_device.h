// The device: the states the game sets, and the pipeline that turns them
// into GL state and programs at each draw. Its life, the resources it makes
// and the draws are in d3d9_device.cpp; the states and how they reach GL in
// d3d9_pipeline.cpp.
#pragma once

#include "d3d9_resources.h"

#include <string>

namespace ivd3d9
{

class Direct3D;

// Draws bring GL up to date from the values kept here. Fixed state is tracked by bits in dirty_,
// uniforms by counters in version_, so a change that touches neither may not reach GL.
class Device : public CRefCounted<IDirect3DDevice9>
{
public:
    // Resources hold core_ too and find their device through this back pointer. Core can outlive
    // the device, which is why GetDevice has to allow for a null pointer.
    Device(Direct3D* d3d, HWND window) : d3d_(d3d), window_(window), core_(std::make_shared<Core>())
    {
        core_->device = this;
    }
    ~Device() override;

    bool Init(D3DPRESENT_PARAMETERS* params);

    // A lost device reports at once that it can be reset; D3DERR_DEVICELOST is not returned from
    // here.
    HRESULT TestCooperativeLevel() override { return lost_ ? D3DERR_DEVICENOTRESET : D3D_OK; }
    HRESULT GetDirect3D(IDirect3D9** pp) override;
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* params) override;
    HRESULT Present(const RECT*, const RECT*, HWND, const void*) override;
    HRESULT GetBackBuffer(UINT, UINT, D3DBACKBUFFER_TYPE, IDirect3DSurface9** pp) override;
    HRESULT GetPresentParameters(D3DPRESENT_PARAMETERS* p) override;

    HRESULT CreateTexture(UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** pp, HANDLE*) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** pp,
                               HANDLE*) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** pp,
                              HANDLE*) override;

    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;

    HRESULT SetTransform(D3DTRANSFORMSTATETYPE t, const D3DMATRIX* m) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE t, D3DMATRIX* m) override;
    HRESULT SetViewport(const D3DVIEWPORT9* v) override;
    HRESULT GetViewport(D3DVIEWPORT9* v) override;
    HRESULT SetMaterial(const D3DMATERIAL9* m) override;
    HRESULT GetMaterial(D3DMATERIAL9* m) override;
    HRESULT SetLight(DWORD i, const D3DLIGHT9* l) override;
    HRESULT GetLight(DWORD i, D3DLIGHT9* l) override;
    HRESULT LightEnable(DWORD i, BOOL enable) override;
    HRESULT GetLightEnable(DWORD i, BOOL* enable) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE s, DWORD v) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE s, DWORD* v) override;
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** pp) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* t) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE t, DWORD* v) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE t, DWORD v) override;
    HRESULT GetSamplerState(DWORD s, D3DSAMPLERSTATETYPE t, DWORD* v) override;
    HRESULT SetSamplerState(DWORD s, D3DSAMPLERSTATETYPE t, DWORD v) override;
    HRESULT SetScissorRect(const RECT* r) override;
    HRESULT GetScissorRect(RECT* r) override;

    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT count) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT base, UINT minIndex, UINT numVertices, UINT startIndex,
                                 UINT count) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* data, UINT stride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT count,
                                   const void* indexData, D3DFORMAT indexFormat, const void* data,
                                   UINT stride) override;

    HRESULT SetFVF(DWORD fvf) override;
    HRESULT GetFVF(DWORD* fvf) override;
    HRESULT SetStreamSource(UINT n, IDirect3DVertexBuffer9* vb, UINT offset, UINT stride) override;
    HRESULT GetStreamSource(UINT n, IDirect3DVertexBuffer9** pp, UINT* offset, UINT* stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* ib) override;
    HRESULT GetIndices(IDirect3DIndexBuffer9** pp) override;

private:
    // lights_ is created with this many slots, so valid indices run from 0 to 255.
    static constexpr DWORD kLightSlots = 256;
    struct LightSlot
    {
        D3DLIGHT9 light{};
        bool set = false;
        bool enabled = false;
    };

    // Fixed GL state, applied at a draw by group when the game changed it.
    enum : uint32_t
    {
        kDirtyProgram = 1u << 0,
        kDirtyViewport = 1u << 1,
        kDirtyDepth = 1u << 2,
        kDirtyRaster = 1u << 3,
        kDirtyBlend = 1u << 4,
        kDirtyScissor = 1u << 5,
        kDirtySamplers = 1u << 6,
        // Covers the seven bits above, 1 + 2 + 4 + 8 + 16 + 32 + 64 = 127. A further flag needs
        // this mask widened, or it would be missing from the first draw.
        kDirtyAll = 0x7Fu
    };
    // Uniforms, by group; each program remembers the version it was given.
    enum Group
    {
        // kGroups must stay last, since it sizes version_ and each program's seen array.
        kGroupWorldView,
        kGroupProjection,
        kGroupViewport,
        kGroupMaterial,
        kGroupLights,
        kGroupPoints,
        kGroupFragment,
        kGroups
    };
    enum Uniform
    {
        // These values index Program::loc, and kUniforms must stay last to give its size.
        kUWorldView,
        kUProjection,
        kUNormalMatrix,
        kUViewport,
        kUDepthRange,
        kUMatDiffuse,
        kUMatAmbient,
        kUMatSpecular,
        kUMatEmissive,
        kUMatPower,
        kUGlobalAmbient,
        kULightPos,
        kULightDir,
        kULightDiffuse,
        kULightSpecular,
        kULightAmbient,
        kULightAtt,
        kULightSpot,
        kUPoint,
        kUPointClamp,
        kUTFactor,
        kUAlphaRef,
        kUniforms
    };
    struct Program
    {
        GLuint name = 0;
        GLint loc[kUniforms]{};
        uint64_t seen[kGroups]{};
        int lights = 0;
    };
    // The lights in force, in camera space, packed as the shader takes them.
    struct PackedLights
    {
        // Only the first count entries of the arrays are in force, and count must not exceed
        // kMaxLights.
        int count = 0;
        GLint types[kMaxLights]{};
        float pos[kMaxLights][3]{}, dir[kMaxLights][3]{}, dif[kMaxLights][4]{}, spe[kMaxLights][4]{},
            amb[kMaxLights][4]{}, att[kMaxLights][4]{}, spot[kMaxLights][4]{};
    };
    // A buffer for vertices or indices given by pointer, written front to back
    // and orphaned when full, so that no write waits for a draw.
    struct Ring
    {
        GLuint name = 0;
        GLsizeiptr size = 0, at = 0;
    };

    // Puts a counted interface pointer into a slot that owns one reference; a null value empties
    // the slot. AddRef comes first because value may be the object already there: with a count of
    // 1 it goes to 2 and back to 1, while the other order would destroy it before it was stored.
    template <class T>
    static void Rebind(T*& slot, T* value)
    {
        if (value)
            value->AddRef();
        if (slot)
            slot->Release();
        slot = value;
    }
    void UnbindAll();
    D3DMATRIX* TransformSlot(D3DTRANSFORMSTATETYPE t);
    // GL calls act on the thread's current context, so this has to come before them when another
    // window's context may be current. The test spares a needless switch.
    void MakeCurrent()
    {
        if (SDL_GL_GetCurrentContext() != window_->glContext)
            SDL_GL_MakeCurrent(window_->sdlWindow, window_->glContext);
    }
    // A counter serves where a flag would not, because several programs share a group. If program
    // A saw version 5 and the group reaches 7 while B is drawing, A still finds a difference when
    // it is next used; a flag cleared for B would hide the change from A.
    void Bump(Group g) { ++version_[g]; }
    // Both marks are needed: the group for the light values, the program bit for a different
    // shader.
    void LightsChanged()
    {
        Bump(kGroupLights);
        dirty_ |= kDirtyProgram; // the count and kinds of lights pick the program
    }
    void RenderStateChanged(DWORD state);
    void ApplyPresentParameters(D3DPRESENT_PARAMETERS* params);
    void ResetStates();
    GLShadow& Sync();
    void ApplyState(bool points, DWORD fvf);
    void SelectProgram(bool points, DWORD fvf);
    // A program's switches: 10 for the vertices, 4 material sources, the
    // light count and types, 5 for points and texture coordinates, 6 per
    // stage and 3 for the pixel's end.
    static constexpr int kProgramKeySize = 10 + 4 + 1 + kMaxLights + 5 + 6 * kStages + 3;
    using ProgramKey = std::array<int32_t, kProgramKeySize>;
    // The key is how the program is found again, so defines must depend on nothing that the key
    // leaves out. Otherwise two different shaders would share one entry.
    Program* BuildProgram(const ProgramKey& key, const std::string& defines);
    void UploadUniforms(Program& p);
    const PackedLights& Lights();
    GLuint SamplerFor(int stage);
    void BindVertexFormat(GLuint buffer, DWORD fvf, UINT stride, size_t baseOffset);
    GLsizeiptr Stream(Ring& ring, GLenum target, const void* data, GLsizeiptr bytes, GLsizeiptr align);
    // Accepts just untransformed or already transformed positions. Position types with blend
    // weights are refused, and so is 0, the value fvf_ starts with.
    HRESULT CheckFVF(DWORD fvf) const
    {
        DWORD pos = fvf & D3DFVF_POSITION_MASK;
        return pos == D3DFVF_XYZ || pos == D3DFVF_XYZRHW ? D3D_OK : D3DERR_INVALIDCALL;
    }

    Direct3D* d3d_;
    HWND window_;
    std::shared_ptr<Core> core_;
    bool inScene_ = false;
    bool lost_ = false;
    D3DPRESENT_PARAMETERS params_{};

    // This table and the two below are indexed directly by the D3D enum value, so a state or stage
    // number must be checked against the bounds before use.
    DWORD rs_[D3DRS_COUNT]{};
    DWORD tss_[D3DMAXSTAGES][D3DTSS_COUNT]{};
    DWORD samp_[D3DMAXSAMPLERS][D3DSAMP_COUNT]{};
    // World and view are kept apart because lights are packed in camera space: they depend on the
    // view but not on the world matrix.
    D3DMATRIX world_ = Identity(), view_ = Identity(), projection_ = Identity();
    D3DMATRIX textureTransforms_[8];
    D3DVIEWPORT9 viewport_{};
    D3DMATERIAL9 material_{};
    std::vector<LightSlot> lights_ = std::vector<LightSlot>(kLightSlots);
    // Raw pointers of the kind Rebind manages, like stream_ and indices_. A plain assignment would
    // leave the reference counts wrong.
    IDirect3DBaseTexture9* textures_[D3DMAXSTAGES]{};
    DWORD fvf_ = 0;
    IDirect3DVertexBuffer9* stream_ = nullptr;
    UINT streamOffset_ = 0, streamStride_ = 0;
    IDirect3DIndexBuffer9* indices_ = nullptr;
    RECT scissor_{};

    // What has changed since the last draw.
    uint32_t dirty_ = kDirtyAll;
    // Starts at 0, while worldViewVersion_ and lightsVersion_ start at ~0, so the derived values
    // cannot pass for current before they are first worked out.
    uint64_t version_[kGroups]{};
    uint64_t seenGeneration_ = 0;
    // Derived once per change, not per draw.
    uint64_t worldViewVersion_ = ~0ull, lightsVersion_ = ~0ull;
    // Derived from world_ and view_; changing either without a Bump of its group would leave this
    // and the normal matrix stale.
    D3DMATRIX worldView_ = Identity();
    float normalMatrix_[9]{};
    PackedLights packed_;

    // The programs by the switches they were made for.
    std::map<ProgramKey, Program> programs_;
    // Points into programs_. A std::map does not move its entries when others are added, so the
    // pointer stays good until its own entry is erased or the map is cleared.
    Program* program_ = nullptr;
    bool programPoints_ = false;
    // CheckFVF refuses ~0, so the starting value cannot match a format that it accepts.
    DWORD programFvf_ = ~0u;
    // Keyed by values and not by stage, so stages with equal settings can share a sampler object.
    std::map<std::array<uint32_t, 7>, GLuint> samplerCache_;
    GLuint stageSampler_[kStages]{};
    GLuint vao_ = 0, white_ = 0;
    Ring upVertices_, upIndices_;
    float pointSizeMax_ = 64.0f;
};

// Defined here because AddRef needs the complete Device type. The caller receives a reference of
// its own and must release it.
template <class Interface>
HRESULT Resource<Interface>::GetDevice(IDirect3DDevice9** ppDevice)
{
    if (!ppDevice)
        return D3DERR_INVALIDCALL;
    *ppDevice = core_->device;
    // The device is gone; the caller's pointer has already been set to null.
    if (!core_->device)
        return D3DERR_INVALIDCALL;
    core_->device->AddRef();
    return D3D_OK;
}

} // namespace ivd3d9
