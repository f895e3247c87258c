// ID3DXSprite on the public device interface: quads queued by Draw, sorted
// and drawn at End with the sprite states, the caller's state put back.
#include "d3dx9core.h"
#include "d3dx9math.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

// Handed to the device as raw memory, so the field order must match kScreenFvf: position with rhw,
// colour, texture coordinates. Such vertices are already in screen space and skip the world, view
// and projection transforms.
struct ScreenVertex
{
    float x, y, z, rhw;
    D3DCOLOR colour;
    float u, v;
};
const DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Must match kWorldFvf in the same way. Without rhw the device still applies its transforms to
// these vertices.
struct WorldVertex
{
    float x, y, z;
    D3DCOLOR colour;
    float u, v;
};
const DWORD kWorldFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Save and Restore walk these three tables. A state that SetSpriteStates changes on stage 0, its
// sampler or the render states must be listed here, or it leaks into the caller's drawing after
// End.
const D3DRENDERSTATETYPE kSavedRenderStates[] = {
    D3DRS_ALPHABLENDENABLE, D3DRS_SRCBLEND,  D3DRS_DESTBLEND, D3DRS_BLENDOP,       D3DRS_ALPHATESTENABLE,
    D3DRS_ALPHAFUNC,        D3DRS_ALPHAREF,  D3DRS_CULLMODE,  D3DRS_LIGHTING,      D3DRS_FOGENABLE,
    D3DRS_SPECULARENABLE,   D3DRS_SHADEMODE, D3DRS_FILLMODE,  D3DRS_STENCILENABLE, D3DRS_DIFFUSEMATERIALSOURCE,
    D3DRS_COLORVERTEX,
};
const D3DTEXTURESTAGESTATETYPE kSavedStage0[] = {
    D3DTSS_COLOROP,   D3DTSS_COLORARG1, D3DTSS_COLORARG2,     D3DTSS_ALPHAOP,
    D3DTSS_ALPHAARG1, D3DTSS_ALPHAARG2, D3DTSS_TEXCOORDINDEX, D3DTSS_TEXTURETRANSFORMFLAGS,
};
const D3DSAMPLERSTATETYPE kSavedSampler0[] = {D3DSAMP_ADDRESSU, D3DSAMP_ADDRESSV, D3DSAMP_MINFILTER, D3DSAMP_MAGFILTER,
                                              D3DSAMP_MIPFILTER};

// Taken from the tables, so the arrays in SavedState grow along with them.
const int kRS = sizeof(kSavedRenderStates) / sizeof(kSavedRenderStates[0]);
const int kTSS = sizeof(kSavedStage0) / sizeof(kSavedStage0[0]);
const int kSamp = sizeof(kSavedSampler0) / sizeof(kSavedSampler0[0]);

// Filled by Save in Begin and used up by Restore in End. The slots follow the order of the tables
// above.
struct SavedState
{
    DWORD rs[kRS];
    DWORD tss[kTSS];
    DWORD stage1ColorOp, stage1AlphaOp;
    DWORD samp[kSamp];
    // Holds a reference from Save until Restore, or null when no texture was set.
    IDirect3DBaseTexture9* texture = nullptr;
    DWORD fvf = 0;
    D3DMATRIX world;
};

// One queued sprite with its corners already transformed. A later SetTransform or SetWorldViewLH
// therefore does not move sprites that are in the queue.
struct Quad
{
    IDirect3DTexture9* texture; // referenced while queued
    float corner[4][3];         // top-left, top-right, bottom-left, bottom-right
    float uv[4][2];
    D3DCOLOR colour;
    // View-space z of the pivot or quad centre in object space, otherwise the transformed z of the
    // quad centre.
    float depth; // the sort key: larger is farther
    size_t order;
};

// Draw is valid only between Begin and End. It turns each sprite into a Quad; Flush and End send
// the queue to the device through DrawQueue.
class CSprite9 final : public CRefCounted<ID3DXSprite>
{
public:
    explicit CSprite9(IDirect3DDevice9* device) : m_device(device)
    {
        m_device->AddRef();
        D3DXMatrixIdentity(&m_transform);
        D3DXMatrixIdentity(&m_world);
        D3DXMatrixIdentity(&m_view);
    }
    ~CSprite9() override
    {
        // Quads that were never flushed still hold texture references, which are given back here
        // before the device is let go.
        ClearQueue();
        m_device->Release();
    }

