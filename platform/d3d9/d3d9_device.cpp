// Direct3D 9 on OpenGL 3.3 core. The device owns the GL state of its
// context: every state it sets goes through a shadow of what GL holds, and
// the states the game sets are applied at a draw only when they changed.
// Others that draw with the context say so (D3D9InvalidateGLState).
#include "internal/d3d9_device.h"

#include "d3d9_glstate.h"
#include "d3d9_state.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include <malloc.h>

namespace ivd3d9
{

// Answers adapter queries from SDL, using the adapter number as the SDL display index, and creates
// devices. A device holds a reference to this object from Init until its destructor, so it stays
// alive even if the game releases it first.
class Direct3D : public CRefCounted<IDirect3D9>
{
public:
    // SDL counts subsystem inits, so the destructor gives one back only if this one succeeded;
    // otherwise it would take away somebody else's.
    Direct3D() { ownsVideo_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0; }
    ~Direct3D() override
    {
        if (ownsVideo_)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    UINT GetAdapterCount() override
    {
        // SDL returns zero or a negative error when it has no displays; one adapter is reported
        // even then.
        int n = SDL_GetNumVideoDisplays();
        return n > 0 ? static_cast<UINT>(n) : 1;
    }
    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override
    {
        // The list is rebuilt on each call by the same filter EnumAdapterModes uses, so the
        // indices below this count match there.
        return static_cast<UINT>(Modes(adapter, format).size());
    }
    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* out) override
    {
        std::vector<D3DDISPLAYMODE> modes = Modes(adapter, format);
        if (!out || mode >= modes.size())
            return D3DERR_INVALIDCALL;
        *out = modes[mode];
        return D3D_OK;
    }
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* out) override
    {
        SDL_DisplayMode m{};
        if (!out || SDL_GetDesktopDisplayMode(static_cast<int>(adapter), &m) != 0)
            return D3DERR_INVALIDCALL;
        *out = D3DDISPLAYMODE{static_cast<UINT>(m.w), static_cast<UINT>(m.h), static_cast<UINT>(m.refresh_rate),
                              D3DFMT_X8R8G8B8};
        return D3D_OK;
    }
    HRESULT GetDeviceCaps(UINT, D3DDEVTYPE, D3DCAPS9* caps) override
    {
        if (!caps)
            return D3DERR_INVALIDCALL;
        // No device or context is involved here, so a fixed point size stands in;
        // Device::GetDeviceCaps passes the limit read from the driver.
        FillCaps(*caps, 64.0f);
        return D3D_OK;
    }
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus, DWORD, D3DPRESENT_PARAMETERS* params,
                         IDirect3DDevice9** out) override
    {
        if (!out)
            return D3DERR_INVALIDCALL;
        *out = nullptr;
        // The out pointer is already null here, so a caller that ignores the error does not keep a
        // stale device.
        if (!params || adapter >= GetAdapterCount() || type != D3DDEVTYPE_HAL)
            return D3DERR_INVALIDCALL;
        HWND window = params->hDeviceWindow ? params->hDeviceWindow : focus;
        // The device creates neither a window nor a context; both must already hang off the
        // handle.
        if (!window || !window->sdlWindow || !window->glContext)
            return D3DERR_INVALIDCALL;
        auto* device = new Device(this, window);
        if (!device->Init(params))
        {
            // Releasing the half-made device runs its destructor, which also gives back the
            // reference Init took on this object.
            device->Release();
            return D3DERR_NOTAVAILABLE;
        }
        *out = device;
        return D3D_OK;
    }

    // Shared by the adapter and the device, so both report the same limits except for the point
    // size. The struct is zeroed first, so a capability not set here reads as absent.
    static void FillCaps(D3DCAPS9& caps, float maxPointSize)
    {
        caps = D3DCAPS9{};
        caps.DeviceType = D3DDEVTYPE_HAL;
        caps.MaxTextureWidth = caps.MaxTextureHeight = 8192;
        caps.MaxTextureBlendStages = caps.MaxSimultaneousTextures = kStages;
        caps.MaxActiveLights = kMaxLights;
        caps.MaxPrimitiveCount = 0xFFFFFF;
        caps.MaxVertexIndex = 0xFFFFFF;
        caps.MaxStreams = 1;
        caps.MaxPointSize = maxPointSize;
        caps.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
        caps.VertexProcessingCaps =
            D3DVTXPCAPS_DIRECTIONALLIGHTS | D3DVTXPCAPS_POSITIONALLIGHTS | D3DVTXPCAPS_LOCALVIEWER;
    }

