// Direct3D 9 on OpenGL 3.3 core. The device caches every state the game sets
// and applies the whole cache at each draw, so nothing else that draws with
// the window's context (the loading text) can leave it out of step.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <epoxy/gl.h>

#include "d3d9.h"
#include "d3d9_state.h"
#include "d3d9_testing.h"
#include "../win32/internal/window_internal.h"

namespace
{
#include "d3d9_shader.inc"

constexpr int kStages = 2; // texture stages the pipeline runs
constexpr int kMaxLights = 8;

class Device;
class ResourceBase;

// What resources share with their device; it outlives the device so that
// a resource released late still finds its registry.
struct Core
{
    Device* device = nullptr;
    std::set<ResourceBase*> live;
};

bool HaveContext()
{
    return SDL_GL_GetCurrentContext() != nullptr;
}

class ResourceBase
{
public:
    ResourceBase(std::shared_ptr<Core> core, D3DPOOL pool) : core_(std::move(core)), pool_(pool)
    {
        core_->live.insert(this);
    }
    virtual ~ResourceBase() { core_->live.erase(this); }
    ResourceBase(const ResourceBase&) = delete;
    ResourceBase& operator=(const ResourceBase&) = delete;
    D3DPOOL Pool() const { return pool_; }

protected:
    std::shared_ptr<Core> core_;
    D3DPOOL pool_;
};

template <class Interface>
class Resource : public CRefCounted<Interface>, public ResourceBase
{
public:
    using ResourceBase::ResourceBase;
    HRESULT GetDevice(IDirect3DDevice9** ppDevice) override;
};

// ---------------------------------------------------------------- textures

struct FormatInfo
{
    GLenum internal, format, type;
    UINT bytes;
    bool opaque; // X formats: alpha reads as one
    bool alphaOnly;
};

bool LookUpFormat(D3DFORMAT f, FormatInfo& out)
{
    switch (f)
    {
    case D3DFMT_A8R8G8B8: out = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, false, false}; return true;
    case D3DFMT_X8R8G8B8: out = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, true, false}; return true;
    case D3DFMT_R5G6B5: out = {GL_RGB8, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2, true, false}; return true;
    case D3DFMT_A4R4G4B4:
        out = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2, false, false};
        return true;
    case D3DFMT_A1R5G5B5:
        out = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, false, false};
        return true;
    case D3DFMT_X1R5G5B5:
        out = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, true, false};
        return true;
    case D3DFMT_A8: out = {GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, false, true}; return true;
    default: return false;
    }
}

class Texture : public Resource<IDirect3DTexture9>
{
public:
    struct Level
    {
        UINT width, height;
        std::vector<uint8_t> bytes;
        bool locked = false;
    };

    Texture(std::shared_ptr<Core> core, D3DPOOL pool, D3DFORMAT format, const FormatInfo& info,
            DWORD usage, UINT width, UINT height, UINT levels)
        : Resource(std::move(core), pool), format_(format), info_(info), usage_(usage)
    {
        UINT w = width, h = height;
        for (UINT i = 0; levels == 0 || i < levels; ++i)
        {
            levels_.push_back({w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * info.bytes)});
            if (w == 1 && h == 1)
                break;
            w = std::max(1u, w / 2);
            h = std::max(1u, h / 2);
        }
        glGenTextures(1, &name_);
        glBindTexture(GL_TEXTURE_2D, name_);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        for (size_t i = 0; i < levels_.size(); ++i)
            glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), static_cast<GLint>(info.internal),
                         static_cast<GLsizei>(levels_[i].width),
                         static_cast<GLsizei>(levels_[i].height), 0, info.format, info.type,
                         levels_[i].bytes.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels_.size() - 1));
        if (info.opaque)
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ONE);
        if (info.alphaOnly)
        {
            GLint swizzle[4] = {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED};
            glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
        }
    }
    ~Texture() override
    {
        if (name_ && HaveContext())
            glDeleteTextures(1, &name_);
    }

    GLuint Name() const { return name_; }

    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD GetLevelCount() override { return static_cast<DWORD>(levels_.size()); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* pDesc) override
    {
        if (level >= levels_.size() || !pDesc)
            return D3DERR_INVALIDCALL;
        *pDesc = D3DSURFACE_DESC{format_, D3DRTYPE_SURFACE, usage_, pool_, D3DMULTISAMPLE_NONE, 0,
                                 levels_[level].width, levels_[level].height};
        return D3D_OK;
    }
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* pLocked, const RECT* pRect, DWORD) override
    {
        if (level >= levels_.size() || !pLocked || levels_[level].locked)
            return D3DERR_INVALIDCALL;
        Level& l = levels_[level];
        size_t offset = 0;
        if (pRect)
        {
            if (pRect->left < 0 || pRect->top < 0 || pRect->right > static_cast<LONG>(l.width) ||
                pRect->bottom > static_cast<LONG>(l.height) || pRect->left >= pRect->right ||
                pRect->top >= pRect->bottom)
                return D3DERR_INVALIDCALL;
            offset = (static_cast<size_t>(pRect->top) * l.width + static_cast<size_t>(pRect->left)) *
                     info_.bytes;
        }
        l.locked = true;
        pLocked->Pitch = static_cast<INT>(l.width * info_.bytes);
        pLocked->pBits = l.bytes.data() + offset;
        return D3D_OK;
    }
    HRESULT UnlockRect(UINT level) override
    {
        if (level >= levels_.size() || !levels_[level].locked)
            return D3DERR_INVALIDCALL;
        Level& l = levels_[level];
        l.locked = false;
        if (!HaveContext())
            return D3D_OK;
        glBindTexture(GL_TEXTURE_2D, name_);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), 0, 0,
                        static_cast<GLsizei>(l.width), static_cast<GLsizei>(l.height),
                        info_.format, info_.type, l.bytes.data());
        if (level == 0 && (usage_ & D3DUSAGE_AUTOGENMIPMAP) && levels_.size() > 1)
            glGenerateMipmap(GL_TEXTURE_2D);
        return D3D_OK;
    }

private:
    D3DFORMAT format_;
    FormatInfo info_;
    DWORD usage_;
    std::vector<Level> levels_;
    GLuint name_ = 0;
};

// ---------------------------------------------------------------- buffers

// A GL buffer with a copy in memory: locks hand out the copy, unlocks send
// what was locked (all of it, orphaning the old storage, after a discard).
template <class Interface>
class Buffer : public Resource<Interface>
{
public:
    Buffer(std::shared_ptr<Core> core, D3DPOOL pool, DWORD usage, UINT length)
        : Resource<Interface>(std::move(core), pool), usage_(usage), bytes_(length)
    {
        glGenBuffers(1, &name_);
        glBindBuffer(GL_ARRAY_BUFFER, name_);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(length), bytes_.data(), Hint());
    }
    ~Buffer() override
    {
        if (name_ && HaveContext())
            glDeleteBuffers(1, &name_);
    }
    GLuint Name() const { return name_; }
    UINT Size() const { return static_cast<UINT>(bytes_.size()); }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

    HRESULT Lock(UINT offset, UINT size, void** ppData, DWORD flags) override
    {
        if (!ppData)
            return D3DERR_INVALIDCALL;
        *ppData = nullptr;
        if (locked_ || offset > bytes_.size() || (size && offset + static_cast<size_t>(size) > bytes_.size()))
            return D3DERR_INVALIDCALL;
        locked_ = true;
        lockOffset_ = offset;
        lockSize_ = size ? size : static_cast<UINT>(bytes_.size() - offset);
        lockFlags_ = flags;
        *ppData = bytes_.data() + offset;
        return D3D_OK;
    }
    HRESULT Unlock() override
    {
        if (!locked_)
            return D3DERR_INVALIDCALL;
        locked_ = false;
        if ((lockFlags_ & D3DLOCK_READONLY) || !HaveContext())
            return D3D_OK;
        glBindBuffer(GL_ARRAY_BUFFER, name_);
        if (lockFlags_ & D3DLOCK_DISCARD)
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes_.size()), bytes_.data(), Hint());
        else if (lockSize_)
            glBufferSubData(GL_ARRAY_BUFFER, lockOffset_, lockSize_, bytes_.data() + lockOffset_);
        return D3D_OK;
    }

