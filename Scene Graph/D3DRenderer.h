#pragma once

#include "Scene Graph/Renderer.h"
#include "Scene Graph/Spatial/TileHighlight.h"

#include <d3d9.h>
#include <d3dx9.h>
#include <windows.h>

#include <cstdint>
#include <utility>
#include <vector>

class CLevelMap;
class CSprite;
class Spatial;

// The one drawer of the map and of everything two-dimensional: the loaded
// map's render states and tile buckets, sprites, billboards and text.
class CD3DRenderer : public CRenderer
{
public:
    enum
    {
        BUCKET_COUNT = 5
    };

    // 36 bytes; the diffuse word is never written (tiles take the material).
    struct TileVertex
    {
        // The member order is dictated by the fixed-function vertex format: position, normal,
        // diffuse, texture coordinates. 12 + 12 + 4 + 8 bytes make up the 36.
        D3DXVECTOR3 m_vPosition;
        D3DXVECTOR3 m_vNormal;
        DWORD m_uiDiffuse;
        float m_fU, m_fV;
    };
    // D3DFVF_DIFFUSE has to stay although the word is unwritten: it accounts for the four bytes
    // that put m_fU at offset 28.
    static const DWORD TILE_FVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;

    struct TileBucket
    {
        unsigned int m_uiTriangles;
        IDirect3DVertexBuffer9* m_pVertexBuffer;
        // Typed as TileVertex, so one increment moves on by a whole 36-byte vertex.
        TileVertex* m_pWrite;
    };

    CD3DRenderer();
    ~CD3DRenderer() override;

    HRESULT CreateDeviceResources(HWND hWnd, IDirect3DDevice9* pDevice);
    HRESULT AcquireVideoResources(int iWidth, int iHeight);
    HRESULT ReleaseVideoResources();

    HRESULT LoadMap(CLevelMap* pMap, int iTotalVertices);
    HRESULT UnloadMap();

    // A rebuild starts every bucket empty and fills the locked ones.
    void LockBuckets(bool bCursor, bool bMoveRange, bool bShootRange, bool bArea);
    void UnlockBuckets(bool bCursor, bool bMoveRange, bool bShootRange, bool bArea);
    // Without bKeepCounts the buckets are emptied once drawn.
    HRESULT RenderBuckets(bool bKeepCounts);
    // Whether the buckets hold what a rebuild from this tree, the camera as
    // it is and these marked tiles would put in them; and noting what the
    // batches just built came from.
    bool HoldsBatchesFor(const Spatial* pkRoot, const std::vector<Tile*>& rkLit);
    void NoteBatchesFrom(const Spatial* pkRoot, const std::vector<Tile*>& rkLit);

    // ID3DXSprite accepts draws only between its Begin and End, so sprite drawing belongs between
    // this call and EndSprites.
    HRESULT BeginSprites(bool bAlphaSorted, bool bWorldSpace);
    HRESULT EndSprites();
    // Virtual so that tests can record the screen's draw list.
    virtual HRESULT DrawScreenSprite(CSprite* pSprite, float fX, float fY, float fZ, float fW, float fH, float fAngle,
                                     int iR, int iG, int iB, int iA);
    HRESULT DrawWorldSprite(CSprite* pSprite, const D3DXVECTOR3* pvPosition, float fWidth, float fHeight, int iR,
                            int iG, int iB, int iA);
    virtual HRESULT DrawScreenText(ID3DXFont* pFont, const char* pszText, float fLeft, float fTop, float fRight,
                                   float fBottom, int iR, int iG, int iB, int iA);
    float SpriteWidthRatio(const CSprite* pSprite) const;
    float SpriteHeightRatio(const CSprite* pSprite) const;

    HRESULT ClearTarget() override;
    HRESULT PresentFrame() override;
    HRESULT ClearDepth() override;
    HRESULT ClearTargetAndDepth() override;
    HRESULT BatchTile(Tile* pkTile) override;
    HRESULT ApplyDefaultStates() override;
    void ApplyAlphaState(AlphaState* pkState) override;
    void ApplyDitherState(DitherState* pkState) override;
    void ApplyFogState(FogState* pkState) override;
    void ApplyLightState(LightState* pkState) override;
    void ApplyMaterialState(MaterialState* pkState) override;
    void ApplyShadeState(ShadeState* pkState) override;
    void ApplyTextureState(TextureState* pkState) override;
    void ApplyWireframeState(WireframeState* pkState) override;
    void ApplyZBufferState(ZBufferState* pkState) override;

    // The index is not checked and must be 0 to 4. The reference is to the live bucket, so its
    // values change with later calls.
    const TileBucket& GetBucket(int iIndex) const { return m_aBuckets[iIndex]; }
    unsigned int GetBufferBytes() const { return m_uiBufferBytes; }
    // Also unchecked: iType must be from 0 to RSTATE_Count - 1.
    RenderState* GetMapState(int iType) const { return m_apMapStates[iType]; }
    IDirect3DTexture9* GetMapTexture() const { return m_pMapTexture; }
    ID3DXSprite* GetSpriteObject() const { return m_pSprite; }

    // Copying is ruled out because a copy would hold the same raw device, sprite and buffer
    // pointers as its source.
    CD3DRenderer(const CD3DRenderer&) = delete;
    CD3DRenderer& operator=(const CD3DRenderer&) = delete;

private:
    void BuildMapStates(CLevelMap* pMap);
    void DeleteMapStates();
    void CreateBucketBuffers(unsigned int uiSize);
    void ReleaseBucketBuffers();
    // The camera's culling planes and mask, and the marked tiles by address.
    struct BatchSource
    {
        const Spatial* m_pkRoot = NULL;
        int m_iPlaneMask = 0;
        float m_afPlanes[24] = {};
        std::vector<std::pair<const Tile*, int32_t>> m_kLit;
    };
    void DescribeBatchSource(const Spatial* pkRoot, const std::vector<Tile*>& rkLit, BatchSource* pkOut) const;

    HWND m_hWnd;
    IDirect3DDevice9* m_pDevice;
    ID3DXSprite* m_pSprite;
    // Blended screen sprites wait for EndSprites, so that what later opaque
    // ones paint over is not sent.
    struct HeldSprite
    {
        IDirect3DTexture9* m_pTexture; // referenced while held
        D3DXMATRIX m_mTransform;
        RECT m_kPart;
        D3DXVECTOR3 m_vCentre; // from the part's corner
        D3DCOLOR m_dwColour;
        bool m_bOpaque;
        bool m_bHidden = false;
    };
    HRESULT SendHeldSprites();
    void DropHeldSprites();
    bool m_bScreenSpritesHeld;
    std::vector<HeldSprite> m_kHeldSprites;
    std::vector<RECT> m_kParts;
    IDirect3DTexture9* m_pMapTexture; // owned by the resource cache
    CLevelMap* m_pMap;
    unsigned int m_uiBufferBytes;
    TileBucket m_aBuckets[BUCKET_COUNT];
    RenderState* m_apMapStates[RSTATE_Count];
    bool m_bBatchesHeld; // the counts and buffers are those of the noted source
    BatchSource m_kHeldSource, m_kAskedSource;
};
