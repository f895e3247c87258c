// The reference-counted base of every interface the layer hands out
// (Direct3D, DirectInput, DirectMusic objects alike).
#pragma once

#include <windows.h>

#ifndef IV_IUNKNOWN_DEFINED
#define IV_IUNKNOWN_DEFINED

#define STDMETHODCALLTYPE

struct IUnknown
{
    virtual HRESULT QueryInterface(REFIID riid, void** ppvObject) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

typedef IUnknown* LPUNKNOWN;

#endif