protected:
    GLenum Hint() const { return (usage_ & D3DUSAGE_DYNAMIC) ? GL_STREAM_DRAW : GL_STATIC_DRAW; }
    DWORD usage_;
    std::vector<uint8_t> bytes_;
    GLuint name_ = 0;
    bool locked_ = false;
    UINT lockOffset_ = 0, lockSize_ = 0;
    DWORD lockFlags_ = 0;
};

class VertexBuffer : public Buffer<IDirect3DVertexBuffer9>
{
public:
    VertexBuffer(std::shared_ptr<Core> core, D3DPOOL pool, DWORD usage, UINT length, DWORD fvf)
        : Buffer(std::move(core), pool, usage, length), fvf_(fvf)
    {
    }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* p) override
    {
        if (!p)
            return D3DERR_INVALIDCALL;
        *p = D3DVERTEXBUFFER_DESC{D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, usage_, pool_, Size(), fvf_};
        return D3D_OK;
    }

private:
    DWORD fvf_;
};

class IndexBuffer : public Buffer<IDirect3DIndexBuffer9>
{
public:
    IndexBuffer(std::shared_ptr<Core> core, D3DPOOL pool, DWORD usage, UINT length, D3DFORMAT format)
        : Buffer(std::move(core), pool, usage, length), format_(format)
    {
    }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* p) override
    {
        if (!p)
            return D3DERR_INVALIDCALL;
        *p = D3DINDEXBUFFER_DESC{format_, D3DRTYPE_INDEXBUFFER, usage_, pool_, Size()};
        return D3D_OK;
    }
    D3DFORMAT Format() const { return format_; }

private:
    D3DFORMAT format_;
};

class Surface : public Resource<IDirect3DSurface9>
{
public:
    Surface(std::shared_ptr<Core> core, const D3DSURFACE_DESC& desc)
        : Resource(std::move(core), desc.Pool), desc_(desc)
    {
    }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetDesc(D3DSURFACE_DESC* p) override
    {
        if (!p)
            return D3DERR_INVALIDCALL;
        *p = desc_;
        return D3D_OK;
    }

private:
    D3DSURFACE_DESC desc_;
};

// ---------------------------------------------------------------- matrices

D3DMATRIX Identity()
{
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

// Row-vector product a × b, as Direct3D composes transforms.
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b)
{
    D3DMATRIX r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
        {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k)
                s += a.m[i][k] * b.m[k][j];
            r.m[i][j] = s;
        }
    return r;
}

// ---------------------------------------------------------------- GL mappings

GLenum CompareFunc(DWORD f)
{
    switch (f)
    {
    case D3DCMP_NEVER: return GL_NEVER;
    case D3DCMP_LESS: return GL_LESS;
    case D3DCMP_EQUAL: return GL_EQUAL;
    case D3DCMP_LESSEQUAL: return GL_LEQUAL;
    case D3DCMP_GREATER: return GL_GREATER;
    case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
    }
}

GLenum BlendFactor(DWORD b)
{
    switch (b)
    {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    case D3DBLEND_BLENDFACTOR: return GL_CONSTANT_COLOR;
    case D3DBLEND_INVBLENDFACTOR: return GL_ONE_MINUS_CONSTANT_COLOR;
    default: return GL_ONE;
    }
}

GLenum BlendEquation(DWORD op)
{
    switch (op)
    {
    case D3DBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN: return GL_MIN;
    case D3DBLENDOP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
    }
}

GLint AddressMode(DWORD a)
{
    switch (a)
    {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE: return GL_MIRRORED_REPEAT;
    default: return GL_REPEAT;
    }
}

GLenum PrimitiveMode(D3DPRIMITIVETYPE t)
{
    switch (t)
    {
    case D3DPT_POINTLIST: return GL_POINTS;
    case D3DPT_LINELIST: return GL_LINES;
    case D3DPT_LINESTRIP: return GL_LINE_STRIP;
    case D3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
    default: return GL_TRIANGLES;
    }
}

void ColorValue(D3DCOLOR c, float out[4])
{
    out[0] = ((c >> 16) & 0xff) / 255.0f;
    out[1] = ((c >> 8) & 0xff) / 255.0f;
    out[2] = (c & 0xff) / 255.0f;
    out[3] = ((c >> 24) & 0xff) / 255.0f;
}

