#pragma once

#include "Scene Graph/Camera.h"

#include <d3d9.h>

// The camera that also keeps the device's projection, viewport and view.
class CD3DCamera : public Camera
{
public:
    CD3DCamera();
    ~CD3DCamera() override = default;

    // Each returns the result of the device call it ends with.
    HRESULT RefreshFrustum() override;
    HRESULT RefreshViewport() override;
    HRESULT RefreshFrame() override;

    // The back-buffer size; then everything is refreshed and sent. Returns 0.
    virtual HRESULT SetScreenSize(int iWidth, int iHeight);
    // Not owned, not reference-counted. Returns 0.
    virtual HRESULT SetDevice(IDirect3DDevice9* pDevice);

    D3DXMATRIX m_mView;       // last sent to the device
    D3DXMATRIX m_mProjection; // last sent to the device

protected:
    IDirect3DDevice9* m_pDevice;
};
