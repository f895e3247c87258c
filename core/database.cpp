/*
 * Keeps object pointers in a vector and finds them by a linear search for their ID.
 */
#include "core/database.h"

#include "core/object.h"

Database* g_pDatabase = NULL;

Database::Database() : m_iNextObjectId(1) {}

Database::~Database() {}

void Database::Store(CObject* pObject)
{
    if (!pObject)
        return;
    // The first object with an ID keeps its place; a second one is not stored, even where ASSERT
    // does nothing.
    if (Find(pObject->GetObjectId()) != NULL)
    {
        ASSERT(!"Database::Store - Object ID already represented in database.");
        return;
    }
    m_v_pObjects.push_back(pObject);
}

// An unknown ID is ignored.
void Database::Remove(int iObjectId)
{
    for (auto it = m_v_pObjects.begin(); it != m_v_pObjects.end(); ++it)
    {
        if ((*it)->GetObjectId() == iObjectId)
        {
            m_v_pObjects.erase(it);
            return;
        }
    }
}

CObject* Database::Find(int iObjectId) const
{
    for (CObject* pObject : m_v_pObjects)
        if (pObject->GetObjectId() == iObjectId)
            return pObject;
    return NULL;
}