GLuint Compile(GLenum type, const char* source)
{
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok)
    {
        char log[2048];
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        std::fprintf(stderr, "d3d9: shader does not compile: %s\n", log);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// ---------------------------------------------------------------- the device

class Direct3D;

class Device : public CRefCounted<IDirect3DDevice9>
{
public:
    Device(Direct3D* d3d, HWND window) : d3d_(d3d), window_(window), core_(std::make_shared<Core>())
    {
        core_->device = this;
    }
    ~Device() override;

    bool Init(D3DPRESENT_PARAMETERS* params);


    HRESULT TestCooperativeLevel() override { return lost_ ? D3DERR_DEVICENOTRESET : D3D_OK; }
    HRESULT GetDirect3D(IDirect3D9** pp) override;
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* params) override;
    HRESULT Present(const RECT*, const RECT*, HWND, const void*) override
    {
        if (lost_)
            return D3DERR_DEVICELOST;
        MakeCurrent();
        SDL_GL_SwapWindow(window_->sdlWindow);
        return D3D_OK;
    }
    HRESULT GetBackBuffer(UINT, UINT, D3DBACKBUFFER_TYPE, IDirect3DSurface9** pp) override
    {
        if (!pp)
            return D3DERR_INVALIDCALL;
        D3DSURFACE_DESC d{params_.BackBufferFormat, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET,
                          D3DPOOL_DEFAULT, D3DMULTISAMPLE_NONE, 0, params_.BackBufferWidth,
                          params_.BackBufferHeight};
        *pp = new Surface(core_, d);
        return D3D_OK;
    }
    HRESULT GetPresentParameters(D3DPRESENT_PARAMETERS* p) override
    {
        if (!p)
            return D3DERR_INVALIDCALL;
        *p = params_;
        return D3D_OK;
    }

    HRESULT CreateTexture(UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** pp, HANDLE*) override
    {
        if (!pp)
            return D3DERR_INVALIDCALL;
        *pp = nullptr;
        FormatInfo info{};
        if (w == 0 || h == 0 || w > 8192 || h > 8192 || !LookUpFormat(format, info))
            return D3DERR_INVALIDCALL;
        MakeCurrent();
        *pp = new Texture(core_, pool, format, info, usage, w, h, levels);
        return D3D_OK;
    }
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer9** pp, HANDLE*) override
    {
        if (!pp)
            return D3DERR_INVALIDCALL;
        *pp = nullptr;
        if (length == 0)
            return D3DERR_INVALIDCALL;
        MakeCurrent();
        *pp = new VertexBuffer(core_, pool, usage, length, fvf);
        return D3D_OK;
    }
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer9** pp, HANDLE*) override
    {
        if (!pp)
            return D3DERR_INVALIDCALL;
        *pp = nullptr;
        if (length == 0 || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
            return D3DERR_INVALIDCALL;
        MakeCurrent();
        *pp = new IndexBuffer(core_, pool, usage, length, format);
        return D3D_OK;
    }

    HRESULT BeginScene() override
    {
        if (lost_)
            return D3DERR_DEVICELOST;
        if (inScene_)
            return D3DERR_INVALIDCALL;
        inScene_ = true;
        return D3D_OK;
    }
    HRESULT EndScene() override
    {
        if (!inScene_)
            return D3DERR_INVALIDCALL;
        inScene_ = false;
        return D3D_OK;
    }
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                  DWORD stencil) override;

    HRESULT SetTransform(D3DTRANSFORMSTATETYPE t, const D3DMATRIX* m) override
    {
        D3DMATRIX* slot = TransformSlot(t);
        if (!m || !slot)
            return D3DERR_INVALIDCALL;
        *slot = *m;
        return D3D_OK;
    }
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE t, D3DMATRIX* m) override
    {
        D3DMATRIX* slot = TransformSlot(t);
        if (!m || !slot)
            return D3DERR_INVALIDCALL;
        *m = *slot;
        return D3D_OK;
    }
    HRESULT SetViewport(const D3DVIEWPORT9* v) override
    {
        if (!v || v->Width == 0 || v->Height == 0 ||
            static_cast<uint64_t>(v->X) + v->Width > params_.BackBufferWidth ||
            static_cast<uint64_t>(v->Y) + v->Height > params_.BackBufferHeight)
            return D3DERR_INVALIDCALL;
        viewport_ = *v;
        return D3D_OK;
    }
    HRESULT GetViewport(D3DVIEWPORT9* v) override
    {
        if (!v)
            return D3DERR_INVALIDCALL;
        *v = viewport_;
        return D3D_OK;
    }
    HRESULT SetMaterial(const D3DMATERIAL9* m) override
    {
        if (!m)
            return D3DERR_INVALIDCALL;
        material_ = *m;
        return D3D_OK;
    }
    HRESULT GetMaterial(D3DMATERIAL9* m) override
    {
        if (!m)
            return D3DERR_INVALIDCALL;
        *m = material_;
        return D3D_OK;
    }
    HRESULT SetLight(DWORD i, const D3DLIGHT9* l) override
    {
        if (!l || i >= kLightSlots)
            return D3DERR_INVALIDCALL;
        lights_[i].light = *l;
        lights_[i].set = true;
        return D3D_OK;
    }
    HRESULT GetLight(DWORD i, D3DLIGHT9* l) override
    {
        if (!l || i >= kLightSlots || !lights_[i].set)
            return D3DERR_INVALIDCALL;
        *l = lights_[i].light;
        return D3D_OK;
    }
    HRESULT LightEnable(DWORD i, BOOL enable) override
    {
        if (i >= kLightSlots)
            return D3DERR_INVALIDCALL;
        if (!lights_[i].set)
        {
            // A light enabled before it is set is Direct3D's default light.
            D3DLIGHT9 l{};
            l.Type = D3DLIGHT_DIRECTIONAL;
            l.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
            l.Direction = {0.0f, 0.0f, 1.0f};
            lights_[i].light = l;
            lights_[i].set = true;
        }
        lights_[i].enabled = enable != FALSE;
        return D3D_OK;
    }
    HRESULT GetLightEnable(DWORD i, BOOL* enable) override
    {
        if (!enable || i >= kLightSlots || !lights_[i].set)
            return D3DERR_INVALIDCALL;
        *enable = lights_[i].enabled ? TRUE : FALSE;
        return D3D_OK;
    }
    HRESULT SetRenderState(D3DRENDERSTATETYPE s, DWORD v) override
    {
        if (s >= D3DRS_COUNT)
            return D3DERR_INVALIDCALL;
        rs_[s] = v;
        return D3D_OK;
    }
    HRESULT GetRenderState(D3DRENDERSTATETYPE s, DWORD* v) override
    {
        if (!v || s >= D3DRS_COUNT)
            return D3DERR_INVALIDCALL;
        *v = rs_[s];
        return D3D_OK;
    }
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** pp) override
    {
        if (!pp || stage >= D3DMAXSTAGES)
            return D3DERR_INVALIDCALL;
        *pp = textures_[stage];
        if (*pp)
            (*pp)->AddRef();
        return D3D_OK;
    }
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* t) override
    {
        if (stage >= D3DMAXSTAGES)
            return D3DERR_INVALIDCALL;
        Rebind(textures_[stage], t);
        return D3D_OK;
    }
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE t, DWORD* v) override
    {
        if (!v || stage >= D3DMAXSTAGES || t >= D3DTSS_COUNT)
            return D3DERR_INVALIDCALL;
        *v = tss_[stage][t];
        return D3D_OK;
    }
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE t, DWORD v) override
    {
        if (stage >= D3DMAXSTAGES || t >= D3DTSS_COUNT)
            return D3DERR_INVALIDCALL;
        tss_[stage][t] = v;
        return D3D_OK;
    }
    HRESULT GetSamplerState(DWORD s, D3DSAMPLERSTATETYPE t, DWORD* v) override
    {
        if (!v || s >= D3DMAXSAMPLERS || t >= D3DSAMP_COUNT)
            return D3DERR_INVALIDCALL;
        *v = samp_[s][t];
        return D3D_OK;
    }
    HRESULT SetSamplerState(DWORD s, D3DSAMPLERSTATETYPE t, DWORD v) override
    {
        if (s >= D3DMAXSAMPLERS || t >= D3DSAMP_COUNT)
            return D3DERR_INVALIDCALL;
        samp_[s][t] = v;
        return D3D_OK;
    }
    HRESULT SetScissorRect(const RECT* r) override
    {
        if (!r)
            return D3DERR_INVALIDCALL;
        scissor_ = *r;
        return D3D_OK;
    }
    HRESULT GetScissorRect(RECT* r) override
    {
        if (!r)
            return D3DERR_INVALIDCALL;
        *r = scissor_;
        return D3D_OK;
    }

    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT count) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT base, UINT minIndex, UINT numVertices,
                                 UINT startIndex, UINT count) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* data,
                            UINT stride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices,
                                   UINT count, const void* indexData, D3DFORMAT indexFormat,
                                   const void* data, UINT stride) override;

    HRESULT SetFVF(DWORD fvf) override
    {
        fvf_ = fvf;
        return D3D_OK;
    }
    HRESULT GetFVF(DWORD* fvf) override
    {
        if (!fvf)
            return D3DERR_INVALIDCALL;
        *fvf = fvf_;
        return D3D_OK;
    }
    HRESULT SetStreamSource(UINT n, IDirect3DVertexBuffer9* vb, UINT offset, UINT stride) override
    {
        if (n != 0)
            return D3DERR_INVALIDCALL;
        Rebind(stream_, vb);
        streamOffset_ = offset;
        streamStride_ = stride;
        return D3D_OK;
    }
    HRESULT GetStreamSource(UINT n, IDirect3DVertexBuffer9** pp, UINT* offset, UINT* stride) override
    {
        if (n != 0 || !pp || !offset || !stride)
            return D3DERR_INVALIDCALL;
        *pp = stream_;
        if (*pp)
            (*pp)->AddRef();
        *offset = streamOffset_;
        *stride = streamStride_;
        return D3D_OK;
    }
    HRESULT SetIndices(IDirect3DIndexBuffer9* ib) override
    {
        Rebind(indices_, ib);
        return D3D_OK;
    }
    HRESULT GetIndices(IDirect3DIndexBuffer9** pp) override
    {
        if (!pp)
            return D3DERR_INVALIDCALL;
        *pp = indices_;
        if (*pp)
            (*pp)->AddRef();
        return D3D_OK;
    }

    // ---- for the test hooks
    void SetLost() { lost_ = true; }
    bool ReadBack(std::vector<uint32_t>& argb, int& w, int& h);
    Core& GetCore() { return *core_; }