private:
    // 32-bit modes, smallest first, each size and rate once, as an adapter lists them.
    static std::vector<D3DDISPLAYMODE> Modes(UINT adapter, D3DFORMAT format)
    {
        std::vector<D3DDISPLAYMODE> out;
        // Any other format gives an empty list: a count of 0, and D3DERR_INVALIDCALL for every
        // mode index.
        if (format != D3DFMT_X8R8G8B8 && format != D3DFMT_A8R8G8B8)
            return out;
        // An error comes back negative, so the loop does not run and the list stays empty.
        int n = SDL_GetNumDisplayModes(static_cast<int>(adapter));
        for (int i = 0; i < n; ++i)
        {
            SDL_DisplayMode m{};
            if (SDL_GetDisplayMode(static_cast<int>(adapter), i, &m) != 0)
                continue;
            // What passes is reported as X8R8G8B8 whatever its SDL format, so two SDL modes that
            // differ only in format become duplicates, removed below.
            if (SDL_BITSPERPIXEL(m.format) < 24)
                continue;
            out.push_back(D3DDISPLAYMODE{static_cast<UINT>(m.w), static_cast<UINT>(m.h),
                                         static_cast<UINT>(m.refresh_rate), D3DFMT_X8R8G8B8});
        }
        // Arrays compare element by element, so width decides first, then height, then rate:
        // 800x600 at 60, 800x600 at 75, 1024x768 at 60.
        auto key = [](const D3DDISPLAYMODE& m) { return std::array<UINT, 3>{m.Width, m.Height, m.RefreshRate}; };
        std::sort(out.begin(), out.end(),
                  [&](const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) { return key(a) < key(b); });
        // std::unique drops only neighbours that are equal, so it depends on the sort above using
        // the same key.
        out.erase(std::unique(out.begin(), out.end(),
                              [&](const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) { return key(a) == key(b); }),
                  out.end());
        return out;
    }

    bool ownsVideo_ = false;
};

// ---------------------------------------------------------------- device bodies

bool Device::Init(D3DPRESENT_PARAMETERS* params)
{
    // Taken before anything can fail, because the destructor releases d3d_ whether or not Init
    // succeeded.
    d3d_->AddRef();
    MakeCurrent();
    // Asks SDL which context is really current instead of relying on the switch having worked.
    // epoxy gives the version as major times ten plus minor, so 3.3 is 33.
    if (SDL_GL_GetCurrentContext() != window_->glContext || epoxy_gl_version() < 33)
    {
        std::fprintf(stderr, "d3d9: the window has no OpenGL 3.3 context\n");
        return false;
    }
    // Whatever a device before this one left, it is not known.
    core_->gl = ShadowFor(window_->glContext);
    core_->gl->Invalidate();
    GLShadow& gl = Sync();
    // The variant every unlit, untextured draw uses: if it does not build, none will.
    SelectProgram(false, D3DFVF_XYZ);
    if (!program_)
        return false;

    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &upVertices_.name);
    glGenBuffers(1, &upIndices_.name);
    glGenTextures(1, &white_);
    gl.BindTextureForUpload(white_);
    gl.Unpack();
    const uint32_t white = 0xFFFFFFFFu;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, &white);
    // The texture has a single level. With GL's default maximum level, a mipmapping filter would
    // find the chain incomplete and the texture would not sample as white.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);

    // Holds usable values in case the query writes nothing.
    GLfloat range[2] = {1.0f, 64.0f};
    glGetFloatv(GL_POINT_SIZE_RANGE, range);
    // An upper limit of 1 or less is replaced by 64: a range of 1 to 2047 gives 2047, a range of 1
    // to 1 gives 64.
    pointSizeMax_ = range[1] > 1.0f ? range[1] : 64.0f;

    for (auto& m : textureTransforms_)
        m = Identity();
    // Must come before ResetStates, which takes the viewport, the scissor rectangle and the depth
    // default from the params_ stored here.
    ApplyPresentParameters(params);
    ResetStates();
    return true;
}

