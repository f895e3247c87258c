/*
 * Draws map tiles, sprites and text through one Direct3D 9 device. Tiles are sorted by highlight
 * into vertex-buffer buckets: LockBuckets opens them, BatchTile appends, UnlockBuckets closes and
 * RenderBuckets draws, while NoteBatchesFrom and HoldsBatchesFor let filled buckets be drawn again
 * as long as view and highlights stay the same. Sprites go between BeginSprites and EndSprites,
 * and blended screen sprites are held until the end so that covered rows can be left out.
 * ReleaseVideoResources and AcquireVideoResources surround a device reset, and the second rebuilds
 * from the map pointer and buffer size kept between them.
 */
#include "Scene Graph/D3DRenderer.h"

#include "Scene Graph/Camera.h"
#include "Scene Graph/D3DCamera.h"
#include "Scene Graph/Render States/D3DStateAppliers.h"
#include "Scene Graph/Render States/Light.h"
#include "Scene Graph/Render States/Texture.h"
#include "Scene Graph/Spatial/Tile.h"
#include "Scene Graph/Support/ResourceManager.h"
#include "Scene Graph/Support/Sprite.h"
#include "battle/LevelMap.h"
#include "core/CMyD3DApplication.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// This size is both the stride given to SetStreamSource and the unit in which buffer capacity is
// counted.
static_assert(sizeof(CD3DRenderer::TileVertex) == 36, "the tile format is 36 bytes");

namespace
{
// The material's diffuse colour and the stage 0 colour operation that set one bucket apart from
// the others.
struct BucketLook
{
    float r, g, b;
    D3DTEXTUREOP eOp;
};
// Indexed by bucket, in the same order as the lock flags: plain, cursor, move range, shoot range,
// area. The highlighted ones use MODULATE2X, which doubles the result, so they come out brighter
// than plain tiles.
const BucketLook s_aLooks[CD3DRenderer::BUCKET_COUNT] = {
    {1.0f, 1.0f, 1.0f, D3DTOP_MODULATE},   {1.0f, 1.0f, 1.0f, D3DTOP_MODULATE2X}, {0.2f, 0.2f, 1.0f, D3DTOP_MODULATE2X},
    {1.0f, 0.2f, 0.2f, D3DTOP_MODULATE2X}, {1.0f, 1.0f, 0.2f, D3DTOP_MODULATE2X},
};

// Each channel keeps its low eight bits and is not clamped, so 256 turns into 0. Argb(255, 128, 0,
// 255) gives 0xFFFF8000.
D3DCOLOR Argb(int iR, int iG, int iB, int iA)
{
    return (static_cast<D3DCOLOR>(iA & 0xFF) << 24) | (static_cast<D3DCOLOR>(iR & 0xFF) << 16) |
           (static_cast<D3DCOLOR>(iG & 0xFF) << 8) | static_cast<D3DCOLOR>(iB & 0xFF);
}

Color RgbOf(const D3DCOLORVALUE& c)
{
    return Color(c.r, c.g, c.b);
}
} // namespace

CD3DRenderer::CD3DRenderer()
    : m_hWnd(NULL), m_pDevice(NULL), m_pSprite(NULL), m_bScreenSpritesHeld(false), m_pMapTexture(NULL), m_pMap(NULL),
      m_uiBufferBytes(0), m_bBatchesHeld(false)
{
    for (TileBucket& kBucket : m_aBuckets)
        kBucket = TileBucket{0, NULL, NULL};
    for (RenderState*& pkState : m_apMapStates)
        pkState = NULL;
}

CD3DRenderer::~CD3DRenderer()
{
    ReleaseVideoResources();
    for (RenderState*& pkState : m_apMapStates)
        pkState = NULL;
}

// The device pointer is borrowed: no reference is added here and none is released in this class.
HRESULT CD3DRenderer::CreateDeviceResources(HWND hWnd, IDirect3DDevice9* pDevice)
{
    m_hWnd = hWnd;
    m_pDevice = pDevice;
    m_bReady = true;
    return ApplyDefaultStates();
}

HRESULT CD3DRenderer::AcquireVideoResources(int iWidth, int iHeight)
{
    m_iWidth = iWidth;
    m_iHeight = iHeight;
    m_bReady = true;
    ApplyDefaultStates();
    // After a reset the states and buffers of the loaded map are made again. The states must exist
    // before ApplyStates is given the array.
    if (m_pMap != NULL)
    {
        BuildMapStates(m_pMap);
        if (m_uiBufferBytes != 0)
        {
            CreateBucketBuffers(m_uiBufferBytes);
            ApplyStates(m_apMapStates);
        }
    }
    // An existing sprite object is kept, so calling this twice without a release does not make a
    // second one.
    if (m_pSprite == NULL)
    {
        HRESULT hr = D3DXCreateSprite(m_pDevice, &m_pSprite);
        if (FAILED(hr))
            return hr;
    }
    // Only a CD3DCamera can take the screen size; a camera of another kind, or none, is left
    // alone.
    CD3DCamera* pCamera = dynamic_cast<CD3DCamera*>(m_pCamera);
    if (pCamera != NULL)
        pCamera->SetScreenSize(iWidth, iHeight);
    return S_OK;
}

