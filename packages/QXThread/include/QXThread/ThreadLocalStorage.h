// Thread-local storage: one platform key per object.
#pragma once

#include <pthread.h>

#include <cstddef>

namespace QX {
namespace Thread {

class ThreadLocalStorage {
public:
    ThreadLocalStorage();
    ~ThreadLocalStorage();
    ThreadLocalStorage(const ThreadLocalStorage&) = delete;
    ThreadLocalStorage& operator=(const ThreadLocalStorage&) = delete;

    // The calling thread's value; null when never set (or the key was not created).
    void* GetValue() const;
    // False when the platform refuses (or the key was not created).
    bool SetValue(const void* pValue);

private:
    pthread_key_t mKey;
    int mnResult;  // 0 when the key was created
};

class ThreadLocalStorageFactory {
public:
    static ThreadLocalStorage* CreateThreadLocalStorage();
    static void DestroyThreadLocalStorage(ThreadLocalStorage* pStorage);
    static ThreadLocalStorage* ConstructThreadLocalStorage(void* pMemory);
    static void DestructThreadLocalStorage(ThreadLocalStorage* pStorage);
    static size_t GetThreadLocalStorageSize();
};

}  // namespace Thread
}  // namespace QX
