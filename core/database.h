#pragma once

#include "core/singleton.h"

#include <vector>

class CObject;

// The registry of live objects by ID. It never owns or deletes them.
class Database : public Singleton<Database>
{
public:
    Database();
    ~Database();

    int NextObjectId() { return m_iNextObjectId++; }
    void Store(CObject* pObject);
    void Remove(int iObjectId);
    CObject* Find(int iObjectId) const;

    size_t GetCount() const { return m_v_pObjects.size(); }

private:
    int m_iNextObjectId;
    std::vector<CObject*> m_v_pObjects;
};

extern Database* g_pDatabase;
