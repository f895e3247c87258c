#pragma once

#include <windows.h>

// The four core services (Time, Database, MessageQueue, DebugLog) are each
// created once by WinMain and reached through GetSingleton.
template <typename T>
class Singleton
{
public:
    Singleton()
    {
        ASSERT(ms_Singleton == NULL);
        ms_Singleton = static_cast<T*>(this);
    }
    ~Singleton()
    {
        ASSERT(ms_Singleton != NULL);
        ms_Singleton = NULL;
    }
    static T* GetSingleton()
    {
        ASSERT(ms_Singleton != NULL);
        return ms_Singleton;
    }

    Singleton(const Singleton&) = delete;
    Singleton& operator=(const Singleton&) = delete;

protected:
    static inline T* ms_Singleton = NULL;
};
