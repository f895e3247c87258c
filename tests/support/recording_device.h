// A Direct3D 9 device for tests: keeps every state it is given (Get* return
// what Set* set, starting from Direct3D 9's defaults), records each call,
// and never touches OpenGL. Header-only.
//
// Log lines (RecordingDevice::log), one per call, no spaces:
//   SetRenderState(D3DRS_ZENABLE,1)          values in decimal
//   SetTextureStageState(0,D3DTSS_COLOROP,4)
//   SetSamplerState(0,D3DSAMP_ADDRESSU,3)
//   SetTransform(D3DTS_WORLD)                matrices: transforms / draws
//   SetViewport(0,0,640,480)
//   SetMaterial   SetLight(0)   LightEnable(0,1)
//   SetTexture(0,tex#1) / SetTexture(0,null)
//   SetFVF(0x152)   SetStreamSource(0,vb#2,0,36)   SetIndices(ib#3)
//   DrawPrimitive(D3DPT_TRIANGLELIST,0,2)    DrawPrimitiveUP(D3DPT_POINTLIST,5,20)
//   DrawIndexedPrimitive(D3DPT_TRIANGLELIST,0,0,4,0,2)
//   DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST,0,4,2,20)
//   Clear(0,0x3,0xff0000ff,1)                count, flags, colour, z
//   BeginScene  EndScene  Present  Reset(800,600)  TestCooperativeLevel
//   CreateTexture(256,256,0,0x0,21,1)  ->tex#1    (w,h,levels,usage,format,pool)
//   CreateVertexBuffer(720,0x208,0x152,0) ->vb#2  (length,usage,fvf,pool)
//   CreateIndexBuffer(12,0x0,101,1) ->ib#3        (length,usage,format,pool)
//   SetScissorRect(0,0,10,10)
// Reads (Get*) and reference counting are not logged. Resources made by this
// device are named "tex#N", "vb#N", "ib#N" by creation order; anything else
// shows as "ptr".
//
// The test owns the device: Release only counts references (RefCount()), so
// a device on the stack is fine. Resources delete themselves at zero.
#pragma once

#include <d3d9.h>
#include <d3d9_state.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

// Declared ahead because resources keep a pointer to their device, while the device's own inline
// methods need the complete resource classes.
class RecordingDevice;

// ---- resources

class RecordingResource
{
public:
    // Being virtual, it makes the class polymorphic, which NameOf needs to get from an IUnknown
    // pointer to this base by dynamic_cast.
    virtual ~RecordingResource() = default;
    // Given by the device in Born; log lines use it to refer to the resource.
    std::string name;
    D3DPOOL pool = D3DPOOL_MANAGED;
    // Not a counted reference. The device's destructor sets it to null in resources that outlive
    // it, so their last Release does not call into a dead device.
    RecordingDevice* owner = nullptr;
};

namespace recording_detail
{
// Only declared here: the body calls a method of RecordingDevice, which is still incomplete at
// this point.
void ResourceDied(RecordingDevice* device, RecordingResource* resource);
}

// Supplies the reference counting and the common resource methods once for every interface.
// Objects must be created with new, since the last Release deletes them.
template <class Interface>
class RecordingResourceImpl : public Interface, public RecordingResource
{
public:
    HRESULT QueryInterface(REFIID, void** ppv) override
    {
        if (ppv)
            *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override
    {
        // The new count is kept in a local because refs no longer exists once the object has
        // deleted itself.
        ULONG r = --refs;
        if (r == 0)
        {
            // Told before the delete, so that the device's list of live resources does not keep a
            // pointer to freed memory.
            recording_detail::ResourceDied(owner, this);
            delete this;
        }
        return r;
    }
    HRESULT GetDevice(IDirect3DDevice9** ppDevice) override;
    HRESULT SetPrivateData(REFGUID, const void*, DWORD, DWORD) override { return D3DERR_INVALIDCALL; }
    ULONG RefCount() const { return refs; }

protected:
    // The first reference belongs to whoever asked the device for the resource; a binding in the
    // device adds its own.
    ULONG refs = 1;
};

// Carries a description but no pixels; GetBackBuffer fills in desc.
class RecordingSurface : public RecordingResourceImpl<IDirect3DSurface9>
{
public:
    D3DSURFACE_DESC desc{};
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetDesc(D3DSURFACE_DESC* pDesc) override
    {
        if (!pDesc)
            return D3DERR_INVALIDCALL;
        *pDesc = desc;
        return D3D_OK;
    }
};

// Keeps each mip level in system memory at four bytes per pixel, whatever format says, so the
// pitch and offset sums below hold for every texture.
class RecordingTexture : public RecordingResourceImpl<IDirect3DTexture9>
{
public:
    struct Level
    {
        UINT width, height;
        std::vector<uint8_t> bytes; // B, G, R, A per pixel, rows top first
        bool locked = false;
    };
    D3DFORMAT format = D3DFMT_A8R8G8B8;
    DWORD usage = 0;
    // Index 0 is the full-size level; CreateTexture fills the list and later code only indexes
    // into it.
    std::vector<Level> levels;

    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD GetLevelCount() override { return static_cast<DWORD>(levels.size()); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* pDesc) override
    {
        if (level >= levels.size() || !pDesc)
            return D3DERR_INVALIDCALL;
        *pDesc = D3DSURFACE_DESC{
            format, D3DRTYPE_SURFACE, usage, pool, D3DMULTISAMPLE_NONE, 0, levels[level].width, levels[level].height};
        return D3D_OK;
    }
    // Hands out a pointer straight into the level's bytes, so writes take effect at once and
    // UnlockRect has nothing to copy. The flags are ignored: even a discarding lock keeps the old
    // texels. Levels are locked independently, each at most once at a time.
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* pLocked, const RECT* pRect, DWORD) override
    {
        if (level >= levels.size() || !pLocked || levels[level].locked)
            return D3DERR_INVALIDCALL;
        Level& l = levels[level];
        size_t offset = 0;
        if (pRect)
        {
            // right and bottom are exclusive, so they may equal the level's size; an empty or
            // inverted rectangle is refused before the level is marked locked.
            if (pRect->left < 0 || pRect->top < 0 || pRect->right > (LONG)l.width || pRect->bottom > (LONG)l.height ||
                pRect->left >= pRect->right || pRect->top >= pRect->bottom)
                return D3DERR_INVALIDCALL;
            // For a level 8 pixels wide, a rectangle at left 2, top 1 starts at (1 * 8 + 2) * 4 =
            // byte 40.
            offset = (static_cast<size_t>(pRect->top) * l.width + pRect->left) * 4;
        }
        l.locked = true;
        // The pitch stays that of the whole level even for a partial lock, so stepping by it from
        // the rectangle's corner reaches the same column in the next row.
        pLocked->Pitch = static_cast<INT>(l.width * 4);
        pLocked->pBits = l.bytes.data() + offset;
        return D3D_OK;
    }
    HRESULT UnlockRect(UINT level) override
    {
        if (level >= levels.size() || !levels[level].locked)
            return D3DERR_INVALIDCALL;
        levels[level].locked = false;
        return D3D_OK;
    }
    // The ARGB value of a level-0 texel.
    DWORD Texel(UINT x, UINT y, UINT level = 0) const
    {
        // at() throws std::out_of_range for a missing level or a texel past the end of the data. x
        // must be below the level's width, since a larger x lands in a later row.
        const Level& l = levels.at(level);
        DWORD v;
        // On a little-endian machine the bytes B, G, R, A read as one number give 0xAARRGGBB: 10
        // 20 30 40 in hex becomes 0x40302010.
        std::memcpy(&v, &l.bytes.at((static_cast<size_t>(y) * l.width + x) * 4), 4);
        return v;
    }
};

