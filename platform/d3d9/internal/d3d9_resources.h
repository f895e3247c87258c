// Textures, buffers and surfaces: what the device hands out, each backed by
// GL objects on the device's context.
#pragma once

#include <cstdlib>
#include <set>
#include <vector>

#include "d3d9_gl.h"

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
    ResourceBase(std::shared_ptr<Core> core, D3DPOOL pool) : core_(std::move(core)), pool_(pool)
    {
        core_->live.insert(this);
    }
    virtual ~ResourceBase()
    {
        core_->live.erase(this);
        for (PrivateData& d : private_)
            if (d.object)
                d.object->Release();
    }
    ResourceBase(const ResourceBase&) = delete;
    ResourceBase& operator=(const ResourceBase&) = delete;
    D3DPOOL Pool() const { return pool_; }

    HRESULT SetPrivate(REFGUID guid, const void* pData, DWORD size, DWORD flags)
    {
        if (!pData)
            return D3DERR_INVALIDCALL;
        PrivateData d{guid, {}, nullptr};
        if (flags & D3DSPD_IUNKNOWN)
        {
            if (size != sizeof(IUnknown*))
                return D3DERR_INVALIDCALL;
            std::memcpy(&d.object, pData, sizeof d.object);
            if (!d.object)
                return D3DERR_INVALIDCALL;
            d.object->AddRef();
        }
        else
            d.bytes.assign(static_cast<const uint8_t*>(pData), static_cast<const uint8_t*>(pData) + size);
        for (PrivateData& old : private_)
            if (std::memcmp(&old.guid, &guid, sizeof guid) == 0)
            {
                std::swap(old, d);
                if (d.object)
                    d.object->Release();
                return D3D_OK;
            }
        private_.push_back(std::move(d));
        return D3D_OK;
    }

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

    Texture(std::shared_ptr<Core> core, D3DPOOL pool, D3DFORMAT format, const FormatInfo& info,
            DWORD usage, UINT width, UINT height, UINT levels)
        : Resource(std::move(core), pool), format_(format), info_(info), usage_(usage)
    {
        UINT w = width, h = height;
        for (UINT i = 0; levels == 0 || i < levels; ++i)
        {
            levels_.push_back({w, h, {}});
            if (w == 1 && h == 1)
                break;
            w = std::max(1u, w / 2);
            h = std::max(1u, h / 2);
        }
        glGenTextures(1, &name_);
        GL().BindTextureForUpload(name_);
        GL().Unpack();
        // A new texture's contents are undefined until written, so no level
        // is sent twice; with texture storage the whole chain is one allocation.
        static const bool s_bStorage = epoxy_gl_version() >= 42 || epoxy_has_gl_extension("GL_ARB_texture_storage");
        if (s_bStorage)
            glTexStorage2D(GL_TEXTURE_2D, static_cast<GLsizei>(levels_.size()), info.internal,
                           static_cast<GLsizei>(levels_[0].width), static_cast<GLsizei>(levels_[0].height));
        else
            for (size_t i = 0; i < levels_.size(); ++i)
                glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), static_cast<GLint>(info.internal),
                             static_cast<GLsizei>(levels_[i].width), static_cast<GLsizei>(levels_[i].height), 0,
                             info.format, info.type, nullptr);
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
        {
            glDeleteTextures(1, &name_);
            GL().Forget(name_);
        }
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
        if (l.bytes.empty())
            Materialise(level);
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
        GL().BindTextureForUpload(name_);
        GL().Unpack();
        glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), 0, 0,
                        static_cast<GLsizei>(l.width), static_cast<GLsizei>(l.height),
                        info_.format, info_.type, l.bytes.data());
        if (level == 0 && (usage_ & D3DUSAGE_AUTOGENMIPMAP) && levels_.size() > 1)
            glGenerateMipmap(GL_TEXTURE_2D);
        if (pool_ == D3DPOOL_MANAGED && !(usage_ & D3DUSAGE_DYNAMIC))
        {
            std::vector<uint8_t>().swap(l.bytes);
            l.inGl = true;
        }
        return D3D_OK;
    }