private:
    static constexpr DWORD kLightSlots = 256;
    struct LightSlot
    {
        D3DLIGHT9 light{};
        bool set = false;
        bool enabled = false;
    };

    template <class T>
    static void Rebind(T*& slot, T* value)
    {
        if (value)
            value->AddRef();
        if (slot)
            slot->Release();
        slot = value;
    }
    void UnbindAll()
    {
        for (auto& t : textures_)
            Rebind<IDirect3DBaseTexture9>(t, nullptr);
        Rebind<IDirect3DVertexBuffer9>(stream_, nullptr);
        Rebind<IDirect3DIndexBuffer9>(indices_, nullptr);
    }
    D3DMATRIX* TransformSlot(D3DTRANSFORMSTATETYPE t)
    {
        switch (static_cast<DWORD>(t))
        {
        case D3DTS_VIEW: return &view_;
        case D3DTS_PROJECTION: return &projection_;
        case 256: return &world_;
        default:
            if (t >= D3DTS_TEXTURE0 && t <= D3DTS_TEXTURE7)
                return &textureTransforms_[t - D3DTS_TEXTURE0];
            return nullptr;
        }
    }
    void MakeCurrent()
    {
        if (SDL_GL_GetCurrentContext() != window_->glContext)
            SDL_GL_MakeCurrent(window_->sdlWindow, window_->glContext);
    }
    void ApplyPresentParameters(D3DPRESENT_PARAMETERS* params);
    void ResetStates();
    void ApplyState(bool points, DWORD fvf);
    bool BindVertexFormat(DWORD fvf, UINT stride, size_t baseOffset);
    HRESULT CheckFVF(DWORD fvf) const
    {
        DWORD pos = fvf & D3DFVF_POSITION_MASK;
        return pos == D3DFVF_XYZ || pos == D3DFVF_XYZRHW ? D3D_OK : D3DERR_INVALIDCALL;
    }
    // Locations by the address of the literal naming them.
    GLint U(const char* name)
    {
        auto it = uniforms_.find(name);
        if (it != uniforms_.end())
            return it->second;
        GLint loc = glGetUniformLocation(program_, name);
        uniforms_.emplace(name, loc);
        return loc;
    }

    Direct3D* d3d_;
    HWND window_;
    std::shared_ptr<Core> core_;
    bool inScene_ = false;
    bool lost_ = false;
    D3DPRESENT_PARAMETERS params_{};

    DWORD rs_[D3DRS_COUNT]{};
    DWORD tss_[D3DMAXSTAGES][D3DTSS_COUNT]{};
    DWORD samp_[D3DMAXSAMPLERS][D3DSAMP_COUNT]{};
    D3DMATRIX world_ = Identity(), view_ = Identity(), projection_ = Identity();
    D3DMATRIX textureTransforms_[8];
    D3DVIEWPORT9 viewport_{};
    D3DMATERIAL9 material_{};
    std::vector<LightSlot> lights_ = std::vector<LightSlot>(kLightSlots);
    IDirect3DBaseTexture9* textures_[D3DMAXSTAGES]{};
    DWORD fvf_ = 0;
    IDirect3DVertexBuffer9* stream_ = nullptr;
    UINT streamOffset_ = 0, streamStride_ = 0;
    IDirect3DIndexBuffer9* indices_ = nullptr;
    RECT scissor_{};

    GLuint program_ = 0, vao_ = 0, upVertices_ = 0, upIndices_ = 0, white_ = 0;
    GLuint samplers_[kStages]{};
    float pointSizeMax_ = 64.0f;
    std::map<const char*, GLint> uniforms_;
};

class Direct3D : public CRefCounted<IDirect3D9>
{
public:
    Direct3D() { ownsVideo_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0; }
    ~Direct3D() override
    {
        if (ownsVideo_)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    UINT GetAdapterCount() override
    {
        int n = SDL_GetNumVideoDisplays();
        return n > 0 ? static_cast<UINT>(n) : 1;
    }
    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override
    {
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
        *out = D3DDISPLAYMODE{static_cast<UINT>(m.w), static_cast<UINT>(m.h),
                              static_cast<UINT>(m.refresh_rate), D3DFMT_X8R8G8B8};
        return D3D_OK;
    }
    HRESULT GetDeviceCaps(UINT, D3DDEVTYPE, D3DCAPS9* caps) override
    {
        if (!caps)
            return D3DERR_INVALIDCALL;
        FillCaps(*caps, 64.0f);
        return D3D_OK;
    }
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus, DWORD,
                         D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** out) override
    {
        if (!out)
            return D3DERR_INVALIDCALL;
        *out = nullptr;
        if (!params || adapter >= GetAdapterCount() || type != D3DDEVTYPE_HAL)
            return D3DERR_INVALIDCALL;
        HWND window = params->hDeviceWindow ? params->hDeviceWindow : focus;
        if (!window || !window->sdlWindow || !window->glContext)
            return D3DERR_INVALIDCALL;
        auto* device = new Device(this, window);
        if (!device->Init(params))
        {
            device->Release();
            return D3DERR_NOTAVAILABLE;
        }
        *out = device;
        return D3D_OK;
    }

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
        if (format != D3DFMT_X8R8G8B8 && format != D3DFMT_A8R8G8B8)
            return out;
        int n = SDL_GetNumDisplayModes(static_cast<int>(adapter));
        for (int i = 0; i < n; ++i)
        {
            SDL_DisplayMode m{};
            if (SDL_GetDisplayMode(static_cast<int>(adapter), i, &m) != 0)
                continue;
            if (SDL_BITSPERPIXEL(m.format) < 24)
                continue;
            out.push_back(D3DDISPLAYMODE{static_cast<UINT>(m.w), static_cast<UINT>(m.h),
                                         static_cast<UINT>(m.refresh_rate), D3DFMT_X8R8G8B8});
        }
        auto key = [](const D3DDISPLAYMODE& m) {
            return std::array<UINT, 3>{m.Width, m.Height, m.RefreshRate};
        };
        std::sort(out.begin(), out.end(),
                  [&](const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) { return key(a) < key(b); });
        out.erase(std::unique(out.begin(), out.end(),
                              [&](const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) {
                                  return key(a) == key(b);
                              }),
                  out.end());
        return out;
    }

    bool ownsVideo_ = false;
};

template <class Interface>
HRESULT Resource<Interface>::GetDevice(IDirect3DDevice9** ppDevice)
{
    if (!ppDevice)
        return D3DERR_INVALIDCALL;
    *ppDevice = core_->device;
    if (!core_->device)
        return D3DERR_INVALIDCALL;
    core_->device->AddRef();
    return D3D_OK;
}

// ---------------------------------------------------------------- device bodies

