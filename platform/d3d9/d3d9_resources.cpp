/*
 * Textures and vertex or index buffers are kept here as system-memory copies beside OpenGL
 * objects. A lock hands out a pointer into the system copy, and the matching unlock sends the
 * bytes to GL, so a second lock before the unlock is refused. Buffers keep their copy for life,
 * while a managed, non-dynamic texture level drops its copy after upload and reads it back from GL
 * at the next lock. Resources enter themselves in the shared Core's live set and leave it when
 * destroyed.
 */
#include "internal/d3d9_resources.h"

#include "internal/d3d9_device.h" // a resource answers for its device

#include <algorithm>
#include <cstring>

namespace ivd3d9
{

// The last three values are the bytes per pixel and the opaque and alphaOnly flags, which make the
// Texture constructor set up swizzles. When the format is not listed, out is left untouched, so
// the result must be tested first.
bool LookUpFormat(D3DFORMAT f, FormatInfo& out)
{
    switch (f)
    {
    case D3DFMT_A8R8G8B8: out = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, false, false}; return true;
    case D3DFMT_X8R8G8B8: out = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, true, false}; return true;
    case D3DFMT_R5G6B5: out = {GL_RGB8, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2, true, false}; return true;
    // The _REV types put the first component in the lowest bits, so with GL_BGRA alpha lands in
    // the top ones: 0xF00F is opaque blue.
    case D3DFMT_A4R4G4B4: out = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2, false, false}; return true;
    case D3DFMT_A1R5G5B5: out = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, false, false}; return true;
    case D3DFMT_X1R5G5B5: out = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, true, false}; return true;
    case D3DFMT_A8: out = {GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, false, true}; return true;
    default: return false;
    }
}

ResourceBase::ResourceBase(std::shared_ptr<Core> core, D3DPOOL pool) : core_(std::move(core)), pool_(pool)
{
    core_->live.insert(this);
}

ResourceBase::~ResourceBase()
{
    core_->live.erase(this);
    // Gives back the references that SetPrivate took.
    for (PrivateData& d : private_)
        if (d.object)
            d.object->Release();
}

// Stores a copy of the bytes or, with D3DSPD_IUNKNOWN, a counted interface pointer. An entry with
// the same guid is replaced, so a guid occurs at most once in private_.
HRESULT ResourceBase::SetPrivate(REFGUID guid, const void* pData, DWORD size, DWORD flags)
{
    if (!pData)
        return D3DERR_INVALIDCALL;
    PrivateData d{guid, {}, nullptr};
    if (flags & D3DSPD_IUNKNOWN)
    {
        if (size != sizeof(IUnknown*))
            return D3DERR_INVALIDCALL;
        // pData points at the interface pointer, not at the object itself.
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
            // After the swap d holds the previous entry. The new object already has its reference,
            // so setting the same object again cannot bring its count to zero here.
            std::swap(old, d);
            if (d.object)
                d.object->Release();
            return D3D_OK;
        }
    private_.push_back(std::move(d));
    return D3D_OK;
}

// ---------------------------------------------------------------- textures

Texture::Texture(std::shared_ptr<Core> core, D3DPOOL pool, D3DFORMAT format, const FormatInfo& info, DWORD usage,
                 UINT width, UINT height, UINT levels)
    : Resource(std::move(core), pool), format_(format), info_(info), usage_(usage)
{
    UINT w = width, h = height;
    // Zero levels asks for the full chain, and a count that is too large stops at 1x1 as well: 8x2
    // gives 8x2, 4x1, 2x1 and 1x1.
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
    // GL's default maximum is far above a short chain, and a mipmapping filter would then treat
    // the texture as incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels_.size() - 1));
    // The X bits hold whatever the game wrote there, so sampling must give alpha 1 instead of
    // them.
    if (info.opaque)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ONE);
    if (info.alphaOnly)
    {
        // The alpha values are stored in the red channel; shaders read them back as (0, 0, 0,
        // alpha).
        GLint swizzle[4] = {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED};
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    }
}

Texture::~Texture()
{
    if (name_ && HaveContext())
    {
        glDeleteTextures(1, &name_);
        // GL may hand out a deleted name again, so a remembered binding of it must not survive.
        GL().Forget(name_);
    }
}

HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* pDesc)
{
    if (level >= levels_.size() || !pDesc)
        return D3DERR_INVALIDCALL;
    *pDesc = D3DSURFACE_DESC{
        format_, D3DRTYPE_SURFACE, usage_, pool_, D3DMULTISAMPLE_NONE, 0, levels_[level].width, levels_[level].height};
    return D3D_OK;
}

// Locks one level independently of the others. The flags are ignored, and a refused rectangle
// leaves the level unlocked.
HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT* pLocked, const RECT* pRect, DWORD)
{
    if (level >= levels_.size() || !pLocked || levels_[level].locked)
        return D3DERR_INVALIDCALL;
    Level& l = levels_[level];
    // No bytes means a level that was never locked or whose copy UnlockRect dropped.
    if (l.bytes.empty())
        Materialise(level);
    size_t offset = 0;
    if (pRect)
    {
        if (pRect->left < 0 || pRect->top < 0 || pRect->right > static_cast<LONG>(l.width) ||
            pRect->bottom > static_cast<LONG>(l.height) || pRect->left >= pRect->right || pRect->top >= pRect->bottom)
            return D3DERR_INVALIDCALL;
        // Rows follow each other without padding. In a 64 pixel wide level of 4 bytes per pixel,
        // left 8 and top 2 give (2 * 64 + 8) * 4 = 544, with a pitch of 256.
        offset = (static_cast<size_t>(pRect->top) * l.width + static_cast<size_t>(pRect->left)) * info_.bytes;
    }
    l.locked = true;
    pLocked->Pitch = static_cast<INT>(l.width * info_.bytes);
    pLocked->pBits = l.bytes.data() + offset;
    return D3D_OK;
}

