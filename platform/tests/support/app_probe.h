// The application's frame passes with a frame time and a device of the
// test's choosing, for tests only.
#pragma once

#include "core/CMyD3DApplication.h"

class CMyD3DApplicationProbe
{
public:
    static HRESULT UpdateFrameBy(CMyD3DApplication& app, float fFrameTime) { return app.UpdateFrameBy(fFrameTime); }
    static HRESULT RenderFrameOn(CMyD3DApplication& app, IDirect3DDevice9* pDevice)
    {
        return app.RenderFrameOn(pDevice);
    }
    // A screen size for picking where there is no window or device.
    static void SetBackBufferSize(CD3DApplication& app, UINT uiWidth, UINT uiHeight)
    {
        app.m_backBufferWidth = uiWidth;
        app.m_backBufferHeight = uiHeight;
    }
};
