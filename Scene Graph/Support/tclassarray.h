#pragma once

#include <windows.h>

// A fixed array of T that can be resized; owns its storage.
template <class T>
class TClassArray
{
public:
    // Adopts akArray when given (allocated with new[]); otherwise allocates
    // uiQuantity value-initialised slots. Quantity 0 gives no array.
    explicit TClassArray(unsigned int uiQuantity = 0, T* akArray = nullptr)
        : m_uiQuantity(uiQuantity), m_atArray(akArray ? akArray : (uiQuantity ? new T[uiQuantity]() : nullptr))
    {}
    ~TClassArray() { delete[] m_atArray; }

    TClassArray(const TClassArray&) = delete;
    TClassArray& operator=(const TClassArray&) = delete;

    unsigned int Size() const { return m_uiQuantity; }

    // An index outside the array is reported and then lands in a scratch slot,
    // so that the caller's write cannot corrupt memory.
    T& operator[](unsigned int uiIndex)
    {
        ASSERT(m_atArray && uiIndex < m_uiQuantity);
        if (!(m_atArray && uiIndex < m_uiQuantity))
        {
            static T s_tScratch;
            s_tScratch = T();
            return s_tScratch;
        }
        return m_atArray[uiIndex];
    }
    const T& operator[](unsigned int uiIndex) const { return const_cast<TClassArray&>(*this)[uiIndex]; }

    // Slots beyond the kept entries start value-initialised (null for pointers).
    void Resize(unsigned int uiNewQuantity, bool bKeep)
    {
        if (uiNewQuantity == m_uiQuantity)
            return;
        T* atNew = uiNewQuantity ? new T[uiNewQuantity]() : nullptr;
        if (bKeep && atNew && m_atArray)
        {
            const unsigned int uiCopy = uiNewQuantity < m_uiQuantity ? uiNewQuantity : m_uiQuantity;
            for (unsigned int i = 0; i < uiCopy; ++i)
                atNew[i] = m_atArray[i];
        }
        delete[] m_atArray;
        m_atArray = atNew;
        m_uiQuantity = uiNewQuantity;
    }

private:
    unsigned int m_uiQuantity;
    T* m_atArray;
};
