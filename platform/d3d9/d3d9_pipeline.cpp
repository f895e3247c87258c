// The pipeline state: what the game sets, and at each draw the GL state,
// program variant and uniforms it becomes; only what changed is sent.
#include "d3d9_state.h"
#include "internal/d3d9_device.h"
#include "internal/gl_program.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstring>
#include <string>

namespace ivd3d9
{
namespace
{
#include "d3d9_shader.inc"
} // namespace

// One shadow per context, shared by the devices and resources on it.
std::map<SDL_GLContext, std::weak_ptr<GLShadow>>& Shadows()
{
    // Weak pointers keep this map from owning the shadows: a shadow lives exactly as long as
    // someone holds the shared_ptr that ShadowFor returned.
    static std::map<SDL_GLContext, std::weak_ptr<GLShadow>> shadows;
    return shadows;
}

// Returns the live shadow of a context or makes one. The caller must keep the returned pointer,
// since the map alone does not hold the shadow alive.
std::shared_ptr<GLShadow> ShadowFor(SDL_GLContext context)
{
    auto& shadows = Shadows();
    // Expired entries go first, so a context handle that comes back with the same value cannot
    // meet a dead entry and the map does not grow with each context made. erase returns the next
    // iterator, so the loop never steps from an erased one.
    for (auto it = shadows.begin(); it != shadows.end();)
        it = it->second.expired() ? shadows.erase(it) : std::next(it);
    // Indexing with a context that is not there yet inserts an empty weak_ptr, whose lock() gives
    // null, so both a new and a dropped shadow end up in the creation below.
    if (auto found = shadows[context].lock())
        return found;
    auto made = std::make_shared<GLShadow>();
    shadows[context] = made;
    return made;
}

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
    // The result is built in its own matrix and returned by value, so an input may also be the
    // target of the assignment. With row vectors the left operand acts first: Multiply(world_,
    // view_) takes a point through the world matrix and then through the view, and translation
    // sits in row 3.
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
    // D3DCMP_ALWAYS has no case of its own; it lands in the default together with any value that
    // is not a comparison.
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
    // Factors that GL knows one by one. D3DBLEND_BOTHSRCALPHA and D3DBLEND_BOTHINVSRCALPHA set
    // source and destination together, so they cannot be answered here and would come out as
    // GL_ONE; ApplyState replaces the pair after calling this.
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
    // D3DBLENDOP_ADD takes the default, as does any unknown operation.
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
    // D3DPT_TRIANGLELIST takes the default.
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

// Unpacks a D3DCOLOR, which is 0xAARRGGBB as a number, into r, g, b, a floats from 0 to 1. For
// example 0x80FF0000 gives 1, 0, 0 and 128/255, about 0.502.
void ColorValue(D3DCOLOR c, float out[4])
{
    out[0] = ((c >> 16) & 0xff) / 255.0f;
    out[1] = ((c >> 8) & 0xff) / 255.0f;
    out[2] = (c & 0xff) / 255.0f;
    out[3] = ((c >> 24) & 0xff) / 255.0f;
}

// ---------------------------------------------------------------- the states the game sets

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE t, const D3DMATRIX* m)
{
    // TransformSlot returns null for a transform the device does not keep, and that is refused in
    // the same way as a null matrix.
    D3DMATRIX* slot = TransformSlot(t);
    if (!m || !slot)
        return D3DERR_INVALIDCALL;
    // An unchanged matrix must not bump a version, or each program would be sent its uniforms
    // again for nothing. The comparison is by bytes: 0.0 and -0.0 count as different, which costs
    // one extra upload and no more.
    if (std::memcmp(slot, m, sizeof *m) == 0)
        return D3D_OK;
    *slot = *m;
    if (slot == &world_)
        Bump(kGroupWorldView);
    else if (slot == &view_)
    {
        // World and view reach the shader as one product, so either of them makes the combined
        // matrix and the normal matrix stale.
        Bump(kGroupWorldView);
        Bump(kGroupLights); // lights are kept in camera space
    }
    else if (slot == &projection_)
        Bump(kGroupProjection);
    return D3D_OK;
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE t, D3DMATRIX* m)
{
    D3DMATRIX* slot = TransformSlot(t);
    if (!m || !slot)
        return D3DERR_INVALIDCALL;
    *m = *slot;
    return D3D_OK;
}

HRESULT Device::SetViewport(const D3DVIEWPORT9* v)
{
    // The sums are made in 64 bits because X and Y are 32-bit: X = 0xFFFFFFFF with Width = 2 would
    // wrap to 1 and pass as inside the back buffer. An empty viewport is refused too.
    if (!v || v->Width == 0 || v->Height == 0 || static_cast<uint64_t>(v->X) + v->Width > params_.BackBufferWidth ||
        static_cast<uint64_t>(v->Y) + v->Height > params_.BackBufferHeight)
        return D3DERR_INVALIDCALL;
    viewport_ = *v;
    // The viewport goes two ways, so it needs both marks: the dirty bit for glViewport and
    // glDepthRange in ApplyState, the group version for uViewport and uDepthRange in
    // UploadUniforms.
    dirty_ |= kDirtyViewport;
    Bump(kGroupViewport);
    return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT9* v)
{
    if (!v)
        return D3DERR_INVALIDCALL;
    *v = viewport_;
    return D3D_OK;
}

