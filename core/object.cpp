#include "core/object.h"

#include "core/database.h"

CObject::CObject() : m_pName(NULL), m_iObjectId(0), m_pStateMachine(NULL)
{
    if (g_pDatabase)
    {
        m_iObjectId = g_pDatabase->NextObjectId();
        g_pDatabase->Store(this);
    }
}

CObject::~CObject()
{
    delete[] m_pName;
    // After shutdown the registry is gone; late destructors must not touch it.
    if (g_pDatabase)
        g_pDatabase->Remove(m_iObjectId);
}