// Runs after a failed Init too, so each step has to cope with objects that were never made.
Device::~Device()
{
    // Bound resources are let go while core_ still points to a device; after that the pointer is
    // cleared, since core_ is also handed to resources that may outlive this object.
    UnbindAll();
    core_->device = nullptr;
    // The context belongs to the window and stays; only our objects go.
    MakeCurrent();
    // The shadow is still null if Init failed its context check, and without the context there is
    // nothing to delete from.
    if (HaveContext() && core_->gl)
    {
        GLShadow& gl = *core_->gl;
        for (auto& [key, p] : programs_)
            glDeleteProgram(p.name);
        // GL may hand out a deleted name again. If the shadow still remembered the old one, a
        // later bind of the new object would look redundant and be skipped; the same goes for the
        // other names below.
        gl.v[kProgram] = GLShadow::kUnknown;
        if (vao_)
            glDeleteVertexArrays(1, &vao_);
        gl.v[kVao] = GLShadow::kUnknown;
        for (GLuint b : {upVertices_.name, upIndices_.name})
            if (b)
            {
                glDeleteBuffers(1, &b);
                gl.Forget(b);
            }
        for (auto& [key, sm] : samplerCache_)
            glDeleteSamplers(1, &sm);
        for (int i = 0; i < kStages; ++i)
            gl.v[kSampler + i] = GLShadow::kUnknown;
        if (white_)
        {
            glDeleteTextures(1, &white_);
            gl.Forget(white_);
        }
    }
    // Last on purpose: this may destroy the Direct3D object, which can shut down SDL video, and
    // the GL work above needs that running.
    if (d3d_)
        d3d_->Release();
}

HRESULT Device::GetDirect3D(IDirect3D9** pp)
{
    if (!pp)
        return D3DERR_INVALIDCALL;
    *pp = d3d_;
    // The caller gets a reference of its own and must release it.
    d3d_->AddRef();
    return D3D_OK;
}

HRESULT Device::GetDeviceCaps(D3DCAPS9* caps)
{
    if (!caps)
        return D3DERR_INVALIDCALL;
    Direct3D::FillCaps(*caps, pointSizeMax_);
    return D3D_OK;
}

// Brings the window and swap interval in line with the request, then writes what was really
// obtained back into params, so the caller sees the actual back buffer size.
void Device::ApplyPresentParameters(D3DPRESENT_PARAMETERS* params)
{
    SDL_Window* w = window_->sdlWindow;
    bool fullScreen = (SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN) != 0;
    if (!params->Windowed)
    {
        SDL_DisplayMode want{};
        want.w = static_cast<int>(params->BackBufferWidth);
        want.h = static_cast<int>(params->BackBufferHeight);
        want.refresh_rate = static_cast<int>(params->FullScreen_RefreshRateInHz);
        SDL_DisplayMode got{};
        // With a zero size or no suitable mode the window's display mode is left alone, but it
        // still goes full screen below.
        if (want.w > 0 && want.h > 0 && SDL_GetClosestDisplayMode(SDL_GetWindowDisplayIndex(w), &want, &got))
            SDL_SetWindowDisplayMode(w, &got);
        if (!fullScreen)
            SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN);
    }
    else if (fullScreen)
    {
        SDL_SetWindowFullscreen(w, 0);
    }
    // Every interval other than IMMEDIATE becomes one refresh per swap.
    SDL_GL_SetSwapInterval(params->PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);

    // The back buffer is whatever the window's drawable is.
    int dw = 0, dh = 0;
    // Measured after the mode switch so it sees the new size. A windowed request for 1024x768 on
    // an 800x600 drawable comes back as 800x600. The minimum of 1 keeps a zero-sized drawable from
    // giving an empty viewport.
    SDL_GL_GetDrawableSize(w, &dw, &dh);
    params->BackBufferWidth = static_cast<UINT>(std::max(dw, 1));
    params->BackBufferHeight = static_cast<UINT>(std::max(dh, 1));
    if (params->BackBufferFormat == D3DFMT_UNKNOWN)
        params->BackBufferFormat = D3DFMT_X8R8G8B8;
    if (params->BackBufferCount == 0)
        params->BackBufferCount = 1;
    params_ = *params;
}