HRESULT Device::SetMaterial(const D3DMATERIAL9* m)
{
    if (!m)
        return D3DERR_INVALIDCALL;
    // Same rule as for transforms: a material set again with the same bytes leaves the version
    // alone and costs no upload.
    if (std::memcmp(&material_, m, sizeof *m) != 0)
    {
        material_ = *m;
        Bump(kGroupMaterial);
    }
    return D3D_OK;
}

HRESULT Device::GetMaterial(D3DMATERIAL9* m)
{
    if (!m)
        return D3DERR_INVALIDCALL;
    *m = material_;
    return D3D_OK;
}

HRESULT Device::SetLight(DWORD i, const D3DLIGHT9* l)
{
    if (!l || i >= kLightSlots)
        return D3DERR_INVALIDCALL;
    // Replaces the description only. Whether the slot is enabled stays as it was, so an enabled
    // light takes its new values at the next draw.
    lights_[i].light = *l;
    lights_[i].set = true;
    LightsChanged();
    return D3D_OK;
}

HRESULT Device::GetLight(DWORD i, D3DLIGHT9* l)
{
    // A slot that was neither set nor enabled has no light to report, and asking for it is an
    // error.
    if (!l || i >= kLightSlots || !lights_[i].set)
        return D3DERR_INVALIDCALL;
    *l = lights_[i].light;
    return D3D_OK;
}

HRESULT Device::LightEnable(DWORD i, BOOL enable)
{
    if (i >= kLightSlots)
        return D3DERR_INVALIDCALL;
    if (!lights_[i].set)
    {
        // A light enabled before it is set is Direct3D's default light.
        D3DLIGHT9 l{};
        l.Type = D3DLIGHT_DIRECTIONAL;
        // White diffuse shining along +z; the zeroed struct leaves specular, ambient and the
        // attenuations at 0. Marking the slot as set makes GetLight and GetLightEnable answer for
        // it from now on.
        l.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
        l.Direction = {0.0f, 0.0f, 1.0f};
        lights_[i].light = l;
        lights_[i].set = true;
    }
    lights_[i].enabled = enable != FALSE;
    LightsChanged();
    return D3D_OK;
}

HRESULT Device::GetLightEnable(DWORD i, BOOL* enable)
{
    if (!enable || i >= kLightSlots || !lights_[i].set)
        return D3DERR_INVALIDCALL;
    *enable = lights_[i].enabled ? TRUE : FALSE;
    return D3D_OK;
}

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE s, DWORD v)
{
    if (s >= D3DRS_COUNT)
        return D3DERR_INVALIDCALL;
    // The value is stored before RenderStateChanged runs, and only a real change gets there.
    // Setting a state to the value it has costs one comparison, with no dirty bit and no new
    // version.
    if (rs_[s] != v)
    {
        rs_[s] = v;
        RenderStateChanged(s);
    }
    return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE s, DWORD* v)
{
    if (!v || s >= D3DRS_COUNT)
        return D3DERR_INVALIDCALL;
    *v = rs_[s];
    return D3D_OK;
}

HRESULT Device::GetTexture(DWORD stage, IDirect3DBaseTexture9** pp)
{
    if (!pp || stage >= D3DMAXSTAGES)
        return D3DERR_INVALIDCALL;
    *pp = textures_[stage];
    // The caller receives a reference of its own and has to release it, as in GetStreamSource and
    // GetIndices. An empty stage returns success with a null pointer.
    if (*pp)
        (*pp)->AddRef();
    return D3D_OK;
}

HRESULT Device::SetTexture(DWORD stage, IDirect3DBaseTexture9* t)
{
    if (stage >= D3DMAXSTAGES)
        return D3DERR_INVALIDCALL;
    // No dirty bit is needed here, because ApplyState goes through the texture of each stage it
    // uses at every draw.
    Rebind(textures_[stage], t);
    return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE t, DWORD* v)
{
    if (!v || stage >= D3DMAXSTAGES || t >= D3DTSS_COUNT)
        return D3DERR_INVALIDCALL;
    *v = tss_[stage][t];
    return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE t, DWORD v)
{
    if (stage >= D3DMAXSTAGES || t >= D3DTSS_COUNT)
        return D3DERR_INVALIDCALL;
    // The old value has to be compared before it is overwritten below. Stages from kStages on are
    // stored so that they can be read back, but they are not part of the program key and so select
    // nothing.
    if (tss_[stage][t] != v && stage < kStages)
        dirty_ |= kDirtyProgram;
    tss_[stage][t] = v;
    return D3D_OK;
}

HRESULT Device::GetSamplerState(DWORD s, D3DSAMPLERSTATETYPE t, DWORD* v)
{
    if (!v || s >= D3DMAXSAMPLERS || t >= D3DSAMP_COUNT)
        return D3DERR_INVALIDCALL;
    *v = samp_[s][t];
    return D3D_OK;
}

