#include <QXThread/QXThreadBase.h>

#include "QXThreadAlloc.h"

#include <sys/time.h>

#include <cstdint>
#include <new>

namespace QX {
namespace Thread {

const ThreadTime kTimeoutImmediate = {0, 0};
const ThreadTime kTimeoutNone = {INT64_MAX, 0x7FFFFFFF};
const ThreadTime kTimeoutYield = {0, 0};

ThreadTime GetThreadTime() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    return ThreadTime{static_cast<int64_t>(tv.tv_sec), static_cast<int64_t>(tv.tv_usec) * 1000};
}

QX::Allocator::ICoreAllocator* gpAllocator = nullptr;
AssertionFailureFunction gpAssertionFailureFunction = nullptr;
void* gpAssertionFailureContext = nullptr;
const Version gVersion = {1, 16, 0};

void SetAllocator(QX::Allocator::ICoreAllocator* pAllocator) { gpAllocator = pAllocator; }
void SetAllocator(Allocator* pAllocator) { gpAllocator = pAllocator; }
QX::Allocator::ICoreAllocator* GetAllocator() { return gpAllocator; }

void SetAssertionFailureFunction(AssertionFailureFunction pFunction, void* pContext) {
    gpAssertionFailureFunction = pFunction;
    gpAssertionFailureContext = pContext;
}

void AssertionFailure(const char* pExpression) {
    if (gpAssertionFailureFunction)
        gpAssertionFailureFunction(pExpression, gpAssertionFailureContext);
}

const Version* GetVersion() { return &gVersion; }

bool CheckVersion(int major, int minor, int patch) {
    return major == gVersion.mMajor && minor == gVersion.mMinor && patch == gVersion.mPatch;
}

namespace Detail {

void* AllocateStorage(size_t size) {
    if (gpAllocator) {
        if (size > UINT32_MAX)
            return nullptr;
        return gpAllocator->Alloc(static_cast<uint32_t>(size), nullptr, 0);
    }
    return ::operator new(size, std::nothrow);
}

void FreeStorage(void* p) {
    if (!p)
        return;
    if (gpAllocator)
        gpAllocator->Free(p, 0);
    else
        ::operator delete(p);
}

}  // namespace Detail
}  // namespace Thread
}  // namespace QX
