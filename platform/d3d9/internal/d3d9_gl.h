// The GL side of the device: what the context holds as far as the device
// knows, and how Direct3D's values map to GL's. Only platform/d3d9 includes it.
#pragma once

#include "../../win32/internal/window_internal.h"
#include "d3d9.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>

namespace ivd3d9
{

constexpr int kStages = 2; // texture stages the pipeline runs
constexpr int kMaxLights = 8;

inline bool HaveContext()
{
    return SDL_GL_GetCurrentContext() != nullptr;
}

inline uint32_t FloatBits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// Slots of the GL state the device sets; some span several values.
enum Slot : int
{
    kBase, // the states set once per context (framebuffer, point size...)
    kProgram,
    kVao,
    kArrayBuffer,
    kElementBuffer, // held by the vertex array
    kActiveUnit,
    kTexture, // kStages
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
    kBlendFunc,                       // 4
    kBlendEquation = kBlendFunc + 4,  // 2
    kBlendColor = kBlendEquation + 2, // 4
    kColorMask = kBlendColor + 4,
    kDither,
    kScissorTest,
    kScissor,                   // 4
    kClearColor = kScissor + 4, // 4
    kClearDepth = kClearColor + 4,
    kClearStencil,
    kStencilMask,
    kUnpack,
    kVertexFormat,                      // 4: buffer, FVF, stride, offset; held by the vertex array
    kAttribArray = kVertexFormat + 4,   // kAttribs: 1 read from the buffer, 0 a constant; held by the vertex array
    kAttribConstant = kAttribArray + 7, // kAttribs: 1 the format's constant is the current value
    kSlots = kAttribConstant + 7
};
constexpr int kAttribs = 7;

// What the context holds as far as the device knows. Unknown slots hold a
// value no state has, so the next set always goes through.
struct GLShadow
{
    static constexpr uint32_t kUnknown = 0xFFFFFFFFu;
    uint32_t v[kSlots];
    // Bumped whenever anything outside the device may have changed GL state.
    uint64_t generation = 0;
    const void* owner = nullptr; // the device that set it last

    GLShadow() { Invalidate(); }
    void Invalidate()
    {
        std::fill(std::begin(v), std::end(v), kUnknown);
        ++generation;
    }
    bool Set(int slot, uint32_t value)
    {
        if (v[slot] == value)
            return false;
        v[slot] = value;
        return true;
    }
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
        for (int slot :
             {static_cast<int>(kArrayBuffer), static_cast<int>(kElementBuffer), static_cast<int>(kVertexFormat)})
            if (v[slot] == name)
                v[slot] = kUnknown;
        for (int i = 0; i < kStages; ++i)
            if (v[kTexture + i] == name)
                v[kTexture + i] = kUnknown;
    }

    void UseProgram(GLuint p)
    {
        if (Set(kProgram, p))
            glUseProgram(p);
    }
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
std::map<SDL_GLContext, std::weak_ptr<GLShadow>>& Shadows();
std::shared_ptr<GLShadow> ShadowFor(SDL_GLContext context);

D3DMATRIX Identity();
// Row-vector product a × b, as Direct3D composes transforms.
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b);

GLenum CompareFunc(DWORD f);
GLenum BlendFactor(DWORD b);
GLenum BlendEquation(DWORD op);
GLint AddressMode(DWORD a);
GLenum PrimitiveMode(D3DPRIMITIVETYPE t);
void ColorValue(D3DCOLOR c, float out[4]);

} // namespace ivd3d9
