#pragma once

#include <string>

class CStaticObject;

// The resource cache's part in the props: the static mesh of a file name,
// owned by the cache (null when it cannot be loaded).
class IStaticMeshSource
{
public:
    virtual ~IStaticMeshSource() {}
    virtual CStaticObject* GetStaticMesh(const std::string& strFileName) = 0;
};
