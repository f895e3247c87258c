// A renderer for tests that draws nothing and keeps the screen's draw list:
// each sprite by the file its cache entry was asked for, each text by the
// font name it was fetched with. Fonts are told apart by a cache that has a
// device (give it a RecordingDevice), sprites by their file name alone.
#pragma once

#include "Scene Graph/D3DRenderer.h"
#include "Scene Graph/Support/ResourceManager.h"
#include "Scene Graph/Support/Sprite.h"

#include <string>
#include <vector>

struct DrawRecord
{
    bool bText = false;
    std::string strName; // sprite file ("statbar.bmp") or font ("Bookman Old Style_25"); "" for null
    std::string strText;
    float x = 0, y = 0, w = 0, h = 0, fAngle = 0; // sprites: centre and size
    float l = 0, t = 0, r = 0, b = 0;             // texts: rectangle
    int cr = 0, cg = 0, cb = 0, ca = 0;
};

class RecordingRenderer : public CD3DRenderer
{
public:
    RecordingRenderer(CResourceManager& cache, int iWidth = 640, int iHeight = 480) : m_Cache(cache)
    {
        m_iWidth = iWidth;
        m_iHeight = iHeight;
    }

    HRESULT DrawScreenSprite(CSprite* pSprite, float fX, float fY, float, float fW, float fH, float fAngle, int iR,
                             int iG, int iB, int iA) override
    {
        DrawRecord d;
        d.strName = SpriteName(pSprite);
        d.x = fX, d.y = fY, d.w = fW, d.h = fH, d.fAngle = fAngle;
        d.cr = iR, d.cg = iG, d.cb = iB, d.ca = iA;
        m_Draws.push_back(d);
        return S_OK;
    }

    HRESULT DrawScreenText(ID3DXFont* pFont, const char* pszText, float fLeft, float fTop, float fRight, float fBottom,
                           int iR, int iG, int iB, int iA) override
    {
        DrawRecord d;
        d.bText = true;
        d.strName = FontName(pFont);
        d.strText = pszText != NULL ? pszText : "<null>";
        d.l = fLeft, d.t = fTop, d.r = fRight, d.b = fBottom;
        d.cr = iR, d.cg = iG, d.cb = iB, d.ca = iA;
        m_Draws.push_back(d);
        return S_OK;
    }

    static std::string SpriteName(const CSprite* pSprite)
    {
        if (pSprite == NULL || pSprite->GetFile() == NULL)
            return "";
        std::string strFile = pSprite->GetFile();
        const size_t n = strFile.find_last_of("\\/");
        return n == std::string::npos ? strFile : strFile.substr(n + 1);
    }

    std::string FontName(ID3DXFont* pFont) const
    {
        static const char* const NAMES[] = {"Bookman Old Style_8",
                                            "Bookman Old Style_10",
                                            "Bookman Old Style_15",
                                            "Bookman Old Style_20",
                                            "Bookman Old Style_25",
                                            "Bookman Old Style_30",
                                            "Bookman Old Style Bold Italic_150"};
        if (pFont != NULL)
            for (const char* pszName : NAMES)
                if (m_Cache.Find(pszName) == pFont)
                    return pszName;
        return "";
    }

    std::vector<DrawRecord> Sprites() const { return Only(false); }
    std::vector<DrawRecord> Texts() const { return Only(true); }
    // The sprite files in drawing order.
    std::vector<std::string> SpriteNames() const
    {
        std::vector<std::string> names;
        for (const DrawRecord& d : m_Draws)
            if (!d.bText)
                names.push_back(d.strName);
        return names;
    }
    std::vector<std::string> TextStrings() const
    {
        std::vector<std::string> texts;
        for (const DrawRecord& d : m_Draws)
            if (d.bText)
                texts.push_back(d.strText);
        return texts;
    }
    // The draws of one sprite file or one text, in order.
    std::vector<DrawRecord> Named(const std::string& strName) const
    {
        std::vector<DrawRecord> found;
        for (const DrawRecord& d : m_Draws)
            if ((!d.bText && d.strName == strName) || (d.bText && d.strText == strName))
                found.push_back(d);
        return found;
    }
    void Clear() { m_Draws.clear(); }

    std::vector<DrawRecord> m_Draws;

private:
    std::vector<DrawRecord> Only(bool bText) const
    {
        std::vector<DrawRecord> found;
        for (const DrawRecord& d : m_Draws)
            if (d.bText == bText)
                found.push_back(d);
        return found;
    }

    CResourceManager& m_Cache;
};
