// Direct3D 9 on OpenGL 3.3 core. The device owns the GL state of its
// context: every state it sets goes through a shadow of what GL holds, and
// the states the game sets are applied at a draw only when they changed.
// Others that draw with the context say so (D3D9InvalidateGLState).
#include <algorithm>
#include <array>
#include <cmath>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <epoxy/gl.h>

#include "d3d9.h"
#include "d3d9_glstate.h"
#include "d3d9_state.h"
#include "internal/gl_program.h"
#include "../win32/internal/window_internal.h"

namespace
{
#include "d3d9_shader.inc"

// Sizes the texture and sampler slots, the stage part of the program key and the caps. States and
// textures of stages from 2 up to D3DMAXSTAGES are stored for the getters but reach no draw.
// Raising it also needs more sampler uniforms in BuildProgram and more texture coordinate switches
// in SelectProgram.
constexpr int kStages = 2; // texture stages the pipeline runs
// Bounds the packed light arrays, the light types in the program key and the MaxActiveLights
// reported in the caps. More lights than this may be enabled; Lights() then takes the
// lowest-numbered ones.
constexpr int kMaxLights = 8;

class Device;
class ResourceBase;

// Destructors and unlocks ask this before calling GL, so that they can run when no context is
// current. It tells that some context is current, not which one.
bool HaveContext()
{
    return SDL_GL_GetCurrentContext() != nullptr;
}

// Lets floats share the integer slots of the shadow, compared bit for bit: 1.0f becomes
// 0x3F800000. Values that are equal but have different bits, such as 0.0 and -0.0, count as a
// change and cost one extra GL call.
uint32_t FloatBits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// Slots of the GL state the device sets; some span several values.
enum Slot : int
{
    kBase,         // the states set once per context (framebuffer, point size...)
    kProgram,
    kVao,
    kArrayBuffer,
    kElementBuffer, // held by the vertex array
    kActiveUnit,
    kTexture,       // kStages
    kSampler = kTexture + kStages,
    kViewport = kSampler + kStages, // 4
    kDepthRange = kViewport + 4,    // 2
    kDepthTest = kDepthRange + 2,
    kDepthFunc,
    kDepthMask,
    kCull,
    kFrontFace,
    kPolygonMode,
    kBlend,
    kBlendFunc,                     // 4
    kBlendEquation = kBlendFunc + 4, // 2
    kBlendColor = kBlendEquation + 2, // 4
    kColorMask = kBlendColor + 4,
    kDither,
    kScissorTest,
    kScissor,                       // 4
    kClearColor = kScissor + 4,     // 4
    kClearDepth = kClearColor + 4,
    kClearStencil,
    kStencilMask,
    kUnpack,
    kVertexFormat,                  // 4: buffer, FVF, stride, offset; held by the vertex array
    kAttribArray = kVertexFormat + 4, // kAttribs: 1 read from the buffer, 0 a constant; held by the vertex array
    kAttribConstant = kAttribArray + 7, // kAttribs: 1 the format's constant is the current value
    kSlots = kAttribConstant + 7
};
// The Slot enum above spells this count as a literal 7 in kAttribArray and kAttribConstant, so
// those must change with it. The seven are position, normal, point size, diffuse, specular and two
// sets of texture coordinates, in the order BindVertexFormat numbers them.
constexpr int kAttribs = 7;

// What the context holds as far as the device knows. Unknown slots hold a
// value no state has, so the next set always goes through.
struct GLShadow
{
    static constexpr uint32_t kUnknown = 0xFFFFFFFFu;
    // Indexed by Slot, with the further values of a group in the places after it. Floats are kept
    // as their bits.
    uint32_t v[kSlots];
    // Bumped whenever anything outside the device may have changed GL state.
    uint64_t generation = 0;
    const void* owner = nullptr; // the device that set it last

    GLShadow() { Invalidate(); }
    // Clearing the slots is not enough by itself, because ApplyState looks only at groups marked
    // dirty. The raised generation is what Sync notices, and it then marks every group.
    void Invalidate()
    {
        std::fill(std::begin(v), std::end(v), kUnknown);
        ++generation;
    }
    // Records the value and tells whether it differs from the recorded one. Callers make the GL
    // call only on true, so a set whose GL call is left out would put the shadow out of step with
    // the context.
    bool Set(int slot, uint32_t value)
    {
        if (v[slot] == value)
            return false;
        v[slot] = value;
        return true;
    }
    // The group form treats N neighbouring slots as one state: a change in one value stores all of
    // them and the caller sends the whole group. The slot must have N places reserved in the enum.
    template <size_t N>
    bool Set(int slot, const std::array<uint32_t, N>& values)
    {
        if (std::equal(values.begin(), values.end(), v + slot))
            return false;
        std::copy(values.begin(), values.end(), v + slot);
        return true;
    }
    // A deleted name is unbound by GL and may come back for another object.
    void Forget(GLuint name)
    {
        // The first value of kVertexFormat is a buffer name. Without forgetting it, a new buffer
        // that is given the same name, FVF and stride would look already set up, and the vertex
        // array would keep pointing at the deleted storage.
        for (int slot : {static_cast<int>(kArrayBuffer), static_cast<int>(kElementBuffer),
                         static_cast<int>(kVertexFormat)})
            if (v[slot] == name)
                v[slot] = kUnknown;
        // A texture can be bound on several units at once, so each one is looked at.
        for (int i = 0; i < kStages; ++i)
            if (v[kTexture + i] == name)
                v[kTexture + i] = kUnknown;
    }

    void UseProgram(GLuint p)
    {
        if (Set(kProgram, p))
            glUseProgram(p);
    }
    // Element buffer, attribute pointers and attribute enables belong to the vertex array, and the
    // shadow holds them for the bound one only. After a switch they are unknown. The constant
    // attribute values belong to the context and keep their slots.
    void BindVertexArray(GLuint vao)
    {
        if (!Set(kVao, vao))
            return;
        glBindVertexArray(vao);
        v[kElementBuffer] = kUnknown;
        std::fill(v + kVertexFormat, v + kVertexFormat + 4, kUnknown);
        std::fill(v + kAttribArray, v + kAttribArray + kAttribs, kUnknown);
    }
    void BindArrayBuffer(GLuint b)
    {
        if (Set(kArrayBuffer, b))
            glBindBuffer(GL_ARRAY_BUFFER, b);
    }
    void BindElementBuffer(GLuint b)
    {
        if (Set(kElementBuffer, b))
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b);
    }
    void ActiveUnit(int unit)
    {
        if (Set(kActiveUnit, static_cast<uint32_t>(unit)))
            glActiveTexture(GL_TEXTURE0 + unit);
    }
    // The check comes before ActiveUnit, so a texture that is already in place does not even move
    // the active unit. The slot is written by hand because the unit must be chosen between the
    // check and the bind.
    void BindTexture(int unit, GLuint t)
    {
        if (v[kTexture + unit] == t)
            return;
        ActiveUnit(unit);
        glBindTexture(GL_TEXTURE_2D, t);
        v[kTexture + unit] = t;
    }
    // For uploads: whichever unit is active, so nothing else moves.
    void BindTextureForUpload(GLuint t)
    {
        // An unknown active unit is a large number and falls back to unit 0. The upload replaces
        // what was bound on the unit, which is why ApplyState checks the textures at each draw.
        int unit = v[kActiveUnit] < static_cast<uint32_t>(kStages) ? static_cast<int>(v[kActiveUnit]) : 0;
        BindTexture(unit, t);
    }
    void BindSampler(int unit, GLuint sm)
    {
        if (Set(kSampler + unit, sm))
            glBindSampler(static_cast<GLuint>(unit), sm);
    }
    void Enable(int slot, GLenum cap, bool on)
    {
        if (Set(slot, on ? 1u : 0u))
            on ? glEnable(cap) : glDisable(cap);
    }
    // Rows handed to GL have no padding. A row of three 16-bit texels is 6 bytes, while GL's
    // default alignment of 4 would step 8 bytes and shear the picture.
    void Unpack()
    {
        // Alignment 1, whole rows.
        if (Set(kUnpack, 1u))
        {
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        }
    }
};

// One shadow per context, shared by the devices and resources on it.
std::map<SDL_GLContext, std::weak_ptr<GLShadow>>& Shadows()
{
    static std::map<SDL_GLContext, std::weak_ptr<GLShadow>> shadows;
    return shadows;
}

// The map holds weak pointers, so a shadow lives as long as some Core on the context holds it.
// Devices on one context get the same object and so see each other's changes.
std::shared_ptr<GLShadow> ShadowFor(SDL_GLContext context)
{
    auto& shadows = Shadows();
    // Expired entries go first, so that the map does not collect contexts that are no longer used.
    // Erasing returns the next iterator, which keeps the walk valid.
    for (auto it = shadows.begin(); it != shadows.end();)
        it = it->second.expired() ? shadows.erase(it) : std::next(it);
    if (auto found = shadows[context].lock())
        return found;
    auto made = std::make_shared<GLShadow>();
    shadows[context] = made;
    return made;
}

// What resources share with their device; it outlives the device so that
// a resource released late still finds its registry.
struct Core
{
    // Null once the device is destroyed; GetDevice of a resource that lives longer then fails.
    Device* device = nullptr;
    // Each resource enters itself when made and leaves when destroyed. Reset walks this to find
    // resources of the default pool that are still held.
    std::set<ResourceBase*> live;
    std::shared_ptr<GLShadow> gl;
};

// The part of a resource that does not depend on its COM interface: its place in the registry, its
// pool and its private data. Copying is forbidden because the registry holds the object's address.
class ResourceBase
{
public:
    ResourceBase(std::shared_ptr<Core> core, D3DPOOL pool) : core_(std::move(core)), pool_(pool)
    {
        core_->live.insert(this);
    }
    virtual ~ResourceBase()
    {
        // core_ is a shared pointer held by this resource, so the registry is still there even
        // when the device went first.
        core_->live.erase(this);
        for (PrivateData& d : private_)
            if (d.object)
                d.object->Release();
    }
    ResourceBase(const ResourceBase&) = delete;
    ResourceBase& operator=(const ResourceBase&) = delete;
    D3DPOOL Pool() const { return pool_; }

    // Stores a copy of the bytes, or a counted interface pointer, under the GUID; a second call
    // with the same GUID replaces the first. Data that is refused leaves the earlier entry as it
    // was, because the checks come before the list is touched.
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
            // Taken before an old entry is released further down, so storing the same object again
            // cannot drop its last reference in between.
            d.object->AddRef();
        }
        else
            d.bytes.assign(static_cast<const uint8_t*>(pData), static_cast<const uint8_t*>(pData) + size);
        for (PrivateData& old : private_)
            if (std::memcmp(&old.guid, &guid, sizeof guid) == 0)
            {
                // After the swap d holds the old entry. Its interface is released here and its
                // bytes are freed when d goes out of scope.
                std::swap(old, d);
                if (d.object)
                    d.object->Release();
                return D3D_OK;
            }
        // PrivateData has no destructor that releases, so moving it into the list copies the raw
        // pointer and the reference taken above passes to the list.
        private_.push_back(std::move(d));
        return D3D_OK;
    }