// The buffers live in the default pool, which must be empty before the device can be reset. m_pMap
// and m_uiBufferBytes are left as they are, because AcquireVideoResources rebuilds from them.
HRESULT CD3DRenderer::ReleaseVideoResources()
{
    DropHeldSprites();
    ReleaseBucketBuffers();
    if (m_pSprite != NULL)
    {
        m_pSprite->Release();
        m_pSprite = NULL;
    }
    DeleteMapStates();
    return S_OK;
}

HRESULT CD3DRenderer::LoadMap(CLevelMap* pMap, int iTotalVertices)
{
    m_bBatchesHeld = false;
    // Any one bucket may have to take the whole map, so this is the size of each buffer and not of
    // all together. With 300 vertices of 36 bytes it is 10800; a count of zero or less means no
    // buffers.
    m_uiBufferBytes = iTotalVertices > 0 ? static_cast<unsigned int>(iTotalVertices) * sizeof(TileVertex) : 0;
    m_pMap = pMap;
    BuildMapStates(pMap);
    ApplyStates(m_apMapStates);
    if (m_uiBufferBytes != 0)
        CreateBucketBuffers(m_uiBufferBytes);
    return S_OK;
}

HRESULT CD3DRenderer::UnloadMap()
{
    m_bBatchesHeld = false;
    // A size of zero keeps AcquireVideoResources from making the buffers again and makes
    // LockBuckets lock nothing.
    m_uiBufferBytes = 0;
    ReleaseBucketBuffers();
    DeleteMapStates();
    return S_OK;
}

// Fills every map state slot with a fresh object owned by this renderer. Without a map the light
// and texture states are still made, but stay empty.
void CD3DRenderer::BuildMapStates(CLevelMap* pMap)
{
    // A rebuild after a reset must not leak the states it replaces.
    DeleteMapStates();
    m_apMapStates[RSTATE_Alpha] = new AlphaState;
    m_apMapStates[RSTATE_Dither] = new DitherState;
    m_apMapStates[RSTATE_Fog] = new FogState;

    LightState* pkLights = new LightState;
    if (pMap != NULL)
    {
        // The map's own count is capped so that the loop cannot run past its light array.
        const int iCount = pMap->m_iLightCount < CLevelMap::MAX_LIGHTS ? pMap->m_iLightCount : CLevelMap::MAX_LIGHTS;
        for (int i = 0; i < iCount; ++i)
        {
            const D3DLIGHT9& kSource = pMap->m_Lights[i];
            Light* pkLight = NULL;
            if (kSource.Type == D3DLIGHT_POINT)
            {
                PointLight* pkPoint = new PointLight;
                pkPoint->m_vPosition = D3DXVECTOR3(kSource.Position.x, kSource.Position.y, kSource.Position.z);
                pkPoint->m_fRange = kSource.Range;
                pkPoint->m_fConstantAttenuation = kSource.Attenuation0;
                pkPoint->m_fLinearAttenuation = kSource.Attenuation1;
                pkPoint->m_fQuadraticAttenuation = kSource.Attenuation2;
                pkLight = pkPoint;
            }
            else if (kSource.Type == D3DLIGHT_DIRECTIONAL)
            {
                DirectionalLight* pkDirectional = new DirectionalLight;
                pkDirectional->m_vDirection =
                    D3DXVECTOR3(kSource.Direction.x, kSource.Direction.y, kSource.Direction.z);
                pkLight = pkDirectional;
            }
            // Lights that are neither point nor directional have no counterpart here and are
            // skipped.
            if (pkLight == NULL)
                continue;
            pkLight->m_kDiffuse = RgbOf(kSource.Diffuse);
            pkLight->m_kAmbient = RgbOf(kSource.Ambient);
            pkLight->m_kSpecular = RgbOf(kSource.Specular);
            // MAX_LIGHTS is the result for a light that was not taken in, so it still belongs to
            // this function and is deleted.
            if (pkLights->AddLight(pkLight) == LightState::MAX_LIGHTS)
                delete pkLight;
        }
    }
    m_apMapStates[RSTATE_Light] = pkLights;
    m_apMapStates[RSTATE_Material] = new MaterialState;
    m_apMapStates[RSTATE_Shade] = new ShadeState;

    TextureState* pkTextures = new TextureState;
    if (pMap != NULL)
    {
        m_pMapTexture =
            g_pApp != NULL ? static_cast<IDirect3DTexture9*>(g_pApp->GetSprite(RESOURCE_Texture, pMap->m_szTextureFile))
                           : NULL;
        Texture* pkTexture = new Texture;
        pkTexture->SetDeviceTexture(m_pMapTexture);
        pkTextures->SetTextureAt(0, pkTexture);
    }
    m_apMapStates[RSTATE_Texture] = pkTextures;
    m_apMapStates[RSTATE_Wireframe] = new WireframeState;
    m_apMapStates[RSTATE_ZBuffer] = new ZBufferState;
}