    HRESULT GetDevice(IDirect3DDevice9** pp) override
    {
        if (!pp)
            return D3DERR_INVALIDCALL;
        *pp = m_device;
        m_device->AddRef();
        return D3D_OK;
    }
    HRESULT GetTransform(D3DXMATRIX* p) override
    {
        if (!p)
            return D3DERR_INVALIDCALL;
        *p = m_transform;
        return D3D_OK;
    }
    HRESULT SetTransform(const D3DXMATRIX* p) override
    {
        if (!p)
            return D3DERR_INVALIDCALL;
        // Copied, and read by Draw, so each sprite can have its own transform within one Begin and
        // End pair.
        m_transform = *p;
        return D3D_OK;
    }
    HRESULT SetWorldViewRH(const D3DXMATRIX* world, const D3DXMATRIX* view) override
    {
        return SetWorldViewLH(world, view);
    }
    HRESULT SetWorldViewLH(const D3DXMATRIX* world, const D3DXMATRIX* view) override
    {
        // A null matrix keeps the one set before. Both matrices matter only with
        // D3DXSPRITE_OBJECTSPACE.
        if (world)
            m_world = *world;
        if (view)
            m_view = *view;
        return D3D_OK;
    }

    HRESULT Begin(DWORD flags) override
    {
        // Pairs do not nest: a second Begin would overwrite the saved state and lose its texture
        // reference.
        if (m_begun)
            return D3DERR_INVALIDCALL;
        m_begun = true;
        m_flags = flags;
        if (!(m_flags & D3DXSPRITE_DONOTSAVESTATE))
            Save();
        return D3D_OK;
    }