// Shared by vertex and index buffers: system memory with a single lock at a time and a record of
// how it was locked, so tests can check a caller's discard and no-overwrite pattern.
template <class Interface>
class RecordingBuffer : public RecordingResourceImpl<Interface>
{
public:
    std::vector<uint8_t> bytes;
    DWORD usage = 0;
    bool locked = false;
    // Counts successful locks only, so it equals lockFlags.size() unless a test changes one of
    // them.
    int lockCount = 0;
    std::vector<DWORD> lockFlags; // flags of every Lock, in order

    // A refused lock leaves the counters, the contents and the locked flag as they were. With
    // D3DLOCK_DISCARD the whole buffer is overwritten, not just the requested range.
    HRESULT Lock(UINT offset, UINT size, void** ppData, DWORD flags) override
    {
        // Size 0 skips the end check, as Direct3D takes it to mean the whole buffer. In a buffer
        // of 720 bytes, offset 700 with size 20 passes and size 21 is refused.
        if (!ppData || locked || offset > bytes.size() || (size && offset + static_cast<size_t>(size) > bytes.size()))
            return D3DERR_INVALIDCALL;
        // The simulated failure comes after the argument checks, so an invalid call still reports
        // D3DERR_INVALIDCALL, and before the buffer is marked locked, so no Unlock is owed.
        if (lockResult != D3D_OK)
        {
            *ppData = nullptr;
            return lockResult;
        }
        locked = true;
        ++lockCount;
        lockFlags.push_back(flags);
        // Discarded contents are undefined: make stale reads show.
        if (flags & D3DLOCK_DISCARD)
            std::fill(bytes.begin(), bytes.end(), uint8_t{0xCD});
        *ppData = bytes.data() + offset;
        return D3D_OK;
    }
    HRESULT Unlock() override
    {
        if (!locked)
            return D3DERR_INVALIDCALL;
        locked = false;
        return D3D_OK;
    }
    HRESULT lockResult = D3D_OK; // set by a test to make Lock fail
};

class RecordingVertexBuffer : public RecordingBuffer<IDirect3DVertexBuffer9>
{
public:
    // The format named at creation, only reported back by GetDesc; recorded draws carry the one
    // set through SetFVF in their state.
    DWORD fvf = 0;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* pDesc) override
    {
        if (!pDesc)
            return D3DERR_INVALIDCALL;
        *pDesc = D3DVERTEXBUFFER_DESC{
            D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, usage, pool, static_cast<UINT>(bytes.size()), fvf};
        return D3D_OK;
    }
};

class RecordingIndexBuffer : public RecordingBuffer<IDirect3DIndexBuffer9>
{
public:
    // DrawIndexedPrimitive reads this to know whether an index takes two bytes or four.
    D3DFORMAT format = D3DFMT_INDEX16;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* pDesc) override
    {
        if (!pDesc)
            return D3DERR_INVALIDCALL;
        *pDesc = D3DINDEXBUFFER_DESC{format, D3DRTYPE_INDEXBUFFER, usage, pool, static_cast<UINT>(bytes.size())};
        return D3D_OK;
    }
};

// ---- the whole fixed-function state, as a draw saw it

struct RecordedState
{
    // The three state arrays are indexed directly by the Direct3D enum value, so every access has
    // to check the range first, as RS, TSS and Samp do.
    std::array<DWORD, D3DRS_COUNT> renderStates{};
    DWORD stageStates[D3DMAXSTAGES][D3DTSS_COUNT]{};
    DWORD samplerStates[D3DMAXSAMPLERS][D3DSAMP_COUNT]{};
    std::map<DWORD, D3DMATRIX> transforms; // absent = identity
    D3DVIEWPORT9 viewport{};
    D3DMATERIAL9 material{};
    // Holds an entry for each light that was set or passed to LightEnable; the on/off flag is kept
    // apart in lightEnabled, so a light can be defined and dark.
    std::map<DWORD, D3DLIGHT9> lights;
    std::map<DWORD, BOOL> lightEnabled;
    // In the device's current state the texture, stream and index pointers each own a reference.
    // In the copy inside a RecordedDraw they own none: comparing them is fine, but following one
    // needs the test to keep the resource alive.
    IDirect3DBaseTexture9* textures[D3DMAXSTAGES]{};
    DWORD fvf = 0;
    IDirect3DVertexBuffer9* stream = nullptr;
    UINT streamOffset = 0, streamStride = 0;
    IDirect3DIndexBuffer9* indices = nullptr;
    RECT scissor{};