protected:
    // One of bytes and object is in use: object is null for plain data, and bytes stays empty for
    // an interface.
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
    // Defined after Device, because it calls AddRef on it and Device is only declared at this
    // point.
    HRESULT GetDevice(IDirect3DDevice9** ppDevice) override;
    HRESULT SetPrivateData(REFGUID guid, const void* pData, DWORD size, DWORD flags) override
    {
        return SetPrivate(guid, pData, size, flags);
    }
};

// ---------------------------------------------------------------- textures

struct FormatInfo
{
    // internal is how GL stores the texel, while format and type describe the bytes as the game
    // writes them. Locked memory therefore goes to GL without being converted here first.
    GLenum internal, format, type;
    // Size of one texel in locked memory, the unit of pitches and offsets. GL may store it in
    // another size: R5G6B5 is 2 bytes here and GL_RGB8 there.
    UINT bytes;
    bool opaque; // X formats: alpha reads as one
    bool alphaOnly;
};

// Returns false for formats without a mapping, and CreateTexture then refuses the texture. out is
// left untouched in that case.
bool LookUpFormat(D3DFORMAT f, FormatInfo& out)
{
    switch (f)
    {
    // On a little-endian machine A8R8G8B8 lies in memory as B, G, R, A, which is GL_BGRA read byte
    // by byte.
    case D3DFMT_A8R8G8B8: out = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, false, false}; return true;
    case D3DFMT_X8R8G8B8: out = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, true, false}; return true;
    case D3DFMT_R5G6B5: out = {GL_RGB8, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2, true, false}; return true;
    // The _REV types put the first component in the lowest bits. With GL_BGRA that is blue in bits
    // 0 to 3 and alpha in bits 12 to 15, so 0xF00F is opaque full blue.
    case D3DFMT_A4R4G4B4:
        out = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2, false, false};
        return true;
    case D3DFMT_A1R5G5B5:
        out = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, false, false};
        return true;
    case D3DFMT_X1R5G5B5:
        out = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, true, false};
        return true;
    // The single channel is stored as red; the Texture constructor routes it to alpha and makes
    // the colour zero.
    case D3DFMT_A8: out = {GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, false, true}; return true;
    default: return false;
    }
}