void CD3DRenderer::DeleteMapStates()
{
    for (RenderState*& pkState : m_apMapStates)
    {
        delete pkState; // the light and texture states delete what they hold
        pkState = NULL;
    }
    // The texture is only forgotten, not released, because this class merely borrows it from the
    // application's resources.
    m_pMapTexture = NULL;
}

// Makes a buffer only where a bucket has none. An existing buffer keeps its size whatever uiSize
// says, so changing the size needs ReleaseBucketBuffers first.
void CD3DRenderer::CreateBucketBuffers(unsigned int uiSize)
{
    m_bBatchesHeld = false;
    if (m_pDevice == NULL)
        return;
    for (TileBucket& kBucket : m_aBuckets)
    {
        if (kBucket.m_pVertexBuffer == NULL)
        {
            // The dynamic usage is what permits the discard lock in LockBuckets.
            if (FAILED(m_pDevice->CreateVertexBuffer(uiSize, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, TILE_FVF,
                                                     D3DPOOL_DEFAULT, &kBucket.m_pVertexBuffer, NULL)))
                kBucket.m_pVertexBuffer = NULL;
        }
    }
}

void CD3DRenderer::ReleaseBucketBuffers()
{
    m_bBatchesHeld = false;
    for (TileBucket& kBucket : m_aBuckets)
    {
        if (kBucket.m_pVertexBuffer != NULL)
        {
            // A write pointer that is not null means the buffer is still locked, so it is unlocked
            // before its release.
            if (kBucket.m_pWrite != NULL)
                kBucket.m_pVertexBuffer->Unlock();
            kBucket.m_pVertexBuffer->Release();
        }
        kBucket = TileBucket{0, NULL, NULL};
    }
}

// Opens the plain bucket and those whose flag is set. Locking ends the life of the held batches,
// since the buffers are about to be refilled.
void CD3DRenderer::LockBuckets(bool bCursor, bool bMoveRange, bool bShootRange, bool bArea)
{
    m_bBatchesHeld = false;
    // Buckets that will not be locked this time are emptied too, or their old highlights would be
    // drawn again. One that is still locked keeps its count, because its write pointer already
    // stands behind that many triangles.
    for (TileBucket& kBucket : m_aBuckets)
        if (kBucket.m_pWrite == NULL)
            kBucket.m_uiTriangles = 0;
    if (m_uiBufferBytes == 0)
        return;
    const bool abLock[BUCKET_COUNT] = {true, bCursor, bMoveRange, bShootRange, bArea};
    for (int i = 0; i < BUCKET_COUNT; ++i)
    {
        TileBucket& kBucket = m_aBuckets[i];
        // A bucket without a buffer is skipped: its tiles are not drawn.
        if (!abLock[i] || kBucket.m_pVertexBuffer == NULL || kBucket.m_pWrite != NULL)
            continue;
        void* pData = NULL;
        // Discarding hands out fresh memory, so the device may still be reading the previous
        // contents without making this call wait.
        if (SUCCEEDED(kBucket.m_pVertexBuffer->Lock(0, 0, &pData, D3DLOCK_DISCARD)))
            kBucket.m_pWrite = static_cast<TileVertex*>(pData);
    }
}

// Takes the same flags as LockBuckets; a bucket locked then but not named now stays locked. The
// triangle counts remain for RenderBuckets.
void CD3DRenderer::UnlockBuckets(bool bCursor, bool bMoveRange, bool bShootRange, bool bArea)
{
    const bool abLock[BUCKET_COUNT] = {true, bCursor, bMoveRange, bShootRange, bArea};
    for (int i = 0; i < BUCKET_COUNT; ++i)
    {
        TileBucket& kBucket = m_aBuckets[i];
        if (!abLock[i] || kBucket.m_pWrite == NULL)
            continue;
        kBucket.m_pVertexBuffer->Unlock();
        kBucket.m_pWrite = NULL;
    }
}

// Appends the tile's vertices at the write pointer of its highlight's bucket. A highlight outside
// the known range is treated as none.
HRESULT CD3DRenderer::BatchTile(Tile* pkTile)
{
    if (pkTile == NULL)
        return S_OK;
    int iBucket = pkTile->m_eHighlight;
    if (iBucket < 0 || iBucket >= BUCKET_COUNT)
        iBucket = HIGHLIGHT_None;
    TileBucket& kBucket = m_aBuckets[iBucket];
    // An unlocked bucket (its kind was not scanned, or no buffer) drops the
    // tile rather than writing through a stale pointer.
    if (kBucket.m_pWrite == NULL)
        return S_OK;
    const int iCount = pkTile->m_uiVertexCount;
    const unsigned int uiCapacity = m_uiBufferBytes / sizeof(TileVertex);
    // The fill level is counted from triangles, so a tile's vertex count has to be three times its
    // triangle count for the check to hold. With room for 300 vertices and 98 triangles stored,
    // 294 are used: a tile of 6 vertices still fits, and the next one is dropped.
    const unsigned int uiUsed = kBucket.m_uiTriangles * 3;
    if (iCount <= 0 || uiUsed + static_cast<unsigned int>(iCount) > uiCapacity)
        return S_OK;
    TileVertex* pWrite = kBucket.m_pWrite;
    for (int i = 0; i < iCount; ++i, ++pWrite)
    {
        pWrite->m_vPosition = pkTile->m_avPosition[i];
        pWrite->m_vNormal = pkTile->m_avNormal[i];
        pWrite->m_fU = pkTile->m_avTexCoord[i].x;
        pWrite->m_fV = pkTile->m_avTexCoord[i].y;
    }
    // The advanced pointer is stored back so that the next tile continues where this one ended.
    kBucket.m_pWrite = pWrite;
    kBucket.m_uiTriangles += pkTile->m_uiNumTriangles;
    return S_OK;
}

