#pragma once

#include "Scene Graph/Support/StaticMeshSource.h"
#include "Scene Graph/Support/ViewVolume.h"

#include <d3d9.h>
#include <d3dx9math.h>
#include <windows.h>

#include <string>
#include <vector>

class CLevelMap;
class CStaticObject;

// One placed prop: where it stands and which way it faces.
class COrientation
{
public:
    COrientation(float fX, float fY, float fZ, int iFacing) : m_vPosition(fX, fY, fZ), m_iFacing(iFacing) {}
    virtual ~COrientation() {}

    const D3DXVECTOR3& GetPosition() const { return m_vPosition; }
    int GetFacing() const { return m_iFacing; }

private:
    D3DXVECTOR3 m_vPosition;
    int m_iFacing;
};

// Places and draws the map's scenery props.
class CSceneryManager
{
public:
    enum
    {
        PROP_KINDS = 4
    };

    CSceneryManager();
    ~CSceneryManager();

    HRESULT LoadModels(IStaticMeshSource* pCache);
    void PlaceFromMap(const CLevelMap* pMap);
    void Clear();
    // With the camera's view and projection, a prop wholly outside the view is not drawn.
    HRESULT Render(IDirect3DDevice9* pDevice, const D3DXMATRIX* pViewProjection = NULL);

    static const char* GetModelFile(int iKind);
    const std::vector<COrientation*>& GetProps(int iKind) const { return m_av_pProps[iKind]; }
    CStaticObject* GetModel(int iKind) const { return m_apModels[iKind]; }

    CSceneryManager(const CSceneryManager&) = delete;
    CSceneryManager& operator=(const CSceneryManager&) = delete;

private:
    CStaticObject* m_apModels[PROP_KINDS]; // owned by the cache
    MeshBounds m_aBounds[PROP_KINDS];
    std::vector<COrientation*> m_av_pProps[PROP_KINDS]; // owned
};