bool Device::Init(D3DPRESENT_PARAMETERS* params)
{
    d3d_->AddRef();
    MakeCurrent();
    if (SDL_GL_GetCurrentContext() != window_->glContext || epoxy_gl_version() < 33)
    {
        std::fprintf(stderr, "d3d9: the window has no OpenGL 3.3 context\n");
        return false;
    }
    GLuint vs = Compile(GL_VERTEX_SHADER, kVertexShader);
    GLuint fs = Compile(GL_FRAGMENT_SHADER, kFragmentShader);
    if (!vs || !fs)
        return false;
    program_ = glCreateProgram();
    glAttachShader(program_, vs);
    glAttachShader(program_, fs);
    glLinkProgram(program_);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program_, GL_LINK_STATUS, &ok);
    if (!ok)
    {
        char log[2048];
        glGetProgramInfoLog(program_, sizeof log, nullptr, log);
        std::fprintf(stderr, "d3d9: program does not link: %s\n", log);
        return false;
    }
    glUseProgram(program_);
    glUniform1i(U("uTex0"), 0);
    glUniform1i(U("uTex1"), 1);

    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &upVertices_);
    glGenBuffers(1, &upIndices_);
    glGenSamplers(kStages, samplers_);
    glGenTextures(1, &white_);
    glBindTexture(GL_TEXTURE_2D, white_);
    const uint32_t white = 0xFFFFFFFFu;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, &white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);

    GLfloat range[2] = {1.0f, 64.0f};
    glGetFloatv(GL_POINT_SIZE_RANGE, range);
    pointSizeMax_ = range[1] > 1.0f ? range[1] : 64.0f;

    for (auto& m : textureTransforms_)
        m = Identity();
    ApplyPresentParameters(params);
    ResetStates();
    return true;
}

Device::~Device()
{
    UnbindAll();
    core_->device = nullptr;
    // The context belongs to the window and stays; only our objects go.
    MakeCurrent();
    if (HaveContext())
    {
        if (program_)
            glDeleteProgram(program_);
        if (vao_)
            glDeleteVertexArrays(1, &vao_);
        if (upVertices_)
            glDeleteBuffers(1, &upVertices_);
        if (upIndices_)
            glDeleteBuffers(1, &upIndices_);
        if (samplers_[0])
            glDeleteSamplers(kStages, samplers_);
        if (white_)
            glDeleteTextures(1, &white_);
    }
    if (d3d_)
        d3d_->Release();
}

HRESULT Device::GetDirect3D(IDirect3D9** pp)
{
    if (!pp)
        return D3DERR_INVALIDCALL;
    *pp = d3d_;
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
        if (want.w > 0 && want.h > 0 &&
            SDL_GetClosestDisplayMode(SDL_GetWindowDisplayIndex(w), &want, &got))
            SDL_SetWindowDisplayMode(w, &got);
        if (!fullScreen)
            SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN);
    }
    else if (fullScreen)
    {
        SDL_SetWindowFullscreen(w, 0);
    }
    SDL_GL_SetSwapInterval(params->PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);

    // The back buffer is whatever the window's drawable is.
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(w, &dw, &dh);
    params->BackBufferWidth = static_cast<UINT>(std::max(dw, 1));
    params->BackBufferHeight = static_cast<UINT>(std::max(dh, 1));
    if (params->BackBufferFormat == D3DFMT_UNKNOWN)
        params->BackBufferFormat = D3DFMT_X8R8G8B8;
    if (params->BackBufferCount == 0)
        params->BackBufferCount = 1;
    params_ = *params;
}

void Device::ResetStates()
{
    UnbindAll();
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
    scissor_ = RECT{0, 0, static_cast<LONG>(params_.BackBufferWidth),
                    static_cast<LONG>(params_.BackBufferHeight)};
    inScene_ = false;
}

HRESULT Device::Reset(D3DPRESENT_PARAMETERS* params)
{
    if (!params)
        return D3DERR_INVALIDCALL;
    // What the device itself holds does not count against the reset.
    UnbindAll();
    for (ResourceBase* r : core_->live)
        if (r->Pool() == D3DPOOL_DEFAULT)
            return D3DERR_INVALIDCALL;
    MakeCurrent();
    ApplyPresentParameters(params);
    ResetStates();
    lost_ = false;
    return D3D_OK;
}

HRESULT Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                      DWORD stencil)
{
    if ((count && !rects) || !(flags & (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)))
        return D3DERR_INVALIDCALL;
    MakeCurrent();
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET)
    {
        float c[4];
        ColorValue(color, c);
        glClearColor(c[0], c[1], c[2], c[3]);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_ZBUFFER)
    {
        glClearDepth(std::clamp(z, 0.0f, 1.0f));
        glDepthMask(GL_TRUE);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_STENCIL)
    {
        glClearStencil(static_cast<GLint>(stencil));
        glStencilMask(0xFFFFFFFFu);
        mask |= GL_STENCIL_BUFFER_BIT;
    }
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
    glEnable(GL_SCISSOR_TEST);
    auto clearRect = [&](LONG l, LONG t, LONG r, LONG b) {
        l = std::max(l, left);
        t = std::max(t, top);
        r = std::min(r, right);
        b = std::min(b, bottom);
        if (l >= r || t >= b)
            return;
        glScissor(l, static_cast<GLint>(params_.BackBufferHeight) - b, r - l, b - t);
        glClear(mask);
    };
    if (count == 0)
        clearRect(left, top, right, bottom);
    for (DWORD i = 0; i < count; ++i)
        clearRect(rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2);
    glDisable(GL_SCISSOR_TEST);
    return D3D_OK;
}