// Draws each bucket that has triangles; the buckets should be unlocked by then. With bKeepCounts
// the counts survive and the same buffers can be drawn again, otherwise they are zeroed and the
// batches are no longer held. A failed draw returns at once and leaves the remaining buckets
// undrawn.
HRESULT CD3DRenderer::RenderBuckets(bool bKeepCounts)
{
    if (m_pDevice == NULL)
        return S_OK;
    D3DXMATRIX mIdentity;
    D3DXMatrixIdentity(&mIdentity);
    // Tile vertices are already in world space, so the world matrix must not move them.
    m_pDevice->SetTransform(D3DTS_WORLD, &mIdentity);
    m_pDevice->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
    m_pDevice->SetFVF(TILE_FVF);

    // Built once and shared by all calls; only the diffuse colour is rewritten for each bucket.
    static D3DMATERIAL9 s_kMaterial = [] {
        D3DMATERIAL9 k = D3DMATERIAL9();
        k.Ambient = {0.2f, 0.2f, 0.2f, 1.0f};
        k.Specular = {1.0f, 1.0f, 1.0f, 1.0f};
        k.Emissive = {0.0f, 0.0f, 0.0f, 1.0f};
        k.Power = 200.0f;
        return k;
    }();

    m_pDevice->SetTexture(0, m_pMapTexture);
    for (int i = 0; i < BUCKET_COUNT; ++i)
    {
        TileBucket& kBucket = m_aBuckets[i];
        if (kBucket.m_uiTriangles == 0 || kBucket.m_pVertexBuffer == NULL)
            continue;
        s_kMaterial.Diffuse = {s_aLooks[i].r, s_aLooks[i].g, s_aLooks[i].b, 1.0f};
        m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, s_aLooks[i].eOp);
        m_pDevice->SetMaterial(&s_kMaterial);
        m_pDevice->SetStreamSource(0, kBucket.m_pVertexBuffer, 0, sizeof(TileVertex));
        HRESULT hr = m_pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, kBucket.m_uiTriangles);
        if (FAILED(hr))
            return hr;
        if (!bKeepCounts)
            kBucket.m_uiTriangles = 0;
    }
    if (!bKeepCounts)
        m_bBatchesHeld = false;
    return S_OK;
}

// Records what decides the contents of the buckets: the root, the active planes and the
// highlighted tiles. A highlighted tile that is missing from rkLit is not recorded, so a change to
// it would go unnoticed.
void CD3DRenderer::DescribeBatchSource(const Spatial* pkRoot, const std::vector<Tile*>& rkLit, BatchSource* pkOut) const
{
    pkOut->m_pkRoot = pkRoot;
    pkOut->m_iPlaneMask = 0;
    // Without a camera the planes compare as zeros instead of leftovers from an earlier call.
    std::fill(std::begin(pkOut->m_afPlanes), std::end(pkOut->m_afPlanes), 0.0f);
    if (m_pCamera != NULL)
    {
        pkOut->m_iPlaneMask = m_pCamera->GetActivePlanes();
        for (int i = 0; i < Camera::CAM_FRUSTUM_PLANES; ++i)
        {
            const Plane& rkPlane = m_pCamera->GetWorldPlane(i);
            // Each plane takes four floats, the normal and then the constant, so plane 2 fills
            // entries 8 to 11.
            std::memcpy(&pkOut->m_afPlanes[4 * i], &rkPlane.GetNormal(), 3 * sizeof(float));
            pkOut->m_afPlanes[4 * i + 3] = rkPlane.GetConstant();
        }
    }
    pkOut->m_kLit.clear();
    for (const Tile* pkTile : rkLit)
        if (pkTile->m_eHighlight != HIGHLIGHT_None)
            pkOut->m_kLit.emplace_back(pkTile, pkTile->m_eHighlight);
    // Sorting makes two lists of the same tiles compare equal whatever order the caller gathered
    // them in.
    std::sort(pkOut->m_kLit.begin(), pkOut->m_kLit.end());
}

