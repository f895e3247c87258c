// Textures, buffers and surfaces: what the device hands out, each backed by
// GL objects on the device's context.
#pragma once

#include "d3d9_gl.h"

#include <cstdlib>
#include <set>
#include <vector>

namespace ivd3d9
{

class Device;
class ResourceBase;

// What resources share with their device; it outlives the device so that
// a resource released late still finds its registry.
struct Core
{
    Device* device = nullptr;
    std::set<ResourceBase*> live;
    std::shared_ptr<GLShadow> gl;
};

class ResourceBase
{
public:
    ResourceBase(std::shared_ptr<Core> core, D3DPOOL pool);
    virtual ~ResourceBase();
    ResourceBase(const ResourceBase&) = delete;
    ResourceBase& operator=(const ResourceBase&) = delete;
    D3DPOOL Pool() const { return pool_; }

    HRESULT SetPrivate(REFGUID guid, const void* pData, DWORD size, DWORD flags);

protected:
    struct PrivateData
    {
        GUID guid;
        std::vector<uint8_t> bytes;
        IUnknown* object;
    };
    std::vector<PrivateData> private_;
    GLShadow& GL() { return *core_->gl; }
    std::shared_ptr<Core> core_;
    D3DPOOL pool_;
};

template <class Interface>
class Resource : public CRefCounted<Interface>, public ResourceBase
{
public:
    using ResourceBase::ResourceBase;
    HRESULT GetDevice(IDirect3DDevice9** ppDevice) override;
    HRESULT SetPrivateData(REFGUID guid, const void* pData, DWORD size, DWORD flags) override
    {
        return SetPrivate(guid, pData, size, flags);
    }
};

// ---------------------------------------------------------------- textures

struct FormatInfo
{
    GLenum internal, format, type;
    UINT bytes;
    bool opaque; // X formats: alpha reads as one
    bool alphaOnly;
};

bool LookUpFormat(D3DFORMAT f, FormatInfo& out);

class Texture : public Resource<IDirect3DTexture9>
{
public:
    // A managed level's bytes live only in GL once unlocked (GL holds the
    // copy a reset keeps); a later lock reads them back. Others keep theirs.
    struct Level
    {
        UINT width, height;
        std::vector<uint8_t> bytes;
        bool locked = false;
        bool inGl = false; // the bytes were handed to GL and dropped here
    };

    Texture(std::shared_ptr<Core> core, D3DPOOL pool, D3DFORMAT format, const FormatInfo& info, DWORD usage, UINT width,
            UINT height, UINT levels);
    ~Texture() override;

    GLuint Name() const { return name_; }

    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD GetLevelCount() override { return static_cast<DWORD>(levels_.size()); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* pDesc) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* pLocked, const RECT* pRect, DWORD) override;
    HRESULT UnlockRect(UINT level) override;

private:
    size_t LevelBytes(const Level& l) const { return static_cast<size_t>(l.width) * l.height * info_.bytes; }

    // The level's bytes for a lock: zeros for a level never written, or what GL holds.
    void Materialise(UINT level);

    D3DFORMAT format_;
    FormatInfo info_;
    DWORD usage_;
    std::vector<Level> levels_;
    GLuint name_ = 0;
};

// ---------------------------------------------------------------- buffers

// A GL buffer with a copy in memory: locks hand out the copy, unlocks send
// only the range that was locked. After a discard the old storage is
// orphaned first, so the upload never waits for draws still reading it.
// The copy starts as zeros the system has not yet given pages for, and a
// dynamic buffer's GL storage is left unwritten: both are filled before use,
// so a large buffer of which a frame uses a part holds only that part.
template <class Interface>
class Buffer : public Resource<Interface>
{
public:
    Buffer(std::shared_ptr<Core> core, D3DPOOL pool, DWORD usage, UINT length);
    ~Buffer() override;
    GLuint Name() const { return name_; }
    UINT Size() const { return static_cast<UINT>(size_); }

    HRESULT Lock(UINT offset, UINT size, void** ppData, DWORD flags) override;
    HRESULT Unlock() override;

protected:
    GLenum Hint() const { return (usage_ & D3DUSAGE_DYNAMIC) ? GL_STREAM_DRAW : GL_STATIC_DRAW; }
    struct Free
    {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    DWORD usage_;
    std::unique_ptr<uint8_t[], Free> bytes_;
    size_t size_;
    GLuint name_ = 0;
    bool locked_ = false;
    UINT lockOffset_ = 0, lockSize_ = 0;
    DWORD lockFlags_ = 0;
};

// Their members are compiled once, in d3d9_resources.cpp.
extern template class Buffer<IDirect3DVertexBuffer9>;
extern template class Buffer<IDirect3DIndexBuffer9>;

class VertexBuffer : public Buffer<IDirect3DVertexBuffer9>
{
public:
    VertexBuffer(std::shared_ptr<Core> core, D3DPOOL pool, DWORD usage, UINT length, DWORD fvf)
        : Buffer(std::move(core), pool, usage, length), fvf_(fvf)
    {}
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
    {}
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
    Surface(std::shared_ptr<Core> core, const D3DSURFACE_DESC& desc) : Resource(std::move(core), desc.Pool), desc_(desc)
    {}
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

} // namespace ivd3d9