private:
    size_t LevelBytes(const Level& l) const { return static_cast<size_t>(l.width) * l.height * info_.bytes; }

    // The level's bytes for a lock: zeros for a level never written, or what GL holds.
    void Materialise(UINT level)
    {
        Level& l = levels_[level];
        l.bytes.assign(LevelBytes(l), 0);
        if (!l.inGl || !HaveContext())
            return;
        GL().BindTextureForUpload(name_);
        GLint pack = 4;
        glGetIntegerv(GL_PACK_ALIGNMENT, &pack);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, static_cast<GLint>(level), info_.format, info_.type, l.bytes.data());
        glPixelStorei(GL_PACK_ALIGNMENT, pack);
        l.inGl = false;
    }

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
    Buffer(std::shared_ptr<Core> core, D3DPOOL pool, DWORD usage, UINT length)
        : Resource<Interface>(std::move(core), pool), usage_(usage),
          bytes_(static_cast<uint8_t*>(std::calloc(length, 1))), size_(bytes_ ? length : 0)
    {
        glGenBuffers(1, &name_);
        this->GL().BindArrayBuffer(name_);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(size_),
                     (usage & D3DUSAGE_DYNAMIC) ? nullptr : bytes_.get(), Hint());
    }
    ~Buffer() override
    {
        if (name_ && HaveContext())
        {
            glDeleteBuffers(1, &name_);
            this->GL().Forget(name_);
        }
    }
    GLuint Name() const { return name_; }
    UINT Size() const { return static_cast<UINT>(size_); }

    HRESULT Lock(UINT offset, UINT size, void** ppData, DWORD flags) override
    {
        if (!ppData)
            return D3DERR_INVALIDCALL;
        *ppData = nullptr;
        if (locked_ || offset > size_ || (size && offset + static_cast<size_t>(size) > size_))
            return D3DERR_INVALIDCALL;
        locked_ = true;
        lockOffset_ = offset;
        lockSize_ = size ? size : static_cast<UINT>(size_ - offset);
        lockFlags_ = flags;
        *ppData = bytes_.get() + offset;
        return D3D_OK;
    }
    HRESULT Unlock() override
    {
        if (!locked_)
            return D3DERR_INVALIDCALL;
        locked_ = false;
        if ((lockFlags_ & D3DLOCK_READONLY) || !HaveContext() || lockSize_ == 0)
            return D3D_OK;
        this->GL().BindArrayBuffer(name_);
        const auto total = static_cast<GLsizeiptr>(size_);
        const uint8_t* from = bytes_.get() + lockOffset_;
        if ((lockFlags_ & D3DLOCK_DISCARD) && lockSize_ == size_)
            glBufferData(GL_ARRAY_BUFFER, total, from, Hint());
        else if (lockFlags_ & D3DLOCK_DISCARD)
        {
            // What lies outside the lock is undefined after a discard.
            glBufferData(GL_ARRAY_BUFFER, total, nullptr, Hint());
            glBufferSubData(GL_ARRAY_BUFFER, lockOffset_, lockSize_, from);
        }
        else if (lockFlags_ & D3DLOCK_NOOVERWRITE)
        {
            // The caller promises draws in flight do not read this range.
            void* to = glMapBufferRange(GL_ARRAY_BUFFER, lockOffset_, lockSize_,
                                        GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT |
                                            GL_MAP_INVALIDATE_RANGE_BIT);
            if (to)
            {
                std::memcpy(to, from, lockSize_);
                glUnmapBuffer(GL_ARRAY_BUFFER);
            }
            else
                glBufferSubData(GL_ARRAY_BUFFER, lockOffset_, lockSize_, from);
        }
        else
            glBufferSubData(GL_ARRAY_BUFFER, lockOffset_, lockSize_, from);
        return D3D_OK;
    }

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

} // namespace ivd3d9