HRESULT Device::SetSamplerState(DWORD s, D3DSAMPLERSTATETYPE t, DWORD v)
{
    if (s >= D3DMAXSAMPLERS || t >= D3DSAMP_COUNT)
        return D3DERR_INVALIDCALL;
    // As with the stage states, only samplers below kStages are turned into sampler objects; the
    // others are just remembered. The test must come before the store.
    if (samp_[s][t] != v && s < kStages)
        dirty_ |= kDirtySamplers;
    samp_[s][t] = v;
    return D3D_OK;
}

HRESULT Device::SetScissorRect(const RECT* r)
{
    if (!r)
        return D3DERR_INVALIDCALL;
    scissor_ = *r;
    // Marked even when the rectangle is the same as before; the shadow in ApplyState then drops
    // the repeated glScissor.
    dirty_ |= kDirtyScissor;
    return D3D_OK;
}

HRESULT Device::GetScissorRect(RECT* r)
{
    if (!r)
        return D3DERR_INVALIDCALL;
    *r = scissor_;
    return D3D_OK;
}

HRESULT Device::SetFVF(DWORD fvf)
{
    // Sets no dirty bit: ApplyState compares the format it is handed with the one its program was
    // chosen for, and BindVertexFormat has the format in its key.
    fvf_ = fvf;
    return D3D_OK;
}

HRESULT Device::GetFVF(DWORD* fvf)
{
    if (!fvf)
        return D3DERR_INVALIDCALL;
    *fvf = fvf_;
    return D3D_OK;
}

HRESULT Device::SetStreamSource(UINT n, IDirect3DVertexBuffer9* vb, UINT offset, UINT stride)
{
    // There is one vertex stream. Any other stream number is refused, here and in GetStreamSource.
    if (n != 0)
        return D3DERR_INVALIDCALL;
    // Buffer, offset and stride belong together and are replaced together; BindVertexFormat
    // notices a change by comparing what it is given with the shadow.
    Rebind(stream_, vb);
    streamOffset_ = offset;
    streamStride_ = stride;
    return D3D_OK;
}

HRESULT Device::GetStreamSource(UINT n, IDirect3DVertexBuffer9** pp, UINT* offset, UINT* stride)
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

HRESULT Device::SetIndices(IDirect3DIndexBuffer9* ib)
{
    Rebind(indices_, ib);
    return D3D_OK;
}

HRESULT Device::GetIndices(IDirect3DIndexBuffer9** pp)
{
    if (!pp)
        return D3DERR_INVALIDCALL;
    *pp = indices_;
    if (*pp)
        (*pp)->AddRef();
    return D3D_OK;
}

// Puts null into the bindings for textures, vertex stream and indices. The template argument is
// spelled out because a bare nullptr gives the compiler no interface type to deduce.
void Device::UnbindAll()
{
    for (auto& t : textures_)
        Rebind<IDirect3DBaseTexture9>(t, nullptr);
    Rebind<IDirect3DVertexBuffer9>(stream_, nullptr);
    Rebind<IDirect3DIndexBuffer9>(indices_, nullptr);
}