    // An out-of-range state reads as 0 instead of running past the array; TSS and Samp do the
    // same.
    DWORD RS(D3DRENDERSTATETYPE s) const { return s < D3DRS_COUNT ? renderStates[s] : 0; }
    DWORD TSS(DWORD stage, D3DTEXTURESTAGESTATETYPE t) const
    {
        return stage < D3DMAXSTAGES && t < D3DTSS_COUNT ? stageStates[stage][t] : 0;
    }
    DWORD Samp(DWORD sampler, D3DSAMPLERSTATETYPE t) const
    {
        return sampler < D3DMAXSAMPLERS && t < D3DSAMP_COUNT ? samplerStates[sampler][t] : 0;
    }
    // Returns by value because the identity for a transform that was never set is made on the spot
    // and is not stored in the map.
    D3DMATRIX Transform(D3DTRANSFORMSTATETYPE t) const
    {
        auto it = transforms.find(t);
        if (it != transforms.end())
            return it->second;
        D3DMATRIX m{};
        m._11 = m._22 = m._33 = m._44 = 1.0f;
        return m;
    }
    // A light that was never mentioned counts as off, and asking does not add it to the map.
    bool LightOn(DWORD i) const
    {
        auto it = lightEnabled.find(i);
        return it != lightEnabled.end() && it->second;
    }
};

// A snapshot taken at the draw call. Vertices, indices and state values are copies, so later state
// changes, buffer locks or releases do not alter what a test sees here.
struct RecordedDraw
{
    std::string call; // the log line
    // Position of this draw's line in the device's log, for checking what was called before or
    // after it. ClearLog empties both lists, so a copy kept across it has an index that no longer
    // applies.
    size_t logIndex = 0;
    D3DPRIMITIVETYPE type = D3DPT_TRIANGLELIST;
    UINT primitiveCount = 0;
    UINT vertexCount = 0; // vertices the primitives use (non-indexed) or NumVertices
    UINT startVertex = 0; // DrawPrimitive
    INT baseVertex = 0;   // DrawIndexedPrimitive
    // minVertex counts from baseVertex, not from the start of the stream.
    UINT minVertex = 0, startIndex = 0;
    bool indexed = false;
    bool userPointer = false; // the *UP forms
    // The vertex bytes drawn (from StartVertex, or from MinVertexIndex for the
    // indexed forms), copied at the call; stride is the stream's.
    std::vector<uint8_t> vertices;
    UINT stride = 0;
    // The values as stored, without baseVertex added. As vertices begins at minVertex, index v is
    // found at Vertex(v - minVertex): with minVertex 4, index 6 is Vertex(2).
    std::vector<uint32_t> indexList; // indexed draws: the indices used
    RecordedState state;

    // T must be trivially copyable and laid out like the start of the vertex format. A vertex that
    // was not fully captured comes back zeroed, the same as a real vertex of zeros, so check the
    // size of vertices where that matters.
    template <class T>
    T Vertex(size_t i) const
    {
        T v{};
        // Copies the smaller of the two sizes: with a stride of 20 and a T of 24 bytes the last
        // four bytes stay zero, and with a larger stride the rest of the vertex is skipped.
        if (stride && (i + 1) * stride <= vertices.size())
            std::memcpy(&v, vertices.data() + i * stride, std::min<size_t>(sizeof(T), stride));
        return v;
    }
};

// ---- the device

class RecordingDevice : public IDirect3DDevice9
{
public:
    // The parameters must be filled in before ResetState, which takes the viewport, the scissor
    // rectangle and the depth default from them.
    explicit RecordingDevice(UINT backBufferWidth = 640, UINT backBufferHeight = 480, bool autoDepthStencil = true)
    {
        params_.BackBufferWidth = backBufferWidth;
        params_.BackBufferHeight = backBufferHeight;
        params_.BackBufferFormat = D3DFMT_X8R8G8B8;
        params_.BackBufferCount = 1;
        params_.SwapEffect = D3DSWAPEFFECT_DISCARD;
        params_.Windowed = TRUE;
        params_.EnableAutoDepthStencil = autoDepthStencil ? TRUE : FALSE;
        params_.AutoDepthStencilFormat = D3DFMT_D24X8;
        ResetState();
    }
    // Unbinding comes first: a resource held only by a binding dies there and takes itself off
    // live_. What is left belongs to the test and is cut loose, so it can be released after the
    // device is gone.
    ~RecordingDevice() override
    {
        UnbindAll();
        for (RecordingResource* r : live_)
            r->owner = nullptr;
    }
    RecordingDevice(const RecordingDevice&) = delete;
    RecordingDevice& operator=(const RecordingDevice&) = delete;

    // ---- what tests read
    std::vector<std::string> log;
    std::vector<RecordedDraw> draws;
    // Read it freely, but change bindings through the Set methods: a pointer written here directly
    // would skip the reference counting.
    RecordedState state; // the current state

    // ---- what tests set to simulate failures
    HRESULT beginSceneResult = D3D_OK;
    // Returned by TestCooperativeLevel only; setting it does not make other calls fail.
    HRESULT cooperativeLevelResult = D3D_OK;
    // Returned by the draw calls after the draw has been recorded, so a failing draw still shows
    // in draws.
    HRESULT drawResult = D3D_OK;
    HRESULT createResult = D3D_OK; // CreateTexture / CreateVertexBuffer / CreateIndexBuffer
    // Applied after Reset has dropped the bindings, so a simulated failure leaves them empty while
    // the other states keep their values.
    HRESULT resetResult = D3D_OK;

