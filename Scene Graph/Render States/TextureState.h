#pragma once

#include "Scene Graph/Render States/RenderState.h"
#include "Scene Graph/Render States/Texture.h"

// One Texture per stage, owned.
class TextureState : public RenderState
{
public:
    enum
    {
        MAX_TEXTURES = 8
    };

    TextureState();
    ~TextureState() override;
    RenderStateType GetStateType() const override { return RSTATE_Texture; }

    // A texture already in the slot is replaced, not deleted.
    void SetTextureAt(unsigned int uiIndex, Texture* pkTexture);
    Texture* TextureAt(unsigned int uiIndex) const;
    unsigned int TextureCount() const;
    void DeleteAllTextures();

    static TextureState* ms_spkDefault;

private:
    Texture* m_apTexture[MAX_TEXTURES];
};