    HRESULT Draw(IDirect3DTexture9* texture, const RECT* src, const D3DXVECTOR3* centre, const D3DXVECTOR3* position,
                 D3DCOLOR colour) override
    {
        if (!m_begun || !texture)
            return D3DERR_INVALIDCALL;
        D3DSURFACE_DESC desc;
        // The size of level 0 is the default source rectangle and the divisor for the texture
        // coordinates, hence the test for zero.
        if (FAILED(texture->GetLevelDesc(0, &desc)) || desc.Width == 0 || desc.Height == 0)
            return D3DERR_INVALIDCALL;
        // Under the blend and alpha test this sets, a colour of alpha 0
        // leaves every pixel and the depth as they were: on a software
        // renderer a full-screen one still costs its whole fill.
        if ((colour >> 24) == 0 && (m_flags & D3DXSPRITE_ALPHABLEND) && !(m_flags & D3DXSPRITE_DONOTMODIFY_RENDERSTATE))
            return D3D_OK;
        // Right and bottom are exclusive: {32, 0, 64, 32} is 32 by 32 texels.
        RECT r = src ? *src : RECT{0, 0, static_cast<LONG>(desc.Width), static_cast<LONG>(desc.Height)};
        const float w = static_cast<float>(r.right - r.left), h = static_cast<float>(r.bottom - r.top);
        const float cx = centre ? centre->x : 0.0f, cy = centre ? centre->y : 0.0f, cz = centre ? centre->z : 0.0f;
        const float px = position ? position->x : 0.0f, py = position ? position->y : 0.0f,
                    pz = position ? position->z : 0.0f;

        Quad q;
        q.texture = texture;
        q.colour = colour;
        q.order = m_queue.size();
        // Same corner order as Quad::corner. With that rectangle on a 128 by 64 texture, u runs
        // from 32/128 = 0.25 to 64/128 = 0.5 and v from 0 to 32/64 = 0.5.
        const float local[4][2] = {{0, 0}, {w, 0}, {0, h}, {w, h}};
        const float tw = static_cast<float>(desc.Width), th = static_cast<float>(desc.Height);
        for (int i = 0; i < 4; ++i)
        {
            q.uv[i][0] = (r.left + local[i][0]) / tw;
            q.uv[i][1] = (r.top + local[i][1]) / th;
        }

        const D3DXMATRIX& m = m_transform;
        // For a billboard only the position goes through the full sprite and world transforms. The
        // corner offsets from the centre are then laid out along the camera's axes.
        if ((m_flags & D3DXSPRITE_OBJECTSPACE) && (m_flags & D3DXSPRITE_BILLBOARD))
        {
            // The quad keeps its pivot and lies in the view's plane.
            D3DXVECTOR3 pivot(px * m._11 + py * m._21 + pz * m._31 + m._41,
                              px * m._12 + py * m._22 + pz * m._32 + m._42,
                              px * m._13 + py * m._23 + pz * m._33 + m._43);
            D3DXVECTOR3 wp;
            D3DXVec3TransformCoord(&wp, &pivot, &m_world);
            // The columns of a view matrix's rotation part are the camera's axes in world space,
            // because the inverse of a rotation is its transpose.
            const D3DXVECTOR3 right(m_view._11, m_view._21, m_view._31), up(m_view._12, m_view._22, m_view._32),
                fwd(m_view._13, m_view._23, m_view._33);
            for (int i = 0; i < 4; ++i)
            {
                const float lx = local[i][0] - cx, ly = local[i][1] - cy, lz = -cz;
                // Only the upper 3x3 part is applied: the translation is already in wp and would
                // count twice. For a 64 by 64 sprite centred at (32, 32) under an identity
                // transform, corner 0 has offset (-32, -32) and lands 32 left of and 32 above the
                // pivot.
                const float ox = lx * m._11 + ly * m._21 + lz * m._31;
                const float oy = lx * m._12 + ly * m._22 + lz * m._32;
                const float oz = lx * m._13 + ly * m._23 + lz * m._33;
                // Image y runs down, view y up.
                const D3DXVECTOR3 p = wp + right * ox - up * oy + fwd * oz;
                q.corner[i][0] = p.x, q.corner[i][1] = p.y, q.corner[i][2] = p.z;
            }
            D3DXVECTOR3 vp;
            // The whole billboard sorts by the depth of its pivot.
            D3DXVec3TransformCoord(&vp, &wp, &m_view);
            q.depth = vp.z;
        }
        else
        {
            // Row vectors: the sprite's transform applies first, then the world matrix. Without
            // D3DXSPRITE_OBJECTSPACE the sprite's transform alone leads to screen pixels.
            D3DXMATRIX full = m;
            if (m_flags & D3DXSPRITE_OBJECTSPACE)
                D3DXMatrixMultiply(&full, &m, &m_world);
            for (int i = 0; i < 4; ++i)
            {
                // The centre is the point of the sprite placed at the position. A 32 by 32 sprite
                // with centre (16, 16) at (100, 50) covers (84, 34) to (116, 66) under an identity
                // transform. The position is inside the transform, so a scale moves the sprite as
                // well as resizing it.
                D3DXVECTOR3 l(local[i][0] - cx + px, local[i][1] - cy + py, pz - cz), p;
                D3DXVec3TransformCoord(&p, &l, &full);
                q.corner[i][0] = p.x, q.corner[i][1] = p.y, q.corner[i][2] = p.z;
            }
            if (m_flags & D3DXSPRITE_OBJECTSPACE)
            {
                // Corners 0 and 3 are diagonal opposites, so their midpoint is the centre of the
                // quad.
                D3DXVECTOR3 c((q.corner[0][0] + q.corner[3][0]) * 0.5f, (q.corner[0][1] + q.corner[3][1]) * 0.5f,
                              (q.corner[0][2] + q.corner[3][2]) * 0.5f),
                    vp;
                D3DXVec3TransformCoord(&vp, &c, &m_view);
                q.depth = vp.z;
            }
            else
                q.depth = (q.corner[0][2] + q.corner[3][2]) * 0.5f;
        }
        // Lets the caller release the texture before End. ClearQueue gives the reference back.
        texture->AddRef();
        m_queue.push_back(q);
        return D3D_OK;
    }

    HRESULT Flush() override
    {
        if (!m_begun)
            return D3DERR_INVALIDCALL;
        // The sprite stays begun and the saved state is kept, so more Draw calls may follow.
        // Sorting covers one flush at a time: later sprites land after these whatever their depth.
        return DrawQueue();
    }

    HRESULT End() override
    {
        if (!m_begun)
            return D3DERR_INVALIDCALL;
        // The state is restored even when drawing failed, and the drawing's result is returned
        // afterwards.
        HRESULT hr = DrawQueue();
        if (!(m_flags & D3DXSPRITE_DONOTSAVESTATE))
            Restore();
        m_begun = false;
        return hr;
    }