    // Forgets the calls but not their effect: state, bindings and the numbering of resource names
    // carry on.
    void ClearLog()
    {
        log.clear();
        draws.clear();
    }
    bool Contains(const std::string& line) const { return IndexOf(line) >= 0; }
    // Index of the first log line equal to `line` at or after `from`, or −1.
    int IndexOf(const std::string& line, size_t from = 0) const
    {
        for (size_t i = from; i < log.size(); ++i)
            if (log[i] == line)
                return static_cast<int>(i);
        return -1;
    }
    // Compares whole lines, so the arguments must match too; Matching is the one for prefixes.
    size_t Count(const std::string& line) const
    {
        return static_cast<size_t>(std::count(log.begin(), log.end(), line));
    }
    // Lines that start with `prefix` ("SetRenderState(D3DRS_LIGHTING," …), in order.
    std::vector<std::string> Matching(const std::string& prefix) const
    {
        std::vector<std::string> out;
        // A line shorter than the prefix does not match. Include the parenthesis to tell similar
        // calls apart: "DrawPrimitive" also finds the DrawPrimitiveUP lines, "DrawPrimitive(" does
        // not.
        for (const std::string& l : log)
            if (l.compare(0, prefix.size(), prefix) == 0)
                out.push_back(l);
        return out;
    }
    ULONG RefCount() const { return refs_; }
    // DEFAULT-pool resources still alive (Reset fails while there are any).
    size_t LiveDefaultPoolResources() const
    {
        size_t n = 0;
        for (RecordingResource* r : live_)
            if (r->pool == D3DPOOL_DEFAULT)
                ++n;
        return n;
    }
    size_t LiveResources() const { return live_.size(); }
    // The cast goes sideways, from the Direct3D interface to the RecordingResource base of the
    // same object, and gives null for objects of any other class.
    static std::string NameOf(IUnknown* resource)
    {
        if (!resource)
            return "null";
        if (auto* r = dynamic_cast<RecordingResource*>(resource))
            return r->name;
        return "ptr";
    }