// A texture whose levels are locked in memory and sent to GL at unlock. Where a level's bytes are
// depends on the pool: managed ones that are not dynamic are dropped after the upload and read
// back at the next lock, the others stay in memory beside GL's copy.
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
        // Zero levels asks for the full chain. The chain also ends at 1×1 when more are asked for,
        // so 8×2 gives 8×2, 4×1, 2×1 and 1×1: four levels whether levels is 0 or 10. Each side is
        // halved rounding down and held at 1.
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
        // The level range must match the levels that were made. GL's default maximum is 1000, and
        // a mipmap filter on a shorter chain made with glTexImage2D would treat the texture as
        // incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels_.size() - 1));
        // The unused bits of an X format may hold anything the game wrote. The swizzle makes
        // sampling see one without rewriting the texels, and a read-back still returns the bits as
        // stored.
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
        // Without a current context the name is not deleted. When it is, the shadow must forget
        // it, because GL may hand the same number to the next texture.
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
    // Hands out a pointer into the memory copy of the level. The flags are ignored, so each unlock
    // uploads. One lock per level at a time: a second one before UnlockRect is refused.
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* pLocked, const RECT* pRect, DWORD) override
    {
        if (level >= levels_.size() || !pLocked || levels_[level].locked)
            return D3DERR_INVALIDCALL;
        Level& l = levels_[level];
        // Empty means never locked before, or dropped after an upload; Materialise tells the two
        // apart by inGl.
        if (l.bytes.empty())
            Materialise(level);
        size_t offset = 0;
        if (pRect)
        {
            if (pRect->left < 0 || pRect->top < 0 || pRect->right > static_cast<LONG>(l.width) ||
                pRect->bottom > static_cast<LONG>(l.height) || pRect->left >= pRect->right ||
                pRect->top >= pRect->bottom)
                return D3DERR_INVALIDCALL;
            // Rows lie tightly packed at the full width of the level, also for a partial lock. In
            // a 16-wide level of 4-byte texels, a rectangle starting at left 2, top 3 begins at (3
            // × 16 + 2) × 4 = 200, with a pitch of 64.
            offset = (static_cast<size_t>(pRect->top) * l.width + static_cast<size_t>(pRect->left)) *
                     info_.bytes;
        }
        l.locked = true;
        pLocked->Pitch = static_cast<INT>(l.width * info_.bytes);
        pLocked->pBits = l.bytes.data() + offset;
        return D3D_OK;
    }
    // Sends the whole level, whatever rectangle was locked, because the memory copy is complete
    // and no rectangle is remembered.
    HRESULT UnlockRect(UINT level) override
    {
        if (level >= levels_.size() || !levels_[level].locked)
            return D3DERR_INVALIDCALL;
        Level& l = levels_[level];
        l.locked = false;
        // With no context the bytes stay in memory, and a later lock finds them there instead of
        // asking GL.
        if (!HaveContext())
            return D3D_OK;
        GL().BindTextureForUpload(name_);
        GL().Unpack();
        glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), 0, 0,
                        static_cast<GLsizei>(l.width), static_cast<GLsizei>(l.height),
                        info_.format, info_.type, l.bytes.data());
        // Only a write to the top level rebuilds the chain below it; a chain of one level has
        // nothing to build.
        if (level == 0 && (usage_ & D3DUSAGE_AUTOGENMIPMAP) && levels_.size() > 1)
            glGenerateMipmap(GL_TEXTURE_2D);
        if (pool_ == D3DPOOL_MANAGED && !(usage_ & D3DUSAGE_DYNAMIC))
        {
            // Swapping with an empty vector gives the memory back, where clear() would keep the
            // capacity. The empty vector together with inGl tells the next lock to read the level
            // back.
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
        // The zero fill serves a level that was never written. When GL holds the level,
        // glGetTexImage overwrites these bytes, so the size must be set before it.
        l.bytes.assign(LevelBytes(l), 0);
        if (!l.inGl || !HaveContext())
            return;
        GL().BindTextureForUpload(name_);
        // The pack alignment is not part of the shadow, so it is saved and put back around the
        // read. With 1, the rows come out as tightly packed as LockRect promises.
        GLint pack = 4;
        glGetIntegerv(GL_PACK_ALIGNMENT, &pack);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, static_cast<GLint>(level), info_.format, info_.type, l.bytes.data());
        glPixelStorei(GL_PACK_ALIGNMENT, pack);
        // The bytes are in memory again, and UnlockRect decides anew whether to drop them.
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
    // A failed allocation does not throw: size_ becomes 0, and the create calls notice that Size()
    // differs from the length asked for. bytes_ is made before size_ because that is the order the
    // members are declared in.
    Buffer(std::shared_ptr<Core> core, D3DPOOL pool, DWORD usage, UINT length)
        : Resource<Interface>(std::move(core), pool), usage_(usage),
          bytes_(static_cast<uint8_t*>(std::calloc(length, 1))), size_(bytes_ ? length : 0)
    {
        glGenBuffers(1, &name_);
        // Index buffers are filled through GL_ARRAY_BUFFER too. A GL buffer is not tied to one
        // target, and binding to the element target would change the vertex array that happens to
        // be bound.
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

    // Hands out a pointer into the memory copy and remembers range and flags for Unlock, which
    // does the upload. One lock at a time; a refused lock leaves the pointer null.
    HRESULT Lock(UINT offset, UINT size, void** ppData, DWORD flags) override
    {
        if (!ppData)
            return D3DERR_INVALIDCALL;
        *ppData = nullptr;
        // The sum is formed in size_t, so a large offset plus size does not wrap in 32 bits and
        // pass the check. An offset equal to the size is allowed with size 0 and locks nothing.
        if (locked_ || offset > size_ || (size && offset + static_cast<size_t>(size) > size_))
            return D3DERR_INVALIDCALL;
        locked_ = true;
        lockOffset_ = offset;
        // Size 0 means up to the end: in a buffer of 100 bytes, offset 40 with size 0 locks 60.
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
        // A read-only lock changed nothing, so the upload is skipped. An empty range is skipped as
        // well.
        if ((lockFlags_ & D3DLOCK_READONLY) || !HaveContext() || lockSize_ == 0)
            return D3D_OK;
        this->GL().BindArrayBuffer(name_);
        const auto total = static_cast<GLsizeiptr>(size_);
        const uint8_t* from = bytes_.get() + lockOffset_;
        // A discard of the whole buffer replaces storage and contents in one call, with no
        // separate orphaning step.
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
                // Mapping with the invalidate bit leaves the range undefined until it is written,
                // so all lockSize_ bytes are copied. If the map fails, the same range goes through
                // glBufferSubData instead.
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
    // Also used when a discard allocates new storage, so a buffer keeps its hint for its whole
    // life.
    GLenum Hint() const { return (usage_ & D3DUSAGE_DYNAMIC) ? GL_STREAM_DRAW : GL_STATIC_DRAW; }
    // The memory comes from calloc, so it has to go back through free and not delete[].
    struct Free
    {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    DWORD usage_;
    // Must stay declared before size_, whose initialiser looks at whether this allocation worked.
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

// Carries a description and no pixels. It still counts as a live resource of the pool in its
// description, which matters to Reset.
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
    // With row vectors the left factor acts first, so Multiply(world, view) takes a point through
    // world and then view. Translation sits in the fourth row, m[3][0] to m[3][2].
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

// D3DBLEND_BOTHSRCALPHA and D3DBLEND_BOTHINVSRCALPHA name a pair of factors and have no single
// counterpart here. ApplyState recognises them in the source blend and replaces both factors.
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

// D3DBLENDOP_ADD and values that are not listed give addition.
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

// Mirror-once is mapped to mirrored repeat; the two agree for coordinates from -1 to 1. Wrap and
// values that are not listed give repeat.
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

// The triangle list is the default case. The winding and the first-vertex rule set up in Sync
// apply to the triangle modes alike.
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

// Splits 0xAARRGGBB into r, g, b, a from 0 to 1, the order GL takes. 0x80FF4000 gives 1.0, 0.251,
// 0.0, 0.502.
void ColorValue(D3DCOLOR c, float out[4])
{
    out[0] = ((c >> 16) & 0xff) / 255.0f;
    out[1] = ((c >> 8) & 0xff) / 255.0f;
    out[2] = (c & 0xff) / 255.0f;
    out[3] = ((c >> 24) & 0xff) / 255.0f;
}

// ---------------------------------------------------------------- the device

class Direct3D;

// The setters only record what the game asks for and mark what changed: dirty_ bits for GL state
// and the choice of program, version_ counters for groups of uniforms. A draw checks its
// arguments, calls ApplyState to bring the context up to date, binds the vertex format and draws.
// A setter for a new state must mark the right group, or the change stays unseen until something
// else marks it.
class Device : public CRefCounted<IDirect3DDevice9>
{
public:
    // Takes no reference on d3d and makes no GL object; Init does both, and CreateDevice calls it
    // straight after.
    Device(Direct3D* d3d, HWND window) : d3d_(d3d), window_(window), core_(std::make_shared<Core>())
    {
        core_->device = this;
    }
    ~Device() override;

    bool Init(D3DPRESENT_PARAMETERS* params);


    // lost_ is set when Reset finds resources of the default pool still held, and cleared by the
    // next Reset that succeeds. Losing the device for other reasons is not modelled.
    HRESULT TestCooperativeLevel() override { return lost_ ? D3DERR_DEVICENOTRESET : D3D_OK; }
    HRESULT GetDirect3D(IDirect3D9** pp) override;
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* params) override;
    // Swaps the whole window; the rectangles, the window override and the dirty region are
    // ignored.
    HRESULT Present(const RECT*, const RECT*, HWND, const void*) override
    {
        if (lost_)
            return D3DERR_DEVICELOST;
        MakeCurrent();
        SDL_GL_SwapWindow(window_->sdlWindow);
        return D3D_OK;
    }
    // Each call makes a new Surface that only describes the back buffer. It is in the default
    // pool, so the caller must release it before Reset, which otherwise fails and leaves the
    // device lost.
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
        // The limit of 8192 is the one FillCaps reports, and both should move together. The format
        // is looked up here, so the Texture constructor can rely on a valid FormatInfo.
        if (w == 0 || h == 0 || w > 8192 || h > 8192 || !LookUpFormat(format, info))
            return D3DERR_INVALIDCALL;
        // The constructor makes its GL objects at once, in whichever context is current, so the
        // device's own must be made current first.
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
        auto* made = new VertexBuffer(core_, pool, usage, length, fvf);
        // The buffer reports size 0 when its memory could not be had. Releasing it here removes
        // the GL name and its entry in the registry.
        if (made->Size() != length)
        {
            made->Release();
            return E_OUTOFMEMORY;
        }
        *pp = made;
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
        auto* made = new IndexBuffer(core_, pool, usage, length, format);
        if (made->Size() != length)
        {
            made->Release();
            return E_OUTOFMEMORY;
        }
        *pp = made;
        return D3D_OK;
    }

    // Only the pairing of begin and end is tracked: a second begin, or an end without a begin, is
    // refused. ResetStates closes an open scene.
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
        // Games tend to set the same matrix again. Stopping here spares the matrix product, the
        // inverse and the uniform uploads that a new version would bring.
        if (std::memcmp(slot, m, sizeof *m) == 0)
            return D3D_OK;
        *slot = *m;
        if (slot == &world_)
            Bump(kGroupWorldView);
        else if (slot == &view_)
        {
            Bump(kGroupWorldView);
            Bump(kGroupLights); // lights are kept in camera space
        }
        else if (slot == &projection_)
            Bump(kGroupProjection);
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
    // The viewport is needed twice: as GL's own viewport through the dirty bit, and as a uniform
    // through the group version.
    HRESULT SetViewport(const D3DVIEWPORT9* v) override
    {
        // The sums are 64-bit, so an X of 0xFFFFFFFF with a width of 2 cannot wrap round to 1 and
        // pass. The viewport has to lie wholly inside the back buffer.
        if (!v || v->Width == 0 || v->Height == 0 ||
            static_cast<uint64_t>(v->X) + v->Width > params_.BackBufferWidth ||
            static_cast<uint64_t>(v->Y) + v->Height > params_.BackBufferHeight)
            return D3DERR_INVALIDCALL;
        viewport_ = *v;
        dirty_ |= kDirtyViewport;
        Bump(kGroupViewport);
        return D3D_OK;
    }
    HRESULT GetViewport(D3DVIEWPORT9* v) override
    {
        if (!v)
            return D3DERR_INVALIDCALL;
        *v = viewport_;
        return D3D_OK;
    }
    // Compared as raw bytes, so setting an equal material again costs no upload.
    HRESULT SetMaterial(const D3DMATERIAL9* m) override
    {
        if (!m)
            return D3DERR_INVALIDCALL;
        if (std::memcmp(&material_, m, sizeof *m) != 0)
        {
            material_ = *m;
            Bump(kGroupMaterial);
        }
        return D3D_OK;
    }
    HRESULT GetMaterial(D3DMATERIAL9* m) override
    {
        if (!m)
            return D3DERR_INVALIDCALL;
        *m = material_;
        return D3D_OK;
    }
    // Setting a light does not enable it. The program is marked as well as the uniforms, because
    // the type of an active light is one of its switches.
    HRESULT SetLight(DWORD i, const D3DLIGHT9* l) override
    {
        if (!l || i >= kLightSlots)
            return D3DERR_INVALIDCALL;
        lights_[i].light = *l;
        lights_[i].set = true;
        LightsChanged();
        return D3D_OK;
    }
    HRESULT GetLight(DWORD i, D3DLIGHT9* l) override
    {
        if (!l || i >= kLightSlots || !lights_[i].set)
            return D3DERR_INVALIDCALL;
        *l = lights_[i].light;
        return D3D_OK;
    }
    // Enabling changes how many lights are active, and with it the program.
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
        LightsChanged();
        return D3D_OK;
    }
    HRESULT GetLightEnable(DWORD i, BOOL* enable) override
    {
        if (!enable || i >= kLightSlots || !lights_[i].set)
            return D3DERR_INVALIDCALL;
        *enable = lights_[i].enabled ? TRUE : FALSE;
        return D3D_OK;
    }
    // States held as floats arrive as their bits in the DWORD. An unchanged value marks nothing; a
    // changed one is sorted into its group by RenderStateChanged.
    HRESULT SetRenderState(D3DRENDERSTATETYPE s, DWORD v) override
    {
        if (s >= D3DRS_COUNT)
            return D3DERR_INVALIDCALL;
        if (rs_[s] != v)
        {
            rs_[s] = v;
            RenderStateChanged(s);
        }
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
        // The caller gets its own reference and must release it, as with the other getters that
        // return a bound object.
        if (*pp)
            (*pp)->AddRef();
        return D3D_OK;
    }
    // Marks nothing dirty, because ApplyState compares the textures of the pipeline's stages at
    // each draw.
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
        // Only the stages the pipeline runs take part in the program key. Higher stages are
        // recorded without causing a new lookup.
        if (tss_[stage][t] != v && stage < kStages)
            dirty_ |= kDirtyProgram;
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
        if (samp_[s][t] != v && s < kStages)
            dirty_ |= kDirtySamplers;
        samp_[s][t] = v;
        return D3D_OK;
    }
    // Recorded even while the scissor test is off. ApplyState sends it once the test is on, since
    // switching the test marks the same group.
    HRESULT SetScissorRect(const RECT* r) override
    {
        if (!r)
            return D3DERR_INVALIDCALL;
        scissor_ = *r;
        dirty_ |= kDirtyScissor;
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

    // Not checked here; each draw refuses an FVF without a usable position. ApplyState compares it
    // with programFvf_, so no dirty bit is needed.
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
    // There is one stream. Offset and stride are checked at the draw, and BindVertexFormat notices
    // a change by comparing against the shadow.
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

private:
    // Direct3D lets light numbers be sparse. These are the slots a game may set, while at most
    // kMaxLights enabled ones take part in a draw.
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
        kDirtyAll = 0x7Fu
    };
    // Uniforms, by group; each program remembers the version it was given.
    enum Group
    {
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
    // One compiled variant with its uniform locations. lights is the count it was compiled for,
    // and so the number of array elements UploadUniforms sends.
    struct Program
    {
        GLuint name = 0;
        GLint loc[kUniforms]{};
        // Starts at 0, while ResetStates raises the device's versions at least once before the
        // first draw. A program built for a draw therefore finds each group due and gets its
        // values on first use.
        uint64_t seen[kGroups]{};
        int lights = 0;
    };
    // The lights in force, in camera space, packed as the shader takes them.
    struct PackedLights
    {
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
        // at is the first free byte. Both start at 0, so the first write finds no room and
        // allocates the storage.
        GLsizeiptr size = 0, at = 0;
    };

    // The new object gains its reference before the old one loses its own. The other order could
    // destroy an object that is bound again to the slot it is already in.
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
        // The template argument is spelled out because T cannot be deduced from nullptr.
        for (auto& t : textures_)
            Rebind<IDirect3DBaseTexture9>(t, nullptr);
        Rebind<IDirect3DVertexBuffer9>(stream_, nullptr);
        Rebind<IDirect3DIndexBuffer9>(indices_, nullptr);
    }
    // Null for a transform that is not kept, which the set and get calls turn into
    // D3DERR_INVALIDCALL.
    D3DMATRIX* TransformSlot(D3DTRANSFORMSTATETYPE t)
    {
        switch (static_cast<DWORD>(t))
        {
        case D3DTS_VIEW: return &view_;
        case D3DTS_PROJECTION: return &projection_;
        // 256 is the number of Direct3D's world transform, D3DTS_WORLD.
        case 256: return &world_;
        default:
            if (t >= D3DTS_TEXTURE0 && t <= D3DTS_TEXTURE7)
                return &textureTransforms_[t - D3DTS_TEXTURE0];
            return nullptr;
        }
    }
    // GL calls go to the current context of the thread, so the device puts its own back before it
    // makes objects, draws or presents. Asking first avoids a needless switch.
    void MakeCurrent()
    {
        if (SDL_GL_GetCurrentContext() != window_->glContext)
            SDL_GL_MakeCurrent(window_->sdlWindow, window_->glContext);
    }
    // Programs compare this counter with the value they last saw. One raise thus reaches each
    // program when it is next used, without a list of programs to notify.
    void Bump(Group g) { ++version_[g]; }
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
    Program* BuildProgram(const ProgramKey& key, const std::string& defines);
    void UploadUniforms(Program& p);
    const PackedLights& Lights();
    GLuint SamplerFor(int stage);
    void BindVertexFormat(GLuint buffer, DWORD fvf, UINT stride, size_t baseOffset);
    GLsizeiptr Stream(Ring& ring, GLenum target, const void* data, GLsizeiptr bytes, GLsizeiptr align);
    // The fixed pipeline takes untransformed (XYZ) or already transformed (XYZRHW) positions.
    // BindVertexFormat relies on this check, as it treats whatever is not XYZRHW as three floats.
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
    // What was in fact obtained, not what was asked for: the size is that of the drawable. The
    // viewport check and the flips from top-down to bottom-up use it.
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

    // What has changed since the last draw.
    uint32_t dirty_ = kDirtyAll;
    // One counter per uniform group, only ever raised.
    uint64_t version_[kGroups]{};
    // The shadow's generation when this device last synchronised. A difference means that someone
    // else may have touched the context since.
    uint64_t seenGeneration_ = 0;
    // Derived once per change, not per draw.
    uint64_t worldViewVersion_ = ~0ull, lightsVersion_ = ~0ull;
    // worldView_, normalMatrix_ and packed_ are shared by the programs. The two versions above say
    // which state they were derived from, and their start value matches no real version.
    D3DMATRIX worldView_ = Identity();
    float normalMatrix_[9]{};
    PackedLights packed_;

    // The programs by the switches they were made for.
    std::map<ProgramKey, Program> programs_;
    // Points into programs_. A std::map does not move its elements, so the pointer stays valid as
    // more programs are added.
    Program* program_ = nullptr;
    // With programFvf_, what program_ was chosen for. Points and FVF come with the draw and have
    // no dirty bit, so ApplyState compares them directly.
    bool programPoints_ = false;
    DWORD programFvf_ = ~0u;
    std::map<std::array<uint32_t, 7>, GLuint> samplerCache_;
    GLuint stageSampler_[kStages]{};
    // white_ is a 1×1 white texture that stands in for a stage without one.
    GLuint vao_ = 0, white_ = 0;
    Ring upVertices_, upIndices_;
    float pointSizeMax_ = 64.0f;
};

