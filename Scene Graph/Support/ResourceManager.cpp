/*
 * Loads textures, sprites, static meshes and fonts by name and keeps one map entry per name. A
 * request enters through Get, which returns a filled entry or passes on to Create, which makes or
 * refills the entry with the loader for its kind. Around a device reset ReleaseVideoResources
 * drops the device objects but keeps the entries, and AcquireVideoResources loads them again from
 * their names. The device must be set before the first load, and the screen height before the
 * first font.
 */
#include "Scene Graph/Support/ResourceManager.h"

#include "Scene Graph/Support/Sprite.h"
#include "Scene Graph/Support/StaticObject.h"

#include <cstdio>
#include <cstdlib>
#include <set>

namespace
{
const char* const s_pszTextureFolder = ".\\Textures\\";
const char* const s_pszSpriteFolder = ".\\Sprites\\";
const char* const s_pszMeshFolder = ".\\Static Meshes\\";

// Names that do not fit a path are refused rather than cut.
bool MakePath(const char* pszFolder, const std::string& strName, std::string* pstrPath)
{
    *pstrPath = std::string(pszFolder) + strName;
    // MAX_PATH is 260 and counts the terminating null, so the longest path let through has 259
    // characters, folder included.
    if (pstrPath->size() < MAX_PATH)
        return true;
    std::fprintf(stderr, "resource name too long: %s\n", strName.c_str());
    return false;
}

// Once per file: a reload after a device reset fails the same way.
void NoteFailure(const char* pszWhat, const std::string& strPath, HRESULT hr)
{
    static std::set<std::string> s_Noted;
    if (!s_Noted.insert(strPath).second)
        return;
    std::fprintf(stderr, "cannot load %s \"%s\" (0x%08x)\n", pszWhat, strPath.c_str(), static_cast<unsigned int>(hr));
}
} // namespace

CResourceManager::CResourceManager() : m_pDevice(NULL), m_iCreated(0), m_iReleased(0), m_iScreenHeight(480) {}

CResourceManager::~CResourceManager()
{
    while (!m_Entries.empty())
    {
        auto it = m_Entries.begin();
        ResourceEntry* pEntry = it->second;
        if (pEntry->m_pResource != NULL)
        {
            // The pointer is stored as void*, so the entry's kind decides how it is freed: a COM
            // Release for textures and fonts, a delete for the classes.
            switch (pEntry->m_eType)
            {
            case RESOURCE_Texture: static_cast<IDirect3DTexture9*>(pEntry->m_pResource)->Release(); break;
            case RESOURCE_Font: static_cast<ID3DXFont*>(pEntry->m_pResource)->Release(); break;
            case RESOURCE_Sprite: delete static_cast<CSprite*>(pEntry->m_pResource); break;
            case RESOURCE_StaticMesh:
            {
                CStaticObject* pObject = static_cast<CStaticObject*>(pEntry->m_pResource);
                // Only the mesh is released with the object; its texture belongs to a texture
                // entry and is released there.
                if (pObject->GetMesh() != NULL)
                    pObject->GetMesh()->Release();
                delete pObject;
                break;
            }
            }
        }
        delete pEntry;
        m_Entries.erase(it);
    }
}

void* CResourceManager::Get(ResourceType eType, const std::string& strName)
{
    auto it = m_Entries.find(strName);
    if (it != m_Entries.end() && it->second->m_pResource != NULL)
        return it->second->m_eType == eType ? it->second->m_pResource : NULL;
    // An empty entry also comes here, so a texture or font that failed is tried again at each
    // request.
    return Create(eType, strName);
}

void* CResourceManager::Find(const std::string& strName) const
{
    auto it = m_Entries.find(strName);
    return it != m_Entries.end() ? it->second->m_pResource : NULL;
}

void* CResourceManager::Create(ResourceType eType, const std::string& strName)
{
    // A name whose first load failed keeps its entry; the retry refills it.
    ResourceEntry*& pEntry = m_Entries[strName];
    // The lookup has put a null pointer in for a new name. The reference stays valid even when
    // loading a static mesh adds a texture entry, because inserting into a std::map moves no
    // elements.
    if (pEntry == NULL)
    {
        pEntry = new ResourceEntry{NULL, eType};
        ++m_iCreated;
    }
    // A name belongs to the kind it was first asked as: its object is
    // never handed out as another type.
    else if (pEntry->m_eType != eType)
        return NULL;
    else if (pEntry->m_pResource != NULL)
        return pEntry->m_pResource;

    switch (eType)
    {
    case RESOURCE_Texture: pEntry->m_pResource = LoadTexture(strName); break;
    case RESOURCE_Sprite:
    {
        CSprite* pSprite = new CSprite;
        // The sprite is stored before it loads and stays there on failure. Later requests return
        // that same object without trying the file again; AcquireVideoResources does try again.
        pEntry->m_pResource = pSprite;
        std::string strPath;
        if (MakePath(s_pszSpriteFolder, strName, &strPath))
        {
            HRESULT hr = pSprite->Load(strPath.c_str(), m_pDevice);
            if (FAILED(hr))
                NoteFailure("sprite", strPath, hr);
        }
        break;
    }
    case RESOURCE_StaticMesh:
    {
        CStaticObject* pObject = new CStaticObject(strName);
        pEntry->m_pResource = pObject;
        LoadStaticMesh(pObject);
        break;
    }
    case RESOURCE_Font: pEntry->m_pResource = LoadFont(strName); break;
    }
    return pEntry->m_pResource;
}