D3DMATRIX* Device::TransformSlot(D3DTRANSFORMSTATETYPE t)
{
    // The switch is over DWORD because D3DTS_WORLD, 256, is a macro value and not an enumerator.
    // Further world matrices (257 and up) have no slot and give null, which SetTransform and
    // GetTransform turn into D3DERR_INVALIDCALL.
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

// ---------------------------------------------------------------- applying them

void Device::RenderStateChanged(DWORD state)
{
    // Sorts each state by what it feeds. A dirty bit means ApplyState must look at that GL state
    // or choose the program again; a Bump means only uniform values changed and the program stays.
    // A state put in the wrong row keeps drawing with its old value until something else touches
    // the same group.
    switch (state)
    {
    case D3DRS_ZENABLE:
    case D3DRS_ZFUNC:
    case D3DRS_ZWRITEENABLE: dirty_ |= kDirtyDepth; break;
    case D3DRS_CULLMODE: dirty_ |= kDirtyRaster; break;
    // Fill mode counts twice: it sets glPolygonMode, and D3DFILL_POINT also makes SelectProgram
    // pick a variant that computes a point size.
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
    // Lights() returns an empty list while lighting is off, so this switch changes the packed
    // lights as well as the program, just as SetLight and LightEnable do.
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
    // The global ambient colour is uploaded along with the material uniforms, so it shares their
    // version.
    case D3DRS_AMBIENT: Bump(kGroupMaterial); break;
    case D3DRS_POINTSIZE:
    case D3DRS_POINTSIZE_MIN:
    case D3DRS_POINTSIZE_MAX:
    case D3DRS_POINTSCALE_A:
    case D3DRS_POINTSCALE_B:
    case D3DRS_POINTSCALE_C: Bump(kGroupPoints); break;
    case D3DRS_TEXTUREFACTOR:
    case D3DRS_ALPHAREF: Bump(kGroupFragment); break;
    // States not listed are stored and can be read back, but drawing does not depend on them.
    default: break;
    }
}

// The shadow, made true for this device: after anyone else touched the
// context, every group is sent again.
GLShadow& Device::Sync()
{
    // The context must be current before anything else, since the GL calls below and those of the
    // caller act on whichever context is current.
    MakeCurrent();
    GLShadow& gl = *core_->gl;
    // Two reasons to start over: another device used this context last, or the generation moved on
    // since this device last looked. Taking ownership and noting the generation here means the
    // following draws pay only for this test.
    if (gl.owner != this || gl.generation != seenGeneration_)
    {
        gl.owner = this;
        seenGeneration_ = gl.generation;
        dirty_ = kDirtyAll;
    }
    // States that have one fixed value for all drawing, sent only when the shadow does not record
    // them as in place.
    if (gl.Set(kBase, 1u))
    {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glDisable(GL_POLYGON_OFFSET_FILL);
        glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
        glDisable(GL_COLOR_LOGIC_OP);
        glDisable(GL_PRIMITIVE_RESTART);
        glDisable(GL_STENCIL_TEST);
        glEnable(GL_PROGRAM_POINT_SIZE);
        // Direct3D takes a flat-shaded primitive's colour from its first vertex, while OpenGL
        // defaults to the last.
        glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
        // The culled face stays GL_BACK for good; ApplyState chooses the winding to cull through
        // glFrontFace instead.
        glCullFace(GL_BACK);
    }
    return gl;
}

// Points the vertex attributes at a buffer laid out as the FVF says. Locations are fixed: 0
// position, 1 normal, 2 point size, 3 diffuse, 4 specular, 5 and 6 texture coordinates. Attribute
// arrays are state of the bound vertex array object, so vao_ must be bound first, as ApplyState
// does.
void Device::BindVertexFormat(GLuint buffer, DWORD fvf, UINT stride, size_t base)
{
    GLShadow& gl = *core_->gl;
    // The whole layout is one shadow entry: the same buffer, format, stride and base as last time
    // means there is nothing to do.
    if (!gl.Set(kVertexFormat, std::array<uint32_t, 4>{buffer, fvf, stride, static_cast<uint32_t>(base)}))
        return;
    // glVertexAttribPointer records the buffer bound to GL_ARRAY_BUFFER at the time of the call,
    // so this bind has to come before the first pointer().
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
    // The shadow notes only that a constant is in place, not which one. That holds because each
    // index has a single constant in this function; a second, different value for the same index
    // would be skipped as already set.
    auto constant = [&](GLuint index, float x, float y, float z, float w) {
        if (gl.Set(kAttribArray + static_cast<int>(index), 0u))
            glDisableVertexAttribArray(index);
        if (gl.Set(kAttribConstant + static_cast<int>(index), 1u))
            glVertexAttrib4f(index, x, y, z, w);
    };
    // The FVF fixes the order of the fields, and offset walks through them, so the blocks below
    // must stay in this order. Position, normal, diffuse and one pair of texture coordinates give
    // offsets 0, 12, 24 and 28, and 36 bytes in all.
    size_t offset = 0;
    if ((fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW)
    {
        // Already transformed vertices carry x, y, z and rhw, 16 bytes instead of 12.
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
        // GL_BGRA as the size makes GL swap the bytes back to r, g, b, a; GL accepts it only with
        // normalized data, hence GL_TRUE. Without a diffuse colour the vertex counts as opaque
        // white, without a specular one as black.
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
    // The format may hold more sets than the two used here. The extra ones lie behind them in the
    // vertex and are stepped over by the stride.
    UINT sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    for (UINT i = 0; i < 2; ++i)
    {
        if (i < sets)
        {
            // A set can have from one to four floats, coded in the FVF for each set, so the second
            // set starts wherever the first one really ends.
            UINT floats = D3DFVFTexCoordFloats(fvf, i);
            pointer(5 + i, static_cast<GLint>(floats), GL_FLOAT, GL_FALSE, offset);
            offset += 4 * floats;
        }
        else
            constant(5 + i, 0, 0, 0, 1);
    }
}

// Appends data to a ring buffer and returns the byte offset where it landed, leaving the ring
// bound to the target. Space is handed out front to back and never reused within one storage; when
// it runs out, the buffer gets fresh storage and starts again at 0.
GLsizeiptr Device::Stream(Ring& ring, GLenum target, const void* data, GLsizeiptr bytes, GLsizeiptr align)
{
    GLShadow& gl = *core_->gl;
    if (target == GL_ARRAY_BUFFER)
        gl.BindArrayBuffer(ring.name);
    else
        gl.BindElementBuffer(ring.name);
    // Rounds up to a multiple of align by division, so align may be any positive number, such as a
    // vertex stride, and not just a power of two. With at = 50 and align = 12 the data goes to 60.
    GLsizeiptr at = (ring.at + align - 1) / align * align;
    if (at + bytes > ring.size)
    {
        // A frame's sprites, text and particles take some tens of kilobytes:
        // a quarter of a megabyte is a few frames' worth, and each ring the
        // driver holds (this one and those still being drawn from) costs that.
        ring.size = std::max<GLsizeiptr>(ring.size, std::max<GLsizeiptr>(bytes * 2, 256 << 10));
        // New storage under the same name: draws already issued keep reading the old one, which
        // the driver frees when they finish. The size never shrinks, and it is at least twice the
        // request, so an upload of 200 KB makes a ring of 400 KB.
        glBufferData(target, ring.size, nullptr, GL_STREAM_DRAW);
        at = 0;
    }
    // Unsynchronized mapping skips the wait for the GPU. It is correct only because this range has
    // not been written since the last glBufferData, so no pending draw can be reading it; moving
    // ring.at backwards without new storage would break that.
    void* to =
        glMapBufferRange(target, at, bytes, GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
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

// Packs the enabled lights into arrays ready for upload, and does so again only when the version
// of the lights group has moved. The view matrix is baked in, which is why SetTransform bumps that
// group for a new view. The reference points at packed_ and its contents change with the next
// repacking.
const Device::PackedLights& Device::Lights()
{
    if (lightsVersion_ == version_[kGroupLights])
        return packed_;
    lightsVersion_ = version_[kGroupLights];
    PackedLights& out = packed_;
    out.count = 0;
    if (!rs_[D3DRS_LIGHTING])
        return out;
    // Lights are taken in slot order until kMaxLights are found; enabled ones after that are left
    // out. Slots are packed without gaps, so enabled slots 0 and 5 become entries 0 and 1.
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
        const D3DVECTOR& d = l.Direction;
        float dv[3];
        // A direction uses only the 3×3 part, without translation. It is normalized afterwards
        // because the game may pass any length and the view may scale; a zero vector stays zero
        // instead of dividing by zero.
        for (int c = 0; c < 3; ++c)
            dv[c] = d.x * view_.m[0][c] + d.y * view_.m[1][c] + d.z * view_.m[2][c];
        float len = std::sqrt(dv[0] * dv[0] + dv[1] * dv[1] + dv[2] * dv[2]);
        for (int c = 0; c < 3; ++c)
            out.dir[n][c] = len > 0.0f ? dv[c] / len : 0.0f;
        // D3DCOLORVALUE is four floats in the order r, g, b, a, the same layout as the packed
        // arrays.
        std::memcpy(out.dif[n], &l.Diffuse, sizeof out.dif[n]);
        std::memcpy(out.spe[n], &l.Specular, sizeof out.spe[n]);
        std::memcpy(out.amb[n], &l.Ambient, sizeof out.amb[n]);
        out.att[n][0] = l.Attenuation0;
        out.att[n][1] = l.Attenuation1;
        out.att[n][2] = l.Attenuation2;
        out.att[n][3] = l.Range;
        // Theta and Phi are the full angles of the inner and outer cone, so the cosine is taken of
        // half: a Theta of 90 degrees stores cos(45°), about 0.707.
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
    // XYZRHW vertices are already in screen space, and Direct3D neither transforms nor lights
    // them, whatever D3DRS_LIGHTING says.
    const bool pre = (fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
    const bool lighting = !pre && rs_[D3DRS_LIGHTING];
    const PackedLights& lights = Lights();
    bool hasDiffuse = (fvf & D3DFVF_DIFFUSE) != 0, hasSpecular = (fvf & D3DFVF_SPECULAR) != 0;
    bool colorVertex = lighting && rs_[D3DRS_COLORVERTEX];
    // One source for each material colour: 0 is the material itself, 1 the diffuse vertex colour,
    // 2 the specular one. A source that names a colour the vertices lack falls back to 0.
    int32_t sources[4] = {0, 0, 0, 0};
    if (lighting)
    {
        // Lit, the vertex colours count only as a material colour taken
        // from them, and only where the vertices have them.
        const DWORD states[4] = {D3DRS_DIFFUSEMATERIALSOURCE, D3DRS_AMBIENTMATERIALSOURCE, D3DRS_SPECULARMATERIALSOURCE,
                                 D3DRS_EMISSIVEMATERIALSOURCE};
        bool usesDiffuse = false, usesSpecular = false;
        for (int i = 0; i < 4 && colorVertex; ++i)
        {
            const DWORD source = rs_[states[i]];
            if (source == D3DMCS_COLOR1 && hasDiffuse)
                sources[i] = 1, usesDiffuse = true;
            else if (source == D3DMCS_COLOR2 && hasSpecular)
                sources[i] = 2, usesSpecular = true;
        }
        // With lighting on, a vertex colour nobody reads is dropped from the key. Lit vertices
        // with a diffuse colour but all sources set to the material therefore share the program of
        // vertices without one. Unlit, the flags stay as the FVF gives them.
        hasDiffuse = usesDiffuse;
        hasSpecular = usesSpecular;
        colorVertex = usesDiffuse || usesSpecular;
    }
    const int lightCount = lighting ? lights.count : 0;
    // Only points (drawn so or by fill mode) compute a size.
    const bool sized = points || rs_[D3DRS_FILLMODE] == D3DFILL_POINT;

    // The key is positional: its order is repeated by the list of defines further down, so a new
    // entry must go into both at the same place and into kProgramKeySize.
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
    // Types beyond the light count are written as 0, so that leftovers in the packed array cannot
    // split one variant into several.
    for (int i = 0; i < kMaxLights; ++i)
        key[n++] = i < lightCount ? lights.types[i] : 0;
    key[n++] = sized;
    key[n++] = sized && !pre && rs_[D3DRS_POINTSCALEENABLE];
    key[n++] = points && rs_[D3DRS_POINTSPRITEENABLE];
    // The low word holds the index of the coordinate set, the high word flags. There are two sets,
    // so an index other than 0 or 1 falls back to the stage's own number: stage 0 reads set 1 only
    // for index 1, stage 1 reads set 0 only for index 0.
    key[n++] = (tss_[0][D3DTSS_TEXCOORDINDEX] & 0xFFFF) == 1;
    key[n++] = (tss_[1][D3DTSS_TEXCOORDINDEX] & 0xFFFF) == 0 ? 0 : 1;
    bool on = true;
    for (int s = 0; s < kStages; ++s)
    {
        // A disabled stage ends the cascade: what follows it does not count.
        on = on && tss_[s][D3DTSS_COLOROP] != D3DTOP_DISABLE;
        const D3DTEXTURESTAGESTATETYPE types[6] = {D3DTSS_COLOROP, D3DTSS_COLORARG1, D3DTSS_COLORARG2,
                                                   D3DTSS_ALPHAOP, D3DTSS_ALPHAARG1, D3DTSS_ALPHAARG2};
        for (int k = 0; k < 6; ++k)
            key[n++] = on ? static_cast<int32_t>(tss_[s][types[k]] & 0xFF) : (k == 0 ? 1 : 0);
    }
    key[n++] = rs_[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
    key[n++] = rs_[D3DRS_ALPHATESTENABLE] != FALSE;
    // The comparison counts only while the alpha test is on; otherwise it is 0, and a change of
    // D3DRS_ALPHAFUNC does not cost a new variant.
    key[n++] = rs_[D3DRS_ALPHATESTENABLE] ? static_cast<int32_t>(rs_[D3DRS_ALPHAFUNC]) : 0;
    assert(n == kProgramKeySize);

    // Noted even when the build fails below. ApplyState compares them at each draw to see whether
    // this choice still fits.
    programPoints_ = points;
    programFvf_ = fvf;
    if (auto known = programs_.find(key); known != programs_.end())
    {
        // program_ points into the map, so it relies on entries keeping their address while others
        // are added.
        program_ = &known->second;
        return;
    }

    // The defines, in the order of the key.
    std::string d;
    d.reserve(768);
    n = 0;
    // Each call takes the next key value, so the names that follow must come in exactly the order
    // in which the key was filled.
    auto def = [&](const std::string& name) {
        d += "#define ";
        d += name;
        d += ' ';
        d += std::to_string(key[n++]);
        d += '\n';
    };
    for (const char* name :
         {"K_PRETRANSFORMED", "K_HAS_NORMAL", "K_HAS_DIFFUSE", "K_HAS_SPECULAR", "K_HAS_PSIZE", "K_LIGHTING",
          "K_SPECULAR", "K_LOCAL_VIEWER", "K_NORMALIZE", "K_COLOR_VERTEX", "K_DIFFUSE_SOURCE", "K_AMBIENT_SOURCE",
          "K_SPECULAR_SOURCE", "K_EMISSIVE_SOURCE", "K_LIGHT_COUNT"})
        def(name);
    d += "#define K_LIGHT_TYPES ";
    // A comma-separated list for as many lights as there are: types 3 and 1 give "3,1", no lights
    // an empty define. n advances through all kMaxLights places regardless, so that the names
    // after it meet their own values.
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

    // Null on failure. ApplyState then returns without clearing dirty_, and the next draw selects
    // again.
    program_ = BuildProgram(key, d);
    // The light count is part of the key, so it is fixed for a program; UploadUniforms uses it as
    // the length of the light arrays.
    if (program_)
        program_->lights = lightCount;
}

Device::Program* Device::BuildProgram(const ProgramKey& key, const std::string& defines)
{
    // GLSL wants #version before anything else, so it comes ahead of the defines, which in turn
    // must precede the source that tests them.
    static const char* const kVersion = "#version 330 core\n";
    const char* vsParts[3] = {kVersion, defines.c_str(), kVertexShader};
    const char* fsParts[3] = {kVersion, defines.c_str(), kFragmentShader};
    GLuint name = GlBuildProgram("d3d9", vsParts, 3, fsParts, 3);
    if (!name)
        return nullptr;
    // The order must match the Uniform enumeration, because loc is indexed by it.
    static const char* const kNames[kUniforms] = {
        "uWorldView",  "uProjection",   "uNormalMatrix",  "uViewport",     "uDepthRange",    "uMatDiffuse",
        "uMatAmbient", "uMatSpecular",  "uMatEmissive",   "uMatPower",     "uGlobalAmbient", "uLightPos",
        "uLightDir",   "uLightDiffuse", "uLightSpecular", "uLightAmbient", "uLightAtt",      "uLightSpot",
        "uPoint",      "uPointClamp",   "uTFactor",       "uAlphaRef"};
    Program p;
    p.name = name;
    // A uniform that a variant does not use has location -1; UploadUniforms checks for that before
    // each upload.
    for (int u = 0; u < kUniforms; ++u)
        p.loc[u] = glGetUniformLocation(name, kNames[u]);
    // glUniform calls act on the current program, so it is made current first, and through the
    // shadow, which would otherwise not know of the switch. Texture units equal stage numbers, as
    // ApplyState binds them, and need setting just once because a program keeps its uniforms.
    core_->gl->UseProgram(name);
    glUniform1i(glGetUniformLocation(name, "uTex0"), 0);
    glUniform1i(glGetUniformLocation(name, "uTex1"), 1);
    return &programs_.emplace(key, p).first->second;
}

// Sends the uniform groups that changed since this program last received them. The program must be
// the current one, which ApplyState sees to before calling.
void Device::UploadUniforms(Program& p)
{
    // GL keeps uniform values per program, so each program remembers the versions it has seen. If
    // the material is at version 7 and two programs have seen 7 and 5, only the second gets an
    // upload, at its next use. Asking also marks the group as seen, so each group is asked once
    // per call.
    auto due = [&](Group g) {
        if (p.seen[g] == version_[g])
            return false;
        p.seen[g] = version_[g];
        return true;
    };
    const GLint* loc = p.loc;
    if (due(kGroupWorldView) && loc[kUWorldView] >= 0)
    {
        // The product and its normal matrix are kept on the device and computed once per version,
        // however many programs then need them.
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
            // Worked out in double, so that strongly scaled-down worlds keep a usable determinant:
            // a uniform scale of 1e-9 gives 1e-27, still above the limit below.
            double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                         a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                         a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
            // Identity remains when the matrix cannot be inverted, for example a world flattened
            // to a plane, so normals stay finite.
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
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    normalMatrix_[c * 3 + r] = static_cast<float>(inv[r][c]);
        }
        // Sent without transposing: GL reads the rows of the Direct3D matrix as columns, which
        // turns row vector times matrix into matrix times column vector.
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
            // not used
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
    // A program without lights marks the version as seen and sends nothing; its light count can
    // never change, so it misses nothing.
    if (due(kGroupLights) && p.lights > 0)
    {
        const PackedLights& l = Lights();
        const GLsizei n = p.lights;
        auto put4 = [&](Uniform u, const float(*v)[4]) {
            if (loc[u] >= 0)
                glUniform4fv(loc[u], n, &v[0][0]);
        };
        auto put3 = [&](Uniform u, const float(*v)[3]) {
            if (loc[u] >= 0)
                glUniform3fv(loc[u], n, &v[0][0]);
        };
        // Positions and directions are three tightly packed floats, the other arrays four, which
        // is why there are two helpers.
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
        if (loc[kUPoint] >= 0)
            glUniform4f(loc[kUPoint], D3DBitsFloat(rs_[D3DRS_POINTSCALE_A]), D3DBitsFloat(rs_[D3DRS_POINTSCALE_B]),
                        D3DBitsFloat(rs_[D3DRS_POINTSCALE_C]), D3DBitsFloat(rs_[D3DRS_POINTSIZE]));
        // Point sizes are floats stored bit for bit in DWORD states. The upper limit is capped by
        // pointSizeMax_ and then raised to the lower one if need be, since GLSL's clamp is
        // undefined when min exceeds max: 4 and 2 are sent as 4 and 4.
        float pmin = std::max(0.0f, D3DBitsFloat(rs_[D3DRS_POINTSIZE_MIN]));
        float pmax = std::min(pointSizeMax_, D3DBitsFloat(rs_[D3DRS_POINTSIZE_MAX]));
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
    // Any filter other than point or none counts as linear, anisotropic included. GL has one
    // enumerant for minification and mip selection together, so the two Direct3D states are
    // combined here.
    bool linearMin = min != D3DTEXF_POINT && min != D3DTEXF_NONE;
    GLint minFilter;
    if (mip == D3DTEXF_NONE)
        minFilter = linearMin ? GL_LINEAR : GL_NEAREST;
    else if (mip == D3DTEXF_POINT)
        minFilter = linearMin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    else
        minFilter = linearMin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    GLint magFilter = mag == D3DTEXF_POINT || mag == D3DTEXF_NONE ? GL_NEAREST : GL_LINEAR;
    // The border colour only matters where an address mode reaches it.
    bool border = wrapS == GL_CLAMP_TO_BORDER || wrapT == GL_CLAMP_TO_BORDER;
    // The key holds the translated GL values, so Direct3D states that mean the same to GL share a
    // sampler. The border colour is 0 in the key when unused, for the same reason.
    std::array<uint32_t, 7> key{
        static_cast<uint32_t>(wrapS),         static_cast<uint32_t>(wrapT), static_cast<uint32_t>(minFilter),
        static_cast<uint32_t>(magFilter),     st[D3DSAMP_MAXMIPLEVEL],      st[D3DSAMP_MIPMAPLODBIAS],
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
    // D3DSAMP_MAXMIPLEVEL is the index of the largest mip level allowed, and larger levels have
    // lower numbers, so it becomes GL's minimum LOD: 2 keeps levels 0 and 1 from being used.
    glSamplerParameterf(sm, GL_TEXTURE_MIN_LOD, static_cast<float>(st[D3DSAMP_MAXMIPLEVEL]));
    glSamplerParameterf(sm, GL_TEXTURE_LOD_BIAS, D3DBitsFloat(st[D3DSAMP_MIPMAPLODBIAS]));
    samplerCache_.emplace(key, sm);
    return sm;
}

// Brings GL in line with the device state before a draw. Sync must run first, since it may mark
// everything dirty, and the program test right after it reads those bits.
void Device::ApplyState(bool points, DWORD fvf)
{
    GLShadow& gl = Sync();
    if ((dirty_ & kDirtyProgram) || points != programPoints_ || fvf != programFvf_ || !program_)
        SelectProgram(points, fvf);
    // Without a program the method leaves here, with the dirty bits kept, so nothing pending is
    // lost.
    if (!program_)
        return;
    gl.UseProgram(program_->name);
    gl.BindVertexArray(vao_);
    // The bits are copied and cleared together; the blocks below work from the copy. Most of them
    // also ask the shadow, so a state that changed and changed back sends nothing.
    const uint32_t dirty = dirty_;
    dirty_ = 0;

    GLint bbh = static_cast<GLint>(params_.BackBufferHeight);
    if (dirty & kDirtyViewport)
    {
        // Direct3D counts from the top of the back buffer, OpenGL from the bottom. With a height
        // of 600, Y = 100 and Height = 200 the GL viewport starts at 300.
        GLint y = bbh - static_cast<GLint>(viewport_.Y) - static_cast<GLint>(viewport_.Height);
        if (gl.Set(kViewport,
                   std::array<uint32_t, 4>{viewport_.X, static_cast<uint32_t>(y), viewport_.Width, viewport_.Height}))
            glViewport(static_cast<GLint>(viewport_.X), y, static_cast<GLsizei>(viewport_.Width),
                       static_cast<GLsizei>(viewport_.Height));
        if (gl.Set(kDepthRange, std::array<uint32_t, 2>{FloatBits(viewport_.MinZ), FloatBits(viewport_.MaxZ)}))
            glDepthRange(viewport_.MinZ, viewport_.MaxZ);
    }
    if (dirty & kDirtyDepth)
    {
        bool test = rs_[D3DRS_ZENABLE] != D3DZB_FALSE;
        gl.Enable(kDepthTest, GL_DEPTH_TEST, test);
        // While the test is off its comparison has no effect and is not sent. Turning it on marks
        // this same group, so the current comparison arrives in time.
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
            // The back face is the one culled, so front is set to the winding that must survive:
            // D3DCULL_CW makes counter-clockwise the front.
            GLenum front = cull == D3DCULL_CW ? GL_CCW : GL_CW;
            if (gl.Set(kFrontFace, front))
                glFrontFace(front);
        }
        GLenum mode = rs_[D3DRS_FILLMODE] == D3DFILL_POINT       ? GL_POINT
                      : rs_[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
                                                                 : GL_FILL;
        if (gl.Set(kPolygonMode, mode))
            glPolygonMode(GL_FRONT_AND_BACK, mode);
    }
    if (dirty & kDirtyBlend)
    {
        bool blend = rs_[D3DRS_ALPHABLENDENABLE] != FALSE;
        gl.Enable(kBlend, GL_BLEND, blend);
        // Factors, equations and constant colour are looked at only while blending is on;
        // D3DRS_ALPHABLENDENABLE shares their dirty bit, so switching it on sends whatever changed
        // meanwhile.
        if (blend)
        {
            GLenum src = BlendFactor(rs_[D3DRS_SRCBLEND]);
            GLenum dst = BlendFactor(rs_[D3DRS_DESTBLEND]);
            // These two source values override the destination factor as well, so D3DRS_DESTBLEND
            // is ignored. This must come before the alpha factors are copied from src and dst.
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
            // Alpha follows the colour settings unless separate alpha blending is on.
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
            // The shadow compares bit patterns, hence the floats are passed as their bits.
            if (gl.Set(kBlendColor,
                       std::array<uint32_t, 4>{FloatBits(bf[0]), FloatBits(bf[1]), FloatBits(bf[2]), FloatBits(bf[3])}))
                glBlendColor(bf[0], bf[1], bf[2], bf[3]);
        }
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
            // Flipped like the viewport, but from the lower edge: a bottom of 500 in a back buffer
            // of 600 gives y = 100.
            GLint x = scissor_.left, y = bbh - scissor_.bottom;
            // glScissor rejects negative sizes and would leave the old rectangle in force; clamped
            // to 0, an inverted rectangle lets no pixels through.
            GLsizei w = static_cast<GLsizei>(std::max(0L, long(scissor_.right - scissor_.left)));
            GLsizei h = static_cast<GLsizei>(std::max(0L, long(scissor_.bottom - scissor_.top)));
            if (gl.Set(kScissor, std::array<uint32_t, 4>{static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                                                         static_cast<uint32_t>(w), static_cast<uint32_t>(h)}))
                glScissor(x, y, w, h);
        }
    }
    // The chosen samplers are remembered per stage, so the cache lookup happens only after a
    // sampler state has changed, while the bind below happens at each draw.
    if (dirty & kDirtySamplers)
        for (int s = 0; s < kStages; ++s)
            stageSampler_[s] = SamplerFor(s);
    // Textures are checked at every draw: uploads bind them too.
    for (int s = 0; s < kStages; ++s)
    {
        // An empty stage, or a texture that is not a Texture, makes the cast null, and white_ is
        // bound in its place so that the unit does not keep the texture of an earlier draw.
        auto* t = dynamic_cast<Texture*>(textures_[s]);
        gl.BindTexture(s, t ? t->Name() : white_);
        gl.BindSampler(s, stageSampler_[s]);
    }
    // Comes after UseProgram, as the glUniform calls inside go to the current program.
    UploadUniforms(*program_);
}

} // namespace ivd3d9
