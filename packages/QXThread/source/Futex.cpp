/*
 * Supplies the sleeping and waking half of Futex through mSemaphore. It starts at 0, so
 * WaitFSemaphore waits for a SignalFSemaphore; a post made first is kept and lets a later wait
 * through.
 */
#include <QXThread/Futex.h>

#include "QXThreadAlloc.h"

namespace QX {
namespace Thread {

Futex::Futex() : mUseCount(0), mRecursionCount(0), mOwner(0), mSemaphore(0) {}

// Nothing to create or destroy: mSemaphore is a member and lives as long as the object.
void Futex::CreateFSemaphore() {}
void Futex::DestroyFSemaphore() {}

int Futex::WaitFSemaphore() { return mSemaphore.Wait(kTimeoutNone); }

int Futex::SignalFSemaphore() { return mSemaphore.Post(1); }

Futex* FutexFactory::CreateFutex() { return Detail::CreateObject<Futex>(); }
void FutexFactory::DestroyFutex(Futex* pFutex) { Detail::DestroyObject(pFutex); }
Futex* FutexFactory::ConstructFutex(void* pMemory) { return Detail::ConstructObject<Futex>(pMemory); }
void FutexFactory::DestructFutex(Futex* pFutex) { Detail::DestructObject(pFutex); }
size_t FutexFactory::GetFutexSize() { return sizeof(Futex); }

}  // namespace Thread
}  // namespace QX