    HRESULT OnLostDevice() override
    {
        // Ending empties the queue and drops the queued and saved texture references. Default-pool
        // textures still referenced would make a device reset fail. The draw result does not
        // matter here.
        if (m_begun)
            End();
        return D3D_OK;
    }
    HRESULT OnResetDevice() override { return D3D_OK; }

private:
    void Save()
    {
        IDirect3DDevice9* d = m_device;
        for (int i = 0; i < kRS; ++i)
            d->GetRenderState(kSavedRenderStates[i], &m_saved.rs[i]);
        for (int i = 0; i < kTSS; ++i)
            d->GetTextureStageState(0, kSavedStage0[i], &m_saved.tss[i]);
        d->GetTextureStageState(1, D3DTSS_COLOROP, &m_saved.stage1ColorOp);
        d->GetTextureStageState(1, D3DTSS_ALPHAOP, &m_saved.stage1AlphaOp);
        for (int i = 0; i < kSamp; ++i)
            d->GetSamplerState(0, kSavedSampler0[i], &m_saved.samp[i]);
        // Null beforehand, so a failed GetTexture leaves nothing for Restore to release.
        m_saved.texture = nullptr;
        // GetTexture adds a reference, which keeps the caller's texture alive while sprites
        // replace it on stage 0.
        d->GetTexture(0, &m_saved.texture);
        d->GetFVF(&m_saved.fvf);
        d->GetTransform(D3DTS_WORLD, &m_saved.world);
    }

    void Restore()
    {
        IDirect3DDevice9* d = m_device;
        for (int i = 0; i < kRS; ++i)
            d->SetRenderState(kSavedRenderStates[i], m_saved.rs[i]);
        for (int i = 0; i < kTSS; ++i)
            d->SetTextureStageState(0, kSavedStage0[i], m_saved.tss[i]);
        d->SetTextureStageState(1, D3DTSS_COLOROP, m_saved.stage1ColorOp);
        d->SetTextureStageState(1, D3DTSS_ALPHAOP, m_saved.stage1AlphaOp);
        for (int i = 0; i < kSamp; ++i)
            d->SetSamplerState(0, kSavedSampler0[i], m_saved.samp[i]);
        // Set before the release below, so the device has its own reference by the time ours goes.
        d->SetTexture(0, m_saved.texture);
        if (m_saved.texture)
            m_saved.texture->Release();
        m_saved.texture = nullptr;
        d->SetFVF(m_saved.fvf);
        d->SetTransform(D3DTS_WORLD, &m_saved.world);
    }

    // The depth states are the caller's: billboards are depth-tested
    // against the world.
    void SetSpriteStates()
    {
        IDirect3DDevice9* d = m_device;
        // Leaves render, stage and sampler states to the caller. DrawQueue still sets the vertex
        // format, the texture and, in object space, the world transform.
        if (m_flags & D3DXSPRITE_DONOTMODIFY_RENDERSTATE)
            return;
        if (m_flags & D3DXSPRITE_ALPHABLEND)
        {
            d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
            d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
            d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
            d->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
            d->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
            // Pixels with a final alpha of 0 are rejected, so the transparent parts of a sprite
            // write no depth either.
            d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
            d->SetRenderState(D3DRS_ALPHAREF, 0);
        }
        else
        {
            d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
            d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        }
        // A transform with a negative scale mirrors the quad and reverses its winding; with
        // culling on it could vanish.
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        // The vertices have no normals; their colour is used as it is.
        d->SetRenderState(D3DRS_LIGHTING, FALSE);
        d->SetRenderState(D3DRS_FOGENABLE, FALSE);
        d->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
        d->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
        d->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
        d->SetRenderState(D3DRS_STENCILENABLE, FALSE);
        d->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
        d->SetRenderState(D3DRS_COLORVERTEX, TRUE);
        // Texel times vertex colour, for alpha too: opaque white shows the texture unchanged, and
        // 0x80FFFFFF draws it at about half its alpha.
        d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
        d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        // Linear filtering at the texture's border would otherwise blend in texels from the
        // opposite edge.
        d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        d->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
    }

