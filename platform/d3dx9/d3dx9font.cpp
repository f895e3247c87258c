// ID3DXFont: one face at one GDI size, its glyphs rendered once into a
// texture, laid out as DrawText lays out and drawn through a sprite.
#include "../text/text_raster.h"
#include "d3dx9core.h"
#include "d3dx9math.h"
#include "d3dx9text_layout.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// Renders the glyphs of one font face into a texture once, at creation, and then draws a string as
// one textured quad per visible glyph. Init has to succeed before any drawing: it builds the
// atlas, creates a private sprite and uploads the pixels. A draw lays the string out into lines,
// walks a pen along them and queues quads in the caller's sprite or, without one, in the private
// sprite inside a batch of its own.
class CFont9 final : public CRefCounted<ID3DXFont>
{
public:
    CFont9(IDirect3DDevice9* device, const D3DXFONT_DESCA& desc) : m_device(device), m_desc(desc)
    {
        m_device->AddRef();
    }
    // The sprite and texture are null if Init stopped early. The device is released last, after
    // the objects made from it.
    ~CFont9() override
    {
        if (m_sprite)
            m_sprite->Release();
        if (m_texture)
            m_texture->Release();
        m_device->Release();
    }

    HRESULT Init()
    {
        const bool bold = m_desc.Weight >= 600;
        const bool italic = m_desc.Italic != FALSE;
        // A negative height is the em itself, so -24 gives 24. A positive one serves as a first
        // guess, and 0 becomes 16.
        int em = m_desc.Height < 0 ? -m_desc.Height : (m_desc.Height > 0 ? m_desc.Height : 16);
        if (!BuildAtlas(em, bold, italic))
            return E_FAIL;
        // With height 20, if an em of 20 gives lines of 25, MulDiv(20, 20, 25) gives 16 and the
        // atlas is rebuilt at that em. There is no third pass, so rounding may leave a small
        // difference.
        if (m_desc.Height > 0 && m_atlas.LineHeight() > 0 && m_atlas.LineHeight() != m_desc.Height)
        {
            // A positive height is the cell; find the em that gives that cell.
            const int scaled = MulDiv(em, m_desc.Height, m_atlas.LineHeight());
            if (scaled > 0 && !BuildAtlas(scaled, bold, italic))
                return E_FAIL;
        }
        if (FAILED(D3DXCreateSprite(m_device, &m_sprite)))
            return E_FAIL;
        const HRESULT hr = UploadAtlas();
        // The texture is managed: it keeps the coverage through a reset.
        if (SUCCEEDED(hr))
            m_atlas.DropPixels();
        return hr;
    }

    HRESULT GetDevice(IDirect3DDevice9** pp) override
    {
        if (!pp)
            return D3DERR_INVALIDCALL;
        *pp = m_device;
        m_device->AddRef();
        return D3D_OK;
    }
    HRESULT GetDescA(D3DXFONT_DESCA* p) override
    {
        if (!p)
            return D3DERR_INVALIDCALL;
        *p = m_desc;
        return D3D_OK;
    }

    INT DrawTextA(LPD3DXSPRITE sprite, LPCSTR text, INT count, RECT* rect, DWORD format, D3DCOLOR colour) override
    {
        if (!text || !rect)
            return 0;
        const int length = count < 0 ? static_cast<int>(std::strlen(text)) : count;
        ivtext::TextMetrics metrics(m_atlas);
        std::vector<ivtext::LaidLine> lines;
        const int height = ivtext::LayOutText(metrics, text, length, *rect, format, &lines);
        if (format & DT_CALCRECT)
        {
            // Measuring moves only the right and bottom edges: a left of 10 and a widest line of
            // 57 give a right of 67. It returns before a sprite is touched, so no Begin is needed.
            int widest = 0;
            for (const ivtext::LaidLine& line : lines)
                widest = line.width > widest ? line.width : widest;
            rect->right = rect->left + widest;
            rect->bottom = rect->top + height;
            return height;
        }

        ID3DXSprite* target = sprite ? sprite : m_sprite;
        if (!target)
            return 0;
        D3DXMATRIX previous, identity;
        D3DXMatrixIdentity(&identity);
        // A caller's sprite must already be between Begin and End. Its transform is saved,
        // replaced by the identity so that rect is used as it stands, and put back after the last
        // glyph.
        if (!sprite)
        {
            if (FAILED(m_sprite->Begin(D3DXSPRITE_ALPHABLEND)))
                return 0;
        }
        else
            sprite->GetTransform(&previous);
        target->SetTransform(&identity);

        const bool clip = !(format & DT_NOCLIP);
        for (const ivtext::LaidLine& line : lines)
        {
            int pen = line.x;
            const int baseline = line.y + m_atlas.Ascent();
            for (int i = line.begin; i < line.end; ++i)
            {
                // Plain char may be signed, so without the cast byte 0xE9 would look up glyph -23
                // instead of 233.
                const unsigned char c = static_cast<unsigned char>(text[i]);
                if (c == '\t')
                {
                    pen = metrics.NextTabStop(pen - line.x) + line.x;
                    continue;
                }
                const ivtext::GlyphInfo* g = m_atlas.Glyph(c);
                if (!g)
                    continue;
                if (g->width > 0 && g->height > 0)
                {
                    RECT src = {g->atlasX, g->atlasY, g->atlasX + g->width, g->atlasY + g->height};
                    LONG x = pen + g->bearingX, y = baseline - g->bearingY;
                    if (clip)
                    {
                        // Texels map one to one to pixels, so trimming the source trims the quad.
                        // With a rect left of 10, a glyph 8 wide at x 7 loses 3 columns and starts
                        // at 10.
                        if (x < rect->left)
                            src.left += rect->left - x, x = rect->left;
                        if (y < rect->top)
                            src.top += rect->top - y, y = rect->top;
                        // Taken after the left and top cuts, so these are the edges of what
                        // remains. A glyph wholly outside ends with a source width or height of
                        // zero or less and is dropped below.
                        const LONG right = x + (src.right - src.left), bottom = y + (src.bottom - src.top);
                        if (right > rect->right)
                            src.right -= right - rect->right;
                        if (bottom > rect->bottom)
                            src.bottom -= bottom - rect->bottom;
                    }
                    if (src.right > src.left && src.bottom > src.top)
                    {
                        const D3DXVECTOR3 pos(static_cast<float>(x), static_cast<float>(y), 0.0f);
                        target->Draw(m_texture, &src, nullptr, &pos, colour);
                    }
                }
                // Clipped and blank glyphs advance the pen too, so clipping never shifts the rest
                // of the line.
                pen += g->advance;
            }
        }
        if (!sprite)
            m_sprite->End();
        else
            sprite->SetTransform(&previous);
        return height;
    }