IDirect3DTexture9* CResourceManager::LoadTexture(const std::string& strName)
{
    std::string strPath;
    if (!MakePath(s_pszTextureFolder, strName, &strPath))
        return NULL;
    // These are the scene's (tiles, skins, props, particles), which it draws
    // with no mip filter: a chain below the picture would never be read.
    // Sprites, drawn with one, load theirs with a chain.
    IDirect3DTexture9* pTexture = NULL;
    auto load = [&](const std::string& strFile) {
        return D3DXCreateTextureFromFileExA(m_pDevice, strFile.c_str(), D3DX_DEFAULT, D3DX_DEFAULT, 1, 0,
                                            D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, NULL, NULL,
                                            &pTexture);
    };
    HRESULT hr = load(strPath);
    // Models name their textures where they lay on the artist's machine
    // ("C:\\art\\skin.bmp"): then the bare file name in the folder.
    const size_t uiSlash = strName.find_last_of("\\/:");
    // A name such as "C:\\art\\skin.bmp" is cut to "skin.bmp"; one that ends in a separator leaves
    // nothing to try. Errors other than a missing file are not retried. The second path is shorter
    // than the one MakePath accepted, so it needs no length check.
    if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) && uiSlash != std::string::npos && uiSlash + 1 < strName.size())
        hr = load(std::string(s_pszTextureFolder) + strName.substr(uiSlash + 1));
    if (FAILED(hr))
    {
        NoteFailure("texture", strPath, hr);
        return NULL;
    }
    return pTexture;
}

void CResourceManager::LoadStaticMesh(CStaticObject* pObject)
{
    std::string strPath;
    if (!MakePath(s_pszMeshFolder, pObject->GetName(), &strPath))
        return;
    ID3DXBuffer* pAdjacency = NULL;
    ID3DXBuffer* pMaterials = NULL;
    DWORD dwMaterials = 0;
    ID3DXMesh* pMesh = NULL;
    HRESULT hr = D3DXLoadMeshFromX(strPath.c_str(), 0, m_pDevice, &pAdjacency, &pMaterials, NULL, &dwMaterials, &pMesh);
    if (FAILED(hr) || pMesh == NULL)
    {
        // An object without a mesh, which the props skip.
        NoteFailure("static mesh", strPath, hr);
        if (pAdjacency)
            pAdjacency->Release();
        if (pMaterials)
            pMaterials->Release();
        return;
    }
    // The sort gathers the faces of each material into one run, and the adjacency from the load is
    // an input, so its buffer is released only afterwards.
    pMesh->OptimizeInplace(D3DXMESHOPT_COMPACT | D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE,
                           pAdjacency != NULL ? static_cast<const DWORD*>(pAdjacency->GetBufferPointer()) : NULL, NULL,
                           NULL, NULL);

    // A mesh file without materials leaves this zeroed material and a null texture on the object.
    D3DMATERIAL9 material = D3DMATERIAL9();
    IDirect3DTexture9* pTexture = NULL;
    if (pMaterials != NULL && dwMaterials > 0)
    {
        const D3DXMATERIAL* pList = static_cast<const D3DXMATERIAL*>(pMaterials->GetBufferPointer());
        material = pList[0].MatD3D;
        // The whole object gets one material and one texture, not always from the same entry: if
        // only the second of three materials names a file, the colours come from entry 0 and the
        // texture from entry 1. Going through Get shares the texture with everything else that
        // uses the name.
        for (DWORD i = 0; i < dwMaterials; ++i)
        {
            if (pList[i].pTextureFilename != NULL && pList[i].pTextureFilename[0] != '\0')
            {
                pTexture = static_cast<IDirect3DTexture9*>(Get(RESOURCE_Texture, pList[i].pTextureFilename));
                break;
            }
        }
    }
    if (pAdjacency)
        pAdjacency->Release();
    // The material list and its file names lie inside this buffer, so it is released after their
    // last use.
    if (pMaterials)
        pMaterials->Release();

    pObject->SetMesh(pMesh);
    pObject->SetMaterial(material);
    pObject->SetTexture(pTexture);
    pObject->SetMaterialCount(static_cast<int>(dwMaterials));
}

