/*
 * Three allocators that take larger blocks from a heap or callback and hand out pieces or
 * references. FixedAllocatorBase threads the equal-sized objects of its cores onto one free list;
 * Malloc pops from it and Free pushes. HandleAllocator keeps its Handle records in such a pool,
 * guarded by a mutex, and each points to a heap block, so the block can move while the handle
 * stays put. StackAllocator advances a pointer through a chain of blocks and frees by going back
 * to an earlier address.
 */
#include "Heapster/FixedAllocators.h"

#include "Heapster/GeneralAllocator.h"

#include <cstring>
#include <pthread.h>

namespace QX {
namespace Allocator {

namespace {
constexpr size_t kFixedCoreHeader = sizeof(FixedAllocatorBase::CoreBlock);

uintptr_t FixedAddr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

void* FixedHeapMalloc(GeneralAllocator* heap, size_t size) {
    if (!heap) return nullptr;
    heap->Lock(true);
    void* p = heap->MallocInternal(size, 0);
    heap->Lock(false);
    return p;
}

void FixedHeapFree(GeneralAllocator* heap, void* p) {
    if (!heap || !p) return;
    heap->Lock(true);
    heap->FreeInternal(p);
    heap->Lock(false);
}
}  // namespace

void* DefaultFixedAllocationFunction(size_t size, void*) { return FixedHeapMalloc(gpQXGeneralAllocator, size); }
void DefaultFixedFreeFunction(void* p, void*) { FixedHeapFree(gpQXGeneralAllocator, p); }
void* NULLFixedAllocationFunction(size_t, void*) { return nullptr; }
void NULLFixedFreeFunction(void*, void*) {}

// ---------------------------------------------------------------------------
// FixedAllocatorBase

FixedAllocatorBase::FixedAllocatorBase(size_t objectSize, size_t alignment, size_t objectsPerCore, void* initialCore,
                                       size_t initialCoreSize, FixedAllocationFunction allocate,
                                       FixedFreeFunction release, void* context)
    : mnObjectSize(sizeof(void*)),
      mnAlignment(8),
      mnObjectsPerCore(128),
      mpCoreBlockList(nullptr),
      mpFreeList(nullptr),
      mpAllocate(&DefaultFixedAllocationFunction),
      mpFree(&DefaultFixedFreeFunction),
      mpContext(context) {
    ApplySettings(objectSize, alignment, objectsPerCore, allocate, release);
    if (initialCore) AddCore(initialCore, initialCoreSize);
}

FixedAllocatorBase::~FixedAllocatorBase() { Shutdown(); }

// Zero or null leaves a setting unchanged, as does an alignment that is not a power of two.
// Alignment is set first because the size is rounded up to it: 20 bytes at alignment 16 become (20
// + 15) & ~15 = 32. An object is at least a pointer in size, since a free one stores the link to
// the next.
void FixedAllocatorBase::ApplySettings(size_t objectSize, size_t alignment, size_t objectsPerCore,
                                       FixedAllocationFunction allocate, FixedFreeFunction release) {
    if (alignment && (alignment & (alignment - 1)) == 0) mnAlignment = alignment;
    if (objectSize) {
        if (objectSize < sizeof(void*)) objectSize = sizeof(void*);
        mnObjectSize = (objectSize + mnAlignment - 1) & ~(mnAlignment - 1);
    }
    if (objectsPerCore) mnObjectsPerCore = objectsPerCore;
    if (allocate) mpAllocate = allocate;
    if (release) mpFree = release;
}

bool FixedAllocatorBase::Init(size_t objectSize, size_t alignment, size_t objectsPerCore, void* initialCore,
                              size_t initialCoreSize, FixedAllocationFunction allocate, FixedFreeFunction release,
                              void* context) {
    if (mpCoreBlockList) return false;
    ApplySettings(objectSize, alignment, objectsPerCore, allocate, release);
    mpContext = context;
    if (initialCore) return AddCore(initialCore, initialCoreSize);
    // kCoreSizeNone stores the settings without adding a core. HandleAllocator::Init uses this and
    // ignores the false result.
    if (initialCoreSize == kCoreSizeNone) return false;
    return AddCore(nullptr, initialCoreSize);
}

size_t FixedAllocatorBase::GetDefaultCoreSize() const {
    return mnObjectSize * (mnObjectsPerCore + 2) + kFixedCoreHeader + 4;
}

// Gives the first aligned address behind the header. With a 16-byte header and alignment 16, a
// core at 0x1008 gives 0x1020, because 0x1018 is not aligned.
void* FixedAllocatorBase::FirstObject(const CoreBlock* core) const {
    return reinterpret_cast<void*>((FixedAddr(core) + kFixedCoreHeader - 1 + mnAlignment) & ~(mnAlignment - 1));
}

// Chains the objects in address order and returns the first, or null if fewer than two fit. With
// 16-byte objects, the first at offset 16 and a core of 100 bytes, limit is offset 68; the chain
// is 16, 32, 48, 64, 80 and ends at 96.
void* FixedAllocatorBase::LinkObjects(CoreBlock* core) {
    if (core->mnSize < 2 * mnObjectSize + kFixedCoreHeader) return nullptr;
    char* first = static_cast<char*>(FirstObject(core));
    char* limit = reinterpret_cast<char*>(core) + core->mnSize - 2 * mnObjectSize;
    if (first > limit) return nullptr;
    char* o = first;
    while (o + mnObjectSize <= limit) {
        *reinterpret_cast<void**>(o) = o + mnObjectSize;
        o += mnObjectSize;
    }
    // o <= limit: the object after it still fits and ends the chain.
    *reinterpret_cast<void**>(o) = o + mnObjectSize;
    *reinterpret_cast<void**>(o + mnObjectSize) = nullptr;
    return first;
}

bool FixedAllocatorBase::LinkChunks(CoreBlock* core) {
    void* head = LinkObjects(core);
    if (!head) return false;
    mpFreeList = head;
    return true;
}

// Once linked in, a core belongs to the pool: Shutdown passes it to mpFree even if the caller
// supplied it, so mpFree must suit it. If the core is too small, one allocated here is freed and a
// supplied one stays with the caller. Size 0 means the default size only when core is null.
bool FixedAllocatorBase::AddCore(void* core, size_t size) {
    bool allocated = false;
    if (!core) {
        if (size == kCoreSizeNone) return false;
        if (size == 0) size = GetDefaultCoreSize();
        core = mpAllocate(size, mpContext);
        if (!core) return false;
        allocated = true;
    }
    CoreBlock* block = static_cast<CoreBlock*>(core);
    block->mnSize = size;
    void* head = LinkObjects(block);
    if (!head) {
        if (allocated) mpFree(core, mpContext);
        return false;
    }
    block->mpNext = mpCoreBlockList;
    mpCoreBlockList = block;
    // Objects still free stay reachable: the old list follows the new core's chain.
    if (mpFreeList) {
        void** last = static_cast<void**>(head);
        while (*last) last = static_cast<void**>(*last);
        *last = mpFreeList;
    }
    mpFreeList = head;
    return true;
}

void* FixedAllocatorBase::Malloc() {
    if (!mpFreeList && !AddCore(nullptr, 0)) return nullptr;
    void* p = mpFreeList;
    mpFreeList = *static_cast<void**>(p);
    return p;
}

// The object must come from this pool and be in use; freeing it twice would make the list
// circular.
void FixedAllocatorBase::Free(void* object) {
    if (!object) return;
    *static_cast<void**>(object) = mpFreeList;
    mpFreeList = object;
}

// Makes the objects of all cores free again, so pointers handed out earlier must no longer be
// used. Starting from an empty list keeps objects that were already free from being linked twice.
void FixedAllocatorBase::Reset() {
    mpFreeList = nullptr;
    for (CoreBlock* core = mpCoreBlockList; core; core = core->mpNext) {
        void* head = LinkObjects(core);
        if (!head) continue;
        void** last = static_cast<void**>(head);
        while (*last) last = static_cast<void**>(*last);
        *last = mpFreeList;
        mpFreeList = head;
    }
}

// Frees the cores even if objects are still in use. The settings stay, so Init can start the pool
// again.
bool FixedAllocatorBase::Shutdown() {
    CoreBlock* core = mpCoreBlockList;
    while (core) {
        CoreBlock* next = core->mpNext;
        mpFree(core, mpContext);
        core = next;
    }
    mpCoreBlockList = nullptr;
    mpFreeList = nullptr;
    return true;
}

// Tests address ranges only, so a free object or an address inside an object passes as well.
bool FixedAllocatorBase::ValidateAddress(const void* p) const {
    for (const CoreBlock* core = mpCoreBlockList; core; core = core->mpNext) {
        if (FixedAddr(p) >= FixedAddr(FirstObject(core)) && FixedAddr(p) < FixedAddr(core) + core->mnSize) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// HandleAllocator

HandleAllocator::HandleAllocator(GeneralAllocator* heap, size_t handlesPerCore)
    : mPool(sizeof(Handle), 8, 512, nullptr, 0, &CoreAllocationFunction, &CoreFreeFunction, this),
      mpHeap(nullptr),
      mpMutex(nullptr) {
    // The pool was built with `this` as context but without a core, so its allocation callback,
    // which reads mpHeap, has not run before mpHeap is set here.
    Init(heap, handlesPerCore);
}

HandleAllocator::~HandleAllocator() {
    Shutdown();
    mPool.Shutdown();
}

void HandleAllocator::SetLocking(bool on) {
    pthread_mutex_t* m = reinterpret_cast<pthread_mutex_t*>(mMutexData);
    static_assert(sizeof(pthread_mutex_t) <= 64, "mutex storage");
    if (on && !mpMutex) {
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
        if (pthread_mutex_init(m, &attr) == 0) mpMutex = m;
        pthread_mutexattr_destroy(&attr);
    } else if (!on && mpMutex) {
        // Taking the lock waits for a thread that still holds it. mpMutex is null afterwards, so
        // the unlock and destroy go through m.
        pthread_mutex_lock(m);
        mpMutex = nullptr;
        pthread_mutex_unlock(m);
        pthread_mutex_destroy(m);
    }
}

void HandleAllocator::LockHandles() {
    if (mpMutex) pthread_mutex_lock(static_cast<pthread_mutex_t*>(mpMutex));
}

void HandleAllocator::UnlockHandles() {
    if (mpMutex) pthread_mutex_unlock(static_cast<pthread_mutex_t*>(mpMutex));
}

// Once a heap is set, further calls change nothing; a null heap leaves room for a later Init. A
// failed AddCore is not reported, because mPool.Malloc tries again when it finds the free list
// empty.
bool HandleAllocator::Init(GeneralAllocator* heap, size_t handlesPerCore) {
    if (mpHeap) return true;
    if (heap) mpHeap = heap;
    SetLocking(true);
    mPool.Init(0, 0, handlesPerCore, nullptr, FixedAllocatorBase::kCoreSizeNone, &CoreAllocationFunction,
               &CoreFreeFunction, this);
    if (mpHeap && !mPool.GetCoreBlockList()) mPool.AddCore(nullptr, 0);
    return true;
}

void* HandleAllocator::CoreAllocationFunction(size_t size, void* context) {
    return FixedHeapMalloc(static_cast<HandleAllocator*>(context)->mpHeap, size);
}

void HandleAllocator::CoreFreeFunction(void* p, void* context) {
    FixedHeapFree(static_cast<HandleAllocator*>(context)->mpHeap, p);
}

// Takes over the block: if no handle is to be had, it goes back to the heap instead of being lost.
// mnBits holds the lock count in bits 0 to 14, the alignment from bit 15 and the offset from bit
// 22. Alignment 16 and offset 4 give 0x80000 + 0x1000000 = 0x1080000.
HandleAllocator::Handle* HandleAllocator::TakeHandle(void* block, size_t alignment, size_t offset) {
    LockHandles();
    Handle* h = static_cast<Handle*>(mPool.Malloc());
    UnlockHandles();
    if (!h) {
        FixedHeapFree(mpHeap, block);
        return nullptr;
    }
    h->mpAddress = block;
    h->mnBits = (static_cast<uint32_t>(alignment & 0x7F) << 15) | (static_cast<uint32_t>(offset & 0xFF) << 22);
    return h;
}

HandleAllocator::Handle* HandleAllocator::Malloc(size_t size) {
    void* block = FixedHeapMalloc(mpHeap, size);
    return block ? TakeHandle(block, 0, 0) : nullptr;
}

HandleAllocator::Handle* HandleAllocator::MallocAligned(size_t size, size_t alignment, size_t offset) {
    if (!mpHeap) return nullptr;
    mpHeap->Lock(true);
    void* block = mpHeap->MallocAlignedInternal(size, alignment, offset, 0);
    mpHeap->Lock(false);
    return block ? TakeHandle(block, alignment, offset) : nullptr;
}

HandleAllocator::Handle* HandleAllocator::Calloc(size_t count, size_t size) {
    if (!mpHeap) return nullptr;
    void* block = mpHeap->Calloc(count, size, 0);
    return block ? TakeHandle(block, 0, 0) : nullptr;
}

// The block is freed first, because mPool.Free overwrites the start of the handle with its
// free-list link.
void HandleAllocator::Free(Handle* handle) {
    if (!handle) return;
    FixedHeapFree(mpHeap, handle->mpAddress);
    LockHandles();
    mPool.Free(handle);
    UnlockHandles();
}

// On failure the handle keeps its old address. On success the block may have moved, so an address
// obtained from Lock earlier must be fetched again.
bool HandleAllocator::Realloc(Handle* handle, size_t size) {
    if (!mpHeap || !handle) return false;
    mpHeap->Lock(true);
    void* p = mpHeap->ReallocInternal(handle->mpAddress, size, 0);
    mpHeap->Lock(false);
    if (!p) return false;
    handle->mpAddress = p;
    return true;
}

void* HandleAllocator::Lock(Handle* handle) {
    if ((handle->mnBits & 0x7FFF) != 0x7FFF) ++handle->mnBits;  // the count saturates in its 15 bits
    return handle->mpAddress;
}

void HandleAllocator::Unlock(Handle* handle) {
    // Stopping at zero keeps the subtraction from borrowing from the alignment bits above the
    // count.
    if (handle->mnBits & 0x7FFF) --handle->mnBits;
}

unsigned HandleAllocator::GetLockCount(const Handle* handle) const { return handle->mnBits & 0x7FFF; }

// Tells whether the handle is unlocked; nothing is moved.
bool HandleAllocator::CompactHandle(Handle* handle, CompactionStrategy) { return GetLockCount(handle) == 0; }

void HandleAllocator::Compact(CompactionLevel, CompactionStrategy) {}

void HandleAllocator::SetOption(int option, int value) {
    if (option == kOptionLocking) SetLocking(value != 0);
}

HandleAllocator::Handle* HandleAllocator::GetHandleFromAddress(const void* address) {
    LockHandles();
    Handle* found = nullptr;
    for (FixedAllocatorBase::CoreBlock* core = mPool.GetCoreBlockList(); core && !found; core = core->mpNext) {
        char* o = static_cast<char*>(mPool.FirstObject(core));
        char* end = reinterpret_cast<char*>(core) + core->mnSize;
        for (; o + sizeof(Handle) <= end; o += mPool.GetObjectSize()) {
            if (reinterpret_cast<Handle*>(o)->mpAddress == address) {
                found = reinterpret_cast<Handle*>(o);
                break;
            }
        }
    }
    UnlockHandles();
    return found;
}

bool HandleAllocator::ValidateHandle(const Handle* handle) {
    LockHandles();
    const bool ok = mPool.ValidateAddress(handle);
    UnlockHandles();
    return ok;
}

// Only turns locking off. The handles and their cores stay until the destructor shuts the pool
// down.
bool HandleAllocator::Shutdown() {
    if (mpHeap) SetLocking(false);
    return true;
}

// ---------------------------------------------------------------------------
// StackAllocator

void* DefaultStackAllocationFunction(size_t size, size_t* givenSize, void*) {
    void* p = FixedHeapMalloc(gpQXGeneralAllocator, size);
    if (givenSize) *givenSize = p ? size : 0;
    return p;
}
void DefaultStackFreeFunction(void* p, void*) { FixedHeapFree(gpQXGeneralAllocator, p); }
void* TrackedStackAllocationFunction(size_t size, size_t* givenSize, void* context) {
    return DefaultStackAllocationFunction(size, givenSize, context);
}
void TrackedStackFreeFunction(void* p, void* context) { DefaultStackFreeFunction(p, context); }

StackAllocator::StackAllocator(void* buffer, size_t size, StackAllocationFunction allocate, StackFreeFunction release,
                               void* context)
    : mnDefaultBlockSize(kDefaultBlockSize),
      mpUserBlock(nullptr),
      mpBlock(nullptr),
      mpBlockEnd(nullptr),
      mpObjectStart(nullptr),
      mpTop(nullptr),
      mpAllocate(allocate ? allocate : &DefaultStackAllocationFunction),
      mpFree(release ? release : &DefaultStackFreeFunction),
      mpContext(context) {
    if (size != kNoBlock) Init(buffer, size, allocate, release, context);
}

StackAllocator::~StackAllocator() { Shutdown(); }

// Rounds up to 8 behind the header, whose first word links to the previous block and whose second
// holds this block's end.
char* StackAllocator::DataStart(char* block) {
    return reinterpret_cast<char*>((FixedAddr(block) + kBlockHeader + 7) & ~static_cast<uintptr_t>(7));
}

bool StackAllocator::Init(void* buffer, size_t size, StackAllocationFunction allocate, StackFreeFunction release,
                          void* context) {
    if (mpBlock) return false;
    if (allocate) mpAllocate = allocate;
    if (release) mpFree = release;
    mpContext = context;
    if (size == 0) size = mnDefaultBlockSize;
    if (size < kMinBlockSize) size = kMinBlockSize;
    char* block = static_cast<char*>(buffer);
    // Remembered so that FreeObjectsEx and Shutdown do not pass the caller's buffer to mpFree.
    mpUserBlock = block;
    if (!block) {
        size_t given = 0;
        block = static_cast<char*>(mpAllocate(size, &given, mpContext));
        if (!block) return false;
        if (given >= kMinBlockSize) size = given;
    }
    reinterpret_cast<char**>(block)[0] = nullptr;
    reinterpret_cast<char**>(block)[1] = block + size;
    mpBlock = block;
    mpBlockEnd = block + size;
    mpObjectStart = mpTop = DataStart(block);
    return true;
}

// Puts a new block on top of the chain and moves the bytes between mpObjectStart and mpTop into
// it, so that an unfinished object stays contiguous. The size must include those bytes and the
// header. On failure the current block is unchanged.
bool StackAllocator::PushBlock(size_t size) {
    if (size < kDefaultBlockSize) size = kDefaultBlockSize;
    size_t given = 0;
    char* block = static_cast<char*>(mpAllocate(size, &given, mpContext));
    if (!block) return false;
    if (given >= size) size = given;
    reinterpret_cast<char**>(block)[0] = mpBlock;
    reinterpret_cast<char**>(block)[1] = block + size;
    const size_t n = static_cast<size_t>(mpTop - mpObjectStart);
    char* data = DataStart(block);
    if (n) memcpy(data, mpObjectStart, n);
    mpBlock = block;
    mpBlockEnd = block + size;
    mpObjectStart = data;
    mpTop = data + n;
    return true;
}

bool StackAllocator::AllocateNewBlock(size_t size) {
    const size_t n = mpBlock ? static_cast<size_t>(mpTop - mpObjectStart) : 0;
    return PushBlock(n + n / 4 + size + 4096 + kBlockHeader);
}

void* StackAllocator::MallocAligned(size_t size, size_t alignment, size_t offset, bool boundsCheck) {
    if (!mpBlock || size > (SIZE_MAX >> 2) || offset > (SIZE_MAX >> 2) || alignment > (SIZE_MAX >> 2)) return nullptr;
    const size_t rounded = (size + 7) & ~size_t(7);
    const uintptr_t mask = ((alignment ? alignment : 1) - 1) | 7;
    // Aligns result + offset, not the result itself. With mpObjectStart 0x1008, alignment 16 and
    // offset 8, mask is 15, 0x101F & ~15 is 0x1010, and taking off 8 gives 0x1008. Alignments
    // below 8 act as 8; others must be powers of two.
    auto place = [&]() { return ((FixedAddr(mpObjectStart) + offset + mask) & ~mask) - offset; };
    uintptr_t result = place();
    if (result < FixedAddr(mpObjectStart) || result + rounded > FixedAddr(mpBlockEnd)) {
        // Without the bounds check no block is added; an allocation that does not fit is refused.
        if (!boundsCheck) return nullptr;
        const size_t n = static_cast<size_t>(mpTop - mpObjectStart);
        // offset + mask + 1 covers the most padding that place() can add. The new block's address
        // is known only afterwards, so the position is computed again.
        if (!PushBlock(n + n / 4 + rounded + offset + mask + 1 + 4096 + kBlockHeader)) return nullptr;
        result = place();
        if (result + rounded > FixedAddr(mpBlockEnd)) return nullptr;
    }
    mpObjectStart = mpTop = reinterpret_cast<char*>(result + rounded);
    return reinterpret_cast<void*>(result);
}

// A null address allocates, and size 0 returns null without releasing anything. Otherwise a new
// object is made at the top, and the old one keeps its space until FreeObjectsEx or Shutdown.
void* StackAllocator::Realloc(void* address, size_t size, bool boundsCheck) {
    if (!address) {
        if (!mpBlock || size > (SIZE_MAX >> 2)) return nullptr;
        const size_t rounded = (size + 7) & ~size_t(7);
        if (static_cast<size_t>(mpBlockEnd - mpObjectStart) < rounded) {
            if (!boundsCheck || !AllocateNewBlock(rounded)) return nullptr;
        }
        void* p = mpObjectStart;
        mpObjectStart = mpTop = mpObjectStart + rounded;
        return p;
    }
    if (size == 0) return nullptr;
    char* block = static_cast<char*>(GetBlockForAddress(address));
    if (!block) return nullptr;  // not from this allocator: nothing safe to copy
    // The old size is not stored, so the copy is bounded by the end of the old block. Growing 16
    // bytes at 0x1000 to 64 can put the new object at 0x1010; the 64 bytes copied then overlap it,
    // which is why memmove is used.
    const size_t available = static_cast<size_t>(reinterpret_cast<char**>(block)[1] - static_cast<char*>(address));
    void* p = Realloc(nullptr, size, boundsCheck);
    if (!p) return nullptr;
    memmove(p, address, size < available ? size : available);
    return p;
}

void* StackAllocator::GetBlockForAddress(const void* address) const {
    for (char* b = mpBlock; b; b = reinterpret_cast<char**>(b)[0]) {
        // The end address counts as inside, because the top of a full block or a zero-sized object
        // can lie there.
        if (FixedAddr(address) >= FixedAddr(b) + kBlockHeader && FixedAddr(address) <= FixedAddr(reinterpret_cast<char**>(b)[1]))
            return b;
    }
    return nullptr;
}

// Drops `address` and what was allocated after it: newer blocks are freed until the one holding it
// is on top. An address found in no block empties the allocator.
void StackAllocator::FreeObjectsEx(void* address) {
    while (mpBlock) {
        char* end = reinterpret_cast<char**>(mpBlock)[1];
        if (FixedAddr(address) >= FixedAddr(mpBlock) + kBlockHeader && FixedAddr(address) <= FixedAddr(end)) {
            mpObjectStart = mpTop = static_cast<char*>(address);
            return;
        }
        char* prev = reinterpret_cast<char**>(mpBlock)[0];
        if (mpBlock != mpUserBlock) mpFree(mpBlock, mpContext);
        mpBlock = prev;
        mpBlockEnd = prev ? reinterpret_cast<char**>(prev)[1] : nullptr;
        mpObjectStart = mpTop = prev ? reinterpret_cast<char**>(prev)[1] : nullptr;
    }
}

// Earlier blocks count in full, with padding and unused tails; only the current one is measured up
// to mpTop.
size_t StackAllocator::GetMemoryUsage() const {
    if (!mpBlock) return 0;
    size_t used = static_cast<size_t>(mpTop - (mpBlock + kBlockHeader));
    for (char* b = reinterpret_cast<char**>(mpBlock)[0]; b; b = reinterpret_cast<char**>(b)[0])
        used += static_cast<size_t>(reinterpret_cast<char**>(b)[1] - (b + kBlockHeader));
    return used;
}

// Leaves the caller's buffer alone. Clearing mpBlock lets Init run again.
void StackAllocator::Shutdown() {
    char* b = mpBlock;
    while (b) {
        char* prev = reinterpret_cast<char**>(b)[0];
        if (mpFree && b != mpUserBlock) mpFree(b, mpContext);
        b = prev;
    }
    mpBlock = mpBlockEnd = mpObjectStart = mpTop = nullptr;
    mpUserBlock = nullptr;
}

}  // namespace Allocator
}  // namespace QX
