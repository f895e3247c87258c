#pragma once

#include <d3d9.h>
#include <d3dx9.h>
#include <windows.h>

#include <string>

// A mesh with its first material and texture, as the resource cache loads it
// for the scenery props. The cache fills it and releases what it holds.
class CStaticObject
{
public:
    explicit CStaticObject(const std::string& strName)
        : m_strName(strName), m_pMesh(NULL), m_iMaterialCount(0), m_Material(), m_pTexture(NULL)
    {}
    virtual ~CStaticObject() {}

    ID3DXMesh* GetMesh() const { return m_pMesh; }
    int GetNumSubsets() const { return m_iMaterialCount; }
    D3DMATERIAL9 GetMaterial() const { return m_Material; }
    IDirect3DTexture9* GetTexture() const { return m_pTexture; }
    const std::string& GetName() const { return m_strName; }

    void SetMesh(ID3DXMesh* pMesh) { m_pMesh = pMesh; }
    void SetMaterialCount(int iCount) { m_iMaterialCount = iCount; }
    void SetMaterial(const D3DMATERIAL9& material) { m_Material = material; }
    void SetTexture(IDirect3DTexture9* pTexture) { m_pTexture = pTexture; }

private:
    std::string m_strName;
    ID3DXMesh* m_pMesh;
    int m_iMaterialCount;
    D3DMATERIAL9 m_Material;
    IDirect3DTexture9* m_pTexture; // owned by the cache as a texture
};