// Puts the states the game can set back to their defaults. It reads params_, so
// ApplyPresentParameters has to run first.
void Device::ResetStates()
{
    UnbindAll();
    // The default render states depend on whether the device was asked for an automatic depth
    // buffer.
    bool depth = params_.EnableAutoDepthStencil != FALSE;
    for (DWORD i = 0; i < D3DRS_COUNT; ++i)
        rs_[i] = D3DDefaultRenderState(i, depth);
    for (DWORD s = 0; s < D3DMAXSTAGES; ++s)
        for (DWORD t = 0; t < D3DTSS_COUNT; ++t)
            tss_[s][t] = D3DDefaultTextureStageState(s, t);
    for (DWORD s = 0; s < D3DMAXSAMPLERS; ++s)
        for (DWORD t = 0; t < D3DSAMP_COUNT; ++t)
            samp_[s][t] = D3DDefaultSamplerState(t);
    world_ = view_ = projection_ = Identity();
    for (auto& m : textureTransforms_)
        m = Identity();
    viewport_ = D3DVIEWPORT9{0, 0, params_.BackBufferWidth, params_.BackBufferHeight, 0.0f, 1.0f};
    material_ = D3DMATERIAL9{};
    for (auto& l : lights_)
        l = LightSlot{};
    fvf_ = 0;
    streamOffset_ = streamStride_ = 0;
    scissor_ = RECT{0, 0, static_cast<LONG>(params_.BackBufferWidth), static_cast<LONG>(params_.BackBufferHeight)};
    inScene_ = false;
    // With everything dirty, the next draw applies the full state. The versions count up instead
    // of going back to zero, so a number remembered from before the reset does not match.
    dirty_ = kDirtyAll;
    for (auto& v : version_)
        ++v;
}

// Succeeds only when no default-pool resource is left alive; resources in other pools survive. On
// failure the window, the parameters and the states keep their values, apart from the bindings.
HRESULT Device::Reset(D3DPRESENT_PARAMETERS* params)
{
    if (!params)
        return D3DERR_INVALIDCALL;
    // What the device itself holds does not count against the reset.
    UnbindAll();
    // A reset that fails leaves the device lost until one succeeds.
    for (ResourceBase* r : core_->live)
        if (r->Pool() == D3DPOOL_DEFAULT)
        {
            lost_ = true;
            return D3DERR_INVALIDCALL;
        }
    MakeCurrent();
    ApplyPresentParameters(params);
    ResetStates();
    // The window may have changed mode, so nothing remembered about GL is relied on; together with
    // the dirty flags this makes the next draw send its state afresh.
    core_->gl->Invalidate();
    lost_ = false;
    return D3D_OK;
}

// The rectangles and the window override are ignored: the whole back buffer goes to the device's
// own window.
HRESULT Device::Present(const RECT*, const RECT*, HWND, const void*)
{
    if (lost_)
        return D3DERR_DEVICELOST;
    MakeCurrent();
    SDL_GL_SwapWindow(window_->sdlWindow);
    return D3D_OK;
}

// The swap chain and buffer numbers are not looked at. Each call wraps a description of the same
// back buffer in a new Surface, which the caller must release.
HRESULT Device::GetBackBuffer(UINT, UINT, D3DBACKBUFFER_TYPE, IDirect3DSurface9** pp)
{
    if (!pp)
        return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC d{params_.BackBufferFormat, D3DRTYPE_SURFACE,        D3DUSAGE_RENDERTARGET,
                      D3DPOOL_DEFAULT,          D3DMULTISAMPLE_NONE,     0,
                      params_.BackBufferWidth,  params_.BackBufferHeight};
    *pp = new Surface(core_, d);
    return D3D_OK;
}

HRESULT Device::GetPresentParameters(D3DPRESENT_PARAMETERS* p)
{
    if (!p)
        return D3DERR_INVALIDCALL;
    *p = params_;
    return D3D_OK;
}