// Lists displays and modes through SDL and makes devices. It opens no window: the window and its
// GL context must exist before CreateDevice is called.
class Direct3D : public CRefCounted<IDirect3D9>
{
public:
    // SDL counts the users of a subsystem, so the destructor gives back exactly one count, and
    // only if this call succeeded.
    Direct3D() { ownsVideo_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0; }
    ~Direct3D() override
    {
        if (ownsVideo_)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // Reports at least one adapter even if SDL finds none or fails, so adapter 0 passes the check
    // in CreateDevice.
    UINT GetAdapterCount() override
    {
        int n = SDL_GetNumVideoDisplays();
        return n > 0 ? static_cast<UINT>(n) : 1;
    }
    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override
    {
        return static_cast<UINT>(Modes(adapter, format).size());
    }
    // The list is built and sorted anew on each call. As long as the display's modes do not
    // change, an index means the same mode here as under GetAdapterModeCount.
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
        // No device exists yet, so the point size is the assumed 64; the device's own
        // GetDeviceCaps reports what GL allows.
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
        // The window in the parameters wins over the focus window, which serves as the fallback.
        HWND window = params->hDeviceWindow ? params->hDeviceWindow : focus;
        if (!window || !window->sdlWindow || !window->glContext)
            return D3DERR_INVALIDCALL;
        auto* device = new Device(this, window);
        // A device that could not be set up is released here, and its destructor copes with the
        // parts that were never made. The caller's pointer is already null.
        if (!device->Init(params))
        {
            device->Release();
            return D3DERR_NOTAVAILABLE;
        }
        *out = device;
        return D3D_OK;
    }

    // Shared by this class and the device, so that the limits agree. They repeat what the code
    // enforces elsewhere: 8192 for textures, kStages, kMaxLights and a single stream.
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
        // For an adapter that does not exist SDL returns a negative number; the loop then does not
        // run and the list is empty.
        int n = SDL_GetNumDisplayModes(static_cast<int>(adapter));
        for (int i = 0; i < n; ++i)
        {
            SDL_DisplayMode m{};
            if (SDL_GetDisplayMode(static_cast<int>(adapter), i, &m) != 0)
                continue;
            // SDL counts the used bits, so a 32-bit format without alpha has 24. Testing for 32
            // would drop the common desktop modes.
            if (SDL_BITSPERPIXEL(m.format) < 24)
                continue;
            out.push_back(D3DDISPLAYMODE{static_cast<UINT>(m.w), static_cast<UINT>(m.h),
                                         static_cast<UINT>(m.refresh_rate), D3DFMT_X8R8G8B8});
        }
        // Width decides first, then height, then refresh rate, since arrays compare element by
        // element.
        auto key = [](const D3DDISPLAYMODE& m) {
            return std::array<UINT, 3>{m.Width, m.Height, m.RefreshRate};
        };
        std::sort(out.begin(), out.end(),
                  [&](const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) { return key(a) < key(b); });
        // std::unique only drops neighbours that are equal, so it needs the sort above. Two pixel
        // formats of 800×600 at 60 Hz become one entry.
        out.erase(std::unique(out.begin(), out.end(),
                              [&](const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) {
                                  return key(a) == key(b);
                              }),
                  out.end());
        return out;
    }

    bool ownsVideo_ = false;
};

// The caller gets a counted reference. When the device is gone the pointer is set to null and the
// call fails.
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
    // Taken before anything can fail, because the destructor releases it in any case.
    d3d_->AddRef();
    MakeCurrent();
    // Also catches a MakeCurrent that did not work, before any GL object is made. core_->gl is
    // still null here, and the destructor checks for that.
    if (SDL_GL_GetCurrentContext() != window_->glContext || epoxy_gl_version() < 33)
    {
        std::fprintf(stderr, "d3d9: the window has no OpenGL 3.3 context\n");
        return false;
    }
    // Whatever a device before this one left, it is not known.
    core_->gl = ShadowFor(window_->glContext);
    // Raises the generation too, so another device on this context sends its state again at its
    // next draw.
    core_->gl->Invalidate();
    GLShadow& gl = Sync();
    // The variant every unlit, untextured draw uses: if it does not build, none will.
    SelectProgram(false, D3DFVF_XYZ);
    if (!program_)
        return false;

    // The core profile draws nothing without a vertex array bound. The device uses this single one
    // and changes its contents through BindVertexFormat.
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &upVertices_.name);
    glGenBuffers(1, &upIndices_.name);
    glGenTextures(1, &white_);
    gl.BindTextureForUpload(white_);
    gl.Unpack();
    const uint32_t white = 0xFFFFFFFFu;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, &white);
    // There is one level only. Without this limit a sampler with a mipmap filter would find the
    // texture incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);

    GLfloat range[2] = {1.0f, 64.0f};
    glGetFloatv(GL_POINT_SIZE_RANGE, range);
    // Keeps a fallback of 64 when the driver reports no range worth using. The value limits the
    // point size uniform and goes into the caps.
    pointSizeMax_ = range[1] > 1.0f ? range[1] : 64.0f;

    for (auto& m : textureTransforms_)
        m = Identity();
    // Must come before ResetStates, which takes the viewport, the scissor rectangle and the depth
    // default from params_.
    ApplyPresentParameters(params);
    ResetStates();
    return true;
}

// Works for a device whose Init failed half-way: names that are still 0 and a missing shadow are
// skipped. Bound resources are released first, while the Core still points at this device.
Device::~Device()
{
    UnbindAll();
    core_->device = nullptr;
    // The context belongs to the window and stays; only our objects go.
    MakeCurrent();
    if (HaveContext() && core_->gl)
    {
        GLShadow& gl = *core_->gl;
        for (auto& [key, p] : programs_)
            glDeleteProgram(p.name);
        // The names deleted here may be given to a later device on the same context, whose binds
        // must not be taken for already done.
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
        // Samplers have no part in Forget, so their slots are cleared by hand.
        for (int i = 0; i < kStages; ++i)
            gl.v[kSampler + i] = GLShadow::kUnknown;
        if (white_)
        {
            glDeleteTextures(1, &white_);
            gl.Forget(white_);
        }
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

// Brings the window to what the parameters ask for, then writes what was obtained back into the
// caller's structure and keeps a copy. The order matters: the drawable is measured after the
// switch between window and full screen.
void Device::ApplyPresentParameters(D3DPRESENT_PARAMETERS* params)
{
    SDL_Window* w = window_->sdlWindow;
    // SDL's desktop full-screen flag contains this bit, so that mode counts as full screen too.
    bool fullScreen = (SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN) != 0;
    if (!params->Windowed)
    {
        SDL_DisplayMode want{};
        want.w = static_cast<int>(params->BackBufferWidth);
        want.h = static_cast<int>(params->BackBufferHeight);
        want.refresh_rate = static_cast<int>(params->FullScreen_RefreshRateInHz);
        SDL_DisplayMode got{};
        // With a width or height of 0 the window keeps the display mode it has. Otherwise SDL
        // picks the nearest mode it offers, which need not be the one asked for.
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
    // Anything but the immediate interval waits for one vertical blank; longer intervals are
    // treated as one.
    SDL_GL_SetSwapInterval(params->PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);

    // The back buffer is whatever the window's drawable is.
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(w, &dw, &dh);
    // A request for 800×600 in a window whose drawable is 1024×768 reports 1024×768. The minimum
    // of 1 keeps the default viewport from being empty.
    params->BackBufferWidth = static_cast<UINT>(std::max(dw, 1));
    params->BackBufferHeight = static_cast<UINT>(std::max(dh, 1));
    if (params->BackBufferFormat == D3DFMT_UNKNOWN)
        params->BackBufferFormat = D3DFMT_X8R8G8B8;
    if (params->BackBufferCount == 0)
        params->BackBufferCount = 1;
    params_ = *params;
}

// Puts the recorded state back to Direct3D's defaults for a new or reset device, and releases what
// was bound. It makes no GL call; marking everything dirty leaves that to the next draw.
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
    dirty_ = kDirtyAll;
    // Raising the counters, instead of setting them to a start value, ensures that programs kept
    // across a reset see each group as changed.
    for (auto& v : version_)
        ++v;
}

// Resources of the default pool must be released before a reset, and one left alive makes it fail.
// Those of other pools stay, together with their GL objects, since the context is not recreated.
// After success the states are at their defaults.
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
            // Set before the parameters are applied, so a failed reset leaves window and states as
            // they were, apart from the bindings dropped above.
            lost_ = true;
            return D3DERR_INVALIDCALL;
        }
    MakeCurrent();
    ApplyPresentParameters(params);
    ResetStates();
    core_->gl->Invalidate();
    lost_ = false;
    return D3D_OK;
}