bool Device::BindVertexFormat(DWORD fvf, UINT stride, size_t base)
{
    if (CheckFVF(fvf) != D3D_OK || stride == 0)
        return false;
    auto pointer = [&](GLuint index, GLint size, GLenum type, GLboolean norm, size_t offset) {
        glEnableVertexAttribArray(index);
        glVertexAttribPointer(index, size, type, norm, static_cast<GLsizei>(stride),
                              reinterpret_cast<const void*>(base + offset));
    };
    auto constant = [](GLuint index, float x, float y, float z, float w) {
        glDisableVertexAttribArray(index);
        glVertexAttrib4f(index, x, y, z, w);
    };
    size_t offset = 0;
    if ((fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW)
    {
        pointer(0, 4, GL_FLOAT, GL_FALSE, offset);
        offset += 16;
    }
    else
    {
        pointer(0, 3, GL_FLOAT, GL_FALSE, offset);
        offset += 12;
    }
    if (fvf & D3DFVF_NORMAL)
    {
        pointer(1, 3, GL_FLOAT, GL_FALSE, offset);
        offset += 12;
    }
    else
        constant(1, 0, 0, 0, 0);
    if (fvf & D3DFVF_PSIZE)
    {
        pointer(2, 1, GL_FLOAT, GL_FALSE, offset);
        offset += 4;
    }
    else
        constant(2, 1, 0, 0, 0);
    // D3DCOLOR lies in memory as B, G, R, A.
    if (fvf & D3DFVF_DIFFUSE)
    {
        pointer(3, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, offset);
        offset += 4;
    }
    else
        constant(3, 1, 1, 1, 1);
    if (fvf & D3DFVF_SPECULAR)
    {
        pointer(4, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, offset);
        offset += 4;
    }
    else
        constant(4, 0, 0, 0, 0);
    UINT sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    for (UINT i = 0; i < 2; ++i)
    {
        if (i < sets)
        {
            UINT floats = D3DFVFTexCoordFloats(fvf, i);
            pointer(5 + i, static_cast<GLint>(floats), GL_FLOAT, GL_FALSE, offset);
            offset += 4 * floats;
        }
        else
            constant(5 + i, 0, 0, 0, 1);
    }
    return true;
}

void Device::ApplyState(bool points, DWORD fvf)
{
    MakeCurrent();
    glUseProgram(program_);
    glBindVertexArray(vao_);
    // Others draw with this context too (the loading text): leave nothing of theirs in force.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    glDisable(GL_COLOR_LOGIC_OP);
    glDisable(GL_PRIMITIVE_RESTART);

    // ---- output merger
    GLint bbh = static_cast<GLint>(params_.BackBufferHeight);
    glViewport(static_cast<GLint>(viewport_.X),
               bbh - static_cast<GLint>(viewport_.Y) - static_cast<GLint>(viewport_.Height),
               static_cast<GLsizei>(viewport_.Width), static_cast<GLsizei>(viewport_.Height));
    glDepthRange(viewport_.MinZ, viewport_.MaxZ);
    if (rs_[D3DRS_ZENABLE] != D3DZB_FALSE)
    {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(CompareFunc(rs_[D3DRS_ZFUNC]));
    }
    else
        glDisable(GL_DEPTH_TEST);
    glDepthMask(rs_[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);

    // Direct3D's winding is as seen on screen, as is OpenGL's in window
    // coordinates: D3DCULL_CCW culls counter-clockwise triangles.
    switch (rs_[D3DRS_CULLMODE])
    {
    case D3DCULL_CW:
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glFrontFace(GL_CCW);
        break;
    case D3DCULL_CCW:
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glFrontFace(GL_CW);
        break;
    default: glDisable(GL_CULL_FACE); break;
    }
    switch (rs_[D3DRS_FILLMODE])
    {
    case D3DFILL_POINT: glPolygonMode(GL_FRONT_AND_BACK, GL_POINT); break;
    case D3DFILL_WIREFRAME: glPolygonMode(GL_FRONT_AND_BACK, GL_LINE); break;
    default: glPolygonMode(GL_FRONT_AND_BACK, GL_FILL); break;
    }

    if (rs_[D3DRS_ALPHABLENDENABLE])
    {
        glEnable(GL_BLEND);
        GLenum src = BlendFactor(rs_[D3DRS_SRCBLEND]);
        GLenum dst = BlendFactor(rs_[D3DRS_DESTBLEND]);
        if (rs_[D3DRS_SRCBLEND] == D3DBLEND_BOTHSRCALPHA)
        {
            src = GL_SRC_ALPHA;
            dst = GL_ONE_MINUS_SRC_ALPHA;
        }
        else if (rs_[D3DRS_SRCBLEND] == D3DBLEND_BOTHINVSRCALPHA)
        {
            src = GL_ONE_MINUS_SRC_ALPHA;
            dst = GL_SRC_ALPHA;
        }
        GLenum srcA = src, dstA = dst, opA = BlendEquation(rs_[D3DRS_BLENDOP]);
        if (rs_[D3DRS_SEPARATEALPHABLENDENABLE])
        {
            srcA = BlendFactor(rs_[D3DRS_SRCBLENDALPHA]);
            dstA = BlendFactor(rs_[D3DRS_DESTBLENDALPHA]);
            opA = BlendEquation(rs_[D3DRS_BLENDOPALPHA]);
        }
        glBlendFuncSeparate(src, dst, srcA, dstA);
        glBlendEquationSeparate(BlendEquation(rs_[D3DRS_BLENDOP]), opA);
        float bf[4];
        ColorValue(rs_[D3DRS_BLENDFACTOR], bf);
        glBlendColor(bf[0], bf[1], bf[2], bf[3]);
    }
    else
        glDisable(GL_BLEND);
    DWORD cw = rs_[D3DRS_COLORWRITEENABLE];
    glColorMask((cw & D3DCOLORWRITEENABLE_RED) != 0, (cw & D3DCOLORWRITEENABLE_GREEN) != 0,
                (cw & D3DCOLORWRITEENABLE_BLUE) != 0, (cw & D3DCOLORWRITEENABLE_ALPHA) != 0);
    if (rs_[D3DRS_DITHERENABLE])
        glEnable(GL_DITHER);
    else
        glDisable(GL_DITHER);
    if (rs_[D3DRS_SCISSORTESTENABLE])
    {
        glEnable(GL_SCISSOR_TEST);
        glScissor(scissor_.left, bbh - scissor_.bottom, std::max(0L, long(scissor_.right - scissor_.left)),
                  std::max(0L, long(scissor_.bottom - scissor_.top)));
    }
    else
        glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    glEnable(GL_PROGRAM_POINT_SIZE);
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);

    // ---- transforms
    D3DMATRIX wv = Multiply(world_, view_);
    glUniform1i(U("uPretransformed"), (fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW);
    glUniformMatrix4fv(U("uWorldView"), 1, GL_FALSE, &wv.m[0][0]);
    glUniformMatrix4fv(U("uProjection"), 1, GL_FALSE, &projection_.m[0][0]);
    {
        // Normals go through the inverse transpose of world × view; as a
        // column-major GL matrix that is the plain inverse of the 3×3.
        double a[3][3];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                a[r][c] = wv.m[r][c];
        double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                     a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                     a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
        double inv[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        if (std::fabs(det) > 1e-30)
        {
            inv[0][0] = (a[1][1] * a[2][2] - a[1][2] * a[2][1]) / det;
            inv[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) / det;
            inv[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) / det;
            inv[1][0] = (a[1][2] * a[2][0] - a[1][0] * a[2][2]) / det;
            inv[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) / det;
            inv[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) / det;
            inv[2][0] = (a[1][0] * a[2][1] - a[1][1] * a[2][0]) / det;
            inv[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) / det;
            inv[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) / det;
        }
        // Row vector n' = n · inverse(A)ᵀ, i.e. column n' = inverse(A) · n.
        float nm[9];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                nm[c * 3 + r] = static_cast<float>(inv[r][c]);
        glUniformMatrix3fv(U("uNormalMatrix"), 1, GL_FALSE, nm);
    }
    glUniform4f(U("uViewport"), static_cast<float>(viewport_.X), static_cast<float>(viewport_.Y),
                static_cast<float>(viewport_.Width), static_cast<float>(viewport_.Height));
    glUniform2f(U("uDepthRange"), viewport_.MinZ, viewport_.MaxZ);

    // ---- vertex colour and lighting
    glUniform1i(U("uHasNormal"), (fvf & D3DFVF_NORMAL) != 0);
    glUniform1i(U("uHasDiffuse"), (fvf & D3DFVF_DIFFUSE) != 0);
    glUniform1i(U("uHasSpecular"), (fvf & D3DFVF_SPECULAR) != 0);
    glUniform1i(U("uHasPSize"), (fvf & D3DFVF_PSIZE) != 0);
    glUniform1i(U("uLighting"), rs_[D3DRS_LIGHTING] != FALSE);
    glUniform1i(U("uSpecularEnable"), rs_[D3DRS_SPECULARENABLE] != FALSE);
    glUniform1i(U("uLocalViewer"), rs_[D3DRS_LOCALVIEWER] != FALSE);
    glUniform1i(U("uNormalize"), rs_[D3DRS_NORMALIZENORMALS] != FALSE);
    glUniform1i(U("uColorVertex"), rs_[D3DRS_COLORVERTEX] != FALSE);
    glUniform1i(U("uDiffuseSource"), static_cast<GLint>(rs_[D3DRS_DIFFUSEMATERIALSOURCE]));
    glUniform1i(U("uAmbientSource"), static_cast<GLint>(rs_[D3DRS_AMBIENTMATERIALSOURCE]));
    glUniform1i(U("uSpecularSource"), static_cast<GLint>(rs_[D3DRS_SPECULARMATERIALSOURCE]));
    glUniform1i(U("uEmissiveSource"), static_cast<GLint>(rs_[D3DRS_EMISSIVEMATERIALSOURCE]));
    glUniform4fv(U("uMatDiffuse"), 1, &material_.Diffuse.r);
    glUniform4fv(U("uMatAmbient"), 1, &material_.Ambient.r);
    glUniform4fv(U("uMatSpecular"), 1, &material_.Specular.r);
    glUniform4fv(U("uMatEmissive"), 1, &material_.Emissive.r);
    glUniform1f(U("uMatPower"), material_.Power);
    float ambient[4];
    ColorValue(rs_[D3DRS_AMBIENT], ambient);
    glUniform4fv(U("uGlobalAmbient"), 1, ambient);

    int count = 0;
    GLint types[kMaxLights];
    float pos[kMaxLights][3], dir[kMaxLights][3], dif[kMaxLights][4], spe[kMaxLights][4],
        amb[kMaxLights][4], att[kMaxLights][4], spot[kMaxLights][4];
    if (rs_[D3DRS_LIGHTING])
        for (DWORD i = 0; i < kLightSlots && count < kMaxLights; ++i)
        {
            const LightSlot& s = lights_[i];
            if (!s.set || !s.enabled)
                continue;
            const D3DLIGHT9& l = s.light;
            types[count] = static_cast<GLint>(l.Type);
            // Lights are given in world space; the pipeline lights in camera space.
            const D3DVECTOR& p = l.Position;
            for (int c = 0; c < 3; ++c)
                pos[count][c] = p.x * view_.m[0][c] + p.y * view_.m[1][c] + p.z * view_.m[2][c] +
                                view_.m[3][c];
            const D3DVECTOR& d = l.Direction;
            float dv[3];
            for (int c = 0; c < 3; ++c)
                dv[c] = d.x * view_.m[0][c] + d.y * view_.m[1][c] + d.z * view_.m[2][c];
            float len = std::sqrt(dv[0] * dv[0] + dv[1] * dv[1] + dv[2] * dv[2]);
            for (int c = 0; c < 3; ++c)
                dir[count][c] = len > 0.0f ? dv[c] / len : 0.0f;
            std::memcpy(dif[count], &l.Diffuse, sizeof dif[count]);
            std::memcpy(spe[count], &l.Specular, sizeof spe[count]);
            std::memcpy(amb[count], &l.Ambient, sizeof amb[count]);
            att[count][0] = l.Attenuation0;
            att[count][1] = l.Attenuation1;
            att[count][2] = l.Attenuation2;
            att[count][3] = l.Range;
            spot[count][0] = std::cos(l.Theta * 0.5f);
            spot[count][1] = std::cos(l.Phi * 0.5f);
            spot[count][2] = l.Falloff;
            spot[count][3] = 0.0f;
            ++count;
        }
    glUniform1i(U("uLightCount"), count);
    if (count)
    {
        glUniform1iv(U("uLightType"), count, types);
        glUniform3fv(U("uLightPos"), count, &pos[0][0]);
        glUniform3fv(U("uLightDir"), count, &dir[0][0]);
        glUniform4fv(U("uLightDiffuse"), count, &dif[0][0]);
        glUniform4fv(U("uLightSpecular"), count, &spe[0][0]);
        glUniform4fv(U("uLightAmbient"), count, &amb[0][0]);
        glUniform4fv(U("uLightAtt"), count, &att[0][0]);
        glUniform4fv(U("uLightSpot"), count, &spot[0][0]);
    }

    // ---- points
    glUniform1i(U("uPointScale"), rs_[D3DRS_POINTSCALEENABLE] != FALSE);
    glUniform4f(U("uPoint"), D3DBitsFloat(rs_[D3DRS_POINTSCALE_A]),
                D3DBitsFloat(rs_[D3DRS_POINTSCALE_B]), D3DBitsFloat(rs_[D3DRS_POINTSCALE_C]),
                D3DBitsFloat(rs_[D3DRS_POINTSIZE]));
    float pmin = std::max(0.0f, D3DBitsFloat(rs_[D3DRS_POINTSIZE_MIN]));
    float pmax = std::min(pointSizeMax_, D3DBitsFloat(rs_[D3DRS_POINTSIZE_MAX]));
    glUniform2f(U("uPointClamp"), pmin, std::max(pmin, pmax));
    glUniform1i(U("uSprite"), points && rs_[D3DRS_POINTSPRITEENABLE] != FALSE);

    // ---- texture stages and their samplers
    glUniform1i(U("uTexIndex0"), static_cast<GLint>(tss_[0][D3DTSS_TEXCOORDINDEX] & 0xFFFF));
    glUniform1i(U("uTexIndex1"), static_cast<GLint>(tss_[1][D3DTSS_TEXCOORDINDEX] & 0xFFFF));
    GLint cop[kStages], ca1[kStages], ca2[kStages], aop[kStages], aa1[kStages], aa2[kStages];
    for (int s = 0; s < kStages; ++s)
    {
        cop[s] = static_cast<GLint>(tss_[s][D3DTSS_COLOROP]);
        ca1[s] = static_cast<GLint>(tss_[s][D3DTSS_COLORARG1]);
        ca2[s] = static_cast<GLint>(tss_[s][D3DTSS_COLORARG2]);
        aop[s] = static_cast<GLint>(tss_[s][D3DTSS_ALPHAOP]);
        aa1[s] = static_cast<GLint>(tss_[s][D3DTSS_ALPHAARG1]);
        aa2[s] = static_cast<GLint>(tss_[s][D3DTSS_ALPHAARG2]);

        glActiveTexture(GL_TEXTURE0 + s);
        auto* t = dynamic_cast<Texture*>(textures_[s]);
        glBindTexture(GL_TEXTURE_2D, t ? t->Name() : white_);
        GLuint sm = samplers_[s];
        glBindSampler(s, sm);
        glSamplerParameteri(sm, GL_TEXTURE_WRAP_S, AddressMode(samp_[s][D3DSAMP_ADDRESSU]));
        glSamplerParameteri(sm, GL_TEXTURE_WRAP_T, AddressMode(samp_[s][D3DSAMP_ADDRESSV]));
        float border[4];
        ColorValue(samp_[s][D3DSAMP_BORDERCOLOR], border);
        glSamplerParameterfv(sm, GL_TEXTURE_BORDER_COLOR, border);
        DWORD mag = samp_[s][D3DSAMP_MAGFILTER], min = samp_[s][D3DSAMP_MINFILTER];
        DWORD mip = samp_[s][D3DSAMP_MIPFILTER];
        bool linearMin = min != D3DTEXF_POINT && min != D3DTEXF_NONE;
        GLint minFilter;
        if (mip == D3DTEXF_NONE)
            minFilter = linearMin ? GL_LINEAR : GL_NEAREST;
        else if (mip == D3DTEXF_POINT)
            minFilter = linearMin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
        else
            minFilter = linearMin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
        glSamplerParameteri(sm, GL_TEXTURE_MIN_FILTER, minFilter);
        glSamplerParameteri(sm, GL_TEXTURE_MAG_FILTER,
                            mag == D3DTEXF_POINT || mag == D3DTEXF_NONE ? GL_NEAREST : GL_LINEAR);
        glSamplerParameterf(sm, GL_TEXTURE_MIN_LOD, static_cast<float>(samp_[s][D3DSAMP_MAXMIPLEVEL]));
        glSamplerParameterf(sm, GL_TEXTURE_LOD_BIAS, D3DBitsFloat(samp_[s][D3DSAMP_MIPMAPLODBIAS]));
    }
    glActiveTexture(GL_TEXTURE0);
    glUniform1iv(U("uColorOp"), kStages, cop);
    glUniform1iv(U("uColorArg1"), kStages, ca1);
    glUniform1iv(U("uColorArg2"), kStages, ca2);
    glUniform1iv(U("uAlphaOp"), kStages, aop);
    glUniform1iv(U("uAlphaArg1"), kStages, aa1);
    glUniform1iv(U("uAlphaArg2"), kStages, aa2);
    float tf[4];
    ColorValue(rs_[D3DRS_TEXTUREFACTOR], tf);
    glUniform4fv(U("uTFactor"), 1, tf);
    glUniform1i(U("uFlat"), rs_[D3DRS_SHADEMODE] == D3DSHADE_FLAT);
    glUniform1i(U("uAddSpecular"), rs_[D3DRS_SPECULARENABLE] != FALSE);
    glUniform1i(U("uAlphaTest"), rs_[D3DRS_ALPHATESTENABLE] != FALSE);
    glUniform1i(U("uAlphaFunc"), static_cast<GLint>(rs_[D3DRS_ALPHAFUNC]));
    glUniform1f(U("uAlphaRef"), static_cast<float>(rs_[D3DRS_ALPHAREF] & 0xFF));
}

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT count)
{
    auto* vb = dynamic_cast<VertexBuffer*>(stream_);
    if (!vb || CheckFVF(fvf_) != D3D_OK || streamStride_ == 0)
        return D3DERR_INVALIDCALL;
    UINT vertices = D3DVertexCountOf(type, count);
    if (vertices == 0)
        return count == 0 ? D3D_OK : D3DERR_INVALIDCALL;
    if (streamOffset_ + (static_cast<uint64_t>(start) + vertices) * streamStride_ > vb->Size())
        return D3DERR_INVALIDCALL;
    ApplyState(type == D3DPT_POINTLIST, fvf_);
    glBindBuffer(GL_ARRAY_BUFFER, vb->Name());
    BindVertexFormat(fvf_, streamStride_, streamOffset_);
    glDrawArrays(PrimitiveMode(type), static_cast<GLint>(start), static_cast<GLsizei>(vertices));
    return D3D_OK;
}

HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT base, UINT, UINT, UINT startIndex,
                                     UINT count)
{
    auto* vb = dynamic_cast<VertexBuffer*>(stream_);
    auto* ib = dynamic_cast<IndexBuffer*>(indices_);
    if (!vb || !ib || CheckFVF(fvf_) != D3D_OK || streamStride_ == 0)
        return D3DERR_INVALIDCALL;
    UINT n = D3DVertexCountOf(type, count);
    if (n == 0)
        return count == 0 ? D3D_OK : D3DERR_INVALIDCALL;
    size_t indexSize = ib->Format() == D3DFMT_INDEX32 ? 4 : 2;
    if ((static_cast<uint64_t>(startIndex) + n) * indexSize > ib->Size())
        return D3DERR_INVALIDCALL;
    ApplyState(type == D3DPT_POINTLIST, fvf_);
    glBindBuffer(GL_ARRAY_BUFFER, vb->Name());
    BindVertexFormat(fvf_, streamStride_, streamOffset_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ib->Name());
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
    streamOffset_ = streamStride_ = 0;
    if (vertices == 0)
        return count == 0 ? D3D_OK : D3DERR_INVALIDCALL;
    ApplyState(type == D3DPT_POINTLIST, fvf_);
    glBindBuffer(GL_ARRAY_BUFFER, upVertices_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices) * stride, data, GL_STREAM_DRAW);
    BindVertexFormat(fvf_, stride, 0);
    glDrawArrays(PrimitiveMode(type), 0, static_cast<GLsizei>(vertices));
    return D3D_OK;
}