HRESULT Device::CreateTexture(UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DTexture9** pp, HANDLE*)
{
    if (!pp)
        return D3DERR_INVALIDCALL;
    *pp = nullptr;
    FormatInfo info{};
    // The size limit is the one FillCaps reports, so the two must change together.
    if (w == 0 || h == 0 || w > 8192 || h > 8192 || !LookUpFormat(format, info))
        return D3DERR_INVALIDCALL;
    MakeCurrent();
    *pp = new Texture(core_, pool, format, info, usage, w, h, levels);
    return D3D_OK;
}

HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** pp,
                                   HANDLE*)
{
    if (!pp)
        return D3DERR_INVALIDCALL;
    *pp = nullptr;
    if (length == 0)
        return D3DERR_INVALIDCALL;
    MakeCurrent();
    auto* made = new VertexBuffer(core_, pool, usage, length, fvf);
    // A constructor cannot return an error, so a size other than the one asked for is how a failed
    // allocation shows.
    if (made->Size() != length)
    {
        made->Release();
        return E_OUTOFMEMORY;
    }
    *pp = made;
    return D3D_OK;
}

HRESULT Device::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** pp,
                                  HANDLE*)
{
    if (!pp)
        return D3DERR_INVALIDCALL;
    *pp = nullptr;
    if (length == 0 || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    MakeCurrent();
    auto* made = new IndexBuffer(core_, pool, usage, length, format);
    if (made->Size() != length)
    {
        made->Release();
        return E_OUTOFMEMORY;
    }
    *pp = made;
    return D3D_OK;
}

// Scenes do not nest: a second call without EndScene between fails. EndScene does not test lost_,
// so a scene that was open when the device was lost can still be closed.
HRESULT Device::BeginScene()
{
    if (lost_)
        return D3DERR_DEVICELOST;
    if (inScene_)
        return D3DERR_INVALIDCALL;
    inScene_ = true;
    return D3D_OK;
}

HRESULT Device::EndScene()
{
    if (!inScene_)
        return D3DERR_INVALIDCALL;
    inScene_ = false;
    return D3D_OK;
}

HRESULT Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil)
{
    // A rectangle count needs an array, and at least one buffer must be named.
    if ((count && !rects) || !(flags & (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)))
        return D3DERR_INVALIDCALL;
    GLShadow& gl = Sync();
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET)
    {
        float c[4];
        ColorValue(color, c);
        // Set reports whether the value differs from what GL holds, so the GL call is made only on
        // a change. Floats are compared by their bits.
        if (gl.Set(kClearColor,
                   std::array<uint32_t, 4>{FloatBits(c[0]), FloatBits(c[1]), FloatBits(c[2]), FloatBits(c[3])}))
            glClearColor(c[0], c[1], c[2], c[3]);
        // glClear obeys the write masks while a Direct3D clear does not, so the mask of each
        // buffer being cleared is opened first.
        if (gl.Set(kColorMask, 0xFu))
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_ZBUFFER)
    {
        float depth = std::clamp(z, 0.0f, 1.0f);
        if (gl.Set(kClearDepth, FloatBits(depth)))
            glClearDepth(depth);
        if (gl.Set(kDepthMask, 1u))
            glDepthMask(GL_TRUE);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_STENCIL)
    {
        if (gl.Set(kClearStencil, stencil))
            glClearStencil(static_cast<GLint>(stencil));
        if (gl.Set(kStencilMask, 0xFFFFFFFFu))
            glStencilMask(0xFFFFFFFFu);
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    // The masks and the scissor the draws want are set again at the next one.
    dirty_ |= kDirtyBlend | kDirtyDepth | kDirtyScissor;
    // Clears cover the viewport (and the scissor rectangle when enabled),
    // intersected with each rectangle given.
    LONG left = static_cast<LONG>(viewport_.X), top = static_cast<LONG>(viewport_.Y);
    LONG right = left + static_cast<LONG>(viewport_.Width);
    LONG bottom = top + static_cast<LONG>(viewport_.Height);
    if (rs_[D3DRS_SCISSORTESTENABLE])
    {
        left = std::max(left, scissor_.left);
        top = std::max(top, scissor_.top);
        right = std::min(right, scissor_.right);
        bottom = std::min(bottom, scissor_.bottom);
    }
    // glClear ignores the viewport but obeys the scissor, so the test is switched on here even
    // when the game has it off.
    gl.Enable(kScissorTest, GL_SCISSOR_TEST, true);
    auto clearRect = [&](LONG l, LONG t, LONG r, LONG b) {
        l = std::max(l, left);
        t = std::max(t, top);
        r = std::min(r, right);
        b = std::min(b, bottom);
        // Nothing is left after clipping. Going on would pass glScissor a zero or negative size,
        // and negative ones are a GL error.
        if (l >= r || t >= b)
            return;
        // Direct3D counts rows from the top, GL from the bottom. With a height of 600, a rectangle
        // from 100 to 300 starts at GL row 300 and is 200 high.
        GLint y = static_cast<GLint>(params_.BackBufferHeight) - b;
        if (gl.Set(kScissor, std::array<uint32_t, 4>{static_cast<uint32_t>(l), static_cast<uint32_t>(y),
                                                     static_cast<uint32_t>(r - l), static_cast<uint32_t>(b - t)}))
            glScissor(l, y, r - l, b - t);
        glClear(mask);
    };
    // No rectangles means the whole clipped area; the loop below then does nothing.
    if (count == 0)
        clearRect(left, top, right, bottom);
    for (DWORD i = 0; i < count; ++i)
        clearRect(rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2);
    return D3D_OK;
}

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT count)
{
    // The cast also gives null when no stream is set, so one test covers both cases.
    auto* vb = dynamic_cast<VertexBuffer*>(stream_);
    if (!vb || CheckFVF(fvf_) != D3D_OK || streamStride_ == 0)
        return D3DERR_INVALIDCALL;
    UINT vertices = D3DVertexCountOf(type, count);
    // Zero vertices is a successful empty draw only if the game asked for zero primitives;
    // otherwise the type or count cannot be drawn.
    if (vertices == 0)
        return count == 0 ? D3D_OK : D3DERR_INVALIDCALL;
    // Computed in 64 bits so a large start cannot wrap round. With offset 0, start 100, 30
    // vertices and stride 32, the draw needs 130 * 32 = 4160 bytes.
    if (streamOffset_ + (static_cast<uint64_t>(start) + vertices) * streamStride_ > vb->Size())
        return D3DERR_INVALIDCALL;
    ApplyState(type == D3DPT_POINTLIST, fvf_);
    if (!program_)
        return D3DERR_INVALIDCALL;
    BindVertexFormat(vb->Name(), fvf_, streamStride_, streamOffset_);
    glDrawArrays(PrimitiveMode(type), static_cast<GLint>(start), static_cast<GLsizei>(vertices));
    return D3D_OK;
}