// Sorts a changed state by what it reaches: GL state, the program's switches or a group of
// uniforms. A state that only feeds a uniform must not mark the program, or each new value would
// cost a lookup.
void Device::RenderStateChanged(DWORD state)
{
    switch (state)
    {
    case D3DRS_ZENABLE:
    case D3DRS_ZFUNC:
    case D3DRS_ZWRITEENABLE: dirty_ |= kDirtyDepth; break;
    case D3DRS_CULLMODE: dirty_ |= kDirtyRaster; break;
    // Sets GL's polygon mode, and also the program, because filling with points needs a point size
    // computed.
    case D3DRS_FILLMODE: dirty_ |= kDirtyRaster | kDirtyProgram; break;
    case D3DRS_ALPHABLENDENABLE:
    case D3DRS_SRCBLEND:
    case D3DRS_DESTBLEND:
    case D3DRS_BLENDOP:
    case D3DRS_SEPARATEALPHABLENDENABLE:
    case D3DRS_SRCBLENDALPHA:
    case D3DRS_DESTBLENDALPHA:
    case D3DRS_BLENDOPALPHA:
    case D3DRS_BLENDFACTOR:
    case D3DRS_COLORWRITEENABLE:
    case D3DRS_DITHERENABLE: dirty_ |= kDirtyBlend; break;
    case D3DRS_SCISSORTESTENABLE: dirty_ |= kDirtyScissor; break;
    // Lights() gives an empty set while lighting is off, so the packed lights must be made anew as
    // well.
    case D3DRS_LIGHTING: LightsChanged(); break;
    case D3DRS_SPECULARENABLE:
    case D3DRS_LOCALVIEWER:
    case D3DRS_NORMALIZENORMALS:
    case D3DRS_COLORVERTEX:
    case D3DRS_DIFFUSEMATERIALSOURCE:
    case D3DRS_AMBIENTMATERIALSOURCE:
    case D3DRS_SPECULARMATERIALSOURCE:
    case D3DRS_EMISSIVEMATERIALSOURCE:
    case D3DRS_POINTSCALEENABLE:
    case D3DRS_POINTSPRITEENABLE:
    case D3DRS_SHADEMODE:
    case D3DRS_ALPHATESTENABLE:
    case D3DRS_ALPHAFUNC: dirty_ |= kDirtyProgram; break;
    // The global ambient colour is uploaded with the material group.
    case D3DRS_AMBIENT: Bump(kGroupMaterial); break;
    case D3DRS_POINTSIZE:
    case D3DRS_POINTSIZE_MIN:
    case D3DRS_POINTSIZE_MAX:
    case D3DRS_POINTSCALE_A:
    case D3DRS_POINTSCALE_B:
    case D3DRS_POINTSCALE_C: Bump(kGroupPoints); break;
    case D3DRS_TEXTUREFACTOR:
    // The alpha reference is a uniform while the comparison is compiled in. A game may thus fade
    // the reference without making programs.
    case D3DRS_ALPHAREF: Bump(kGroupFragment); break;
    // Other states are stored and can be read back, but do not change how anything is drawn.
    default: break;
    }
}

// The shadow, made true for this device: after anyone else touched the
// context, every group is sent again.
GLShadow& Device::Sync()
{
    MakeCurrent();
    GLShadow& gl = *core_->gl;
    // Covers a second device on the same context and outside drawing reported through
    // D3D9InvalidateGLState. The dirty bits make ApplyState look at each group again; the shadow
    // still holds back calls whose value is known to be in place.
    if (gl.owner != this || gl.generation != seenGeneration_)
    {
        gl.owner = this;
        seenGeneration_ = gl.generation;
        dirty_ = kDirtyAll;
    }
    // One slot stands for this whole block, which is sent again after an invalidation. These
    // values never vary with a render state, so they need no slots of their own.
    if (gl.Set(kBase, 1u))
    {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glDisable(GL_POLYGON_OFFSET_FILL);
        glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
        glDisable(GL_COLOR_LOGIC_OP);
        glDisable(GL_PRIMITIVE_RESTART);
        glDisable(GL_STENCIL_TEST);
        // The size of a point comes from the vertex shader, not from glPointSize.
        glEnable(GL_PROGRAM_POINT_SIZE);
        // Direct3D takes a flat-shaded colour from the first vertex of a triangle; GL's default is
        // the last.
        glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
        // Fixed here because ApplyState expresses the cull mode by choosing which winding is the
        // front.
        glCullFace(GL_BACK);
    }
    return gl;
}

// glClear ignores the viewport but obeys the scissor and the write masks. So the masks are opened,
// and the area is cut out with the scissor, one glClear for each rectangle. The recorded render
// states are not touched.
HRESULT Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                      DWORD stencil)
{
    if ((count && !rects) || !(flags & (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)))
        return D3DERR_INVALIDCALL;
    GLShadow& gl = Sync();
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET)
    {
        float c[4];
        ColorValue(color, c);
        if (gl.Set(kClearColor, std::array<uint32_t, 4>{FloatBits(c[0]), FloatBits(c[1]), FloatBits(c[2]),
                                                         FloatBits(c[3])}))
            glClearColor(c[0], c[1], c[2], c[3]);
        // A game may have colour writes off when it clears, and Direct3D clears regardless.
        if (gl.Set(kColorMask, 0xFu))
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_ZBUFFER)
    {
        // GL takes depths from 0 to 1, and clamping first keeps the shadow equal to what GL holds.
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
    // On whatever the game's own setting, because the scissor is what limits the clear to the
    // viewport.
    gl.Enable(kScissorTest, GL_SCISSOR_TEST, true);
    auto clearRect = [&](LONG l, LONG t, LONG r, LONG b) {
        l = std::max(l, left);
        t = std::max(t, top);
        r = std::min(r, right);
        b = std::min(b, bottom);
        // A rectangle outside the area leaves nothing to clear, and glScissor would reject a
        // negative size.
        if (l >= r || t >= b)
            return;
        // Direct3D counts rows from the top, GL from the bottom. In a back buffer 600 high, a
        // rectangle from row 100 to 300 starts at y = 300 and is 200 high.
        GLint y = static_cast<GLint>(params_.BackBufferHeight) - b;
        if (gl.Set(kScissor, std::array<uint32_t, 4>{static_cast<uint32_t>(l), static_cast<uint32_t>(y),
                                                      static_cast<uint32_t>(r - l), static_cast<uint32_t>(b - t)}))
            glScissor(l, y, r - l, b - t);
        glClear(mask);
    };
    // No rectangles means the whole area. The loop below does not run in that case.
    if (count == 0)
        clearRect(left, top, right, bottom);
    for (DWORD i = 0; i < count; ++i)
        clearRect(rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2);
    return D3D_OK;
}