    // ---- IUnknown
    HRESULT QueryInterface(REFIID, void** ppv) override
    {
        if (ppv)
            *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    // Stops at zero instead of wrapping round, and deletes nothing.
    ULONG Release() override { return refs_ ? --refs_ : 0; }

    // ---- device
    HRESULT TestCooperativeLevel() override
    {
        Log("TestCooperativeLevel");
        return cooperativeLevelResult;
    }
    HRESULT GetDirect3D(IDirect3D9** pp) override
    {
        if (pp)
            *pp = nullptr;
        return D3DERR_NOTAVAILABLE;
    }
    // Whatever is not set here reads as zero, so the caller sees that feature as missing.
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override
    {
        if (!caps)
            return D3DERR_INVALIDCALL;
        *caps = D3DCAPS9{};
        caps->DeviceType = D3DDEVTYPE_HAL;
        caps->MaxTextureWidth = caps->MaxTextureHeight = 4096;
        caps->MaxTextureBlendStages = caps->MaxSimultaneousTextures = 8;
        caps->MaxActiveLights = 8;
        caps->MaxPrimitiveCount = 0xFFFFF;
        caps->MaxVertexIndex = 0xFFFFFF;
        caps->MaxStreams = 1;
        caps->MaxPointSize = 256.0f;
        caps->DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
        caps->VertexProcessingCaps =
            D3DVTXPCAPS_DIRECTIONALLIGHTS | D3DVTXPCAPS_POSITIONALLIGHTS | D3DVTXPCAPS_LOCALVIEWER;
        return D3D_OK;
    }
    // Bindings are dropped before live resources are counted, so a DEFAULT-pool resource held only
    // by the device does not block the reset, while one the caller still holds does. On failure
    // the old parameters and the unbound states stay. ResetState runs last because it reads the
    // new size.
    HRESULT Reset(D3DPRESENT_PARAMETERS* p) override
    {
        if (!p)
            return D3DERR_INVALIDCALL;
        // Logs the size as requested: a reset to 0 by 0 appears as Reset(0,0), although the
        // caller's structure then gets 640 and 480.
        Log("Reset(" + U(p->BackBufferWidth) + "," + U(p->BackBufferHeight) + ")");
        UnbindAll();
        if (LiveDefaultPoolResources() > 0)
            return D3DERR_INVALIDCALL;
        if (resetResult != D3D_OK)
            return resetResult;
        params_ = *p;
        if (params_.BackBufferWidth == 0)
            params_.BackBufferWidth = 640;
        if (params_.BackBufferHeight == 0)
            params_.BackBufferHeight = 480;
        p->BackBufferWidth = params_.BackBufferWidth;
        p->BackBufferHeight = params_.BackBufferHeight;
        ResetState();
        return D3D_OK;
    }
    HRESULT Present(const RECT*, const RECT*, HWND, const void*) override
    {
        Log("Present");
        return D3D_OK;
    }
    HRESULT GetBackBuffer(UINT, UINT, D3DBACKBUFFER_TYPE, IDirect3DSurface9** pp) override
    {
        if (!pp)
            return D3DERR_INVALIDCALL;
        // Every call makes a new surface that the caller must release. It counts as a DEFAULT-pool
        // resource, so holding one makes Reset fail.
        auto* s = new RecordingSurface;
        s->owner = this;
        s->pool = D3DPOOL_DEFAULT;
        s->desc = D3DSURFACE_DESC{params_.BackBufferFormat, D3DRTYPE_SURFACE,        D3DUSAGE_RENDERTARGET,
                                  D3DPOOL_DEFAULT,          D3DMULTISAMPLE_NONE,     0,
                                  params_.BackBufferWidth,  params_.BackBufferHeight};
        // Takes a number from the shared series although the call is not logged: after surface#1
        // the next texture is tex#2.
        Born(s, "surface");
        *pp = s;
        return D3D_OK;
    }
    HRESULT GetPresentParameters(D3DPRESENT_PARAMETERS* p) override
    {
        if (!p)
            return D3DERR_INVALIDCALL;
        *p = params_;
        return D3D_OK;
    }

    // The line is logged before the checks, so a refused call appears too, recognisable by the
    // missing "->tex#N" at its end. The buffer creators work the same way.
    HRESULT CreateTexture(UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** pp, HANDLE*) override
    {
        Log("CreateTexture(" + U(w) + "," + U(h) + "," + U(levels) + "," + Hex(usage) + "," + U(format) + "," +
            U(pool) + ")");
        if (!pp || w == 0 || h == 0)
            return D3DERR_INVALIDCALL;
        *pp = nullptr;
        if (createResult != D3D_OK)
            return createResult;
        auto* t = new RecordingTexture;
        t->pool = pool;
        t->format = format;
        t->usage = usage;
        UINT lw = w, lh = h;
        // Zero levels asks for the full chain, and a count that is too high also stops at 1 by 1.
        // An 8 by 2 texture gets 8x2, 4x1, 2x1 and 1x1, four levels.
        for (UINT i = 0; levels == 0 || i < levels; ++i)
        {
            t->levels.push_back({lw, lh, std::vector<uint8_t>(static_cast<size_t>(lw) * lh * 4)});
            if (lw == 1 && lh == 1)
                break;
            // The shorter side reaches 1 first and must stay there; plain halving would make it 0
            // and the level empty.
            lw = std::max(1u, lw / 2);
            lh = std::max(1u, lh / 2);
        }
        Born(t, "tex");
        // Relies on nothing being logged since the line at the top of the method, so that back()
        // is still this call's line.
        log.back() += "->" + t->name;
        *pp = t;
        return D3D_OK;
    }
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** pp,
                               HANDLE*) override
    {
        Log("CreateVertexBuffer(" + U(length) + "," + Hex(usage) + "," + Hex(fvf) + "," + U(pool) + ")");
        if (!pp || length == 0)
            return D3DERR_INVALIDCALL;
        *pp = nullptr;
        if (createResult != D3D_OK)
            return createResult;
        auto* b = new RecordingVertexBuffer;
        b->pool = pool;
        b->usage = usage;
        b->fvf = fvf;
        // New buffers start as zeros, which a test can tell from the 0xCD bytes left by a
        // discarding lock.
        b->bytes.assign(length, 0);
        Born(b, "vb");
        log.back() += "->" + b->name;
        *pp = b;
        return D3D_OK;
    }
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** pp,
                              HANDLE*) override
    {
        Log("CreateIndexBuffer(" + U(length) + "," + Hex(usage) + "," + U(format) + "," + U(pool) + ")");
        // The draw code handles two-byte and four-byte indices only, so other formats are refused
        // at creation.
        if (!pp || length == 0 || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
            return D3DERR_INVALIDCALL;
        *pp = nullptr;
        if (createResult != D3D_OK)
            return createResult;
        auto* b = new RecordingIndexBuffer;
        b->pool = pool;
        b->usage = usage;
        b->format = format;
        b->bytes.assign(length, 0);
        Born(b, "ib");
        log.back() += "->" + b->name;
        *pp = b;
        return D3D_OK;
    }

    HRESULT BeginScene() override
    {
        Log("BeginScene");
        // A simulated failure leaves the scene closed, so a following EndScene is refused as well.
        if (beginSceneResult != D3D_OK)
            return beginSceneResult;
        if (inScene_)
            return D3DERR_INVALIDCALL;
        inScene_ = true;
        return D3D_OK;
    }
    HRESULT EndScene() override
    {
        Log("EndScene");
        if (!inScene_)
            return D3DERR_INVALIDCALL;
        inScene_ = false;
        return D3D_OK;
    }
    bool InScene() const { return inScene_; }
    // Only logs: the rectangles and the stencil value are left out of the line. %g prints a depth
    // of 1.0 as 1 and of 0.5 as 0.5, which is what a test must compare with.
    HRESULT Clear(DWORD count, const D3DRECT*, DWORD flags, D3DCOLOR color, float z, DWORD) override
    {
        char buf[96];
        std::snprintf(buf, sizeof buf, "Clear(%u,0x%x,0x%08x,%g)", static_cast<unsigned>(count),
                      static_cast<unsigned>(flags), static_cast<unsigned>(color), static_cast<double>(z));
        Log(buf);
        return D3D_OK;
    }

    HRESULT SetTransform(D3DTRANSFORMSTATETYPE t, const D3DMATRIX* m) override
    {
        // Setters that take a pointer refuse null before logging, so such a call leaves no line;
        // setters that check an index log first.
        if (!m)
            return D3DERR_INVALIDCALL;
        Log("SetTransform(" + D3DNameOr(D3DTransformStateName(t), t) + ")");
        state.transforms[t] = *m;
        return D3D_OK;
    }
    // A transform that was never set reads as identity and still succeeds.
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE t, D3DMATRIX* m) override
    {
        if (!m)
            return D3DERR_INVALIDCALL;
        *m = state.Transform(t);
        return D3D_OK;
    }
    HRESULT SetViewport(const D3DVIEWPORT9* v) override
    {
        if (!v)
            return D3DERR_INVALIDCALL;
        Log("SetViewport(" + U(v->X) + "," + U(v->Y) + "," + U(v->Width) + "," + U(v->Height) + ")");
        state.viewport = *v;
        return D3D_OK;
    }
    HRESULT GetViewport(D3DVIEWPORT9* v) override
    {
        if (!v)
            return D3DERR_INVALIDCALL;
        *v = state.viewport;
        return D3D_OK;
    }
    HRESULT SetMaterial(const D3DMATERIAL9* m) override
    {
        if (!m)
            return D3DERR_INVALIDCALL;
        Log("SetMaterial");
        state.material = *m;
        return D3D_OK;
    }
    HRESULT GetMaterial(D3DMATERIAL9* m) override
    {
        if (!m)
            return D3DERR_INVALIDCALL;
        *m = state.material;
        return D3D_OK;
    }
    HRESULT SetLight(DWORD i, const D3DLIGHT9* l) override
    {
        if (!l)
            return D3DERR_INVALIDCALL;
        Log("SetLight(" + U(i) + ")");
        state.lights[i] = *l;
        return D3D_OK;
    }
    // Fails for a light that was neither set nor passed to LightEnable, where the map has no entry
    // to return.
    HRESULT GetLight(DWORD i, D3DLIGHT9* l) override
    {
        auto it = state.lights.find(i);
        if (!l || it == state.lights.end())
            return D3DERR_INVALIDCALL;
        *l = it->second;
        return D3D_OK;
    }
    HRESULT LightEnable(DWORD i, BOOL enable) override
    {
        // Any nonzero enable is logged and stored as 1, so the line does not depend on the value
        // the caller uses for true.
        Log("LightEnable(" + U(i) + "," + U(enable ? 1 : 0) + ")");
        // Enabling a light never set gives it Direct3D's default light.
        if (state.lights.find(i) == state.lights.end())
            state.lights[i] = DefaultLight();
        state.lightEnabled[i] = enable ? TRUE : FALSE;
        return D3D_OK;
    }
    HRESULT GetLightEnable(DWORD i, BOOL* enable) override
    {
        if (!enable || state.lights.find(i) == state.lights.end())
            return D3DERR_INVALIDCALL;
        *enable = state.LightOn(i) ? TRUE : FALSE;
        return D3D_OK;
    }
    HRESULT SetRenderState(D3DRENDERSTATETYPE s, DWORD v) override
    {
        // Logged before the range check, so an out-of-range state still shows up in the log
        // although nothing is stored.
        Log("SetRenderState(" + D3DNameOr(D3DRenderStateName(s), s) + "," + U(v) + ")");
        if (s >= D3DRS_COUNT)
            return D3DERR_INVALIDCALL;
        state.renderStates[s] = v;
        return D3D_OK;
    }
    HRESULT GetRenderState(D3DRENDERSTATETYPE s, DWORD* v) override
    {
        if (!v || s >= D3DRS_COUNT)
            return D3DERR_INVALIDCALL;
        *v = state.renderStates[s];
        return D3D_OK;
    }
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** pp) override
    {
        if (!pp || stage >= D3DMAXSTAGES)
            return D3DERR_INVALIDCALL;
        *pp = state.textures[stage];
        // The reference is added for the caller, who must release it; GetStreamSource and
        // GetIndices do likewise.
        if (*pp)
            (*pp)->AddRef();
        return D3D_OK;
    }
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* t) override
    {
        Log("SetTexture(" + U(stage) + "," + NameOf(t) + ")");
        if (stage >= D3DMAXSTAGES)
            return D3DERR_INVALIDCALL;
        // The binding keeps the texture alive after the caller releases it, until another texture,
        // a null or a reset takes its place.
        Rebind(state.textures[stage], t);
        return D3D_OK;
    }
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE t, DWORD* v) override
    {
        if (!v || stage >= D3DMAXSTAGES || t >= D3DTSS_COUNT)
            return D3DERR_INVALIDCALL;
        *v = state.stageStates[stage][t];
        return D3D_OK;
    }
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE t, DWORD v) override
    {
        Log("SetTextureStageState(" + U(stage) + "," + D3DNameOr(D3DTextureStageStateName(t), t) + "," + U(v) + ")");
        if (stage >= D3DMAXSTAGES || t >= D3DTSS_COUNT)
            return D3DERR_INVALIDCALL;
        state.stageStates[stage][t] = v;
        return D3D_OK;
    }
    HRESULT GetSamplerState(DWORD s, D3DSAMPLERSTATETYPE t, DWORD* v) override
    {
        if (!v || s >= D3DMAXSAMPLERS || t >= D3DSAMP_COUNT)
            return D3DERR_INVALIDCALL;
        *v = state.samplerStates[s][t];
        return D3D_OK;
    }
    HRESULT SetSamplerState(DWORD s, D3DSAMPLERSTATETYPE t, DWORD v) override
    {
        Log("SetSamplerState(" + U(s) + "," + D3DNameOr(D3DSamplerStateName(t), t) + "," + U(v) + ")");
        if (s >= D3DMAXSAMPLERS || t >= D3DSAMP_COUNT)
            return D3DERR_INVALIDCALL;
        state.samplerStates[s][t] = v;
        return D3D_OK;
    }
    HRESULT SetScissorRect(const RECT* r) override
    {
        if (!r)
            return D3DERR_INVALIDCALL;
        Log("SetScissorRect(" + I(r->left) + "," + I(r->top) + "," + I(r->right) + "," + I(r->bottom) + ")");
        state.scissor = *r;
        return D3D_OK;
    }
    HRESULT GetScissorRect(RECT* r) override
    {
        if (!r)
            return D3DERR_INVALIDCALL;
        *r = state.scissor;
        return D3D_OK;
    }

    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT count) override
    {
        Log("DrawPrimitive(" + PrimName(type) + "," + U(start) + "," + U(count) + ")");
        // Has to follow Log directly, since NewDraw takes the last log line as this draw's own.
        RecordedDraw d = NewDraw(type, count);
        d.startVertex = start;
        d.vertexCount = D3DVertexCountOf(type, count);
        d.stride = state.streamStride;
        // Needs d.stride, set just above. With a stream offset of 72, start 2 and a stride of 36
        // the copy begins at byte 144.
        CopyStream(d, state.streamOffset + static_cast<size_t>(start) * state.streamStride, d.vertexCount);
        draws.push_back(std::move(d));
        return drawResult;
    }
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT base, UINT minIndex, UINT numVertices, UINT startIndex,
                                 UINT count) override
    {
        Log("DrawIndexedPrimitive(" + PrimName(type) + "," + I(base) + "," + U(minIndex) + "," + U(numVertices) + "," +
            U(startIndex) + "," + U(count) + ")");
        RecordedDraw d = NewDraw(type, count);
        d.indexed = true;
        d.baseVertex = base;
        d.minVertex = minIndex;
        d.startIndex = startIndex;
        d.vertexCount = numVertices;
        d.stride = state.streamStride;
        // Signed and wide because the base may be negative: base -4 with minIndex 10 starts at
        // vertex 6. If the sum is below zero the draw is recorded without vertices.
        long long first = static_cast<long long>(base) + minIndex;
        if (first >= 0)
            CopyStream(d, state.streamOffset + static_cast<size_t>(first) * state.streamStride, numVertices);
        // With no index buffer bound, or one of another class, the draw is still recorded, with an
        // empty indexList.
        if (auto* ib = dynamic_cast<RecordingIndexBuffer*>(state.indices))
        {
            size_t size = ib->format == D3DFMT_INDEX32 ? 4 : 2;
            UINT n = D3DVertexCountOf(type, count);
            for (UINT i = 0; i < n; ++i)
            {
                size_t at = (static_cast<size_t>(startIndex) + i) * size;
                // Stops at the end of the buffer, so a short indexList reveals a draw that reads
                // too far: 12 bytes of 16-bit indices hold six, and starting at 3 leaves at most
                // three.
                if (at + size > ib->bytes.size())
                    break;
                uint32_t v = 0;
                // v starts at zero, so copying two bytes on a little-endian machine gives the
                // 16-bit index widened to 32 bits.
                std::memcpy(&v, ib->bytes.data() + at, size);
                d.indexList.push_back(v);
            }
        }
        draws.push_back(std::move(d));
        return drawResult;
    }
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* data, UINT stride) override
    {
        Log("DrawPrimitiveUP(" + PrimName(type) + "," + U(count) + "," + U(stride) + ")");
        if (!data)
            return D3DERR_INVALIDCALL;
        RecordedDraw d = NewDraw(type, count);
        d.userPointer = true;
        d.vertexCount = D3DVertexCountOf(type, count);
        d.stride = stride;
        const auto* p = static_cast<const uint8_t*>(data);
        // Copied now because the caller may reuse its memory as soon as the call returns. That
        // memory must hold vertexCount * stride bytes; nothing here can check it.
        d.vertices.assign(p, p + static_cast<size_t>(d.vertexCount) * stride);
        draws.push_back(std::move(d));
        // The stream source is undefined after a UP draw, as in Direct3D.
        Rebind(state.stream, nullptr);
        // The recorded draw took its copy of the state earlier, so it still shows the stream that
        // was bound before the call.
        state.streamOffset = state.streamStride = 0;
        return drawResult;
    }
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT count,
                                   const void* indexData, D3DFORMAT indexFormat, const void* data, UINT stride) override
    {
        Log("DrawIndexedPrimitiveUP(" + PrimName(type) + "," + U(minIndex) + "," + U(numVertices) + "," + U(count) +
            "," + U(stride) + ")");
        if (!data || !indexData)
            return D3DERR_INVALIDCALL;
        RecordedDraw d = NewDraw(type, count);
        d.userPointer = true;
        d.indexed = true;
        d.minVertex = minIndex;
        d.vertexCount = numVertices;
        d.stride = stride;
        // data points at vertex 0 even when minIndex is higher, so the unused vertices in front
        // are skipped: minIndex 4 with a stride of 20 starts at byte 80.
        const auto* p = static_cast<const uint8_t*>(data) + static_cast<size_t>(minIndex) * stride;
        d.vertices.assign(p, p + static_cast<size_t>(numVertices) * stride);
        UINT n = D3DVertexCountOf(type, count);
        for (UINT i = 0; i < n; ++i)
        {
            uint32_t v = 0;
            // Anything other than D3DFMT_INDEX32 is read as 16-bit, without an error.
            if (indexFormat == D3DFMT_INDEX32)
                std::memcpy(&v, static_cast<const uint8_t*>(indexData) + i * 4, 4);
            else
                std::memcpy(&v, static_cast<const uint8_t*>(indexData) + i * 2, 2);
            d.indexList.push_back(v);
        }
        draws.push_back(std::move(d));
        Rebind(state.stream, nullptr);
        state.streamOffset = state.streamStride = 0;
        // Direct3D leaves the index buffer unset after this call as well, so code that counts on
        // the old binding shows up in the next draw.
        Rebind(state.indices, nullptr);
        return drawResult;
    }

    HRESULT SetFVF(DWORD fvf) override
    {
        Log("SetFVF(" + Hex(fvf) + ")");
        state.fvf = fvf;
        return D3D_OK;
    }
    HRESULT GetFVF(DWORD* fvf) override
    {
        if (!fvf)
            return D3DERR_INVALIDCALL;
        *fvf = state.fvf;
        return D3D_OK;
    }
    HRESULT SetStreamSource(UINT n, IDirect3DVertexBuffer9* vb, UINT offset, UINT stride) override
    {
        Log("SetStreamSource(" + U(n) + "," + NameOf(vb) + "," + U(offset) + "," + U(stride) + ")");
        // One stream only, in line with the MaxStreams of 1 reported by GetDeviceCaps.
        if (n != 0)
            return D3DERR_INVALIDCALL;
        Rebind(state.stream, vb);
        state.streamOffset = offset;
        state.streamStride = stride;
        return D3D_OK;
    }
    HRESULT GetStreamSource(UINT n, IDirect3DVertexBuffer9** pp, UINT* offset, UINT* stride) override
    {
        if (n != 0 || !pp || !offset || !stride)
            return D3DERR_INVALIDCALL;
        *pp = state.stream;
        if (*pp)
            (*pp)->AddRef();
        *offset = state.streamOffset;
        *stride = state.streamStride;
        return D3D_OK;
    }
    HRESULT SetIndices(IDirect3DIndexBuffer9* ib) override
    {
        Log("SetIndices(" + NameOf(ib) + ")");
        Rebind(state.indices, ib);
        return D3D_OK;
    }
    HRESULT GetIndices(IDirect3DIndexBuffer9** pp) override
    {
        if (!pp)
            return D3DERR_INVALIDCALL;
        *pp = state.indices;
        if (*pp)
            (*pp)->AddRef();
        return D3D_OK;
    }

    // White directional light shining along +z, with the ambient and specular colours left at
    // zero.
    static D3DLIGHT9 DefaultLight()
    {
        D3DLIGHT9 l{};
        l.Type = D3DLIGHT_DIRECTIONAL;
        l.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
        l.Direction = {0.0f, 0.0f, 1.0f};
        return l;
    }

    // ---- for the resources
    void ResourceDied(RecordingResource* r) { live_.erase(std::remove(live_.begin(), live_.end(), r), live_.end()); }

