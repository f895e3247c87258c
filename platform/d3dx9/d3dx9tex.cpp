/*
 * Loads a picture file into a Direct3D 9 texture: the decoded BGRA pixels are colour-keyed,
 * resampled into the locked top level, and each further level is averaged from the one above while
 * that one is still locked. One program-wide record remembers the arguments and file stamp behind
 * each managed texture, and an object in the texture's private data erases its entry when the
 * texture dies. While a keep is on, extra references hold the textures recorded when it began, and
 * a load first looks among them for a match that its owner has released.
 */
#include "d3dx9tex.h"

#include "internal/image_decode.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace
{

struct Pixels
{
    UINT width = 0;
    UINT height = 0;
    std::vector<uint8_t> bgra; // rows top first
};

UINT RoundUpToPowerOfTwo(UINT v)
{
    // The second test stops the doubling at 2^31, where one more shift would wrap p to 0 and the
    // loop would never end. 0 and 1 give 1, 512 stays 512, 640 gives 1024.
    UINT p = 1;
    while (p < v && p < 0x80000000u)
        p <<= 1;
    return p;
}

enum class FilterKind
{
    None,
    Point,
    Smooth,
    Invalid
};

FilterKind FilterOf(DWORD filter, FilterKind fallback)
{
    // Tested before the mask, because the low byte of D3DX_DEFAULT matches no case below and would
    // end as Invalid. A low byte of 0 is Invalid too.
    if (filter == D3DX_DEFAULT)
        return fallback;
    switch (filter & 0xFF)
    {
    case D3DX_FILTER_NONE: return FilterKind::None;
    case D3DX_FILTER_POINT: return FilterKind::Point;
    case D3DX_FILTER_LINEAR:
    case D3DX_FILTER_TRIANGLE:
    case D3DX_FILTER_BOX: return FilterKind::Smooth;
    default: return FilterKind::Invalid;
    }
}

struct Tap
{
    UINT index;
    float weight;
};

// Source taps for each destination column (or row). The smooth filter is a
// tent as wide as the scale factor, so it interpolates when stretching and
// averages when shrinking; edges clamp.
std::vector<std::vector<Tap>> TapsFor(UINT from, UINT to, FilterKind filter)
{
    // from must be at least 1, or from - 1 below wraps.
    std::vector<std::vector<Tap>> taps(to);
    const double scale = static_cast<double>(from) / to;
    for (UINT x = 0; x < to; ++x)
    {
        if (filter == FilterKind::Point)
        {
            // Takes the source texel under the centre of the destination one: from 4 to 2, x = 0
            // and 1 pick texels 1 and 3.
            const UINT i = std::min<UINT>(static_cast<UINT>((x + 0.5) * scale), from - 1);
            taps[x].push_back({i, 1.0f});
            continue;
        }
        // Works in source indices where texel i has its centre at i. From 4 to 2, x = 0 has centre
        // 0.5 and radius 2, so i runs from -1 to 2 with weights 0.25, 0.75, 0.75, 0.25, which
        // become 0.125, 0.375, 0.375, 0.125 after the division by their sum.
        const double centre = (x + 0.5) * scale - 0.5;
        const double radius = std::max(1.0, scale);
        const long first = static_cast<long>(std::floor(centre - radius)) + 1;
        const long last = static_cast<long>(std::floor(centre + radius));
        double total = 0.0;
        std::vector<Tap>& list = taps[x];
        for (long i = first; i <= last; ++i)
        {
            const double w = 1.0 - std::fabs(i - centre) / radius;
            if (w <= 0.0)
                continue;
            // An index outside the picture repeats the edge texel, so one index can stand in a
            // list twice; the two weights simply add up.
            const UINT clamped = static_cast<UINT>(std::clamp<long>(i, 0, static_cast<long>(from) - 1));
            list.push_back({clamped, static_cast<float>(w)});
            // Clamped taps count in the sum as well, so the weights of each list add up to 1 at
            // the edges too and a flat colour stays as it was.
            total += w;
        }
        if (list.empty())
            list.push_back({std::min<UINT>(static_cast<UINT>(std::max(0.0, centre + 0.5)), from - 1), 1.0f});
        else
            for (Tap& t : list)
                t.weight = static_cast<float>(t.weight / total);
    }
    return taps;
}

// Rounds half away from zero, as lround does, without its cost per channel.
uint8_t ToByte(float v)
{
    // Written as a negation so that a NaN also gives 0.
    if (!(v > 0.0f))
        return 0;
    if (v >= 255.0f)
        return 255;
    // The sum is made in double: in float, 0.49999997 + 0.5 rounds to 1.0 and would give 1 instead
    // of 0. Since v is below 255, the result fits a byte.
    return static_cast<uint8_t>(static_cast<double>(v) + 0.5);
}

// The taps of every destination column (or row) in one array.
struct TapTable
{
    std::vector<size_t> first; // taps of x: [first[x], first[x + 1])
    std::vector<Tap> taps;
};

TapTable FlatTaps(UINT from, UINT to, FilterKind filter)
{
    TapTable table;
    table.first.reserve(to + 1);
    for (const std::vector<Tap>& list : TapsFor(from, to, filter))
    {
        table.first.push_back(table.taps.size());
        table.taps.insert(table.taps.end(), list.begin(), list.end());
    }
    // The closing entry ends the last column's range; without it first[x + 1] would read past the
    // array for x = to - 1.
    table.first.push_back(table.taps.size());
    return table;
}

// Rows of BGRA bytes somewhere (a locked texture level), top first.
struct Target
{
    // Borrowed memory, valid only while the level it points into stays locked. The pitch is in
    // bytes and may exceed width * 4, which is why pictures are copied row by row.
    uint8_t* data;
    size_t pitch;
    UINT width, height;
    uint8_t* Row(UINT y) const { return data + static_cast<size_t>(y) * pitch; }
};

// The picture at the target's size, written straight into the target.
void ResampleInto(const Pixels& src, FilterKind filter, const Target& out)
{
    const UINT width = out.width, height = out.height;
    // With equal sizes no filter changes anything, so the rows are copied as they are.
    if (src.width == width && src.height == height)
    {
        for (UINT y = 0; y < height; ++y)
            std::memcpy(out.Row(y), &src.bgra[static_cast<size_t>(y) * width * 4], static_cast<size_t>(width) * 4);
        return;
    }
    if (filter == FilterKind::None)
    {
        // No scaling: the picture at the top left, the rest transparent black.
        const UINT w = std::min(width, src.width), h = std::min(height, src.height);
        for (UINT y = 0; y < height; ++y)
        {
            // The whole row is cleared before the picture's part is laid over it. A 100 x 50
            // picture in a 128 x 64 level leaves columns 100 to 127 and rows 50 to 63 zero; a
            // picture larger than the level is cut off.
            std::memset(out.Row(y), 0, static_cast<size_t>(width) * 4);
            if (y < h)
                std::memcpy(out.Row(y), &src.bgra[static_cast<size_t>(y) * src.width * 4], static_cast<size_t>(w) * 4);
        }
        return;
    }
    const TapTable columns = FlatTaps(src.width, width, filter);
    const TapTable rows = FlatTaps(src.height, height, filter);
    // Each source row is filtered across once, when a destination row first
    // needs it, and dropped once no later row can: the rows' taps only move
    // down, so a few rows are held at a time, not the whole picture.
    const size_t rowFloats = static_cast<size_t>(width) * 4;
    // One slot for each source row. An empty slot means not filtered yet or already dropped, which
    // works as a mark because a filtered row is never empty.
    std::vector<std::vector<float>> across(src.height);
    std::vector<std::vector<float>> spare;
    UINT lowestHeld = 0;
    // The returned pointer stays good for the current destination row: across is never resized,
    // and a row is dropped only before the filtering of a later destination row begins.
    auto filterRow = [&](UINT sy) -> const float* {
        std::vector<float>& row = across[sy];
        if (!row.empty())
            return row.data();
        if (!spare.empty())
        {
            row.swap(spare.back());
            spare.pop_back();
        }
        // A recycled buffer still holds an older row's sums, and the loop below adds into it, so
        // it has to be zeroed.
        row.assign(rowFloats, 0.0f);
        const uint8_t* line = &src.bgra[static_cast<size_t>(sy) * src.width * 4];
        for (UINT x = 0; x < width; ++x)
        {
            float* q = &row[static_cast<size_t>(x) * 4];
            for (size_t k = columns.first[x]; k < columns.first[x + 1]; ++k)
            {
                const Tap& t = columns.taps[k];
                const uint8_t* p = &line[static_cast<size_t>(t.index) * 4];
                for (int c = 0; c < 4; ++c)
                    q[c] += p[c] * t.weight;
            }
        }
        return row.data();
    };
    std::vector<const float*> lines;
    for (UINT y = 0; y < height; ++y)
    {
        const size_t begin = rows.first[y], end = rows.first[y + 1];
        UINT lowest = src.height;
        for (size_t k = begin; k < end; ++k)
            lowest = std::min(lowest, rows.taps[k].index);
        // Dropping comes before filtering so that the buffers freed here serve the rows about to
        // be filtered. From 4 rows to 2, y = 0 uses rows 0 to 2 and y = 1 uses rows 1 to 3: row 0
        // is dropped first and its buffer then takes row 3.
        for (; lowestHeld < lowest && lowestHeld < src.height; ++lowestHeld)
            if (!across[lowestHeld].empty())
            {
                spare.push_back(std::move(across[lowestHeld]));
                across[lowestHeld].clear();
            }
        // lines[k - begin] belongs to rows.taps[k]. A row that edge clamping lists twice is
        // filtered once and its pointer is stored twice.
        lines.clear();
        for (size_t k = begin; k < end; ++k)
            lines.push_back(filterRow(rows.taps[k].index));
        uint8_t* q = out.Row(y);
        for (UINT x = 0; x < width; ++x)
        {
            // The sums stay in float through both passes and are rounded once, at the very end.
            float sum[4] = {0, 0, 0, 0};
            for (size_t k = begin; k < end; ++k)
            {
                const float* p = lines[k - begin] + static_cast<size_t>(x) * 4;
                const float w = rows.taps[k].weight;
                for (int c = 0; c < 4; ++c)
                    sum[c] += p[c] * w;
            }
            for (int c = 0; c < 4; ++c)
                q[static_cast<size_t>(x) * 4 + c] = ToByte(sum[c]);
        }
    }
}

// The next mip level: each texel the average of the 2 x 2 (or 2 x 1) block
// above it, or its top-left texel with the point filter.
void HalfSizeInto(const Target& src, FilterKind filter, const Target& out)
{
    // A side that is already 1 stays 1 and is read with step 1: 4 x 1 becomes 2 x 1 from blocks of
    // two texels. With an odd side the last column or row is not read: 5 becomes 2, made from
    // texels 0 to 3.
    const UINT sx = src.width > 1 ? 2 : 1, sy = src.height > 1 ? 2 : 1;
    for (UINT y = 0; y < out.height; ++y)
        for (UINT x = 0; x < out.width; ++x)
        {
            uint8_t* q = out.Row(y) + static_cast<size_t>(x) * 4;
            // FilterKind::None takes the top-left texel as well, just as Point does.
            if (filter != FilterKind::Smooth)
            {
                std::memcpy(q, src.Row(y * sy) + static_cast<size_t>(x * sx) * 4, 4);
                continue;
            }
            for (int c = 0; c < 4; ++c)
            {
                UINT sum = 0;
                for (UINT j = 0; j < sy; ++j)
                    for (UINT i = 0; i < sx; ++i)
                        sum += src.Row(y * sy + j)[static_cast<size_t>(x * sx + i) * 4 + c];
                const UINT n = sx * sy;
                // Adding n / 2 rounds to nearest: a sum of 7 over 4 texels gives (7 + 2) / 4 = 2,
                // where plain division gives 1.
                q[c] = static_cast<uint8_t>((sum + n / 2) / n);
            }
        }
}

// Expects a picture that has already been decoded. The decoder accepts only BMP, PNG and JPEG, so
// whatever is neither of the first two can be reported as JPEG.
void Describe(const uint8_t* head, size_t n, const ivimage::Image& image, D3DXIMAGE_INFO* info)
{
    *info = D3DXIMAGE_INFO{};
    info->Width = static_cast<UINT>(image.width);
    info->Height = static_cast<UINT>(image.height);
    info->Depth = 1;
    info->MipLevels = 1;
    info->ResourceType = D3DRTYPE_TEXTURE;
    info->Format = image.hasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    if (n >= 2 && head[0] == 'B' && head[1] == 'M')
    {
        info->ImageFileFormat = D3DXIFF_BMP;
        // Bytes 28 and 29 are the little-endian bit count of a BMP with a 40-byte header: 0x18
        // 0x00 reads as 24.
        if (n >= 30 && (head[28] | (head[29] << 8)) == 24)
            info->Format = D3DFMT_R8G8B8;
    }
    else if (n >= 4 && head[0] == 0x89 && head[1] == 'P' && head[2] == 'N' && head[3] == 'G')
        info->ImageFileFormat = D3DXIFF_PNG;
    else
        info->ImageFileFormat = D3DXIFF_JPG;
}

// Each level is made in its locked memory, from the picture or from the level
// above, so that no other copy of a level is held on the way: loading a large
// texture costs its picture and one level more, not three of them.
HRESULT Upload(IDirect3DTexture9* texture, Pixels source, UINT levels, FilterKind imageFilter, FilterKind mipFilter)
{
    // Between iterations the level described by above is still locked, since the next level is
    // read from it. Every way out has to unlock it.
    Target above{};
    UINT w = 0, h = 0;
    for (UINT i = 0; i < levels; ++i)
    {
        D3DSURFACE_DESC desc{};
        HRESULT hr = texture->GetLevelDesc(i, &desc);
        // HalfSizeInto reads up to two texels along each side for every one it writes, so a level
        // larger than half the one above would make it read outside the locked memory. After 256 x
        // 1 the next level has to be 128 x 1.
        if (SUCCEEDED(hr) && i > 0 && (desc.Width != std::max(1u, w / 2) || desc.Height != std::max(1u, h / 2)))
            hr = D3DERR_INVALIDCALL;
        D3DLOCKED_RECT locked{};
        if (SUCCEEDED(hr))
            hr = texture->LockRect(i, &locked, nullptr, 0);
        // Rows are written width * 4 bytes long, so a shorter pitch would run them into each
        // other. The comparison is signed, so a negative pitch is refused too.
        if (SUCCEEDED(hr) && (!locked.pBits || locked.Pitch < static_cast<INT>(desc.Width * 4)))
        {
            texture->UnlockRect(i);
            hr = D3DERR_INVALIDCALL;
        }
        if (FAILED(hr))
        {
            if (i > 0)
                texture->UnlockRect(i - 1);
            return hr;
        }
        const Target level{static_cast<uint8_t*>(locked.pBits), static_cast<size_t>(locked.Pitch), desc.Width,
                           desc.Height};
        if (i == 0)
        {
            ResampleInto(source, imageFilter, level);
            // Swapping with an empty vector gives the memory back now; clear() would keep it
            // allocated while the remaining levels are made.
            std::vector<uint8_t>().swap(source.bgra);
        }
        else
        {
            HalfSizeInto(above, mipFilter, level);
            hr = texture->UnlockRect(i - 1);
            if (FAILED(hr))
            {
                texture->UnlockRect(i);
                return hr;
            }
        }
        above = level;
        w = desc.Width;
        h = desc.Height;
    }
    // The loop leaves the last level locked, and its unlock decides the final result.
    return levels > 0 ? texture->UnlockRect(levels - 1) : D3D_OK;
}

// Every live managed texture made from a file, by what made it. An entry
// ends with its texture (a watcher in the texture's private data), so none
// is held here except during a keep.
struct Made
{
    IDirect3DDevice9* device;
    std::string path;
    // Size and modification time stand for the file's contents: if either differs, the entry does
    // not match.
    off_t size;
    timespec mtime;
    // The arguments as the caller passed them, not the sizes worked out from them. D3DX_DEFAULT
    // and the explicit size it leads to therefore count as different loads.
    UINT width, height, mipLevels;
    DWORD usage, filter, mipFilter;
    D3DCOLOR colorKey;
    D3DXIMAGE_INFO info;
    // Not a counted reference. It stays valid because the entry is erased when the texture ends.
    IDirect3DTexture9* texture;
};

struct MadeTextures
{
    // Keyed by a running number rather than by the texture's address, which a later texture may be
    // given again.
    std::map<uint64_t, Made> made;
    uint64_t next = 0;
    bool keep = false;
    std::vector<IDirect3DTexture9*> held; // the keep's references
};

// Never destroyed: a texture released during exit still finds it.
MadeTextures& Textures()
{
    static MadeTextures* s = new MadeTextures;
    return *s;
}

class Watcher : public CRefCounted<IUnknown>
{
public:
    explicit Watcher(uint64_t id) : id_(id) {}
    // Runs when the texture drops its private data on destruction. Erasing an id that is no longer
    // in the map does nothing.
    ~Watcher() { Textures().made.erase(id_); }

private:
    uint64_t id_;
};

constexpr GUID kMadeFromFile = {0x6c0d3a41, 0x91e2, 0x4b7f, {0xa5, 0x3e, 0x17, 0x42, 0xd8, 0x0c, 0x5b, 0x9e}};

bool SameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

void D3DXKeepReleasedTextures(BOOL bKeep)
{
    MadeTextures& t = Textures();
    // References are taken only when the keep turns on. A second TRUE would otherwise add another
    // one to each texture, and none would ever get down to the count of 1 that a reload looks for.
    // Textures made during the keep are not added to held.
    if (bKeep && !t.keep)
        for (auto& [id, m] : t.made)
        {
            m.texture->AddRef();
            t.held.push_back(m.texture);
        }
    t.keep = bKeep != FALSE;
    if (bKeep)
        return;
    // Releasing one may end it and its entry: not while walking the map.
    std::vector<IDirect3DTexture9*> held;
    held.swap(t.held);
    for (IDirect3DTexture9* texture : held)
        texture->Release();
}

HRESULT D3DXCreateTextureFromFileA(LPDIRECT3DDEVICE9 pDevice, LPCSTR pSrcFile, LPDIRECT3DTEXTURE9* ppTexture)
{
    return D3DXCreateTextureFromFileExA(pDevice, pSrcFile, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN,
                                        D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, ppTexture);
}

HRESULT D3DXCreateTextureFromFileExA(LPDIRECT3DDEVICE9 pDevice, LPCSTR pSrcFile, UINT Width, UINT Height,
                                     UINT MipLevels, DWORD Usage, D3DFORMAT /*Format*/, D3DPOOL Pool, DWORD Filter,
                                     DWORD MipFilter, D3DCOLOR ColorKey, D3DXIMAGE_INFO* pSrcInfo,
                                     PALETTEENTRY* /*pPalette*/, LPDIRECT3DTEXTURE9* ppTexture)
{
    if (ppTexture)
        *ppTexture = nullptr;
    if (!pDevice || !pSrcFile || !ppTexture)
        return D3DERR_INVALIDCALL;
    const FilterKind imageFilter = FilterOf(Filter, FilterKind::Smooth);
    const FilterKind mipFilter = FilterOf(MipFilter, FilterKind::Smooth);
    if (imageFilter == FilterKind::Invalid || mipFilter == FilterKind::Invalid)
        return D3DERR_INVALIDCALL;

    // Long enough for Describe, which looks no further than byte 29.
    uint8_t head[32] = {};
    size_t headBytes = 0;
    struct stat st
    {};
    bool fromFile = false;
    {
        FILE* f = CrtOpenFile(pSrcFile, "rb");
        if (!f)
            return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        headBytes = std::fread(head, 1, sizeof head, f);
        // The stamp is taken before the decoder reads the file. If the file is rewritten in
        // between, its new time no longer equals the recorded one and the next load decodes it
        // again.
        fromFile = Pool == D3DPOOL_MANAGED && fstat(fileno(f), &st) == 0;
        std::fclose(f);
    }
    // A file changed since is loaded afresh.
    MadeTextures& made = Textures();
    if (made.keep && fromFile)
        for (auto it = made.held.begin(); it != made.held.end(); ++it)
        {
            IDirect3DTexture9* texture = *it;
            // AddRef followed by Release is how the count is read: Release returns what remains,
            // and 1 means that only the keep's reference is left.
            texture->AddRef();
            if (texture->Release() != 1)
                continue; // its owner still has it
            // Finds the entry of this texture and compares everything that shapes the result.
            // Format is left out because it has no effect, and Pool because fromFile already
            // implies the managed one.
            for (const auto& [id, m] : made.made)
                if (m.texture == texture && m.device == pDevice && m.path == pSrcFile && m.size == st.st_size &&
                    SameTime(m.mtime, st.st_mtim) && m.width == Width && m.height == Height &&
                    m.mipLevels == MipLevels && m.usage == Usage && m.filter == Filter && m.mipFilter == MipFilter &&
                    m.colorKey == ColorKey)
                {
                    if (pSrcInfo)
                        *pSrcInfo = m.info;
                    // This invalidates the iterator, so the function has to return without going
                    // on with the loop.
                    made.held.erase(it); // the keep's reference becomes the caller's
                    *ppTexture = texture;
                    return D3D_OK;
                }
        }
    ivimage::Image image;
    if (!ivimage::DecodeImageFile(pSrcFile, &image) || image.width <= 0 || image.height <= 0)
        return D3DXERR_INVALIDDATA;
    D3DXIMAGE_INFO info{};
    Describe(head, headBytes, image, &info);
    if (pSrcInfo)
        *pSrcInfo = info;

    Pixels source;
    source.width = static_cast<UINT>(image.width);
    source.height = static_cast<UINT>(image.height);
    source.bgra = std::move(image.bgra);
    if (ColorKey != 0)
    {
        for (size_t i = 0; i + 4 <= source.bgra.size(); i += 4)
        {
            DWORD argb;
            // The bytes B, G, R, A read as a little-endian DWORD give 0xAARRGGBB. The alpha has to
            // match too: key 0xFFFF00FF hits opaque magenta and leaves half-transparent magenta
            // alone.
            std::memcpy(&argb, &source.bgra[i], 4);
            if (argb == ColorKey)
                std::memset(&source.bgra[i], 0, 4);
        }
    }

    const UINT width = (Width == 0 || Width == D3DX_DEFAULT) ? RoundUpToPowerOfTwo(source.width) : Width;
    const UINT height = (Height == 0 || Height == D3DX_DEFAULT) ? RoundUpToPowerOfTwo(source.height) : Height;
    // Counts the halvings of the longer side down to 1: 256 x 64 gives 9 levels. A larger
    // MipLevels is cut to this.
    UINT fullChain = 1;
    for (UINT side = std::max(width, height); side > 1; side /= 2)
        ++fullChain;
    const UINT levels = (MipLevels == 0 || MipLevels == D3DX_DEFAULT) ? fullChain : std::min(MipLevels, fullChain);

    IDirect3DTexture9* texture = nullptr;
    HRESULT hr = pDevice->CreateTexture(width, height, levels, Usage, D3DFMT_A8R8G8B8, Pool, &texture, nullptr);
    // A call that reports success without giving a texture is turned into E_FAIL, so D3D_OK always
    // comes with a texture.
    if (FAILED(hr) || !texture)
        return FAILED(hr) ? hr : E_FAIL;
    hr = Upload(texture, std::move(source), levels, imageFilter, mipFilter);
    if (FAILED(hr))
    {
        texture->Release();
        return hr;
    }
    if (fromFile)
    {
        const uint64_t id = made.next++;
        IUnknown* watcher = new Watcher(id);
        made.made[id] = Made{pDevice, pSrcFile, st.st_size, st.st_mtim, Width, Height, MipLevels,
                             Usage,   Filter,   MipFilter,  ColorKey,   info,  texture};
        // With D3DSPD_IUNKNOWN the texture takes its own reference to the watcher and releases it
        // when it is destroyed. If attaching fails, nothing would ever erase the entry, so it goes
        // at once; the load still succeeds, but the texture cannot be kept.
        if (FAILED(texture->SetPrivateData(kMadeFromFile, &watcher, sizeof watcher, D3DSPD_IUNKNOWN)))
            made.made.erase(id);
        // Gives up the creator's reference, leaving the texture as the watcher's only owner, or
        // ending the watcher here if it was not attached.
        watcher->Release();
    }
    *ppTexture = texture;
    return D3D_OK;
}
