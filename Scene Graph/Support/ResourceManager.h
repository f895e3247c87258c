#pragma once

#include "Scene Graph/Support/StaticMeshSource.h"

#include <d3d9.h>
#include <d3dx9.h>
#include <windows.h>

#include <map>
#include <string>

class CSprite;
class CStaticObject;

// What a name is loaded as. The name is the key; it keeps the kind it was
// first asked as.
enum ResourceType
{
    RESOURCE_Texture = 1,    // IDirect3DTexture9*, from ".\Textures\", without mip levels
    RESOURCE_Sprite = 2,     // CSprite*, from ".\Sprites\"
    RESOURCE_StaticMesh = 3, // CStaticObject*, from ".\Static Meshes\"
    RESOURCE_Font = 4        // ID3DXFont*, named "Face_Points"
};

struct ResourceEntry
{
    void* m_pResource; // null while it has no device object
    ResourceType m_eType;
};

// Every picture, sprite, static mesh and font the game loads, one per name,
// owned here for the whole run and carried across device resets.
class CResourceManager : public IStaticMeshSource
{
public:
    CResourceManager();
    ~CResourceManager() override;

    // The entry's resource, loading it when the entry is new or empty; null
    // for a name asked under another kind.
    void* Get(ResourceType eType, const std::string& strName);
    // Null when there is no entry or it holds nothing.
    void* Find(const std::string& strName) const;
    void* Create(ResourceType eType, const std::string& strName);
    // Points are for a 480-line screen, scaled to the back-buffer height.
    ID3DXFont* CreateFont(const std::string& strFace, int iPoints);

    HRESULT ReleaseVideoResources();
    HRESULT AcquireVideoResources();
    void SetDevice(IDirect3DDevice9* pDevice) { m_pDevice = pDevice; }
    void SetScreenHeight(int iHeight) { m_iScreenHeight = iHeight; }
    int GetScreenHeight() const { return m_iScreenHeight; }

    IDirect3DTexture9* GetTexture(const std::string& strName)
    {
        return static_cast<IDirect3DTexture9*>(Get(RESOURCE_Texture, strName));
    }
    CSprite* GetSprite(const std::string& strName) { return static_cast<CSprite*>(Get(RESOURCE_Sprite, strName)); }
    ID3DXFont* GetFont(const std::string& strName) { return static_cast<ID3DXFont*>(Get(RESOURCE_Font, strName)); }
    CStaticObject* GetStaticMesh(const std::string& strName) override
    {
        return static_cast<CStaticObject*>(Get(RESOURCE_StaticMesh, strName));
    }

    // "Face_Points": false when there is no underscore.
    static bool ParseFontName(const std::string& strName, std::string* pstrFace, int* piPoints);

    CResourceManager(const CResourceManager&) = delete;
    CResourceManager& operator=(const CResourceManager&) = delete;

private:
    IDirect3DTexture9* LoadTexture(const std::string& strName);
    void LoadStaticMesh(CStaticObject* pObject);
    ID3DXFont* LoadFont(const std::string& strName);

    std::map<std::string, ResourceEntry*> m_Entries;
    IDirect3DDevice9* m_pDevice;
    int m_iCreated;
    int m_iReleased;
    int m_iScreenHeight;
};
