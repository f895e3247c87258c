/*
 * Keeps one texture binding per stage and deletes the bindings with the state; the device textures
 * they point to are left alone.
 */
#include "Scene Graph/Render States/TextureState.h"

#include <windows.h>

Texture::Texture()
    : m_pDeviceTexture(nullptr), m_iCorrection(1), m_iApplyMode(2), m_kBlendColor(Color::BLACK), m_iAddressMode(0),
      m_iFilter(2), m_iMipmap(0), m_fAnisotropy(1.0f), m_fLodBias(0.0f)
{}

TextureState::TextureState() : m_apTexture{} {}

TextureState::~TextureState()
{
    DeleteAllTextures();
}

// The state takes ownership, so one object must not sit in two slots: DeleteAllTextures would
// delete it twice.
void TextureState::SetTextureAt(unsigned int uiIndex, Texture* pkTexture)
{
    ASSERT(uiIndex < MAX_TEXTURES);
    if (uiIndex < MAX_TEXTURES)
        m_apTexture[uiIndex] = pkTexture;
}

Texture* TextureState::TextureAt(unsigned int uiIndex) const
{
    ASSERT(uiIndex < MAX_TEXTURES);
    return uiIndex < MAX_TEXTURES ? m_apTexture[uiIndex] : nullptr;
}

// Counts filled slots, which may have gaps: with only slots 0 and 3 set the result is 2, so it is
// no loop bound for TextureAt.
unsigned int TextureState::TextureCount() const
{
    unsigned int uiCount = 0;
    for (Texture* pkTexture : m_apTexture)
        if (pkTexture)
            ++uiCount;
    return uiCount;
}

void TextureState::DeleteAllTextures()
{
    for (Texture*& pkTexture : m_apTexture)
    {
        delete pkTexture;
        pkTexture = nullptr;
    }
}