HRESULT Device::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices,
                                       UINT count, const void* indexData, D3DFORMAT indexFormat,
                                       const void* data, UINT stride)
{
    if (!data || !indexData || stride == 0 || CheckFVF(fvf_) != D3D_OK ||
        (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    UINT n = D3DVertexCountOf(type, count);
    Rebind<IDirect3DVertexBuffer9>(stream_, nullptr);
    streamOffset_ = streamStride_ = 0;
    Rebind<IDirect3DIndexBuffer9>(indices_, nullptr);
    if (n == 0)
        return count == 0 ? D3D_OK : D3DERR_INVALIDCALL;
    size_t indexSize = indexFormat == D3DFMT_INDEX32 ? 4 : 2;
    ApplyState(type == D3DPT_POINTLIST, fvf_);
    glBindBuffer(GL_ARRAY_BUFFER, upVertices_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(minIndex + numVertices) * stride, data,
                 GL_STREAM_DRAW);
    BindVertexFormat(fvf_, stride, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, upIndices_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(n * indexSize), indexData,
                 GL_STREAM_DRAW);
    glDrawElements(PrimitiveMode(type), static_cast<GLsizei>(n),
                   indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, nullptr);
    return D3D_OK;
}

bool Device::ReadBack(std::vector<uint32_t>& argb, int& w, int& h)
{
    MakeCurrent();
    w = static_cast<int>(params_.BackBufferWidth);
    h = static_cast<int>(params_.BackBufferHeight);
    std::vector<uint32_t> rows(static_cast<size_t>(w) * h);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
    if (glGetError() != GL_NO_ERROR)
        return false;
    argb.resize(rows.size());
    for (int y = 0; y < h; ++y)
        std::memcpy(&argb[static_cast<size_t>(y) * w], &rows[static_cast<size_t>(h - 1 - y) * w],
                    static_cast<size_t>(w) * 4);
    return true;
}

} // namespace

IDirect3D9* Direct3DCreate9(UINT sdkVersion)
{
    if (sdkVersion != D3D_SDK_VERSION)
        return nullptr;
    return new Direct3D;
}

// ---------------------------------------------------------------- test hooks

HWND CreateTestWindow(int width, int height)
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return nullptr;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* w = SDL_CreateWindow("d3d9 test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                     width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    if (!w)
    {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    SDL_GLContext ctx = SDL_GL_CreateContext(w);
    if (!ctx)
    {
        SDL_DestroyWindow(w);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    auto* hwnd = new HWND__;
    hwnd->sdlWindow = w;
    hwnd->glContext = ctx;
    return hwnd;
}

void DestroyTestWindow(HWND hWnd)
{
    if (!hWnd)
        return;
    SDL_GL_MakeCurrent(hWnd->sdlWindow, nullptr);
    SDL_GL_DeleteContext(hWnd->glContext);
    SDL_DestroyWindow(hWnd->sdlWindow);
    delete hWnd;
    // Video stays initialised: unloading the GL driver mid-run would hide
    // its own allocations from the leak checker's suppressions.
}

bool ReadBackBuffer(IDirect3DDevice9* device, std::vector<uint32_t>& argb, int& width, int& height)
{
    auto* d = dynamic_cast<Device*>(device);
    return d && d->ReadBack(argb, width, height);
}

void SimulateDeviceLost(IDirect3DDevice9* device)
{
    if (auto* d = dynamic_cast<Device*>(device))
        d->SetLost();
}