private:
    // Call it once for each new resource, after any failure return. All kinds share one counter,
    // so the first texture, vertex buffer and index buffer made in that order are tex#1, vb#2 and
    // ib#3.
    void Born(RecordingResource* r, const char* kind)
    {
        r->owner = this;
        r->name = std::string(kind) + "#" + U(++serial_);
        live_.push_back(r);
    }
    void Log(const std::string& s) { log.push_back(s); }
    // Taking one wide type lets enums, DWORDs and UINTs share a single conversion. Signed values
    // must go through I: a -1 passed here would print as 18446744073709551615.
    static std::string U(unsigned long long v) { return std::to_string(v); }
    static std::string I(long long v) { return std::to_string(v); }
    static std::string Hex(DWORD v)
    {
        char b[16];
        std::snprintf(b, sizeof b, "0x%x", static_cast<unsigned>(v));
        return b;
    }
    // An unknown type is logged as its number, so an odd argument can still be seen.
    static std::string PrimName(D3DPRIMITIVETYPE t)
    {
        switch (t)
        {
        case D3DPT_POINTLIST: return "D3DPT_POINTLIST";
        case D3DPT_LINELIST: return "D3DPT_LINELIST";
        case D3DPT_LINESTRIP: return "D3DPT_LINESTRIP";
        case D3DPT_TRIANGLELIST: return "D3DPT_TRIANGLELIST";
        case D3DPT_TRIANGLESTRIP: return "D3DPT_TRIANGLESTRIP";
        case D3DPT_TRIANGLEFAN: return "D3DPT_TRIANGLEFAN";
        default: return U(t);
        }
    }
    // Changes a counted binding. type_identity_t keeps the second argument out of template
    // deduction, so nullptr can be passed and T comes from the slot alone.
    template <class T>
    static void Rebind(T*& slot, std::type_identity_t<T>* value)
    {
        // The new value is referenced before the old one is released: binding the same object
        // again when the slot holds its only reference would otherwise delete it.
        if (value)
            value->AddRef();
        if (slot)
            slot->Release();
        slot = value;
    }
    RecordedDraw NewDraw(D3DPRIMITIVETYPE type, UINT count)
    {
        RecordedDraw d;
        d.call = log.back();
        d.logIndex = log.size() - 1;
        d.type = type;
        d.primitiveCount = count;
        // Copies the whole state by value, so the draw methods may change the bindings afterwards
        // without touching the record.
        d.state = state;
        return d;
    }
    void CopyStream(RecordedDraw& d, size_t offset, UINT vertices)
    {
        auto* vb = dynamic_cast<RecordingVertexBuffer*>(state.stream);
        // A missing stream, a buffer of another class or a stride of 0 leaves vertices empty; the
        // draw itself is still recorded.
        if (!vb || !d.stride)
            return;
        // Cut off at the end of the buffer: from offset 60 of a 100-byte buffer, three vertices of
        // 20 bytes yield two. An offset past the end yields none.
        size_t end = std::min(vb->bytes.size(), offset + static_cast<size_t>(vertices) * d.stride);
        if (offset < end)
            d.vertices.assign(vb->bytes.begin() + static_cast<ptrdiff_t>(offset),
                              vb->bytes.begin() + static_cast<ptrdiff_t>(end));
    }
    void UnbindAll()
    {
        // By reference, so that Rebind clears the slot in state and not a copy of it.
        for (auto& t : state.textures)
            Rebind(t, nullptr);
        Rebind(state.stream, nullptr);
        Rebind(state.indices, nullptr);
    }
    void ResetState()
    {
        // The assignment at the end overwrites the bound pointers without releasing them, so their
        // references must be given back first.
        UnbindAll();
        // Starts from an empty state, so transforms go back to identity and lights disappear
        // without being reset one by one.
        RecordedState s;
        // The depth flag is passed because Direct3D's default for D3DRS_ZENABLE depends on whether
        // the device has an automatic depth buffer.
        for (DWORD i = 0; i < D3DRS_COUNT; ++i)
            s.renderStates[i] = D3DDefaultRenderState(i, params_.EnableAutoDepthStencil != FALSE);
        for (DWORD st = 0; st < D3DMAXSTAGES; ++st)
            for (DWORD t = 0; t < D3DTSS_COUNT; ++t)
                s.stageStates[st][t] = D3DDefaultTextureStageState(st, t);
        for (DWORD sm = 0; sm < D3DMAXSAMPLERS; ++sm)
            for (DWORD t = 0; t < D3DSAMP_COUNT; ++t)
                s.samplerStates[sm][t] = D3DDefaultSamplerState(t);
        s.viewport = D3DVIEWPORT9{0, 0, params_.BackBufferWidth, params_.BackBufferHeight, 0.0f, 1.0f};
        s.scissor = RECT{0, 0, static_cast<LONG>(params_.BackBufferWidth), static_cast<LONG>(params_.BackBufferHeight)};
        state = s;
    }

    D3DPRESENT_PARAMETERS params_{};
    ULONG refs_ = 1;
    bool inScene_ = false;
    // Not set back by Reset or ClearLog, so a name is not used twice during the device's life.
    unsigned serial_ = 0;
    // Holds no references. Born adds an entry and ResourceDied removes it, which is what the Live
    // counts rely on.
    std::vector<RecordingResource*> live_;
};

namespace recording_detail
{
inline void ResourceDied(RecordingDevice* device, RecordingResource* resource)
{
    // Null when the device was destroyed before the resource; there is no list left to update
    // then.
    if (device)
        device->ResourceDied(resource);
}
} // namespace recording_detail

template <class Interface>
HRESULT RecordingResourceImpl<Interface>::GetDevice(IDirect3DDevice9** ppDevice)
{
    if (!ppDevice)
        return D3DERR_INVALIDCALL;
    *ppDevice = owner;
    // The caller receives a counted reference and must release it. Once the device is gone the
    // pointer comes back null with D3DERR_INVALIDCALL.
    if (owner)
        owner->AddRef();
    return owner ? D3D_OK : D3DERR_INVALIDCALL;
}