// The minimum index and vertex count are not used; the draw relies on the base, the start and the
// primitive count.
HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT base, UINT, UINT, UINT startIndex, UINT count)
{
    auto* vb = dynamic_cast<VertexBuffer*>(stream_);
    auto* ib = dynamic_cast<IndexBuffer*>(indices_);
    if (!vb || !ib || CheckFVF(fvf_) != D3D_OK || streamStride_ == 0)
        return D3DERR_INVALIDCALL;
    UINT n = D3DVertexCountOf(type, count);
    if (n == 0)
        return count == 0 ? D3D_OK : D3DERR_INVALIDCALL;
    size_t indexSize = ib->Format() == D3DFMT_INDEX32 ? 4 : 2;
    // Start 6 with 30 indices of 2 bytes needs a buffer of at least 72 bytes.
    if ((static_cast<uint64_t>(startIndex) + n) * indexSize > ib->Size())
        return D3DERR_INVALIDCALL;
    ApplyState(type == D3DPT_POINTLIST, fvf_);
    if (!program_)
        return D3DERR_INVALIDCALL;
    BindVertexFormat(vb->Name(), fvf_, streamStride_, streamOffset_);
    // In GL the element buffer binding belongs to the vertex array object, so it is made after the
    // vertex format is bound.
    core_->gl->BindElementBuffer(ib->Name());
    // The start is passed as a byte offset, so index 6 of a 16-bit buffer is byte 12. GL adds base
    // to each index it reads.
    glDrawElementsBaseVertex(PrimitiveMode(type), static_cast<GLsizei>(n),
                             indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                             reinterpret_cast<const void*>(startIndex * indexSize), base);
    return D3D_OK;
}

HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* data, UINT stride)
{
    if (!data || stride == 0 || CheckFVF(fvf_) != D3D_OK)
        return D3DERR_INVALIDCALL;
    UINT vertices = D3DVertexCountOf(type, count);
    // The stream source is unset after a UP draw, as in Direct3D.
    Rebind<IDirect3DVertexBuffer9>(stream_, nullptr);
    // With the stride at 0, DrawPrimitive and DrawIndexedPrimitive fail until a stream is set
    // again. This happens even for an empty draw, but not when the arguments were refused above.
    streamOffset_ = streamStride_ = 0;
    if (vertices == 0)
        return count == 0 ? D3D_OK : D3DERR_INVALIDCALL;
    ApplyState(type == D3DPT_POINTLIST, fvf_);
    if (!program_)
        return D3DERR_INVALIDCALL;
    // Written at a whole number of vertices, the draw starts there and the
    // vertex format stays as it was for the last draw of this stride.
    GLsizeiptr at = Stream(upVertices_, GL_ARRAY_BUFFER, data, static_cast<GLsizeiptr>(vertices) * stride, stride);
    BindVertexFormat(upVertices_.name, fvf_, stride, 0);
    // If the data landed at byte 240 with a stride of 24, the draw starts at vertex 10.
    glDrawArrays(PrimitiveMode(type), static_cast<GLint>(at / stride), static_cast<GLsizei>(vertices));
    return D3D_OK;
}

HRESULT Device::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT count,
                                       const void* indexData, D3DFORMAT indexFormat, const void* data, UINT stride)
{
    if (!data || !indexData || stride == 0 || CheckFVF(fvf_) != D3D_OK ||
        (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    UINT n = D3DVertexCountOf(type, count);
    Rebind<IDirect3DVertexBuffer9>(stream_, nullptr);
    streamOffset_ = streamStride_ = 0;
    // The indexed form unsets the index buffer as well as the stream.
    Rebind<IDirect3DIndexBuffer9>(indices_, nullptr);
    if (n == 0)
        return count == 0 ? D3D_OK : D3DERR_INVALIDCALL;
    size_t indexSize = indexFormat == D3DFMT_INDEX32 ? 4 : 2;
    ApplyState(type == D3DPT_POINTLIST, fvf_);
    if (!program_)
        return D3DERR_INVALIDCALL;
    // Indices count from the start of data, not from minIndex, so the vertices before it are
    // copied too: minIndex 4 with 8 vertices copies 12.
    GLsizeiptr at =
        Stream(upVertices_, GL_ARRAY_BUFFER, data, static_cast<GLsizeiptr>(minIndex + numVertices) * stride, stride);
    BindVertexFormat(upVertices_.name, fvf_, stride, 0);
    // Aligned to the index size, as GL expects of an index offset.
    GLsizeiptr indexAt = Stream(upIndices_, GL_ELEMENT_ARRAY_BUFFER, indexData, static_cast<GLsizeiptr>(n * indexSize),
                                static_cast<GLsizeiptr>(indexSize));
    // The base moves the game's indices to where the vertices were written: at byte 240 with
    // stride 24 it is 10, so index 3 reads vertex 13.
    glDrawElementsBaseVertex(PrimitiveMode(type), static_cast<GLsizei>(n),
                             indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                             reinterpret_cast<const void*>(indexAt), static_cast<GLint>(at / stride));
    return D3D_OK;
}

} // namespace ivd3d9

// Returns null when the caller was built for another SDK version; otherwise a new object that the
// caller releases.
IDirect3D9* Direct3DCreate9(UINT sdkVersion)
{
    if (sdkVersion != D3D_SDK_VERSION)
        return nullptr;
    // The GL driver frees and takes back large blocks every frame; trimming
    // the heap each time makes it fault them in again.
    static const bool heapKept = mallopt(M_TRIM_THRESHOLD, 256 << 20) != 0;
    (void)heapKept;
    return new ivd3d9::Direct3D;
}

// For code that has changed GL state behind the device's back. It makes no GL calls; the shadows
// just forget, so the next value set for each state is sent again.
void D3D9InvalidateGLState()
{
    // The table holds weak references, so contexts whose shadow is already gone are passed over.
    for (auto& [context, weak] : ivd3d9::Shadows())
        if (auto shadow = weak.lock())
            shadow->Invalidate();
}