    // Sorts the queue as the flags ask, sets the states, draws and empties the queue. An empty
    // queue returns before any device state is touched. Sorting by texture compares addresses,
    // which only serves to bring equal textures together.
    HRESULT DrawQueue()
    {
        if (m_queue.empty())
            return D3D_OK;
        // Stable: sprites at one depth keep the order they were drawn in.
        if (m_flags & D3DXSPRITE_SORT_DEPTH_BACKTOFRONT)
            std::stable_sort(m_queue.begin(), m_queue.end(),
                             [](const Quad& a, const Quad& b) { return a.depth > b.depth; });
        else if (m_flags & D3DXSPRITE_SORT_DEPTH_FRONTTOBACK)
            std::stable_sort(m_queue.begin(), m_queue.end(),
                             [](const Quad& a, const Quad& b) { return a.depth < b.depth; });
        else if (m_flags & D3DXSPRITE_SORT_TEXTURE)
            std::stable_sort(m_queue.begin(), m_queue.end(),
                             [](const Quad& a, const Quad& b) { return a.texture < b.texture; });

        SetSpriteStates();
        const bool world = (m_flags & D3DXSPRITE_OBJECTSPACE) != 0;
        if (world)
        {
            // The corners are already in world space, so the device must not apply a world matrix
            // again. View and projection are the ones set on the device; m_view serves only the
            // billboard axes and the depth.
            D3DXMATRIX identity;
            D3DXMatrixIdentity(&identity);
            m_device->SetTransform(D3DTS_WORLD, &identity);
        }
        m_device->SetFVF(world ? kWorldFvf : kScreenFvf);

        // Two triangles sharing the diagonal from top-right to bottom-left, both wound the same
        // way.
        static const int kOrder[6] = {0, 1, 2, 1, 3, 2};
        HRESULT result = D3D_OK;
        size_t i = 0;
        while (i < m_queue.size())
        {
            size_t j = i;
            // Takes in the neighbouring quads that share a texture, to draw them in one call.
            // Textures A, A, B, A take three calls, or two once sorted by texture.
            while (j < m_queue.size() && m_queue[j].texture == m_queue[i].texture)
                ++j;
            m_device->SetTexture(0, m_queue[i].texture);
            HRESULT hr;
            if (world)
            {
                // Clearing keeps the vector's capacity, so later batches rarely allocate.
                m_world_vertices.clear();
                for (size_t k = i; k < j; ++k)
                    for (int v : kOrder)
                        m_world_vertices.push_back({m_queue[k].corner[v][0], m_queue[k].corner[v][1],
                                                    m_queue[k].corner[v][2], m_queue[k].colour, m_queue[k].uv[v][0],
                                                    m_queue[k].uv[v][1]});
                // Two triangles per quad: a run of 3 quads is 6 triangles from 18 vertices.
                hr = m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>((j - i) * 2),
                                               m_world_vertices.data(), sizeof(WorldVertex));
            }
            else
            {
                // The vertices pushed here get an rhw of 1, so texture coordinates are
                // interpolated without perspective.
                m_screen_vertices.clear();
                for (size_t k = i; k < j; ++k)
                    for (int v : kOrder)
                        m_screen_vertices.push_back({m_queue[k].corner[v][0], m_queue[k].corner[v][1],
                                                     m_queue[k].corner[v][2], 1.0f, m_queue[k].colour,
                                                     m_queue[k].uv[v][0], m_queue[k].uv[v][1]});
                hr = m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>((j - i) * 2),
                                               m_screen_vertices.data(), sizeof(ScreenVertex));
            }
            // The first error is kept for the caller while the remaining batches are still tried.
            if (FAILED(hr) && SUCCEEDED(result))
                result = hr;
            i = j;
        }
        // Emptied after a failure too, so the next flush does not draw these quads again.
        ClearQueue();
        return result;
    }

    // Gives back the one reference Draw took for each quad; a texture queued three times is
    // released three times.
    void ClearQueue()
    {
        for (Quad& q : m_queue)
            q.texture->Release();
        m_queue.clear();
    }

    IDirect3DDevice9* m_device;
    D3DXMATRIX m_transform, m_world, m_view;
    bool m_begun = false;
    DWORD m_flags = 0;
    SavedState m_saved;
    std::vector<Quad> m_queue;
    // Scratch space for DrawQueue, refilled for each batch; kept as members to reuse their memory.
    std::vector<ScreenVertex> m_screen_vertices;
    std::vector<WorldVertex> m_world_vertices;
};

} // namespace

HRESULT D3DXCreateSprite(LPDIRECT3DDEVICE9 pDevice, LPD3DXSPRITE* ppSprite)
{
    if (!ppSprite)
        return D3DERR_INVALIDCALL;
    *ppSprite = nullptr;
    // The output is already null here, so a missing device leaves the caller with a null sprite.
    if (!pDevice)
        return D3DERR_INVALIDCALL;
    *ppSprite = new CSprite9(pDevice);
    return D3D_OK;
}