bool CResourceManager::ParseFontName(const std::string& strName, std::string* pstrFace, int* piPoints)
{
    // The first underscore splits the name, so "Arial_12" gives the face "Arial" and 12 points,
    // and a face cannot itself contain one. Text without a leading number after it gives 0 points
    // and still counts as parsed.
    const size_t uiUnderscore = strName.find('_');
    if (uiUnderscore == std::string::npos)
        return false;
    *pstrFace = strName.substr(0, uiUnderscore);
    *piPoints = std::atoi(strName.c_str() + uiUnderscore + 1);
    return true;
}

ID3DXFont* CResourceManager::LoadFont(const std::string& strName)
{
    std::string strFace;
    int iPoints = 0;
    if (!ParseFontName(strName, &strFace, &iPoints))
    {
        std::fprintf(stderr, "font name without a size: %s\n", strName.c_str());
        return NULL;
    }
    return CreateFont(strFace, iPoints);
}

// No entry is made here, so a font obtained by calling this directly is the caller's to release
// and is not carried across a device reset.
ID3DXFont* CResourceManager::CreateFont(const std::string& strFace, int iPoints)
{
    // At a screen height of 960, 12 points become 24.
    const int iScaled = MulDiv(iPoints, m_iScreenHeight, 480);
    HDC hdc = GetDC(NULL);
    // Points are 1/72 inch: 24 points at 96 dots per inch are 32 pixels. The negative sign asks
    // for that character height rather than the cell height.
    const int iHeight = -MulDiv(iScaled, GetDeviceCaps(hdc, LOGPIXELSY), 72);
    ReleaseDC(NULL, hdc);

    ID3DXFont* pFont = NULL;
    HRESULT hr =
        D3DXCreateFontA(m_pDevice, iHeight, 0, FW_BOLD, 0, FALSE, DEFAULT_CHARSET, 0, 0, 0, strFace.c_str(), &pFont);
    if (FAILED(hr))
    {
        // Noted by face alone, so a face that fails in several sizes is reported once.
        NoteFailure("font", strFace, hr);
        return NULL;
    }
    return pFont;
}

HRESULT CResourceManager::ReleaseVideoResources()
{
    for (auto& item : m_Entries)
    {
        ResourceEntry* pEntry = item.second;
        if (pEntry->m_pResource == NULL)
            continue;
        // Textures and fonts are set to null, which marks them for reloading, and pointers to them
        // must be fetched again after a reset. Sprites and static meshes keep their objects and
        // drop only the contents, so pointers to those objects stay good.
        switch (pEntry->m_eType)
        {
        case RESOURCE_Texture:
            static_cast<IDirect3DTexture9*>(pEntry->m_pResource)->Release();
            pEntry->m_pResource = NULL;
            ++m_iReleased;
            break;
        case RESOURCE_Font:
            static_cast<ID3DXFont*>(pEntry->m_pResource)->Release();
            pEntry->m_pResource = NULL;
            ++m_iReleased;
            break;
        case RESOURCE_Sprite: static_cast<CSprite*>(pEntry->m_pResource)->ReleaseVideoResources(); break;
        case RESOURCE_StaticMesh:
        {
            CStaticObject* pObject = static_cast<CStaticObject*>(pEntry->m_pResource);
            if (pObject->GetMesh() != NULL)
                pObject->GetMesh()->Release();
            // The null mesh is what tells AcquireVideoResources to load this object again.
            pObject->SetMesh(NULL);
            // Its texture was released with the texture entries.
            pObject->SetTexture(NULL);
            break;
        }
        }
    }
    return S_OK;
}

HRESULT CResourceManager::AcquireVideoResources()
{
    // Loading a static mesh can fill a texture entry further on or add a new one. Map iterators
    // survive the insertion, and the null test on textures keeps one filled early from being
    // loaded twice.
    for (auto& item : m_Entries)
    {
        ResourceEntry* pEntry = item.second;
        switch (pEntry->m_eType)
        {
        case RESOURCE_Texture:
            if (pEntry->m_pResource == NULL)
                pEntry->m_pResource = LoadTexture(item.first);
            break;
        case RESOURCE_Sprite:
            if (pEntry->m_pResource != NULL)
                static_cast<CSprite*>(pEntry->m_pResource)->AcquireVideoResources(m_pDevice);
            break;
        case RESOURCE_StaticMesh:
            // An object whose earlier load failed has no mesh either, so it gets another try here.
            if (pEntry->m_pResource != NULL && static_cast<CStaticObject*>(pEntry->m_pResource)->GetMesh() == NULL)
                LoadStaticMesh(static_cast<CStaticObject*>(pEntry->m_pResource));
            break;
        case RESOURCE_Font:
            if (pEntry->m_pResource == NULL)
                pEntry->m_pResource = LoadFont(item.first);
            break;
        }
    }
    return S_OK;
}