    // The atlas texture is managed and the sprite keeps no device objects:
    // both live through a reset.
    HRESULT OnLostDevice() override { return m_sprite ? m_sprite->OnLostDevice() : D3D_OK; }
    HRESULT OnResetDevice() override { return m_sprite ? m_sprite->OnResetDevice() : D3D_OK; }

private:
    // Can run twice from Init, so it starts by emptying the atlas. When the fallback face is used,
    // m_desc keeps the requested name and GetDescA reports that.
    bool BuildAtlas(int em, bool bold, bool italic)
    {
        m_atlas.Clear();
        if (m_atlas.Build(m_desc.FaceName, em, bold, italic))
            return true;
        std::fprintf(stderr, "D3DXCreateFont: no face for \"%s\", using the default face\n", m_desc.FaceName);
        return m_atlas.Build("sans-serif", em, bold, italic);
    }

    HRESULT UploadAtlas()
    {
        // A texture cannot have a zero side, so an empty atlas becomes one transparent texel.
        const int w = m_atlas.Width() > 0 ? m_atlas.Width() : 1, h = m_atlas.Height() > 0 ? m_atlas.Height() : 1;
        HRESULT hr = m_device->CreateTexture(static_cast<UINT>(w), static_cast<UINT>(h), 1, 0, D3DFMT_A8R8G8B8,
                                             D3DPOOL_MANAGED, &m_texture, nullptr);
        if (FAILED(hr))
            return hr;
        D3DLOCKED_RECT locked;
        hr = m_texture->LockRect(0, &locked, nullptr, 0);
        if (FAILED(hr))
            return hr;
        const std::vector<uint8_t>& coverage = m_atlas.Pixels();
        for (int y = 0; y < h; ++y)
        {
            // Pitch is in bytes and can be larger than w * 4, so rows are stepped on a byte
            // pointer.
            DWORD* row = reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch);
            for (int x = 0; x < w; ++x)
            {
                const size_t i = static_cast<size_t>(y) * m_atlas.Width() + x;
                const DWORD a = (x < m_atlas.Width() && y < m_atlas.Height() && i < coverage.size()) ? coverage[i] : 0;
                // White with the coverage as alpha, so 0x80 becomes 0x80FFFFFF and the tint is
                // left to the draw colour.
                row[x] = (a << 24) | 0x00FFFFFF;
            }
        }
        m_texture->UnlockRect(0);
        return D3D_OK;
    }

    IDirect3DDevice9* m_device;
    D3DXFONT_DESCA m_desc;
    // Glyph positions and metrics are needed by every draw, the pixels only until UploadAtlas has
    // copied them.
    ivtext::GlyphAtlas m_atlas;
    IDirect3DTexture9* m_texture = nullptr;
    ID3DXSprite* m_sprite = nullptr;
};

} // namespace

HRESULT D3DXCreateFontA(LPDIRECT3DDEVICE9 pDevice, INT Height, UINT Width, UINT Weight, UINT MipLevels, BOOL Italic,
                        DWORD CharSet, DWORD OutputPrecision, DWORD Quality, DWORD PitchAndFamily, LPCSTR pFaceName,
                        LPD3DXFONT* ppFont)
{
    if (!ppFont)
        return D3DERR_INVALIDCALL;
    *ppFont = nullptr;
    if (!pDevice)
        return D3DERR_INVALIDCALL;
    D3DXFONT_DESCA desc = {};
    desc.Height = Height;
    desc.Width = Width;
    desc.Weight = Weight;
    desc.MipLevels = MipLevels;
    desc.Italic = Italic;
    desc.CharSet = static_cast<BYTE>(CharSet);
    desc.OutputPrecision = static_cast<BYTE>(OutputPrecision);
    desc.Quality = static_cast<BYTE>(Quality);
    desc.PitchAndFamily = static_cast<BYTE>(PitchAndFamily);
    // Names longer than 31 characters are cut to fit, with the terminator kept.
    std::snprintf(desc.FaceName, sizeof(desc.FaceName), "%s", pFaceName ? pFaceName : "");
    CFont9* font = new CFont9(pDevice, desc);
    HRESULT hr = font->Init();
    if (FAILED(hr))
    {
        font->Release();
        return hr;
    }
    *ppFont = font;
    return D3D_OK;
}
