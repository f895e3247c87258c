#pragma once

#include "Scene Graph/Support/Color.h"
#include "core/object.h"

#include <d3d9.h>

// A texture binding of one stage: the device texture (not owned) and how the
// stage applies, addresses and filters it.
// Apply 0..3: select, add, modulate, blend by texture alpha. Address 0..3:
// u and v clamp/clamp, clamp/wrap, wrap/clamp, wrap/wrap. Filter 0..5: none,
// point, linear, anisotropic, pyramidal, gaussian. Mipmap 0..2: none, point, linear.
class Texture : public CObject
{
public:
    Texture();
    ~Texture() override = default;

    void SetDeviceTexture(IDirect3DTexture9* pTexture) { m_pDeviceTexture = pTexture; }
    IDirect3DTexture9* GetDeviceTexture() const { return m_pDeviceTexture; }
    int GetApplyMode() const { return m_iApplyMode; }
    int GetAddressMode() const { return m_iAddressMode; }
    int GetFilter() const { return m_iFilter; }
    int GetMipmap() const { return m_iMipmap; }

    IDirect3DTexture9* m_pDeviceTexture;
    int m_iCorrection; // not read
    int m_iApplyMode;
    Color m_kBlendColor; // not read
    int m_iAddressMode;
    int m_iFilter;
    int m_iMipmap;
    float m_fAnisotropy; // not read
    float m_fLodBias;    // not read
};
