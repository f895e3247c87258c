/*
 * Extends the camera's refreshes so that each also builds the matching matrix or viewport and
 * sends it to the Direct3D device. Call SetDevice first and then SetScreenSize, which refreshes
 * everything. Without a device the matrices are still computed, but the refresh returns
 * D3DERR_INVALIDCALL.
 */
#include "Scene Graph/D3DCamera.h"

CD3DCamera::CD3DCamera() : m_pDevice(nullptr)
{
    // The base constructor has already refreshed with its own defaults, so these values count only
    // from the next refresh.
    m_fFieldOfView = D3DX_PI / 4.0f;
    m_fNear = 1.0f;
    m_fFar = 1000.0f;
    D3DXMatrixIdentity(&m_mView);
    D3DXMatrixIdentity(&m_mProjection);
}

HRESULT CD3DCamera::RefreshFrustum()
{
    Camera::RefreshFrustum();
    const float fAspect = m_fScreenHeight != 0.0f ? m_fScreenWidth / m_fScreenHeight : 0.0f;
    D3DXMatrixPerspectiveFovLH(&m_mProjection, m_fFieldOfView, fAspect, m_fNear, m_fFar);
    if (!m_pDevice)
        return D3DERR_INVALIDCALL;
    return m_pDevice->SetTransform(D3DTS_PROJECTION, &m_mProjection);
}

HRESULT CD3DCamera::RefreshViewport()
{
    Camera::RefreshViewport();
    D3DVIEWPORT9 kViewport;
    // Port fractions times screen size: 0 to 1 on 800 by 600 covers all 800 by 600 pixels.
    kViewport.X = static_cast<DWORD>(m_fPortLeft * m_fScreenWidth);
    kViewport.Y = static_cast<DWORD>(m_fPortTop * m_fScreenHeight);
    kViewport.Width = static_cast<DWORD>((m_fPortRight - m_fPortLeft) * m_fScreenWidth);
    kViewport.Height = static_cast<DWORD>((m_fPortBottom - m_fPortTop) * m_fScreenHeight);
    kViewport.MinZ = 0.0f;
    kViewport.MaxZ = 1.0f;
    if (!m_pDevice)
        return D3DERR_INVALIDCALL;
    return m_pDevice->SetViewport(&kViewport);
}

HRESULT CD3DCamera::RefreshFrame()
{
    Camera::RefreshFrame();
    // Look-at wants a target point, so one step ahead of the eye is used.
    const D3DXVECTOR3 kAt = m_vLocation + m_vDirection;
    D3DXMatrixLookAtLH(&m_mView, &m_vLocation, &kAt, &m_vUp);
    if (!m_pDevice)
        return D3DERR_INVALIDCALL;
    return m_pDevice->SetTransform(D3DTS_VIEW, &m_mView);
}

HRESULT CD3DCamera::SetScreenSize(int iWidth, int iHeight)
{
    m_fScreenWidth = static_cast<float>(iWidth);
    m_fScreenHeight = static_cast<float>(iHeight);
    RefreshAll();
    return 0;
}

HRESULT CD3DCamera::SetDevice(IDirect3DDevice9* pDevice)
{
    m_pDevice = pDevice;
    return 0;
}