HRESULT Texture::UnlockRect(UINT level)
{
    if (level >= levels_.size() || !levels_[level].locked)
        return D3DERR_INVALIDCALL;
    Level& l = levels_[level];
    l.locked = false;
    // The bytes stay in memory here, so the next lock finds them without asking GL.
    if (!HaveContext())
        return D3D_OK;
    GL().BindTextureForUpload(name_);
    GL().Unpack();
    // The whole level is sent even if only a rectangle was locked, because the rectangle is not
    // remembered.
    glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), 0, 0, static_cast<GLsizei>(l.width),
                    static_cast<GLsizei>(l.height), info_.format, info_.type, l.bytes.data());
    if (level == 0 && (usage_ & D3DUSAGE_AUTOGENMIPMAP) && levels_.size() > 1)
        glGenerateMipmap(GL_TEXTURE_2D);
    if (pool_ == D3DPOOL_MANAGED && !(usage_ & D3DUSAGE_DYNAMIC))
    {
        // Swapping with an empty vector frees the memory, which clear() would not have to do. inGl
        // tells Materialise that GL now holds the only copy.
        std::vector<uint8_t>().swap(l.bytes);
        l.inGl = true;
    }
    return D3D_OK;
}

// Gives a level its system copy: zeros at first, then GL's contents if UnlockRect moved them
// there.
void Texture::Materialise(UINT level)
{
    Level& l = levels_[level];
    l.bytes.assign(LevelBytes(l), 0);
    if (!l.inGl || !HaveContext())
        return;
    GL().BindTextureForUpload(name_);
    GLint pack = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &pack);
    // Rows must arrive as tightly packed as LockRect hands them out. With an alignment of 4, a 1x4
    // level of 2-byte pixels would be written with 4 bytes per row, past the end of its 8 bytes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, static_cast<GLint>(level), info_.format, info_.type, l.bytes.data());
    glPixelStorei(GL_PACK_ALIGNMENT, pack);
    l.inGl = false;
}

// ---------------------------------------------------------------- buffers

template <class Interface>
Buffer<Interface>::Buffer(std::shared_ptr<Core> core, D3DPOOL pool, DWORD usage, UINT length)
    : Resource<Interface>(std::move(core), pool), usage_(usage), bytes_(static_cast<uint8_t*>(std::calloc(length, 1))),
      size_(bytes_ ? length : 0)
{
    glGenBuffers(1, &name_);
    this->GL().BindArrayBuffer(name_);
    // A dynamic buffer gets storage with undefined contents; others start with the zeros from
    // calloc. If calloc failed, size_ is 0.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(size_), (usage & D3DUSAGE_DYNAMIC) ? nullptr : bytes_.get(),
                 Hint());
}

template <class Interface>
Buffer<Interface>::~Buffer()
{
    if (name_ && HaveContext())
    {
        glDeleteBuffers(1, &name_);
        this->GL().Forget(name_);
    }
}

template <class Interface>
HRESULT Buffer<Interface>::Lock(UINT offset, UINT size, void** ppData, DWORD flags)
{
    if (!ppData)
        return D3DERR_INVALIDCALL;
    *ppData = nullptr;
    // The sum is made in size_t so that, where that is 64 bits wide, two large UINT values cannot
    // wrap round and pass.
    if (locked_ || offset > size_ || (size && offset + static_cast<size_t>(size) > size_))
        return D3DERR_INVALIDCALL;
    locked_ = true;
    lockOffset_ = offset;
    // Size 0 means up to the end: offset 60 in a buffer of 100 bytes locks 40.
    lockSize_ = size ? size : static_cast<UINT>(size_ - offset);
    lockFlags_ = flags;
    *ppData = bytes_.get() + offset;
    return D3D_OK;
}

template <class Interface>
HRESULT Buffer<Interface>::Unlock()
{
    if (!locked_)
        return D3DERR_INVALIDCALL;
    locked_ = false;
    if ((lockFlags_ & D3DLOCK_READONLY) || !HaveContext() || lockSize_ == 0)
        return D3D_OK;
    this->GL().BindArrayBuffer(name_);
    const auto total = static_cast<GLsizeiptr>(size_);
    const uint8_t* from = bytes_.get() + lockOffset_;
    // New storage for the whole buffer lets GL leave the old one to draws still using it.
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
                                    GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
        // Mapping can fail; the plain upload then does the same job, though it may wait.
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

// The template bodies are in this source file, so an interface without a line here would not link
// elsewhere.
template class Buffer<IDirect3DVertexBuffer9>;
template class Buffer<IDirect3DIndexBuffer9>;

} // namespace ivd3d9
