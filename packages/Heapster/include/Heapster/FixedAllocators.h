// Fixed-size object pool, handle allocator and stack (bump) allocator. The pool
// and the stack allocator take no lock; the handle allocator locks its handle
// pool and takes the general heap's lock around every heap call.
#pragma once

#include <cstddef>
#include <cstdint>

namespace QX {
namespace Allocator {

class GeneralAllocator;

using FixedAllocationFunction = void* (*)(size_t size, void* context);
using FixedFreeFunction = void (*)(void* p, void* context);

// Core functions on the global general heap (gpQXGeneralAllocator); they fail
// (null) while no global heap is set.
void* DefaultFixedAllocationFunction(size_t size, void* context);
void DefaultFixedFreeFunction(void* p, void* context);
void* NULLFixedAllocationFunction(size_t size, void* context);
void NULLFixedFreeFunction(void* p, void* context);

class FixedAllocatorBase {
public:
    // A core block starts with these two words; objects follow at the first
    // aligned address past them.
    struct CoreBlock {
        CoreBlock* mpNext;
        size_t mnSize;
    };
    static constexpr size_t kCoreSizeNone = static_cast<size_t>(-1);

    FixedAllocatorBase(size_t objectSize = 0, size_t alignment = 8, size_t objectsPerCore = 128,
                       void* initialCore = nullptr, size_t initialCoreSize = 0,
                       FixedAllocationFunction allocate = nullptr, FixedFreeFunction release = nullptr,
                       void* context = nullptr);
    ~FixedAllocatorBase();
    FixedAllocatorBase(const FixedAllocatorBase&) = delete;
    FixedAllocatorBase& operator=(const FixedAllocatorBase&) = delete;

    bool Init(size_t objectSize, size_t alignment, size_t objectsPerCore, void* initialCore, size_t initialCoreSize,
              FixedAllocationFunction allocate, FixedFreeFunction release, void* context);
    // Takes one object (adding a default core when none is free); null when none can be had.
    void* Malloc();
    // Returns an object to the free list.
    void Free(void* object);
    bool AddCore(void* core, size_t size);
    bool LinkChunks(CoreBlock* core);
    void Reset();
    bool Shutdown();
    size_t GetObjectSize() const { return mnObjectSize; }
    size_t GetDefaultCoreSize() const;
    // True when p lies in the object area of one of the core blocks.
    bool ValidateAddress(const void* p) const;
    CoreBlock* GetCoreBlockList() const { return mpCoreBlockList; }
    void* FirstObject(const CoreBlock* core) const;

protected:
    void* LinkObjects(CoreBlock* core);  // returns the chain head, null when it holds fewer than two
    // Takes the given settings; zero or null arguments keep the current ones.
    void ApplySettings(size_t objectSize, size_t alignment, size_t objectsPerCore,
                       FixedAllocationFunction allocate, FixedFreeFunction release);
    size_t mnObjectSize;
    size_t mnAlignment;
    size_t mnObjectsPerCore;
    CoreBlock* mpCoreBlockList;
    void* mpFreeList;
    FixedAllocationFunction mpAllocate;
    FixedFreeFunction mpFree;
    void* mpContext;
};

class HandleAllocator {
public:
    // What the caller holds: the block's present address and bit fields
    // (lock count bits 0..14, alignment bits 15..21, offset bits 22..29).
    struct Handle {
        void* mpAddress;
        uint32_t mnBits;
    };
    enum CompactionLevel { kCompactionLevelNone, kCompactionLevelLow, kCompactionLevelHigh };
    enum CompactionStrategy { kCompactionStrategyNone };
    enum Option { kOptionLocking = 1 };

    explicit HandleAllocator(GeneralAllocator* heap = nullptr, size_t handlesPerCore = 512);
    ~HandleAllocator();
    HandleAllocator(const HandleAllocator&) = delete;
    HandleAllocator& operator=(const HandleAllocator&) = delete;

    bool Init(GeneralAllocator* heap, size_t handlesPerCore);
    Handle* Malloc(size_t size);
    Handle* MallocAligned(size_t size, size_t alignment, size_t alignmentOffset);
    Handle* Calloc(size_t count, size_t size);
    void Free(Handle* handle);
    bool Realloc(Handle* handle, size_t size);
    void* Lock(Handle* handle);
    void Unlock(Handle* handle);
    unsigned GetLockCount(const Handle* handle) const;
    bool CompactHandle(Handle* handle, CompactionStrategy strategy);
    void Compact(CompactionLevel level, CompactionStrategy strategy);
    void SetOption(int option, int value);
    Handle* GetHandleFromAddress(const void* address);
    bool ValidateHandle(const Handle* handle);
    bool Shutdown();

    static void* CoreAllocationFunction(size_t size, void* context);
    static void CoreFreeFunction(void* p, void* context);

private:
    Handle* TakeHandle(void* block, size_t alignment, size_t offset);
    void LockHandles();
    void UnlockHandles();
    void SetLocking(bool on);

    FixedAllocatorBase mPool;
    GeneralAllocator* mpHeap;
    void* mpMutex;
    alignas(16) unsigned char mMutexData[64];
};

using StackAllocationFunction = void* (*)(size_t size, size_t* givenSize, void* context);
using StackFreeFunction = void (*)(void* p, void* context);
void* DefaultStackAllocationFunction(size_t size, size_t* givenSize, void* context);
void DefaultStackFreeFunction(void* p, void* context);
void* TrackedStackAllocationFunction(size_t size, size_t* givenSize, void* context);
void TrackedStackFreeFunction(void* p, void* context);

class StackAllocator {
public:
    static constexpr size_t kDefaultBlockSize = 8192;
    static constexpr size_t kBlockHeader = 2 * sizeof(void*);  // previous block, block end
    static constexpr size_t kMinBlockSize = kBlockHeader + 4;
    static constexpr size_t kNoBlock = static_cast<size_t>(-1);

    StackAllocator(void* buffer = nullptr, size_t size = 0, StackAllocationFunction allocate = nullptr,
                   StackFreeFunction release = nullptr, void* context = nullptr);
    ~StackAllocator();
    StackAllocator(const StackAllocator&) = delete;
    StackAllocator& operator=(const StackAllocator&) = delete;

    bool Init(void* buffer, size_t size, StackAllocationFunction allocate, StackFreeFunction release, void* context);
    void* Malloc(size_t size, bool boundsCheck = true) { return MallocAligned(size, 8, 0, boundsCheck); }
    void* MallocAligned(size_t size, size_t alignment, size_t alignmentOffset, bool boundsCheck = true);
    void* Realloc(void* address, size_t size, bool boundsCheck = true);
    bool AllocateNewBlock(size_t size);
    void FreeObjectsEx(void* address);
    void* GetBlockForAddress(const void* address) const;
    size_t GetMemoryUsage() const;
    char* GetTop() const { return mpTop; }
    void Shutdown();

private:
    bool PushBlock(size_t size);
    static char* DataStart(char* block);
    size_t mnDefaultBlockSize;
    char* mpUserBlock;  // caller's buffer: never handed to the free function
    char* mpBlock;
    char* mpBlockEnd;
    char* mpObjectStart;
    char* mpTop;
    StackAllocationFunction mpAllocate;
    StackFreeFunction mpFree;
    void* mpContext;
};

}  // namespace Allocator
}  // namespace QX
