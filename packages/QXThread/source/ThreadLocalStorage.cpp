#include <QXThread/ThreadLocalStorage.h>

#include "QXThreadAlloc.h"

#include <new>

namespace QX {
namespace Thread {

ThreadLocalStorage::ThreadLocalStorage() : mKey(), mnResult(pthread_key_create(&mKey, nullptr)) {}

ThreadLocalStorage::~ThreadLocalStorage() {
    if (mnResult == 0)
        pthread_key_delete(mKey);
}

void* ThreadLocalStorage::GetValue() const { return mnResult == 0 ? pthread_getspecific(mKey) : nullptr; }

bool ThreadLocalStorage::SetValue(const void* pValue) {
    return mnResult == 0 && pthread_setspecific(mKey, pValue) == 0;
}

ThreadLocalStorage* ThreadLocalStorageFactory::CreateThreadLocalStorage() {
    void* p = Detail::AllocateStorage(sizeof(ThreadLocalStorage));
    return p ? new (p) ThreadLocalStorage() : nullptr;
}

void ThreadLocalStorageFactory::DestroyThreadLocalStorage(ThreadLocalStorage* pStorage) {
    if (pStorage) {
        pStorage->~ThreadLocalStorage();
        Detail::FreeStorage(pStorage);
    }
}

ThreadLocalStorage* ThreadLocalStorageFactory::ConstructThreadLocalStorage(void* pMemory) {
    return pMemory ? new (pMemory) ThreadLocalStorage() : nullptr;
}

void ThreadLocalStorageFactory::DestructThreadLocalStorage(ThreadLocalStorage* pStorage) {
    if (pStorage)
        pStorage->~ThreadLocalStorage();
}

size_t ThreadLocalStorageFactory::GetThreadLocalStorageSize() { return sizeof(ThreadLocalStorage); }

}  // namespace Thread
}  // namespace QX
