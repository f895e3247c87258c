/*
 * Holds the state of one particle and a fixed pool that hands such objects out. New copies the
 * template into a dead slot and marks it alive; Delete and DeleteAll only clear marks, so a slot
 * keeps its old values until it is reused. The array never grows, so element pointers stay valid
 * for the pool's lifetime.
 */
#pragma once

#include <d3dx9math.h>
#include <windows.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

class CParticleEvent;

class CParticle
{
public:
    CParticle()
        : m_EventCursor(), m_fSize(1.0f), m_fSizeStep(0.0f), m_fLifetime(1.0f), m_fAge(0.0f), m_fEventTimer(0.0f),
          m_colColor(1.0f, 1.0f, 1.0f, 1.0f), m_colColorStep(0.0f, 0.0f, 0.0f, 0.0f), m_vPosition(0.0f, 0.0f, 0.0f),
          m_vVelocity(0.0f, 0.0f, 0.0f), m_vWorldVelocity(0.0f, 0.0f, 0.0f), m_vVelocityStep(0.0f, 0.0f, 0.0f)
    {}
    virtual ~CParticle() {}
    CParticle(const CParticle&) = default;
    CParticle& operator=(const CParticle&) = default;

    // False when the particle has died; it then keeps its last state.
    bool Update(float fDt, const D3DXMATRIX& mOrientation);

    // An iterator into a vector of events: adding to or sorting that vector while particles live
    // would invalidate it or change what it points at.
    std::vector<CParticleEvent*>::iterator m_EventCursor;
    float m_fSize;
    float m_fSizeStep;
    float m_fLifetime;
    float m_fAge;
    float m_fEventTimer;
    D3DXCOLOR m_colColor;
    D3DXCOLOR m_colColorStep;
    D3DXVECTOR3 m_vPosition;
    D3DXVECTOR3 m_vVelocity;
    D3DXVECTOR3 m_vWorldVelocity;
    D3DXVECTOR3 m_vVelocityStep;
};

// Fixed slots handed out by copying a template, so nothing is allocated
// while an effect plays.
template <typename TArrayElement>
class CRecyclingArrayDyn
{
public:
    // Both arrays are sized from m_iCapacity, so it must stay declared before them. A negative
    // capacity counts as 0.
    explicit CRecyclingArrayDyn(int iCapacity)
        : m_iCapacity(iCapacity > 0 ? iCapacity : 0), m_iUsed(0), m_pElements(new TArrayElement[m_iCapacity]),
          m_pbAlive(new bool[m_iCapacity]()), m_iLastIndex(0)
    {}
    virtual ~CRecyclingArrayDyn()
    {
        delete[] m_pbAlive;
        delete[] m_pElements;
    }
    CRecyclingArrayDyn(const CRecyclingArrayDyn&) = delete;
    CRecyclingArrayDyn& operator=(const CRecyclingArrayDyn&) = delete;

    TArrayElement* New()
    {
        // Checked before any slot is touched, so a pool of capacity 0 throws here and never reads
        // m_pbAlive[0].
        if (GetFreeCount() <= 0)
            throw std::out_of_range("CRecyclingArrayDyn::New: too many objects!");
        // Starts at the slot handed out last and wraps. With capacity 4, last index 3 and slots 3
        // and 0 alive, it steps 3, 0, 1 and takes slot 1.
        int i = m_iLastIndex;
        for (int iScanned = 0; iScanned < m_iCapacity && m_pbAlive[i]; ++iScanned)
            i = (i + 1) % m_iCapacity;
        if (m_pbAlive[i])
            throw std::logic_error("TArrayElement::New(): internal logic error.");
        m_pElements[i] = m_Template;
        ++m_iUsed;
        m_pbAlive[i] = true;
        m_iLastIndex = i;
        return &m_pElements[i];
    }

    bool Delete(TArrayElement* pElement)
    {
        // Addresses, not pointer arithmetic: the pointer may be from anywhere.
        const uintptr_t uiAddress = reinterpret_cast<uintptr_t>(pElement);
        const uintptr_t uiBase = reinterpret_cast<uintptr_t>(m_pElements);
        if (m_iUsed == 0 || uiAddress < uiBase || (uiAddress - uiBase) % sizeof(TArrayElement) != 0)
            return false;
        // Only exact slot starts get here: two element sizes past the base is slot 2, one byte
        // more was refused above. Deleting a slot twice returns false and leaves the count alone.
        const uintptr_t uiSlot = (uiAddress - uiBase) / sizeof(TArrayElement);
        if (uiSlot >= static_cast<uintptr_t>(m_iCapacity) || !m_pbAlive[uiSlot])
            return false;
        m_pbAlive[uiSlot] = false;
        --m_iUsed;
        return true;
    }

    void DeleteAll()
    {
        for (int i = 0; i < m_iCapacity; ++i)
            m_pbAlive[i] = false;
        m_iUsed = 0;
        m_iLastIndex = 0;
    }

    int GetFreeCount() const { return m_iCapacity - m_iUsed; }
    int GetUsedCount() const { return m_iUsed; }
    int GetCapacity() const { return m_iCapacity; }
    TArrayElement* GetAt(int iIndex) { return &m_pElements[iIndex]; }
    bool IsAlive(int iIndex) const { return m_pbAlive[iIndex]; }

private:
    int m_iCapacity;
    int m_iUsed;
    TArrayElement* m_pElements;
    bool* m_pbAlive;
    int m_iLastIndex;
    TArrayElement m_Template;
};