// Tells whether the buckets can be drawn again without a new scan. The flag is tested first
// because the held description means nothing once a lock or a buffer change has cleared it.
bool CD3DRenderer::HoldsBatchesFor(const Spatial* pkRoot, const std::vector<Tile*>& rkLit)
{
    if (!m_bBatchesHeld)
        return false;
    DescribeBatchSource(pkRoot, rkLit, &m_kAskedSource);
    const BatchSource& a = m_kAskedSource;
    const BatchSource& b = m_kHeldSource;
    // Bit for bit: the same planes cull the same tiles.
    return a.m_pkRoot == b.m_pkRoot && a.m_iPlaneMask == b.m_iPlaneMask &&
           std::memcmp(a.m_afPlanes, b.m_afPlanes, sizeof a.m_afPlanes) == 0 && a.m_kLit == b.m_kLit;
}

// Belongs after UnlockBuckets, with the same arguments that HoldsBatchesFor will later be asked
// about.
void CD3DRenderer::NoteBatchesFrom(const Spatial* pkRoot, const std::vector<Tile*>& rkLit)
{
    DescribeBatchSource(pkRoot, rkLit, &m_kHeldSource);
    // A bucket left locked (a failed unlock) holds no batch to keep.
    m_bBatchesHeld = true;
    for (const TileBucket& kBucket : m_aBuckets)
        if (kBucket.m_pWrite != NULL)
            m_bBatchesHeld = false;
}