// Translates an FVF into attribute pointers of the bound vertex array. Elements follow one another
// in the fixed FVF order, so offset grows with each one present: position, normal, diffuse and one
// pair of texture coordinates lie at 0, 12, 24 and 28, making 36 bytes. ApplyState must have bound
// the vertex array before.
void Device::BindVertexFormat(GLuint buffer, DWORD fvf, UINT stride, size_t base)
{
    GLShadow& gl = *core_->gl;
    // The vertex array remembers its pointers, so a draw with the same buffer, FVF, stride and
    // offset skips the rest.
    if (!gl.Set(kVertexFormat, std::array<uint32_t, 4>{buffer, fvf, stride, static_cast<uint32_t>(base)}))
        return;
    // glVertexAttribPointer takes the buffer from this binding at the time of the call. Later
    // binds of other buffers do not disturb the pointers.
    gl.BindArrayBuffer(buffer);
    // A constant that is already the current value is not set again: each
    // set makes the driver check the vertex layout anew at the next draw.
    auto pointer = [&](GLuint index, GLint size, GLenum type, GLboolean norm, size_t offset) {
        if (gl.Set(kAttribArray + static_cast<int>(index), 1u))
            glEnableVertexAttribArray(index);
        gl.v[kAttribConstant + index] = GLShadow::kUnknown; // draws from an array may change it
        glVertexAttribPointer(index, size, type, norm, static_cast<GLsizei>(stride),
                              reinterpret_cast<const void*>(base + offset));
    };
    // A missing element reads as one constant for all vertices: white for diffuse, zero for
    // specular and the normal. The shader inputs are thus defined for any FVF.
    auto constant = [&](GLuint index, float x, float y, float z, float w) {
        if (gl.Set(kAttribArray + static_cast<int>(index), 0u))
            glDisableVertexAttribArray(index);
        if (gl.Set(kAttribConstant + static_cast<int>(index), 1u))
            glVertexAttrib4f(index, x, y, z, w);
    };
    size_t offset = 0;
    if ((fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW)
    {
        // Transformed vertices carry a fourth float, rhw, and so take 16 bytes where the others
        // take 12.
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
    // The FVF may name more sets than the two used here. They come last in the vertex, so leaving
    // them out shifts no other offset.
    UINT sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    for (UINT i = 0; i < 2; ++i)
    {
        if (i < sets)
        {
            // Each set may have its own number of floats, and the next one starts after 4 bytes
            // for each of them.
            UINT floats = D3DFVFTexCoordFloats(fvf, i);
            pointer(5 + i, static_cast<GLint>(floats), GL_FLOAT, GL_FALSE, offset);
            offset += 4 * floats;
        }
        else
            constant(5 + i, 0, 0, 0, 1);
    }
}

// Appends data to a ring buffer and returns the byte offset where it starts, a multiple of align.
// Ranges already written are not reused before the storage is replaced, which is what allows the
// unsynchronised map. For indices the vertex array must be bound, as it holds the element buffer.
GLsizeiptr Device::Stream(Ring& ring, GLenum target, const void* data, GLsizeiptr bytes, GLsizeiptr align)
{
    GLShadow& gl = *core_->gl;
    if (target == GL_ARRAY_BUFFER)
        gl.BindArrayBuffer(ring.name);
    else
        gl.BindElementBuffer(ring.name);
    // Rounds up by division because a vertex stride need not be a power of two. With 100 bytes
    // used and a stride of 24 the data starts at 120.
    GLsizeiptr at = (ring.at + align - 1) / align * align;
    // New storage leaves the old one to the draws still reading it. Data of 200000 bytes grows a
    // fresh ring to 400000, while small data gets the 262144 minimum; the ring never shrinks.
    if (at + bytes > ring.size)
    {
        // A frame's sprites, text and particles take some tens of kilobytes:
        // a quarter of a megabyte is a few frames' worth, and each ring the
        // driver holds (this one and those still being drawn from) costs that.
        ring.size = std::max<GLsizeiptr>(ring.size, std::max<GLsizeiptr>(bytes * 2, 256 << 10));
        glBufferData(target, ring.size, nullptr, GL_STREAM_DRAW);
        at = 0;
    }
    void* to = glMapBufferRange(target, at, bytes,
                                GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
    // The map can fail, and the same range is then written by glBufferSubData.
    if (to)
    {
        std::memcpy(to, data, static_cast<size_t>(bytes));
        glUnmapBuffer(target);
    }
    else
        glBufferSubData(target, at, bytes, data);
    ring.at = at + bytes;
    return at;
}

// Packs the first enabled lights in slot order without gaps: slots 0, 3 and 200 become 0, 1 and 2.
// The result is kept until the lights' version changes, which a new view matrix, a light call or
// the lighting switch brings about.
const Device::PackedLights& Device::Lights()
{
    if (lightsVersion_ == version_[kGroupLights])
        return packed_;
    lightsVersion_ = version_[kGroupLights];
    PackedLights& out = packed_;
    out.count = 0;
    if (!rs_[D3DRS_LIGHTING])
        return out;
    // Stops once kMaxLights are found; enabled lights in later slots are left out.
    for (DWORD i = 0; i < kLightSlots && out.count < kMaxLights; ++i)
    {
        const LightSlot& s = lights_[i];
        if (!s.set || !s.enabled)
            continue;
        const int n = out.count++;
        const D3DLIGHT9& l = s.light;
        out.types[n] = static_cast<GLint>(l.Type);
        // Lights are given in world space; the pipeline lights in camera space.
        const D3DVECTOR& p = l.Position;
        for (int c = 0; c < 3; ++c)
            out.pos[n][c] = p.x * view_.m[0][c] + p.y * view_.m[1][c] + p.z * view_.m[2][c] + view_.m[3][c];
        // A direction is turned by the view but not moved, so the fourth row used for the position
        // is absent here.
        const D3DVECTOR& d = l.Direction;
        float dv[3];
        for (int c = 0; c < 3; ++c)
            dv[c] = d.x * view_.m[0][c] + d.y * view_.m[1][c] + d.z * view_.m[2][c];
        // Normalised here once instead of per vertex. A zero direction stays zero and does not
        // divide by zero.
        float len = std::sqrt(dv[0] * dv[0] + dv[1] * dv[1] + dv[2] * dv[2]);
        for (int c = 0; c < 3; ++c)
            out.dir[n][c] = len > 0.0f ? dv[c] / len : 0.0f;
        std::memcpy(out.dif[n], &l.Diffuse, sizeof out.dif[n]);
        std::memcpy(out.spe[n], &l.Specular, sizeof out.spe[n]);
        std::memcpy(out.amb[n], &l.Ambient, sizeof out.amb[n]);
        out.att[n][0] = l.Attenuation0;
        out.att[n][1] = l.Attenuation1;
        out.att[n][2] = l.Attenuation2;
        out.att[n][3] = l.Range;
        // Theta and Phi are full cone angles, so half of each is the angle from the axis. Storing
        // cosines lets a dot product be compared directly: a cone of 90 degrees gives cos 45° =
        // 0.707.
        out.spot[n][0] = std::cos(l.Theta * 0.5f);
        out.spot[n][1] = std::cos(l.Phi * 0.5f);
        out.spot[n][2] = l.Falloff;
        out.spot[n][3] = 0.0f;
    }
    return out;
}

// The variant for the states in force: the switches become the defines the
// program is compiled with. Switches that cannot change what a variant
// computes are left at zero, so that states which draw alike share one
// program (each costs the driver a compile and a megabyte or so).
void Device::SelectProgram(bool points, DWORD fvf)
{
    // Vertices that are already transformed are never lit, whatever the lighting state says.
    const bool pre = (fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
    const bool lighting = !pre && rs_[D3DRS_LIGHTING];
    const PackedLights& lights = Lights();
    bool hasDiffuse = (fvf & D3DFVF_DIFFUSE) != 0, hasSpecular = (fvf & D3DFVF_SPECULAR) != 0;
    bool colorVertex = lighting && rs_[D3DRS_COLORVERTEX];
    int32_t sources[4] = {0, 0, 0, 0};
    if (lighting)
    {
        // Lit, the vertex colours count only as a material colour taken
        // from them, and only where the vertices have them.
        const DWORD states[4] = {D3DRS_DIFFUSEMATERIALSOURCE, D3DRS_AMBIENTMATERIALSOURCE,
                                 D3DRS_SPECULARMATERIALSOURCE, D3DRS_EMISSIVEMATERIALSOURCE};
        bool usesDiffuse = false, usesSpecular = false;
        // Runs only when vertex colours are enabled. A source naming a colour that the vertices
        // lack stays 0, the material, just as if the game had asked for that.
        for (int i = 0; i < 4 && colorVertex; ++i)
        {
            const DWORD source = rs_[states[i]];
            if (source == D3DMCS_COLOR1 && hasDiffuse)
                sources[i] = 1, usesDiffuse = true;
            else if (source == D3DMCS_COLOR2 && hasSpecular)
                sources[i] = 2, usesSpecular = true;
        }
        // From here on the two flags say whether a colour is used, not whether it is present.
        // Vertices with an unused colour therefore share the program of those without one.
        hasDiffuse = usesDiffuse;
        hasSpecular = usesSpecular;
        colorVertex = usesDiffuse || usesSpecular;
    }
    const int lightCount = lighting ? lights.count : 0;
    // Only points (drawn so or by fill mode) compute a size.
    const bool sized = points || rs_[D3DRS_FILLMODE] == D3DFILL_POINT;

    // The order below is also the order of the defines further down, and of the sizes in
    // kProgramKeySize: 10 + 4 + 1 + 8 + 5 + 12 + 3 = 43. A new switch has to be added in all three
    // places.
    ProgramKey key{};
    int n = 0;
    key[n++] = pre;
    key[n++] = (fvf & D3DFVF_NORMAL) != 0;
    key[n++] = hasDiffuse;
    key[n++] = hasSpecular;
    key[n++] = (fvf & D3DFVF_PSIZE) != 0;
    key[n++] = lighting;
    key[n++] = rs_[D3DRS_SPECULARENABLE] != FALSE;
    key[n++] = lighting && rs_[D3DRS_LOCALVIEWER];
    key[n++] = lighting && rs_[D3DRS_NORMALIZENORMALS];
    key[n++] = colorVertex;
    for (int32_t source : sources)
        key[n++] = source;
    key[n++] = lightCount;
    for (int i = 0; i < kMaxLights; ++i)
        key[n++] = i < lightCount ? lights.types[i] : 0;
    key[n++] = sized;
    key[n++] = sized && !pre && rs_[D3DRS_POINTSCALEENABLE];
    key[n++] = points && rs_[D3DRS_POINTSPRITEENABLE];
    // The low 16 bits choose the coordinate set. Two sets exist, so stage 0 uses set 1 only when
    // told exactly that, and stage 1 uses set 0 only when told exactly that; other numbers give
    // the stage its own set.
    key[n++] = (tss_[0][D3DTSS_TEXCOORDINDEX] & 0xFFFF) == 1;
    key[n++] = (tss_[1][D3DTSS_TEXCOORDINDEX] & 0xFFFF) == 0 ? 0 : 1;
    bool on = true;
    for (int s = 0; s < kStages; ++s)
    {
        // A disabled stage ends the cascade: what follows it does not count.
        on = on && tss_[s][D3DTSS_COLOROP] != D3DTOP_DISABLE;
        const D3DTEXTURESTAGESTATETYPE types[6] = {D3DTSS_COLOROP, D3DTSS_COLORARG1, D3DTSS_COLORARG2,
                                                   D3DTSS_ALPHAOP, D3DTSS_ALPHAARG1, D3DTSS_ALPHAARG2};
        // For a stage that is off, the key holds the disable operation, 1, and zeros, whatever
        // arguments the game left there. Otherwise leftovers would make separate programs that
        // draw the same.
        for (int k = 0; k < 6; ++k)
            key[n++] = on ? static_cast<int32_t>(tss_[s][types[k]] & 0xFF) : (k == 0 ? 1 : 0);
    }
    key[n++] = rs_[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
    key[n++] = rs_[D3DRS_ALPHATESTENABLE] != FALSE;
    key[n++] = rs_[D3DRS_ALPHATESTENABLE] ? static_cast<int32_t>(rs_[D3DRS_ALPHAFUNC]) : 0;
    // Catches a switch added to the key without its place in the size.
    assert(n == kProgramKeySize);

    // Recorded before the lookup, so ApplyState can tell at the next draw whether the choice still
    // fits.
    programPoints_ = points;
    programFvf_ = fvf;
    if (auto known = programs_.find(key); known != programs_.end())
    {
        program_ = &known->second;
        return;
    }

    // The defines, in the order of the key.
    std::string d;
    d.reserve(768);
    n = 0;
    // Takes the next value of the key, so the names must be listed exactly in the order the key
    // was filled.
    auto def = [&](const std::string& name) {
        d += "#define ";
        d += name;
        d += ' ';
        d += std::to_string(key[n++]);
        d += '\n';
    };
    for (const char* name : {"K_PRETRANSFORMED", "K_HAS_NORMAL", "K_HAS_DIFFUSE", "K_HAS_SPECULAR", "K_HAS_PSIZE",
                             "K_LIGHTING", "K_SPECULAR", "K_LOCAL_VIEWER", "K_NORMALIZE", "K_COLOR_VERTEX",
                             "K_DIFFUSE_SOURCE", "K_AMBIENT_SOURCE", "K_SPECULAR_SOURCE", "K_EMISSIVE_SOURCE",
                             "K_LIGHT_COUNT"})
        def(name);
    d += "#define K_LIGHT_TYPES ";
    // n advances for all eight places, also those without a light, to stay in step with the key.
    // Only the lights in use are written: a directional and a point light give "3,1".
    for (int i = 0; i < kMaxLights; ++i, ++n)
    {
        if (i < lightCount)
        {
            d += i ? "," : "";
            d += std::to_string(key[n]);
        }
    }
    d += '\n';
    for (const char* name : {"K_POINTS", "K_POINT_SCALE", "K_SPRITE", "K_TEX_INDEX0", "K_TEX_INDEX1"})
        def(name);
    for (int s = 0; s < kStages; ++s)
        for (const char* name : {"K_COP", "K_CA1", "K_CA2", "K_AOP", "K_AA1", "K_AA2"})
            def(name + std::to_string(s));
    for (const char* name : {"K_FLAT", "K_ALPHA_TEST", "K_ALPHA_FUNC"})
        def(name);

    program_ = BuildProgram(key, d);
    // A failed build leaves program_ null and is not kept in programs_, so the draw is refused and
    // the next one tries again.
    if (program_)
        program_->lights = lightCount;
}

// Compiles a variant, looks up its uniforms and files it under its key. It leaves the new program
// in use, through the shadow, since glUniform1i writes to the program in use.
Device::Program* Device::BuildProgram(const ProgramKey& key, const std::string& defines)
{
    static const char* const kVersion = "#version 330 core\n";
    // The version line must come first in a GLSL source, so the defines go between it and the
    // shader text.
    const char* vsParts[3] = {kVersion, defines.c_str(), kVertexShader};
    const char* fsParts[3] = {kVersion, defines.c_str(), kFragmentShader};
    GLuint name = GlBuildProgram("d3d9", vsParts, 3, fsParts, 3);
    if (!name)
        return nullptr;
    // In the order of the Uniform enum, which indexes both this table and loc.
    static const char* const kNames[kUniforms] = {
        "uWorldView", "uProjection", "uNormalMatrix", "uViewport", "uDepthRange", "uMatDiffuse",
        "uMatAmbient", "uMatSpecular", "uMatEmissive", "uMatPower", "uGlobalAmbient", "uLightPos",
        "uLightDir", "uLightDiffuse", "uLightSpecular", "uLightAmbient", "uLightAtt", "uLightSpot",
        "uPoint", "uPointClamp", "uTFactor", "uAlphaRef"};
    Program p;
    p.name = name;
    // A uniform that the variant does not use has location -1. The uploads test for that and skip
    // it.
    for (int u = 0; u < kUniforms; ++u)
        p.loc[u] = glGetUniformLocation(name, kNames[u]);
    core_->gl->UseProgram(name);
    // Texture unit and stage number are the same, so the samplers are set once and never change.
    glUniform1i(glGetUniformLocation(name, "uTex0"), 0);
    glUniform1i(glGetUniformLocation(name, "uTex1"), 1);
    return &programs_.emplace(key, p).first->second;
}

// Sends the groups that changed since this program last got them. The program must already be in
// use. Each program keeps its own uniforms, so one that was idle while the matrices changed
// catches up here when it is next drawn with.
void Device::UploadUniforms(Program& p)
{
    // Asking also marks the group as sent, so it may be asked once per call, and what follows a
    // true answer has to upload the group.
    auto due = [&](Group g) {
        if (p.seen[g] == version_[g])
            return false;
        p.seen[g] = version_[g];
        return true;
    };
    const GLint* loc = p.loc;
    if (due(kGroupWorldView) && loc[kUWorldView] >= 0)
    {
        // The product and its inverse are worked out for the first program that needs them and
        // reused by the others until world or view changes.
        if (worldViewVersion_ != version_[kGroupWorldView])
        {
            worldViewVersion_ = version_[kGroupWorldView];
            worldView_ = Multiply(world_, view_);
            const D3DMATRIX& wv = worldView_;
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
            // A matrix that flattens space has no inverse; normals then pass unchanged. For a
            // scale of 2 along x the inverse holds 0.5 there, which keeps normals at right angles
            // to the stretched surface.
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
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    normalMatrix_[c * 3 + r] = static_cast<float>(inv[r][c]);
        }
        // Sent without transposing: Direct3D's rows for row vectors lie in memory just as GL's
        // columns for column vectors do.
        glUniformMatrix4fv(loc[kUWorldView], 1, GL_FALSE, &worldView_.m[0][0]);
        if (loc[kUNormalMatrix] >= 0)
            glUniformMatrix3fv(loc[kUNormalMatrix], 1, GL_FALSE, normalMatrix_);
    }
    if (due(kGroupProjection) && loc[kUProjection] >= 0)
        glUniformMatrix4fv(loc[kUProjection], 1, GL_FALSE, &projection_.m[0][0]);
    if (due(kGroupViewport))
    {
        if (loc[kUViewport] >= 0)
            glUniform4f(loc[kUViewport], static_cast<float>(viewport_.X), static_cast<float>(viewport_.Y),
                        static_cast<float>(viewport_.Width), static_cast<float>(viewport_.Height));
        if (loc[kUDepthRange] >= 0)
            glUniform2f(loc[kUDepthRange], viewport_.MinZ, viewport_.MaxZ);
    }
    if (due(kGroupMaterial))
    {
        // A colour taken from the vertices leaves its material uniform unused.
        auto put = [&](Uniform u, const float* v) {
            if (loc[u] >= 0)
                glUniform4fv(loc[u], 1, v);
        };
        put(kUMatDiffuse, &material_.Diffuse.r);
        put(kUMatAmbient, &material_.Ambient.r);
        put(kUMatSpecular, &material_.Specular.r);
        put(kUMatEmissive, &material_.Emissive.r);
        if (loc[kUMatPower] >= 0)
            glUniform1f(loc[kUMatPower], material_.Power);
        float ambient[4];
        ColorValue(rs_[D3DRS_AMBIENT], ambient);
        put(kUGlobalAmbient, ambient);
    }
    if (due(kGroupLights) && p.lights > 0)
    {
        const PackedLights& l = Lights();
        // The count the program was compiled for. It agrees with the packed lights because a
        // change in their number also marks the program.
        const GLsizei n = p.lights;
        auto put4 = [&](Uniform u, const float (*v)[4]) {
            if (loc[u] >= 0)
                glUniform4fv(loc[u], n, &v[0][0]);
        };
        auto put3 = [&](Uniform u, const float (*v)[3]) {
            if (loc[u] >= 0)
                glUniform3fv(loc[u], n, &v[0][0]);
        };
        put3(kULightPos, l.pos);
        put3(kULightDir, l.dir);
        put4(kULightDiffuse, l.dif);
        put4(kULightSpecular, l.spe);
        put4(kULightAmbient, l.amb);
        put4(kULightAtt, l.att);
        put4(kULightSpot, l.spot);
    }
    if (due(kGroupPoints))
    {
        // These render states hold floats as bits in a DWORD, so they are reinterpreted, not
        // converted.
        if (loc[kUPoint] >= 0)
            glUniform4f(loc[kUPoint], D3DBitsFloat(rs_[D3DRS_POINTSCALE_A]), D3DBitsFloat(rs_[D3DRS_POINTSCALE_B]),
                        D3DBitsFloat(rs_[D3DRS_POINTSCALE_C]), D3DBitsFloat(rs_[D3DRS_POINTSIZE]));
        float pmin = std::max(0.0f, D3DBitsFloat(rs_[D3DRS_POINTSIZE_MIN]));
        float pmax = std::min(pointSizeMax_, D3DBitsFloat(rs_[D3DRS_POINTSIZE_MAX]));
        // The upper limit is never below the lower: a minimum of 10 with a maximum of 5 gives 10
        // and 10, so the range handed to the shader is in order.
        if (loc[kUPointClamp] >= 0)
            glUniform2f(loc[kUPointClamp], pmin, std::max(pmin, pmax));
    }
    if (due(kGroupFragment))
    {
        if (loc[kUTFactor] >= 0)
        {
            float tf[4];
            ColorValue(rs_[D3DRS_TEXTUREFACTOR], tf);
            glUniform4fv(loc[kUTFactor], 1, tf);
        }
        // Direct3D uses the low 8 bits of the reference. It is passed as 0 to 255, not scaled to
        // 1.
        if (loc[kUAlphaRef] >= 0)
            glUniform1f(loc[kUAlphaRef], static_cast<float>(rs_[D3DRS_ALPHAREF] & 0xFF));
    }
}

// One sampler object per distinct set of sampler states, made once.
GLuint Device::SamplerFor(int stage)
{
    const DWORD* st = samp_[stage];
    GLint wrapS = AddressMode(st[D3DSAMP_ADDRESSU]), wrapT = AddressMode(st[D3DSAMP_ADDRESSV]);
    DWORD mag = st[D3DSAMP_MAGFILTER], min = st[D3DSAMP_MINFILTER], mip = st[D3DSAMP_MIPFILTER];
    bool linearMin = min != D3DTEXF_POINT && min != D3DTEXF_NONE;
    GLint minFilter;
    // GL folds Direct3D's separate minification and mipmap filters into one value. Without a
    // mipmap filter the plain filters read the base level alone.
    if (mip == D3DTEXF_NONE)
        minFilter = linearMin ? GL_LINEAR : GL_NEAREST;
    else if (mip == D3DTEXF_POINT)
        minFilter = linearMin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    else
        minFilter = linearMin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    GLint magFilter = mag == D3DTEXF_POINT || mag == D3DTEXF_NONE ? GL_NEAREST : GL_LINEAR;
    // The border colour only matters where an address mode reaches it.
    bool border = wrapS == GL_CLAMP_TO_BORDER || wrapT == GL_CLAMP_TO_BORDER;
    // The key is made of the translated values, so states that GL cannot tell apart, such as a
    // linear and an anisotropic minification here, share one object. The border colour counts as 0
    // where it is not used.
    std::array<uint32_t, 7> key{static_cast<uint32_t>(wrapS), static_cast<uint32_t>(wrapT),
                                static_cast<uint32_t>(minFilter), static_cast<uint32_t>(magFilter),
                                st[D3DSAMP_MAXMIPLEVEL], st[D3DSAMP_MIPMAPLODBIAS],
                                border ? st[D3DSAMP_BORDERCOLOR] : 0u};
    auto it = samplerCache_.find(key);
    if (it != samplerCache_.end())
        return it->second;
    GLuint sm = 0;
    glGenSamplers(1, &sm);
    glSamplerParameteri(sm, GL_TEXTURE_WRAP_S, wrapS);
    glSamplerParameteri(sm, GL_TEXTURE_WRAP_T, wrapT);
    if (border)
    {
        float colour[4];
        ColorValue(st[D3DSAMP_BORDERCOLOR], colour);
        glSamplerParameterfv(sm, GL_TEXTURE_BORDER_COLOR, colour);
    }
    glSamplerParameteri(sm, GL_TEXTURE_MIN_FILTER, minFilter);
    glSamplerParameteri(sm, GL_TEXTURE_MAG_FILTER, magFilter);
    // Direct3D's state names the largest level that may be used, by index: 2 keeps sampling from
    // level 2 on, which in GL is a minimum level of detail of 2.
    glSamplerParameterf(sm, GL_TEXTURE_MIN_LOD, static_cast<float>(st[D3DSAMP_MAXMIPLEVEL]));
    glSamplerParameterf(sm, GL_TEXTURE_LOD_BIAS, D3DBitsFloat(st[D3DSAMP_MIPMAPLODBIAS]));
    // Objects are never changed after this, only looked up, and are deleted with the device.
    samplerCache_.emplace(key, sm);
    return sm;
}

// Brings the context to the recorded state before a draw. The order is needed: Sync first, since
// it may mark everything; then the program; then the vertex array, which the callers fill
// afterwards; and the uniforms last, written to the program in use. Callers must check program_
// when it returns.
void Device::ApplyState(bool points, DWORD fvf)
{
    GLShadow& gl = Sync();
    if ((dirty_ & kDirtyProgram) || points != programPoints_ || fvf != programFvf_ || !program_)
        SelectProgram(points, fvf);
    // Returns before dirty_ is cleared, so no change is lost when a program could not be built.
    if (!program_)
        return;
    gl.UseProgram(program_->name);
    gl.BindVertexArray(vao_);
    // The bits are taken and cleared together. The groups below work from the copy.
    const uint32_t dirty = dirty_;
    dirty_ = 0;

    GLint bbh = static_cast<GLint>(params_.BackBufferHeight);
    if (dirty & kDirtyViewport)
    {
        // GL measures from the lower edge. With a back buffer 600 high, a viewport at Y 100 of
        // height 200 starts at 600 - 100 - 200 = 300.
        GLint y = bbh - static_cast<GLint>(viewport_.Y) - static_cast<GLint>(viewport_.Height);
        if (gl.Set(kViewport, std::array<uint32_t, 4>{viewport_.X, static_cast<uint32_t>(y), viewport_.Width,
                                                       viewport_.Height}))
            glViewport(static_cast<GLint>(viewport_.X), y, static_cast<GLsizei>(viewport_.Width),
                       static_cast<GLsizei>(viewport_.Height));
        if (gl.Set(kDepthRange, std::array<uint32_t, 2>{FloatBits(viewport_.MinZ), FloatBits(viewport_.MaxZ)}))
            glDepthRange(viewport_.MinZ, viewport_.MaxZ);
    }
    if (dirty & kDirtyDepth)
    {
        bool test = rs_[D3DRS_ZENABLE] != D3DZB_FALSE;
        gl.Enable(kDepthTest, GL_DEPTH_TEST, test);
        // The comparison is left alone while the test is off. Switching the test on marks this
        // group again, so the function recorded meanwhile is sent then; blending, culling and the
        // scissor work the same way.
        if (test && gl.Set(kDepthFunc, CompareFunc(rs_[D3DRS_ZFUNC])))
            glDepthFunc(CompareFunc(rs_[D3DRS_ZFUNC]));
        if (gl.Set(kDepthMask, rs_[D3DRS_ZWRITEENABLE] ? 1u : 0u))
            glDepthMask(rs_[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    }
    if (dirty & kDirtyRaster)
    {
        // Direct3D's winding is as seen on screen, as is OpenGL's in window
        // coordinates: D3DCULL_CCW culls counter-clockwise triangles.
        DWORD cull = rs_[D3DRS_CULLMODE];
        gl.Enable(kCull, GL_CULL_FACE, cull == D3DCULL_CW || cull == D3DCULL_CCW);
        if (cull == D3DCULL_CW || cull == D3DCULL_CCW)
        {
            // Back faces are the ones dropped, so the winding to be culled must be the back and
            // the other one becomes the front.
            GLenum front = cull == D3DCULL_CW ? GL_CCW : GL_CW;
            if (gl.Set(kFrontFace, front))
                glFrontFace(front);
        }
        GLenum mode = rs_[D3DRS_FILLMODE] == D3DFILL_POINT      ? GL_POINT
                      : rs_[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
                                                                 : GL_FILL;
        if (gl.Set(kPolygonMode, mode))
            glPolygonMode(GL_FRONT_AND_BACK, mode);
    }
    if (dirty & kDirtyBlend)
    {
        bool blend = rs_[D3DRS_ALPHABLENDENABLE] != FALSE;
        gl.Enable(kBlend, GL_BLEND, blend);
        if (blend)
        {
            GLenum src = BlendFactor(rs_[D3DRS_SRCBLEND]);
            GLenum dst = BlendFactor(rs_[D3DRS_DESTBLEND]);
            // These two values stand for a pair of factors, and the destination blend the game set
            // is ignored.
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
            GLenum op = BlendEquation(rs_[D3DRS_BLENDOP]);
            // Without separate alpha blending, alpha uses the same factors and operation as
            // colour.
            GLenum srcA = src, dstA = dst, opA = op;
            if (rs_[D3DRS_SEPARATEALPHABLENDENABLE])
            {
                srcA = BlendFactor(rs_[D3DRS_SRCBLENDALPHA]);
                dstA = BlendFactor(rs_[D3DRS_DESTBLENDALPHA]);
                opA = BlendEquation(rs_[D3DRS_BLENDOPALPHA]);
            }
            if (gl.Set(kBlendFunc, std::array<uint32_t, 4>{src, dst, srcA, dstA}))
                glBlendFuncSeparate(src, dst, srcA, dstA);
            if (gl.Set(kBlendEquation, std::array<uint32_t, 2>{op, opA}))
                glBlendEquationSeparate(op, opA);
            float bf[4];
            ColorValue(rs_[D3DRS_BLENDFACTOR], bf);
            if (gl.Set(kBlendColor, std::array<uint32_t, 4>{FloatBits(bf[0]), FloatBits(bf[1]), FloatBits(bf[2]),
                                                             FloatBits(bf[3])}))
                glBlendColor(bf[0], bf[1], bf[2], bf[3]);
        }
        // The four low bits are red, green, blue and alpha, so 7 writes colour and keeps alpha.
        // Clear uses the same slot with 0xF for all four.
        DWORD cw = rs_[D3DRS_COLORWRITEENABLE] & 0xFu;
        if (gl.Set(kColorMask, cw))
            glColorMask((cw & D3DCOLORWRITEENABLE_RED) != 0, (cw & D3DCOLORWRITEENABLE_GREEN) != 0,
                        (cw & D3DCOLORWRITEENABLE_BLUE) != 0, (cw & D3DCOLORWRITEENABLE_ALPHA) != 0);
        gl.Enable(kDither, GL_DITHER, rs_[D3DRS_DITHERENABLE] != FALSE);
    }
    if (dirty & kDirtyScissor)
    {
        bool on = rs_[D3DRS_SCISSORTESTENABLE] != FALSE;
        gl.Enable(kScissorTest, GL_SCISSOR_TEST, on);
        if (on)
        {
            // The bottom edge becomes the start, as GL counts upwards. A rectangle turned inside
            // out gets size 0 and lets nothing through, where a negative size would be a GL error.
            GLint x = scissor_.left, y = bbh - scissor_.bottom;
            GLsizei w = static_cast<GLsizei>(std::max(0L, long(scissor_.right - scissor_.left)));
            GLsizei h = static_cast<GLsizei>(std::max(0L, long(scissor_.bottom - scissor_.top)));
            if (gl.Set(kScissor, std::array<uint32_t, 4>{static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                                                          static_cast<uint32_t>(w), static_cast<uint32_t>(h)}))
                glScissor(x, y, w, h);
        }
    }
    if (dirty & kDirtySamplers)
        for (int s = 0; s < kStages; ++s)
            stageSampler_[s] = SamplerFor(s);
    // Textures are checked at every draw: uploads bind them too.
    for (int s = 0; s < kStages; ++s)
    {
        auto* t = dynamic_cast<Texture*>(textures_[s]);
        // White leaves a colour unchanged when multiplied with it, and gives the sampler a
        // complete texture to read when the stage has none.
        gl.BindTexture(s, t ? t->Name() : white_);
        gl.BindSampler(s, stageSampler_[s]);
    }
    UploadUniforms(*program_);
}

// Checks what is bound, brings the state up to date and draws from the game's vertex buffer. A
// refused draw returns before any GL call is made, except when the program fails to build.
HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT count)
{
    auto* vb = dynamic_cast<VertexBuffer*>(stream_);
    if (!vb || CheckFVF(fvf_) != D3D_OK || streamStride_ == 0)
        return D3DERR_INVALIDCALL;
    UINT vertices = D3DVertexCountOf(type, count);
    // Zero primitives is a successful draw of nothing. Primitives that yield no vertex count are
    // an error.
    if (vertices == 0)
        return count == 0 ? D3D_OK : D3DERR_INVALIDCALL;
    // The last vertex must end inside the buffer. With offset 0, start 10, 6 vertices and a stride
    // of 24, it needs 16 × 24 = 384 bytes.
    if (streamOffset_ + (static_cast<uint64_t>(start) + vertices) * streamStride_ > vb->Size())
        return D3DERR_INVALIDCALL;
    ApplyState(type == D3DPT_POINTLIST, fvf_);
    if (!program_)
        return D3DERR_INVALIDCALL;
    BindVertexFormat(vb->Name(), fvf_, streamStride_, streamOffset_);
    glDrawArrays(PrimitiveMode(type), static_cast<GLint>(start), static_cast<GLsizei>(vertices));
    return D3D_OK;
}

// The vertex range hints are ignored, since the vertices are already in GL. base is added to each
// index by GL, so one vertex format serves meshes that share a buffer.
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
    // Start and count are in indices, the size in bytes: 16-bit indices 6 to 11 need 24 bytes.
    if ((static_cast<uint64_t>(startIndex) + n) * indexSize > ib->Size())
        return D3DERR_INVALIDCALL;
    ApplyState(type == D3DPT_POINTLIST, fvf_);
    if (!program_)
        return D3DERR_INVALIDCALL;
    BindVertexFormat(vb->Name(), fvf_, streamStride_, streamOffset_);
    // Must follow ApplyState, because the binding is kept in the vertex array bound there.
    core_->gl->BindElementBuffer(ib->Name());
    glDrawElementsBaseVertex(PrimitiveMode(type), static_cast<GLsizei>(n),
                             indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                             reinterpret_cast<const void*>(startIndex * indexSize), base);
    return D3D_OK;
}

// Copies the vertices into the ring and draws them from there, so the caller's memory is free
// again on return.
HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* data, UINT stride)
{
    if (!data || stride == 0 || CheckFVF(fvf_) != D3D_OK)
        return D3DERR_INVALIDCALL;
    UINT vertices = D3DVertexCountOf(type, count);
    // The stream source is unset after a UP draw, as in Direct3D.
    Rebind<IDirect3DVertexBuffer9>(stream_, nullptr);
    // Offset and stride go with the stream, so a later DrawPrimitive without a new SetStreamSource
    // is refused.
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
    // The offset is a multiple of the stride, as Stream was asked for that alignment. Data placed
    // at byte 120 with a stride of 24 starts at vertex 5.
    glDrawArrays(PrimitiveMode(type), static_cast<GLint>(at / stride), static_cast<GLsizei>(vertices));
    return D3D_OK;
}

// As DrawPrimitiveUP, with the indices copied into a ring of their own. Both the stream source and
// the index buffer are unset afterwards.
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
    if (!program_)
        return D3DERR_INVALIDCALL;
    // The indices count from the first vertex in data, not from minIndex, so the vertices before
    // minIndex are copied too: minIndex 10 with 20 vertices copies 30.
    GLsizeiptr at = Stream(upVertices_, GL_ARRAY_BUFFER, data,
                           static_cast<GLsizeiptr>(minIndex + numVertices) * stride, stride);
    BindVertexFormat(upVertices_.name, fvf_, stride, 0);
    // Aligned to the index size, as 16-bit and 32-bit indices share the ring: after 6 bytes of
    // 16-bit indices, 32-bit ones start at 8. The vertex position in the ring reaches GL as the
    // base vertex, so the indices go in unchanged.
    GLsizeiptr indexAt = Stream(upIndices_, GL_ELEMENT_ARRAY_BUFFER, indexData,
                                static_cast<GLsizeiptr>(n * indexSize), static_cast<GLsizeiptr>(indexSize));
    glDrawElementsBaseVertex(PrimitiveMode(type), static_cast<GLsizei>(n),
                             indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                             reinterpret_cast<const void*>(indexAt), static_cast<GLint>(at / stride));
    return D3D_OK;
}

} // namespace

// Returns null when the caller was built for another SDK version. The heap setting is made once
// per process, at the first call that gets past this check.
IDirect3D9* Direct3DCreate9(UINT sdkVersion)
{
    if (sdkVersion != D3D_SDK_VERSION)
        return nullptr;
    // The GL driver frees and takes back large blocks every frame; trimming
    // the heap each time makes it fault them in again.
    static const bool heapKept = mallopt(M_TRIM_THRESHOLD, 256 << 20) != 0;
    (void)heapKept;
    return new Direct3D;
}

// To be called after code outside the devices has used a context. It names no context, so each
// living shadow is invalidated. Nothing is sent to GL here: the devices notice the new generation
// in Sync, at their next draw or clear.
void D3D9InvalidateGLState()
{
    for (auto& [context, weak] : Shadows())
        if (auto shadow = weak.lock())
            shadow->Invalidate();
}
