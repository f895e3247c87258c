// The reference-counted base of every interface the layer hands out
// (Direct3D and DirectInput objects alike).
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

// The counting most of the layer's objects need: one reference from birth,
// deleted with the last, and no other interface to hand out.
template <class Interface>
class CRefCounted : public Interface
{
public:
    HRESULT QueryInterface(REFIID, void** ppv) override
    {
        if (ppv)
            *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        const ULONG r = --m_refs;
        if (r == 0)
            delete this;
        return r;
    }

private:
    ULONG m_refs = 1;
};

#endif