HRESULT CD3DRenderer::BeginSprites(bool bAlphaSorted, bool bWorldSpace)
{
    if (m_pSprite == NULL)
        return D3DERR_INVALIDCALL;
    DWORD dwFlags = bAlphaSorted ? (D3DXSPRITE_ALPHABLEND | D3DXSPRITE_SORT_DEPTH_BACKTOFRONT) : 0;
    // Billboarding in object space needs the view matrix, which the sprite object takes through
    // SetWorldViewLH; with another kind of camera the identity stands in for it.
    if (bWorldSpace)
    {
        D3DXMATRIX mIdentity;
        D3DXMatrixIdentity(&mIdentity);
        CD3DCamera* pCamera = dynamic_cast<CD3DCamera*>(m_pCamera);
        m_pSprite->SetWorldViewLH(&mIdentity, pCamera != NULL ? &pCamera->m_mView : &mIdentity);
        dwFlags |= D3DXSPRITE_OBJECTSPACE | D3DXSPRITE_BILLBOARD;
    }
    // Pictures left from a batch that was never ended must not turn up in this one.
    DropHeldSprites();
    HRESULT hr = m_pSprite->Begin(dwFlags);
    // Only blended screen sprites are held back; the other modes draw straight away.
    m_bScreenSpritesHeld = SUCCEEDED(hr) && bAlphaSorted && !bWorldSpace;
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CD3DRenderer::EndSprites()
{
    if (m_pSprite == NULL)
        return D3DERR_INVALIDCALL;
    // The held pictures have to be drawn while the sprite object is still between Begin and End.
    // End runs even if a draw failed, and the earlier failure is the one reported.
    HRESULT hr = SendHeldSprites();
    HRESULT hrEnd = m_pSprite->End();
    if (SUCCEEDED(hr))
        hr = hrEnd;
    return FAILED(hr) ? hr : S_OK;
}

namespace
{
struct Cover
{
    float fLeft, fTop, fRight, fBottom; // screen pixels
};
// A margin for the rounding between these sums and the device's own.
const float COVER_SLACK = 1.0f / 64.0f;

// Whether opaque pictures paint every pixel of the row from iLeft to iRight;
// two that meet edge to edge paint the pixels at the seam between them.
bool RowCovered(const std::vector<Cover>& rkCovers, LONG iRow, LONG iLeft, LONG iRight, std::vector<Cover>* pkScratch)
{
    // A pixel is painted when its centre is inside the quad, so rows and columns are tested at
    // half-pixel positions.
    const float fY = iRow + 0.5f;
    pkScratch->clear();
    for (const Cover& k : rkCovers)
        if (k.fTop + COVER_SLACK < fY && fY < k.fBottom - COVER_SLACK)
            pkScratch->push_back(k);
    std::sort(pkScratch->begin(), pkScratch->end(), [](const Cover& a, const Cover& b) { return a.fLeft < b.fLeft; });
    const float fFirst = iLeft + 0.5f, fLast = iRight - 0.5f;
    float fReach = fFirst;
    bool bStarted = false;
    for (const Cover& k : *pkScratch)
    {
        // The leftmost picture has to start before the first pixel's centre, or that pixel stays
        // bare.
        if (!bStarted)
        {
            if (k.fLeft + COVER_SLACK >= fFirst)
                return false;
            bStarted = true;
        }
        else if (k.fLeft > fReach + COVER_SLACK)
            break;
        fReach = std::max(fReach, k.fRight);
    }
    // For columns 0 to 100, pictures spanning 0 to 50 and 50 to 100 reach 100, past the last
    // centre at 99.5, so the row is covered. If the second began at 51 the loop would stop with a
    // reach of 50 and the row would count as bare.
    return bStarted && fReach - COVER_SLACK > fLast;
}
} // namespace

// Rows of a picture that later opaque pictures wholly paint over are not
// sent: the menus' backdrops lie under bands of opaque ground. The order is
// the calls' as long as every sprite lies at one depth.
HRESULT CD3DRenderer::SendHeldSprites()
{
    const float fW0 = static_cast<float>(m_iWidth), fH0 = static_cast<float>(m_iHeight);
    // _43 is the depth each sprite is moved to. If two differ, depth sorting decides what lies on
    // top, so the trimming loop is skipped and the pictures are sent whole.
    bool bOneDepth = true;
    for (const HeldSprite& k : m_kHeldSprites)
        bOneDepth = bOneDepth && k.m_mTransform._43 == m_kHeldSprites.front().m_mTransform._43;
    std::vector<Cover> kCovers, kScratch;
    // Runs from the last picture to the first, so kCovers holds only pictures drawn after the one
    // being tested.
    for (size_t i = m_kHeldSprites.size(); bOneDepth && i-- > 0;)
    {
        HeldSprite& k = m_kHeldSprites[i];
        const D3DXMATRIX& m = k.m_mTransform;
        // The pivot in the picture's texels.
        const float cx = k.m_vCentre.x + k.m_kPart.left, cy = k.m_vCentre.y + k.m_kPart.top;
        // Held sprites are never turned, so scale and translation alone give the box. A part from
        // 0 to 64 with its pivot at 32, scaled by 2 and moved to 400, spans 336 to 464. Taking the
        // minimum and maximum afterwards allows for a negative scale.
        const float xa = (k.m_kPart.left - cx) * m._11 + m._41, xb = (k.m_kPart.right - cx) * m._11 + m._41,
                    ya = (k.m_kPart.top - cy) * m._22 + m._42, yb = (k.m_kPart.bottom - cy) * m._22 + m._42;
        const Cover kBox = {std::min(xa, xb), std::min(ya, yb), std::max(xa, xb), std::max(ya, yb)};
        const LONG c0 = static_cast<LONG>(std::max(0.0f, std::floor(kBox.fLeft))),
                   c1 = static_cast<LONG>(std::min(fW0, std::ceil(kBox.fRight)));
        LONG r0 = static_cast<LONG>(std::max(0.0f, std::floor(kBox.fTop))),
             r1 = static_cast<LONG>(std::min(fH0, std::ceil(kBox.fBottom)));
        if (c0 < c1 && r0 < r1 && !kCovers.empty())
        {
            const LONG r0Was = r0, r1Was = r1;
            // Only rows at the bottom and top edges are cut; a covered band in the middle stays,
            // as a picture is sent as one rectangle. r1 is one past the last row.
            while (r1 > r0 && RowCovered(kCovers, r1 - 1, c0, c1, &kScratch))
                --r1;
            while (r0 < r1 && RowCovered(kCovers, r0, c0, c1, &kScratch))
                ++r0;
            if (r0 >= r1)
                k.m_bHidden = true;
            else if (r0 != r0Was || r1 != r1Was)
            {
                // Whole texel rows, one more each side: every kept pixel
                // samples where it did.
                const float va = cy + (r0 - m._42) / m._22, vb = cy + (r1 - m._42) / m._22;
                // va and vb are the kept screen rows mapped back to texels, and the clamps keep
                // the widened range inside the part.
                const LONG iTop = std::max(k.m_kPart.top, static_cast<LONG>(std::floor(std::min(va, vb))) - 1);
                const LONG iBottom = std::min(k.m_kPart.bottom, static_cast<LONG>(std::ceil(std::max(va, vb))) + 1);
                if (iTop < iBottom)
                {
                    // The pivot is measured from the top of the part, so it moves with the cut and
                    // the kept rows stay in place: with the pivot at texel 32 and a new top of 10
                    // it becomes 22.
                    k.m_vCentre.y = cy - static_cast<float>(iTop);
                    k.m_kPart.top = iTop;
                    k.m_kPart.bottom = iBottom;
                }
            }
        }
        // The uncut box remains true as a cover, even for a hidden picture, because the rows taken
        // away are painted by the later pictures that covered them.
        if (k.m_bOpaque)
            kCovers.push_back(kBox);
    }
    HRESULT hr = S_OK;
    for (HeldSprite& k : m_kHeldSprites)
    {
        if (!k.m_bHidden)
        {
            m_pSprite->SetTransform(&k.m_mTransform);
            HRESULT hrDraw = m_pSprite->Draw(k.m_pTexture, &k.m_kPart, &k.m_vCentre, NULL, k.m_dwColour);
            if (FAILED(hrDraw) && SUCCEEDED(hr))
                hr = hrDraw;
        }
        // Gives back the reference taken in DrawScreenSprite, whether or not the picture was
        // drawn.
        k.m_pTexture->Release();
    }
    m_kHeldSprites.clear();
    return hr;
}

void CD3DRenderer::DropHeldSprites()
{
    for (HeldSprite& k : m_kHeldSprites)
        k.m_pTexture->Release();
    m_kHeldSprites.clear();
}

// Position and size are fractions of the screen, fAngle is in radians, and the sprite's centre
// lands on the position. The result may only say that the picture was held; a failed draw then
// shows up in EndSprites.
HRESULT CD3DRenderer::DrawScreenSprite(CSprite* pSprite, float fX, float fY, float fZ, float fW, float fH, float fAngle,
                                       int iR, int iG, int iB, int iA)
{
    if (m_pSprite == NULL || pSprite == NULL || pSprite->GetWidth() == 0 || pSprite->GetHeight() == 0 ||
        m_iWidth == 0 || m_iHeight == 0)
        return D3DERR_INVALIDCALL;
    const float fW0 = static_cast<float>(m_iWidth), fH0 = static_cast<float>(m_iHeight);
    const float fPw = static_cast<float>(pSprite->GetWidth()), fPh = static_cast<float>(pSprite->GetHeight());
    D3DXMATRIX mScale, mRotate, mTranslate, mM;
    // Scale turns texels into pixels: a width of 0.25 on an 800 pixel screen is 200 pixels, so a
    // picture 100 texels wide is scaled by 2. Rotation follows while the centre is still the
    // origin, and translation comes last.
    D3DXMatrixScaling(&mScale, fW / (fPw / fW0), fH / (fPh / fH0), 1.0f);
    D3DXMatrixRotationZ(&mRotate, fAngle);
    D3DXMatrixMultiply(&mM, &mScale, &mRotate);
    D3DXMatrixTranslation(&mTranslate, fX * fW0, fY * fH0, fZ);
    D3DXMatrixMultiply(&mM, &mM, &mTranslate);
    // Blended, the clear border of a picture changes no pixel; on a software
    // renderer it still costs its whole fill. A turned quad is left whole:
    // cut, its texture coordinates round a little differently.
    if (m_bScreenSpritesHeld && fAngle == 0.0f && pSprite->GetTexture() != NULL)
    {
        // The more strongly shrunk axis decides: 100 texels over 200 pixels is 0.5 texels per
        // pixel.
        const float fTexelsPerPixel = std::max(std::fabs(fPw / (fW * fW0)), std::fabs(fPh / (fH * fH0)));
        // If no parts can be given, one rectangle covering the whole picture stands in for them.
        if (!pSprite->VisibleParts(fTexelsPerPixel, &m_kParts))
            m_kParts.assign(
                1, RECT{0, 0, static_cast<LONG>(pSprite->GetWidth()), static_cast<LONG>(pSprite->GetHeight())});
        const D3DCOLOR dwColour = Argb(iR, iG, iB, iA);
        for (const RECT& kPart : m_kParts)
        {
            HeldSprite k;
            k.m_kPart = kPart;
            k.m_pTexture = pSprite->GetTexture();
            // Drawing waits until EndSprites, so the texture is kept alive by a reference of its
            // own.
            k.m_pTexture->AddRef();
            k.m_mTransform = mM;
            // D3DX measures the centre from the corner of the source rectangle: a centre at 32
            // becomes 12 for a part that starts at 20.
            k.m_vCentre =
                pSprite->GetCentre() - D3DXVECTOR3(static_cast<float>(kPart.left), static_cast<float>(kPart.top), 0.0f);
            k.m_dwColour = dwColour;
            // A picture hides what lies under it only if its own texels are opaque and the tint
            // does not fade it.
            k.m_bOpaque = pSprite->IsOpaque() && (dwColour >> 24) == 0xFF;
            m_kHeldSprites.push_back(k);
        }
        return S_OK;
    }
    m_pSprite->SetTransform(&mM);
    HRESULT hr = m_pSprite->Draw(pSprite->GetTexture(), NULL, &pSprite->GetCentre(), NULL, Argb(iR, iG, iB, iA));
    return FAILED(hr) ? hr : S_OK;
}

// Sizes are in world units, so this belongs in a batch begun with bWorldSpace. The vertical scale
// is negative because picture rows run downward while the world's y axis runs upward.
HRESULT CD3DRenderer::DrawWorldSprite(CSprite* pSprite, const D3DXVECTOR3* pvPosition, float fWidth, float fHeight,
                                      int iR, int iG, int iB, int iA)
{
    if (m_pSprite == NULL || pSprite == NULL || pvPosition == NULL || pSprite->GetWidth() == 0 ||
        pSprite->GetHeight() == 0)
        return D3DERR_INVALIDCALL;
    D3DXMATRIX mScale, mTranslate, mM;
    D3DXMatrixScaling(&mScale, fWidth / pSprite->GetWidth(), -fHeight / pSprite->GetHeight(), 1.0f);
    D3DXMatrixTranslation(&mTranslate, pvPosition->x, pvPosition->y, pvPosition->z);
    D3DXMatrixMultiply(&mM, &mScale, &mTranslate);
    m_pSprite->SetTransform(&mM);
    HRESULT hr = m_pSprite->Draw(pSprite->GetTexture(), NULL, &pSprite->GetCentre(), NULL, Argb(iR, iG, iB, iA));
    return FAILED(hr) ? hr : S_OK;
}

// The rectangle is given in fractions of the screen: 0.25 on an 800 pixel width is pixel 200. A
// missing font or text draws nothing and still counts as success.
HRESULT CD3DRenderer::DrawScreenText(ID3DXFont* pFont, const char* pszText, float fLeft, float fTop, float fRight,
                                     float fBottom, int iR, int iG, int iB, int iA)
{
    if (pFont == NULL || pszText == NULL)
        return S_OK;
    RECT kRect = {static_cast<LONG>(fLeft * m_iWidth), static_cast<LONG>(fTop * m_iHeight),
                  static_cast<LONG>(fRight * m_iWidth), static_cast<LONG>(fBottom * m_iHeight)};
    pFont->DrawTextA(NULL, pszText, -1, &kRect, DT_WORDBREAK | DT_EXPANDTABS, Argb(iR, iG, iB, iA));
    return S_OK;
}

// The picture's natural width as a fraction of the screen. Passed to DrawScreenSprite as the width
// it gives a scale of 1: 200 texels on 800 pixels are 0.25.
float CD3DRenderer::SpriteWidthRatio(const CSprite* pSprite) const
{
    return pSprite != NULL && m_iWidth != 0 ? static_cast<float>(pSprite->GetWidth()) / m_iWidth : 0.0f;
}

float CD3DRenderer::SpriteHeightRatio(const CSprite* pSprite) const
{
    return pSprite != NULL && m_iHeight != 0 ? static_cast<float>(pSprite->GetHeight()) / m_iHeight : 0.0f;
}

// The colour is in ARGB order, so the target is filled with full blue. This and the calls below
// report success when there is no device.
HRESULT CD3DRenderer::ClearTarget()
{
    return m_pDevice != NULL ? m_pDevice->Clear(0, NULL, D3DCLEAR_TARGET, 0x000000FF, 1.0f, 0) : S_OK;
}

HRESULT CD3DRenderer::PresentFrame()
{
    return m_pDevice != NULL ? m_pDevice->Present(NULL, NULL, NULL, NULL) : S_OK;
}

// Depth is reset to 1, the far end; without the target flag the colour argument has no effect.
HRESULT CD3DRenderer::ClearDepth()
{
    return m_pDevice != NULL ? m_pDevice->Clear(0, NULL, D3DCLEAR_ZBUFFER, 0x000000FF, 1.0f, 0) : S_OK;
}

HRESULT CD3DRenderer::ClearTargetAndDepth()
{
    return m_pDevice != NULL ? m_pDevice->Clear(0, NULL, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x000000FF, 1.0f, 0)
                             : S_OK;
}

HRESULT CD3DRenderer::ApplyDefaultStates()
{
    if (m_pDevice == NULL)
        return S_OK;
    // The base class goes first so that the two settings below hold whatever it applied.
    CRenderer::ApplyDefaultStates();
    m_pDevice->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    // Diffuse colour comes from the material and not from the vertices, which is what lets
    // RenderBuckets tint a whole bucket through its material.
    m_pDevice->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
    return S_OK;
}

// Like the other Apply methods below, it passes the state on to the matching device function and
// does nothing while the device or the state is null.
void CD3DRenderer::ApplyAlphaState(AlphaState* pkState)
{
    if (m_pDevice != NULL && pkState != NULL)
        D3DApplyAlphaState(m_pDevice, pkState);
}
void CD3DRenderer::ApplyDitherState(DitherState* pkState)
{
    if (m_pDevice != NULL && pkState != NULL)
        D3DApplyDitherState(m_pDevice, pkState);
}
void CD3DRenderer::ApplyFogState(FogState* pkState)
{
    if (m_pDevice != NULL && pkState != NULL)
        D3DApplyFogState(m_pDevice, pkState);
}
void CD3DRenderer::ApplyLightState(LightState* pkState)
{
    if (m_pDevice != NULL && pkState != NULL)
        D3DApplyLightState(m_pDevice, pkState);
}
void CD3DRenderer::ApplyMaterialState(MaterialState* pkState)
{
    if (m_pDevice != NULL && pkState != NULL)
        D3DApplyMaterialState(m_pDevice, pkState);
}
void CD3DRenderer::ApplyShadeState(ShadeState* pkState)
{
    if (m_pDevice != NULL && pkState != NULL)
        D3DApplyShadeState(m_pDevice, pkState);
}
void CD3DRenderer::ApplyTextureState(TextureState* pkState)
{
    if (m_pDevice != NULL && pkState != NULL)
        D3DApplyTextureState(m_pDevice, pkState);
}
void CD3DRenderer::ApplyWireframeState(WireframeState* pkState)
{
    if (m_pDevice != NULL && pkState != NULL)
        D3DApplyWireframeState(m_pDevice, pkState);
}
void CD3DRenderer::ApplyZBufferState(ZBufferState* pkState)
{
    if (m_pDevice != NULL && pkState != NULL)
        D3DApplyZBufferState(m_pDevice, pkState);
}
