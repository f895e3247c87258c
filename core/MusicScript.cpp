/*
 * Runs the routines and accesses the number variables of one DirectMusic script, converting the
 * callers' char names to the wide strings the interface takes. A missing script or an unusable
 * name gives E_INVALIDARG before DirectMusic is called.
 */
#include "core/MusicScript.h"

namespace
{
// A name longer than the buffer is refused rather than cut.
bool ToWide(const char* pszName, WCHAR (&wsz)[MAX_PATH])
{
    if (pszName == NULL)
        return false;
    return MultiByteToWideChar(CP_ACP, 0, pszName, -1, wsz, MAX_PATH) > 0;
}
} // namespace

// Takes over the caller's reference to the script. No reference is added to the loader or
// performance, so the loader must outlive this object.
CMusicScript::CMusicScript(IDirectMusicScript8* pScript, IDirectMusicLoader8* pLoader,
                           IDirectMusicPerformance8* pPerformance)
    : m_pScript(pScript), m_pLoader(pLoader), m_pPerformance(pPerformance)
{}

CMusicScript::~CMusicScript()
{
    if (m_pScript != NULL)
    {
        // The loader's own reference goes first; otherwise its cache could keep the script alive
        // after our Release.
        if (m_pLoader != NULL)
            m_pLoader->ReleaseObjectByUnknown(m_pScript);
        m_pScript->Release();
        m_pScript = NULL;
    }
}

HRESULT CMusicScript::RunRoutine(const char* pszName)
{
    WCHAR wsz[MAX_PATH];
    if (m_pScript == NULL || !ToWide(pszName, wsz))
        return E_INVALIDARG;
    return m_pScript->CallRoutine(wsz, NULL);
}

HRESULT CMusicScript::SetNumberVariable(const char* pszName, int iValue)
{
    WCHAR wsz[MAX_PATH];
    if (m_pScript == NULL || !ToWide(pszName, wsz))
        return E_INVALIDARG;
    return m_pScript->SetVariableNumber(wsz, iValue, NULL);
}

HRESULT CMusicScript::GetNumberVariable(const char* pszName, int* piValue)
{
    WCHAR wsz[MAX_PATH];
    if (m_pScript == NULL || piValue == NULL || !ToWide(pszName, wsz))
        return E_INVALIDARG;
    LONG l = 0;
    // On failure the caller's value stays untouched.
    HRESULT hr = m_pScript->GetVariableNumber(wsz, &l, NULL);
    if (SUCCEEDED(hr))
        *piValue = l;
    return hr;
}
