/*
 * Hands out blocks from memory ranges (cores) while block sizes and links live in separate records
 * obtained from the caller's local allocation function. A record sits in its core's circular,
 * address-ordered list and also either in a size bin while free or in the hash table while handed
 * out. Both of those use mListNext, so a record must leave one before it enters the other.
 * Allocation takes a record from a bin, marks and splits it, then inserts it by data address;
 * freeing removes it from the table, merges it with free neighbours and files it again. Malloc,
 * Free and Realloc share one recursive mutex, which is let go while the malloc failure function
 * runs.
 */
#include "Heapster/NonLocalAllocator.h"

#include <cstdio>
#include <cstring>

#include "Heapster/AllocatorServices.h"

namespace QX {
namespace Allocator {

namespace {

// Scoped lock of a NonLocalAllocator; a no-op while thread safety is off.
class NonLocalLockGuard {
public:
    explicit NonLocalLockGuard(NonLocalAllocator* allocator) : mAllocator(allocator) { mAllocator->Lock(true); }
    ~NonLocalLockGuard() { mAllocator->Lock(false); }
    // A copied guard would unlock twice for one lock and drop a level that a caller still holds.
    NonLocalLockGuard(const NonLocalLockGuard&) = delete;
    NonLocalLockGuard& operator=(const NonLocalLockGuard&) = delete;

private:
    NonLocalAllocator* mAllocator;
};

// Requests up to kGranule, zero included, take one granule; larger ones go up to the next multiple
// of 16, so 40 becomes (40 + 15) & ~15 = 48. The result is even, which leaves bit 0 of a block
// size free for the in-use mark.
unsigned long NonLocalRoundSize(unsigned long n) {
    return n <= NonLocalAllocator::kGranule ? NonLocalAllocator::kGranule : (n + 15) & ~15UL;
}

// Smallest value >= x with (value + 0) a multiple of the power of two a; false on wrap.
bool NonLocalAlignUp(uintptr_t x, uintptr_t a, uintptr_t& out) {
    if (x > UINTPTR_MAX - (a - 1)) return false;
    // With x = 0x1038 and a = 0x40 the sum is 0x1077, and clearing the low six bits gives 0x1040.
    out = (x + a - 1) & ~(a - 1);
    return true;
}

void* NonLocalMemcpy(void* d, const void* s, unsigned long n) { return std::memcpy(d, s, n); }
void* NonLocalMemset(void* d, int v, unsigned long n) { return std::memset(d, v, n); }

}  // namespace

// ---------------------------------------------------------------------------
// Node

void NonLocalAllocator::Node::SplitNext(unsigned long size, Node* newNode) {
    // The part above the cut goes to newNode: a 256-byte block split at 112 keeps 112 here and
    // leaves 144 there. Bit 0 of each record is its in-use mark and survives the size change, so a
    // zeroed newNode comes out free. The size must not exceed the block, or the subtraction wraps.
    const unsigned long oldSize = Size();
    newNode->mStart = mStart + size;
    newNode->mSize = (oldSize - size) | (newNode->mSize & 1);
    mSize = size | (mSize & 1);
    newNode->mPrev = this;
    newNode->mNext = mNext;
    // The list is circular with the core's record as sentinel, so a linked block has a non-null
    // mNext. The neighbour's back link is set while mNext still names that neighbour.
    mNext->mPrev = newNode;
    mNext = newNode;
}

// Mirror of SplitNext: the low part goes to newNode and this record keeps the upper part. That
// suits a block placed at the high end, since its mData stays valid and only the start moves up.
void NonLocalAllocator::Node::SplitPrev(unsigned long size, Node* newNode) {
    newNode->mStart = mStart;
    newNode->mSize = size | (newNode->mSize & 1);
    mStart += size;
    mSize = (Size() - size) | (mSize & 1);
    newNode->mNext = this;
    newNode->mPrev = mPrev;
    mPrev->mNext = newNode;
    mPrev = newNode;
}

// Absorbs the block directly above and returns its record, which is now out of the address list
// but still has to be deleted by the caller. The bins are not touched here, so both blocks must be
// out of them first; a filed record whose size changes would sit in the wrong place.
NonLocalAllocator::Node* NonLocalAllocator::Node::CoalesceWithNext(Node* next) {
    mSize = (Size() + next->Size()) | (mSize & 1);
    mNext = next->mNext;
    next->mNext->mPrev = this;
    return next;
}

// ---------------------------------------------------------------------------
// HashTable

NonLocalAllocator::HashTable::HashTable()
    : mTable(nullptr),
      mBucketCount(0),
      mMinBucketCount(kMinHashTableSize),
      mElementCount(0),
      mOwner(nullptr),
      mAllocFn(nullptr),
      mFreeFn(nullptr),
      mContext(nullptr),
      mReHashing(false) {}

NonLocalAllocator::HashTable::~HashTable() { Clear(true); }

void NonLocalAllocator::HashTable::SetAllocationFunction(NonLocalAllocator* owner, LocalAllocFn allocFn,
                                                         LocalFreeFn freeFn, void* context) {
    mOwner = owner;
    mAllocFn = allocFn;
    mFreeFn = freeFn;
    mContext = context;
}

// Forgets the entries without touching their records. The bucket count is reset last because the
// free function is told the array's size in bytes.
void NonLocalAllocator::HashTable::Clear(bool freeTable) {
    if (mTable) {
        for (unsigned long i = 0; i < mBucketCount; ++i) mTable[i] = nullptr;
    }
    mElementCount = 0;
    if (freeTable && mTable) {
        if (mFreeFn) mFreeFn(mOwner, mTable, mBucketCount * sizeof(Node*), mContext);
        mTable = nullptr;
        mBucketCount = 0;
    }
}

// Fills the new array before swapping it in, so a failed allocation leaves the old table working.
// The result is true on every path, that one included, which is why Insert looks at mTable
// afterwards and not at the result.
bool NonLocalAllocator::HashTable::ReHash(unsigned long bucketCount) {
    // The allocation function may call back into the allocator and lead here again; the nested
    // call backs out so that the outer one can finish its move.
    if (mReHashing) return true;
    // The last test keeps bucketCount * sizeof(Node*) from wrapping to a small array that the
    // loops would overrun.
    if (!mAllocFn || bucketCount == 0 || bucketCount > ~0UL / sizeof(Node*)) return true;
    mReHashing = true;
    Node** table = static_cast<Node**>(mAllocFn(mOwner, bucketCount * sizeof(Node*), mContext));
    if (table) {
        for (unsigned long i = 0; i < bucketCount; ++i) table[i] = nullptr;
        for (unsigned long i = 0; i < mBucketCount; ++i) {
            Node* node = mTable[i];
            while (node) {
                // Relinking overwrites mListNext, so the rest of the old chain is read first.
                Node* next = node->mListNext;
                // This must pick the bucket that BucketOf will pick once mBucketCount has changed,
                // or later lookups would search the wrong chain. The shift drops the low four
                // bits, which do not vary for data on 16-byte steps: 0x1040 gives 260, and with
                // 101 buckets 260 % 101 = 58.
                const unsigned long b = (node->mData >> 4) % bucketCount;
                node->mListNext = table[b];
                table[b] = node;
                node = next;
            }
        }
        if (mTable && mFreeFn) mFreeFn(mOwner, mTable, mBucketCount * sizeof(Node*), mContext);
        mTable = table;
        mBucketCount = bucketCount;
    }
    mReHashing = false;
    return true;
}

bool NonLocalAllocator::HashTable::Insert(Node* node) {
    // Grows when the table would become half full. With 101 buckets the right side is 202, so the
    // 51st entry (4 * 51 = 204) asks for 203 buckets, or the minimum if that is larger. With no
    // array yet, 4 >= 0 holds and the first insert creates one.
    if (4 * (mElementCount + 1) >= 2 * mBucketCount) {
        const unsigned long grown = 2 * mBucketCount + 1;
        ReHash(grown > mMinBucketCount ? grown : mMinBucketCount);
    }
    // If growth failed but an older array exists, the entry still goes in and the chains just get
    // longer. With no array at all the caller has to take the block back.
    if (!mTable) return false;
    const unsigned long b = BucketOf(node->mData);
    node->mListNext = mTable[b];
    mTable[b] = node;
    ++mElementCount;
    return true;
}

NonLocalAllocator::Node* NonLocalAllocator::HashTable::Find(const void* address) const {
    if (!mTable) return nullptr;
    const uintptr_t a = reinterpret_cast<uintptr_t>(address);
    for (Node* node = mTable[BucketOf(a)]; node; node = node->mListNext) {
        if (node->mData == a) return node;
    }
    return nullptr;
}

bool NonLocalAllocator::HashTable::Remove(Node* node) {
    // mData must still hold the value it had on insertion, because the bucket is found from it.
    return Remove(reinterpret_cast<const void*>(node->mData)) != nullptr;
}

NonLocalAllocator::Node* NonLocalAllocator::HashTable::Remove(const void* address) {
    if (!mTable) return nullptr;
    const uintptr_t a = reinterpret_cast<uintptr_t>(address);
    Node** link = &mTable[BucketOf(a)];
    // link is the address of the pointer that leads to node, either the bucket slot or the
    // previous entry's mListNext, so unlinking the head of a chain needs no special case.
    for (Node* node = *link; node; link = &node->mListNext, node = node->mListNext) {
        if (node->mData == a) {
            *link = node->mListNext;
            node->mListNext = nullptr;
            --mElementCount;
            return node;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Set-up and tear-down

NonLocalAllocator::NonLocalAllocator() : mMutex(nullptr), mLockDepth(0) { Construct(); }

NonLocalAllocator::NonLocalAllocator(LocalAllocFn allocFn, LocalFreeFn freeFn, void* context, void* core,
                                     unsigned long coreSize, CoreFreeFn coreFreeFn, void* coreFreeContext,
                                     unsigned long hashTableSize)
    : mMutex(nullptr), mLockDepth(0) {
    Construct();
    Init(allocFn, freeFn, context, core, coreSize, coreFreeFn, coreFreeContext, hashTableSize);
}

NonLocalAllocator::~NonLocalAllocator() {
    Shutdown();
    // Shutdown keeps the bucket array, so it is released here, while the allocator passed to the
    // free function still exists. The table's own destructor then finds nothing left.
    mHashTable.Clear(true);
}

// Puts the lists into their empty state, with heads that point to themselves, so inserting and
// removing need no null tests. mMutex must already be null on entry: SetOption at the end creates
// a mutex only in that case.
void NonLocalAllocator::Construct() {
    mInitialised = false;
    mDataPreview = false;
    mFlag5 = false;
    // The cast limits memset to the Node part of the core record, so the two callback fields are
    // cleared separately.
    std::memset(static_cast<Node*>(&mCoreListHead), 0, sizeof(Node));
    mCoreListHead.mCoreFreeFn = nullptr;
    mCoreListHead.mCoreFreeContext = nullptr;
    // Size zero with the in-use bit set, so the head does not look like a free block.
    mCoreListHead.mSize = 1;
    mCoreListHead.mListPrev = &mCoreListHead;
    mCoreListHead.mListNext = &mCoreListHead;
    std::memset(static_cast<Node*>(&mBuiltInCore), 0, sizeof(Node));
    mBuiltInCore.mCoreFreeFn = nullptr;
    mBuiltInCore.mCoreFreeContext = nullptr;
    mBuiltInCoreInUse = false;
    for (Node& bin : mBins) {
        std::memset(&bin, 0, sizeof(Node));
        bin.mListPrev = &bin;
        bin.mListNext = &bin;
    }
    mMinSplitSize = kGranule;
    mNullAddress = 0;
    mMemcpyFn = NonLocalMemcpy;
    mMemsetFn = NonLocalMemset;
    mFillCheckFn = MemoryFillCheck;
    mLocalAllocFn = nullptr;
    mLocalFreeFn = nullptr;
    mLocalContext = nullptr;
    mMallocFailureFn = nullptr;
    mMallocFailureContext = nullptr;
    mMaxFailureRetries = 4;
    mAssertionFailureFn = AssertionFailureFunctionDefault;
    mAssertionFailureContext = nullptr;
    mTraceFn = TraceFunctionDefault;
    mTraceContext = nullptr;
    mFieldDelimiter = '\t';
    mRecordDelimiter = '\n';
    SetOption(kOptionEnableThreadSafety, 1);
}

bool NonLocalAllocator::Init(LocalAllocFn allocFn, LocalFreeFn freeFn, void* context, void* core,
                             unsigned long coreSize, CoreFreeFn coreFreeFn, void* coreFreeContext,
                             unsigned long hashTableSize) {
    mInitialised = true;
    // The functions come first because ReHash and AddCore cannot obtain memory without them. A
    // null allocFn keeps the functions set earlier.
    if (allocFn) SetLocalAllocationFunction(allocFn, freeFn, context);
    if (hashTableSize != 0) mHashTable.ReHash(hashTableSize);
    return AddCore(core, coreSize, coreFreeFn, coreFreeContext);
}

// The hash table gets the same pair, so bucket arrays and records come from one source. Records
// are released through whatever function is set at that later time, so a new pair must be able to
// release what the old one allocated.
void NonLocalAllocator::SetLocalAllocationFunction(LocalAllocFn allocFn, LocalFreeFn freeFn, void* context) {
    mLocalAllocFn = allocFn;
    mLocalFreeFn = freeFn;
    mLocalContext = context;
    mHashTable.SetAllocationFunction(this, allocFn, freeFn, context);
}

void NonLocalAllocator::SetLocalDebugAllocationFunction(LocalAllocFn, LocalFreeFn, void*) {}

// Drops blocks that are still handed out along with the free ones: their records are deleted and
// the core's own free function, if set, gets the memory back. Pointers into those cores are dead
// afterwards. A second call finds mInitialised false and the mutex gone, and changes nothing.
bool NonLocalAllocator::Shutdown() {
    if (mInitialised) {
        mInitialised = false;
        // Emptied first, since the entries point to records that are deleted below. The bucket
        // array itself stays for reuse.
        mHashTable.Clear(false);
        while (mCoreListHead.mListNext != &mCoreListHead) {
            CoreBlock* core = static_cast<CoreBlock*>(mCoreListHead.mListNext);
            Node* node = core->mNext;
            while (node != core) {
                // DeleteNode gives the record away, so its link is read beforehand.
                Node* next = node->mNext;
                DeleteNode(node);
                node = next;
            }
            core->mNext = core->mPrev = core;
            RemoveCore(core);
            if (core->mCoreFreeFn) {
                core->mCoreFreeFn(this, reinterpret_cast<void*>(core->mStart), core->Size(), core->mCoreFreeContext);
            }
            // The built-in record is a member of the allocator and not a local allocation, so it
            // is just marked unused for a later AddCore.
            if (core == &mBuiltInCore) {
                mBuiltInCoreInUse = false;
            } else if (mLocalFreeFn) {
                mLocalFreeFn(this, core, sizeof(CoreBlock), mLocalContext);
            }
        }
        // The records were deleted without being taken out of the bins, so the heads point at dead
        // records until this reset.
        for (Node& bin : mBins) bin.mListPrev = bin.mListNext = &bin;
    }
    // Runs even if Init was never called, because Construct created the mutex. From here on Lock
    // returns 0 and does nothing.
    if (mMutex) {
        pthread_mutex_destroy(mMutex);
        mMutex = nullptr;
        mLockDepth = 0;
    }
    return true;
}

void NonLocalAllocator::SetMallocFailureFunction(MallocFailureFn fn, void* context) {
    mMallocFailureFn = fn;
    mMallocFailureContext = context;
}
void NonLocalAllocator::SetMemcpyFunction(MemcpyFn fn) { mMemcpyFn = fn; }
void NonLocalAllocator::SetMemsetFunction(MemsetFn fn) { mMemsetFn = fn; }
void NonLocalAllocator::SetMemoryFillCheckFunction(MemoryFillCheckFn fn) { mFillCheckFn = fn; }
void NonLocalAllocator::SetAssertionFailureFunction(AssertionFailureFn fn, void* context) {
    mAssertionFailureFn = fn;
    mAssertionFailureContext = context;
}
void NonLocalAllocator::SetTraceFunction(TraceFn fn, void* context) {
    mTraceFn = fn;
    mTraceContext = context;
}
void NonLocalAllocator::SetHookFunction(HookFn, void*) {}
void NonLocalAllocator::SetAutoHeapValidation(HeapValidationLevel, unsigned long) {}
void NonLocalAllocator::SetGuardSize(float, unsigned long, unsigned long) {
    Lock(true);
    Lock(false);
}

void NonLocalAllocator::SetOption(int id, long value) {
    switch (id) {
        case kOptionEnableThreadSafety:
            if (value != 0) {
                // An existing mutex is kept, so enabling twice does not reinitialise a lock that
                // may be held.
                if (!mMutex) {
                    pthread_mutexattr_t attr;
                    pthread_mutexattr_init(&attr);
                    // Locked calls nest, for example MallocDebug, Malloc and MallocNode, so a
                    // plain mutex would deadlock its own thread.
                    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
                    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_PRIVATE);
                    // mMutex is set on success alone; after a failure thread safety stays off and
                    // GetOption reports 0.
                    if (pthread_mutex_init(&mMutexStorage, &attr) == 0) {
                        mMutex = &mMutexStorage;
                        mLockDepth = 0;
                    }
                    pthread_mutexattr_destroy(&attr);
                }
            } else if (mMutex) {
                // Taking the lock waits for a thread that is inside a locked call. mMutex is
                // cleared while the lock is held, so the unlock and destroy have to go through
                // this local copy.
                pthread_mutex_t* mutex = mMutex;
                pthread_mutex_lock(mutex);
                mMutex = nullptr;
                pthread_mutex_unlock(mutex);
                pthread_mutex_destroy(mutex);
                mLockDepth = 0;
            }
            break;
        case kOptionMaxMallocFailureCount: mMaxFailureRetries = static_cast<unsigned long>(value); break;
        case kOptionEnableDataPreview: mDataPreview = value != 0; break;
        case kOptionFlag5: mFlag5 = value != 0; break;
        case kOptionMinSplitSize:
            // The comparison is signed, so negative values are raised to the granule too. The
            // minimum therefore stays above zero, and a split cannot leave an empty block.
            mMinSplitSize = value < static_cast<long>(kGranule) ? kGranule : static_cast<unsigned long>(value);
            break;
        case kOptionNullAddress: mNullAddress = static_cast<uintptr_t>(value); break;
        default: break;
    }
}

int NonLocalAllocator::GetOption(int id) const {
    switch (id) {
        case kOptionEnableThreadSafety: return mMutex ? 1 : 0;
        case kOptionNone2: return 1;
        case kOptionMaxMallocFailureCount: return static_cast<int>(mMaxFailureRetries);
        case kOptionEnableDataPreview: return mDataPreview ? 1 : 0;
        case kOptionFlag5: return mFlag5 ? 1 : 0;
        case kOptionMinSplitSize: return static_cast<int>(mMinSplitSize);
        case kOptionNullAddress: return static_cast<int>(mNullAddress);
        default: return 0;
    }
}

// Returns the nesting depth after the change, or 0 while thread safety is off. The depth is
// changed while the mutex is held, and the unlock path copies it first because another thread may
// alter it as soon as the mutex is free.
int NonLocalAllocator::Lock(bool lock) {
    if (!mMutex) return 0;
    if (lock) {
        pthread_mutex_lock(mMutex);
        return ++mLockDepth;
    }
    const int depth = --mLockDepth;
    pthread_mutex_unlock(mMutex);
    return depth;
}

// ---------------------------------------------------------------------------
// Records and lists

NonLocalAllocator::Node* NonLocalAllocator::NewNode() {
    // The zeroed record starts out unlinked and free, with bit 0 clear. Callers that only wanted
    // to split treat null as a reason to keep the block whole; the others fail.
    if (!mLocalAllocFn) return nullptr;
    Node* node = static_cast<Node*>(mLocalAllocFn(this, sizeof(Node), mLocalContext));
    if (node) std::memset(node, 0, sizeof(Node));
    return node;
}

void NonLocalAllocator::DeleteNode(Node* node) {
    if (mLocalFreeFn) mLocalFreeFn(this, node, sizeof(Node), mLocalContext);
}

// Takes the power of two from the float's exponent, so a bin spans one doubling: 64 has exponent
// 133 and 128 has 134, giving bins 0 and 1, while 1 to 63 share bin 0. Large sizes may round up to
// the next power in the conversion, but among nonzero sizes a bigger one never lands in a lower
// bin. Size 0 has exponent 0 and ends up in the last bin.
int NonLocalAllocator::GetBinIndex(unsigned long size) {
    const float f = static_cast<float>(size);
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    const uint32_t e = (bits >> 23) & 0xFF;
    if (e >= 127 && e <= 132) return 0;
    const uint32_t bin = e - 133;  // wraps for e < 127, giving the last bin
    return bin >= static_cast<uint32_t>(kBinCount) ? kBinCount - 1 : static_cast<int>(bin);
}

// Keeps the bin sorted by rising size, with the bin head as end mark. The scan stops at the first
// block that is not smaller, so a new block goes ahead of others of equal size and is reused
// before them. The size must be final before the call.
void NonLocalAllocator::AddNodeToFreeList(Node* node) {
    Node* bin = &mBins[GetBinIndex(node->Size())];
    Node* at = bin->mListNext;
    while (at != bin && at->Size() < node->Size()) at = at->mListNext;
    node->mListNext = at;
    node->mListPrev = at->mListPrev;
    at->mListPrev->mListNext = node;
    at->mListPrev = node;
}

// Returns the predecessor of node, which may be the bin head, and not node itself; null means it
// is not filed. The search can give up at the first larger block because the bin is sorted.
NonLocalAllocator::Node* NonLocalAllocator::FindNodeInFreeList(const Node* node) const {
    const Node* bin = &mBins[GetBinIndex(node->Size())];
    const Node* prev = bin;
    for (const Node* at = bin->mListNext; at != bin; prev = at, at = at->mListNext) {
        if (at == node) return const_cast<Node*>(prev);
        if (at->Size() > node->Size()) break;
    }
    return nullptr;
}

// The node must be in a bin: the links are followed without a null test and are cleared
// afterwards.
void NonLocalAllocator::RemoveNodeFromFreeList(Node* node) {
    node->mListPrev->mListNext = node->mListNext;
    node->mListNext->mListPrev = node->mListPrev;
    node->mListPrev = node->mListNext = nullptr;
}

void NonLocalAllocator::AppendCore(CoreBlock* core) {
    // New cores go to the tail, so the walks in SearchHigh and FindCoreBlockForAddress, which
    // start at mListPrev, meet the newest core first.
    core->mListNext = &mCoreListHead;
    core->mListPrev = mCoreListHead.mListPrev;
    mCoreListHead.mListPrev->mListNext = core;
    mCoreListHead.mListPrev = core;
}

void NonLocalAllocator::RemoveCore(CoreBlock* core) {
    core->mListPrev->mListNext = core->mListNext;
    core->mListNext->mListPrev = core->mListPrev;
    core->mListPrev = core->mListNext = nullptr;
}

// ---------------------------------------------------------------------------
// Cores

bool NonLocalAllocator::AddCore(void* core, unsigned long size, CoreFreeFn coreFreeFn, void* context) {
    NonLocalLockGuard guard(this);
    if (!mLocalAllocFn) return false;
    const uintptr_t start = reinterpret_cast<uintptr_t>(core);
    // Bit 0 is the in-use mark, so an odd last byte is given up: 1001 becomes 1000.
    size &= ~1UL;
    // A core whose end wraps cannot be addressed.
    if (size > UINTPTR_MAX - start) return false;
    Node* node = NewNode();
    if (!node) return false;
    CoreBlock* record;
    // The first core uses the record inside the allocator; further ones need a local allocation.
    // If that fails, the block record made above is returned before leaving.
    if (!mBuiltInCoreInUse) {
        record = &mBuiltInCore;
        mBuiltInCoreInUse = true;
    } else {
        record = static_cast<CoreBlock*>(mLocalAllocFn(this, sizeof(CoreBlock), mLocalContext));
        if (!record) {
            DeleteNode(node);
            return false;
        }
    }
    std::memset(static_cast<Node*>(record), 0, sizeof(Node));
    record->mStart = start;
    // The record is the sentinel of its own block list. Its in-use bit makes FreeNode stop at both
    // ends of the core instead of merging with the sentinel.
    record->mSize = size | 1;
    record->mCoreFreeFn = coreFreeFn;
    record->mCoreFreeContext = context;
    node->mStart = start;
    node->mSize = size;
    node->mData = mNullAddress;
    node->mPrev = node->mNext = record;
    record->mPrev = record->mNext = node;
    AppendCore(record);
    AddNodeToFreeList(node);
    return true;
}

bool NonLocalAllocator::ExtendCore(void* core, unsigned long extraSize) {
    // A multiple of the granule leaves bit 0 of the core record and of the last block as it was
    // when the size is added.
    if (extraSize % kGranule != 0) return false;
    CoreBlock* record = FindCoreBlockForAddress(core);
    // The address must be the exact start of a core, not a place inside it.
    if (!record || record->mStart != reinterpret_cast<uintptr_t>(core)) return false;
    const uintptr_t oldEnd = record->End();
    if (extraSize > UINTPTR_MAX - oldEnd) return false;
    // Blocks are in address order, so record->mPrev is the highest one. If it is free it grows in
    // place, which avoids two free neighbours, and it leaves its bin first because the larger size
    // may belong elsewhere.
    Node* last = record->mPrev;
    if (last != record && !last->InUse()) {
        RemoveNodeFromFreeList(last);
        last->mSize += extraSize;
        AddNodeToFreeList(last);
    } else {
        Node* node = NewNode();
        if (!node) return false;
        node->mStart = oldEnd;
        node->mSize = extraSize;
        node->mData = mNullAddress;
        node->mNext = record;
        node->mPrev = record->mPrev;
        record->mPrev->mNext = node;
        record->mPrev = node;
        AddNodeToFreeList(node);
    }
    // Done last, so a failed NewNode leaves the core as it was.
    record->mSize += extraSize;
    return true;
}

bool NonLocalAllocator::ReleaseCore(CoreBlock* core) {
    Node* first = core->mNext;
    // The core goes only if one free block spans all of it; first->mNext == core shows that there
    // is no second block. One allocated block is enough to keep the core.
    if (first == core || first->mNext != core || first->InUse() || first->Size() != core->Size()) return false;
    RemoveNodeFromFreeList(first);
    DeleteNode(first);
    core->mNext = core->mPrev = core;
    if (core->mCoreFreeFn) {
        core->mCoreFreeFn(this, reinterpret_cast<void*>(core->mStart), core->Size(), core->mCoreFreeContext);
    }
    RemoveCore(core);
    if (core == &mBuiltInCore) {
        mBuiltInCoreInUse = false;
    } else if (mLocalFreeFn) {
        mLocalFreeFn(this, core, sizeof(CoreBlock), mLocalContext);
    }
    return true;
}

unsigned long NonLocalAllocator::TrimCore(void* address) {
    if (address == nullptr) {
        unsigned long released = 0;
        Node* at = mCoreListHead.mListNext;
        while (at != &mCoreListHead) {
            // ReleaseCore may free this record, so the successor is read first.
            Node* next = at->mListNext;
            if (ReleaseCore(static_cast<CoreBlock*>(at))) ++released;
            at = next;
        }
        return released;
    }
    // With an address, just the core that contains it is tried, so the count is 1 or 0.
    CoreBlock* core = FindCoreBlockForAddress(address);
    return core && ReleaseCore(core) ? 1 : 0;
}

NonLocalAllocator::CoreBlock* NonLocalAllocator::FindCoreBlockForAddress(const void* address) const {
    const uintptr_t a = reinterpret_cast<uintptr_t>(address);
    for (Node* at = mCoreListHead.mListPrev; at != &mCoreListHead; at = at->mListPrev) {
        // Comparing the distance from the start avoids computing an end address, and the first
        // test keeps that distance from wrapping. An empty core matches nothing.
        if (a >= at->mStart && a - at->mStart < at->Size()) return static_cast<CoreBlock*>(at);
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Allocation

bool NonLocalAllocator::CallFailureFunction(unsigned long& attempts, unsigned long requested,
                                            unsigned long rounded) {
    if (!mMallocFailureFn) return false;
    // The failed round itself counts towards the limit: with the default of 4 the function runs at
    // most three times per request, and a limit of 0 or 1 keeps it from running.
    if (++attempts >= mMaxFailureRetries) return false;
    if (!mMutex) return mMallocFailureFn(this, requested, rounded, mMallocFailureContext);
    const int depth = mLockDepth;
    // The mutex is recursive, so a single unlock may not let other threads in. A request through
    // MallocDebug holds it three times; all three levels are released and retaken. The heap may
    // change in between, so callers have to search afresh and recheck records they held.
    for (int i = 0; i < depth; ++i) Lock(false);
    const bool again = mMallocFailureFn(this, requested, rounded, mMallocFailureContext);
    for (int i = 0; i < depth; ++i) Lock(true);
    return again;
}

NonLocalAllocator::Node* NonLocalAllocator::SearchBins(unsigned long minSize, int fromBin, unsigned long alignment,
                                                       unsigned long offset, bool needAligned) const {
    // Higher bins hold larger blocks and each bin is sorted, so without the alignment test the
    // first hit is the smallest block that fits. With needAligned the block's start plus offset
    // must be a multiple of alignment, which has to be a power of two for the mask to work.
    for (int b = fromBin; b < kBinCount; ++b) {
        const Node* bin = &mBins[b];
        for (Node* at = bin->mListNext; at != bin; at = at->mListNext) {
            if (at->Size() < minSize) continue;
            if (needAligned && ((at->mStart + offset) & (alignment - 1)) != 0) continue;
            return at;
        }
    }
    return nullptr;
}

NonLocalAllocator::Node* NonLocalAllocator::SearchHigh(unsigned long minSize) const {
    // Goes from the newest core to the oldest and through each from the top down, taking the first
    // fit however large it is. These are the address lists, which hold allocated blocks as well,
    // hence the InUse test.
    for (Node* core = mCoreListHead.mListPrev; core != &mCoreListHead; core = core->mListPrev) {
        for (Node* at = core->mPrev; at != core; at = at->mPrev) {
            if (!at->InUse() && at->Size() >= minSize) return at;
        }
    }
    return nullptr;
}

// Returns a block that is marked in use but not yet in the hash table. The caller either inserts
// it or hands it to FreeNode.
NonLocalAllocator::Node* NonLocalAllocator::MallocNode(unsigned long size, int flags) {
    if (size >= kMaxRequestSize) return nullptr;
    NonLocalLockGuard guard(this);
    const unsigned long rounded = NonLocalRoundSize(size);
    unsigned long attempts = 0;
    for (;;) {
        if ((flags & kAllocFlagHigh) == 0) {
            Node* node = SearchBins(rounded, GetBinIndex(rounded), 1, 0, false);
            if (node) {
                RemoveNodeFromFreeList(node);
                node->mSize |= 1;
                node->mData = node->mStart;
                // A request of 100 rounds to 112, so a 256-byte block leaves 144, which becomes a
                // free tail if it reaches mMinSplitSize. If the rest is too small or no record can
                // be had, the block stays whole and the surplus counts as usable.
                if (node->Size() - rounded >= mMinSplitSize) {
                    if (Node* tail = NewNode()) {
                        node->SplitNext(rounded, tail);
                        tail->mData = mNullAddress;
                        AddNodeToFreeList(tail);
                    }
                }
                return node;
            }
        } else {
            Node* node = SearchHigh(rounded);
            if (node) {
                RemoveNodeFromFreeList(node);
                node->mSize |= 1;
                // The data goes to the top: in a block from 0x1000 to 0x1100, 0x70 bytes land at
                // 0x1090. If the 0x90 bytes below are not split off, mData stays above mStart,
                // which is why usable sizes are computed as Size() - (mData - mStart).
                const uintptr_t data = node->End() - rounded;
                node->mData = data;
                if (data - node->mStart >= mMinSplitSize) {
                    if (Node* head = NewNode()) {
                        node->SplitPrev(data - node->mStart, head);
                        head->mData = mNullAddress;
                        AddNodeToFreeList(head);
                    }
                }
                return node;
            }
        }
        if (!CallFailureFunction(attempts, size, rounded)) return nullptr;
    }
}

// Marks node allocated at data and splits off the free parts above data + rounded
// and below data. Split points stay on granule steps from the block start so that
// every block size keeps bit 0 clear even for odd alignment offsets.
void NonLocalAllocator::PlaceAligned(Node* node, uintptr_t data, unsigned long rounded) {
    RemoveNodeFromFreeList(node);
    node->mSize |= 1;
    node->mData = data;
    // Example: start 0x1000, data 0x1038, rounded 0x40. keep is (0x38 + 0x40 + 15) & ~15 = 0x80,
    // so the tail starts at 0x1080. The tail is cut first because keep counts from the present
    // mStart, which the lower split moves.
    const unsigned long keep = (data - node->mStart + rounded + 15) & ~15UL;
    if (keep < node->Size() && node->Size() - keep >= mMinSplitSize) {
        if (Node* tail = NewNode()) {
            node->SplitNext(keep, tail);
            tail->mData = mNullAddress;
            AddNodeToFreeList(tail);
        }
    }
    // In the same example this is 0x38 & ~15 = 0x30: the head takes 0x1000 to 0x1030 and the block
    // begins there, with 8 bytes before its data. mMinSplitSize is at least the granule, so a
    // distance of zero splits nothing.
    const unsigned long below = (data - node->mStart) & ~15UL;
    if (below >= mMinSplitSize) {
        if (Node* head = NewNode()) {
            node->SplitPrev(below, head);
            head->mData = mNullAddress;
            AddNodeToFreeList(head);
        }
    }
}

NonLocalAllocator::Node* NonLocalAllocator::MallocNodeAligned(unsigned long size, unsigned long alignment,
                                                              unsigned long alignmentOffset, int flags) {
    if (alignment <= kGranule && alignmentOffset == 0) return MallocNode(size, flags);
    if (size >= kMaxRequestSize) return nullptr;
    // From here on the goal is a data address for which data + alignmentOffset is a multiple of a.
    // With offset 8 and alignment 64, 0x1038 qualifies because 0x1038 + 8 = 0x1040.
    const unsigned long a = alignment < kGranule ? kGranule : alignment;
    if ((a & (a - 1)) != 0) return nullptr;
    const unsigned long rounded = NonLocalRoundSize(size);
    // W = offset + 15 + R + A rounded down to the granule; refuse when the sum wraps.
    if (alignmentOffset > ~0UL - 15 || rounded > ~0UL - 15 - alignmentOffset ||
        a > ~0UL - 15 - alignmentOffset - rounded) {
        return nullptr;
    }
    // Room enough wherever the block starts, since moving up costs at most a - 1 bytes. With
    // offset 8, size 64 and alignment 64 this is (8 + 15 + 64 + 64) & ~15 = 144, while at most 63
    // + 64 = 127 are needed.
    const unsigned long worst = (alignmentOffset + 15 + rounded + a) & ~15UL;
    if (worst < rounded) return nullptr;
    NonLocalLockGuard guard(this);
    unsigned long attempts = 0;
    const int binR = GetBinIndex(rounded);
    const int binW = GetBinIndex(worst);
    for (;;) {
        // A fresh copy per round: the fallback below rewrites the flags, and a retry has to begin
        // with the high search again.
        int f = flags;
        if (f & kAllocFlagHigh) {
            if (Node* node = SearchHigh(worst)) {
                const uintptr_t end = node->End();
                // The block holds at least W bytes, so the second placement always fits.
                uintptr_t d = 0;
                // Aligning up keeps or raises the address, so the topmost place fits only if it is
                // aligned already. Example with offset 0: end 0x2000, size 0x40, alignment 0x100.
                // 0x1FC0 goes up to 0x2000 and fails; W is 0x140, so the second try starts at
                // 0x1EC0, goes up to 0x1F00 and fits.
                const bool fits = NonLocalAlignUp(end - rounded + alignmentOffset, a, d) &&
                                  d - alignmentOffset <= end - rounded;
                if (!fits) NonLocalAlignUp(end - worst + alignmentOffset, a, d);
                d -= alignmentOffset;
                PlaceAligned(node, d, rounded);
                return node;
            }
            // The high search found no block of W bytes, so the low search takes over and also
            // accepts smaller blocks that happen to start aligned.
            f = (f & ~kAllocFlagHigh) | kAllocFlagExactFit;
        }
        if (f & kAllocFlagExactFit) {
            // A block whose start is aligned needs only the rounded size, so this search can begin
            // in the lower bin.
            if (Node* node = SearchBins(rounded, binR, a, alignmentOffset, true)) {
                PlaceAligned(node, node->mStart, rounded);
                return node;
            }
        }
        if (Node* node = SearchBins(worst, binW, a, alignmentOffset, false)) {
            uintptr_t d = 0;
            NonLocalAlignUp(node->mStart + alignmentOffset, a, d);
            PlaceAligned(node, d - alignmentOffset, rounded);
            return node;
        }
        // The search for W bytes failed, but a smaller aligned block may still do. The smallest
        // block of W's bin serves as a probe; if it fits, the aligned search from binR reaches it
        // at the latest, because binR is not above binW.
        const Node* bin = &mBins[binW];
        const Node* first = bin->mListNext;
        if (first != bin && first->Size() >= rounded && ((first->mStart + alignmentOffset) & (a - 1)) == 0) {
            if (Node* node = SearchBins(rounded, binR, a, alignmentOffset, true)) {
                PlaceAligned(node, node->mStart, rounded);
                return node;
            }
        }
        // Here the failure function is told the rounded size and W, whereas MallocNode passes the
        // original and the rounded size.
        if (!CallFailureFunction(attempts, rounded, worst)) return nullptr;
    }
}

void* NonLocalAllocator::MallocLocked(unsigned long size, int flags) {
    Node* node = MallocNode(size, flags);
    if (!node) return NullAddress();
    if (!mHashTable.Insert(node)) {
        // No bucket array could be had: the block cannot be recorded, so it goes back.
        FreeNode(node);
        return NullAddress();
    }
    return reinterpret_cast<void*>(node->mData);
}

void* NonLocalAllocator::Malloc(unsigned long size, int flags) {
    if (size >= kMaxRequestSize) return NullAddress();
    NonLocalLockGuard guard(this);
    return MallocLocked(size, flags);
}

void* NonLocalAllocator::MallocAlignedLocked(unsigned long size, unsigned long alignment,
                                             unsigned long alignmentOffset, int flags) {
    Node* node = MallocNodeAligned(size, alignment, alignmentOffset, flags);
    if (!node) return NullAddress();
    if (!mHashTable.Insert(node)) {
        FreeNode(node);
        return NullAddress();
    }
    return reinterpret_cast<void*>(node->mData);
}

void* NonLocalAllocator::MallocAligned(unsigned long size, unsigned long alignment, unsigned long alignmentOffset,
                                       int flags) {
    if (size >= kMaxRequestSize) return NullAddress();
    NonLocalLockGuard guard(this);
    return MallocAlignedLocked(size, alignment, alignmentOffset, flags);
}

void** NonLocalAllocator::MallocMultiple(unsigned long count, const unsigned long* sizes,
                                         const unsigned long* alignments, const unsigned long* alignmentOffsets,
                                         void** results, int flags) {
    // All or nothing: on the first failure the blocks made so far are freed and the result is
    // null, not NullAddress(). Entries in results then hold stale addresses. The lock is taken per
    // block, so other threads can allocate in between unless the caller holds it, as
    // MallocMultipleDebug does.
    for (unsigned long i = 0; i < count; ++i) {
        results[i] = MallocAligned(sizes[i], alignments[i], alignmentOffsets[i], flags);
        if (results[i] == NullAddress()) {
            for (unsigned long j = 0; j < i; ++j) Free(results[j]);
            return nullptr;
        }
    }
    return results;
}

// Merges a block that has left the hash table with its free neighbours and files it.
void NonLocalAllocator::FreeNode(Node* node) {
    node->mSize &= ~uintptr_t(1);
    node->mData = mNullAddress;
    Node* next = node->mNext;
    // No two neighbours in a core are both free, so one merge on each side is enough. A neighbour
    // leaves its bin before its size changes or its record is deleted.
    if (!next->InUse()) {
        RemoveNodeFromFreeList(next);
        DeleteNode(node->CoalesceWithNext(next));
    }
    Node* prev = node->mPrev;
    // Merging downwards keeps the lower record, which has the right start. The record of node is
    // deleted, so node is pointed at the survivor before it is filed.
    if (!prev->InUse()) {
        RemoveNodeFromFreeList(prev);
        DeleteNode(prev->CoalesceWithNext(node));
        node = prev;
    }
    AddNodeToFreeList(node);
}

void NonLocalAllocator::FreeLocked(void* p) {
    // Matches the exact data address only; an address inside a block or one that is not recorded
    // is ignored.
    Node* node = mHashTable.Remove(p);
    if (node) FreeNode(node);
}

void NonLocalAllocator::Free(void* p) {
    if (p == NullAddress()) return;
    NonLocalLockGuard guard(this);
    FreeLocked(p);
}

void* NonLocalAllocator::ReallocLocked(void* p, unsigned long size, int flags) {
    if (p == NullAddress()) return MallocLocked(size, flags);
    Node* old = mHashTable.Find(p);
    if (!old) return NullAddress();
    // Counts from mData to the end of the block, surplus from rounding included. A request that
    // fits, zero and shrinking included, returns p and leaves the block as it is.
    const unsigned long usable = old->Size() - (old->mData - old->mStart);
    if (size <= usable) return p;
    Node* node = MallocNode(size, flags);
    if (!node) return NullAddress();
    // The failure function may have run unlocked: make sure the old block still stands.
    if (mHashTable.Find(p) != old) {
        FreeNode(node);
        return NullAddress();
    }
    node->mUser = old->mUser;
    old->mUser = 0;
    if (mMemcpyFn) {
        // usable is the old block's whole room. It is below size on this path, so the copy fits in
        // the new block.
        mMemcpyFn(reinterpret_cast<void*>(node->mData), reinterpret_cast<const void*>(old->mData), usable);
    }
    // The old block is freed only after the new one is recorded. On failure it is still in the
    // table, so it gets its mUser back and p stays valid for the caller.
    if (!mHashTable.Insert(node)) {
        old->mUser = node->mUser;
        FreeNode(node);
        return NullAddress();
    }
    FreeLocked(p);
    return reinterpret_cast<void*>(node->mData);
}

void* NonLocalAllocator::Realloc(void* p, unsigned long size, int flags) {
    if (size >= kMaxRequestSize) return NullAddress();
    NonLocalLockGuard guard(this);
    return ReallocLocked(p, size, flags);
}

void* NonLocalAllocator::ReallocAligned(void*, unsigned long, unsigned long, unsigned long, int) {
    return NullAddress();
}

void* NonLocalAllocator::ReallocAlignedDebug(void*, unsigned long, unsigned long, unsigned long, int, int,
                                             const char*, const char*, int) {
    NonLocalLockGuard guard(this);
    return NullAddress();
}

// Malloc takes the lock a second time, which works because the mutex is recursive. The unnamed
// arguments are dropped.
void* NonLocalAllocator::MallocDebug(unsigned long size, int flags, int, const char*, const char*, int) {
    NonLocalLockGuard guard(this);
    return Malloc(size, flags);
}

void* NonLocalAllocator::MallocAlignedDebug(unsigned long size, unsigned long alignment,
                                            unsigned long alignmentOffset, int flags, int, const char*, const char*,
                                            int) {
    NonLocalLockGuard guard(this);
    return MallocAligned(size, alignment, alignmentOffset, flags);
}

void** NonLocalAllocator::MallocMultipleDebug(unsigned long count, const unsigned long* sizes,
                                              const unsigned long* alignments,
                                              const unsigned long* alignmentOffsets, void** results, int flags, int,
                                              const char*, const char*, int) {
    NonLocalLockGuard guard(this);
    return MallocMultiple(count, sizes, alignments, alignmentOffsets, results, flags);
}

void* NonLocalAllocator::ReallocDebug(void* p, unsigned long size, int flags, int, const char*, const char*, int) {
    NonLocalLockGuard guard(this);
    return Realloc(p, size, flags);
}

// ---------------------------------------------------------------------------
// Queries

unsigned long NonLocalAllocator::GetUsableSize(const void* p) {
    NonLocalLockGuard guard(this);
    const Node* node = mHashTable.Find(p);
    // The value 0xFFFFFFFF marks an address that is not the data address of a live block.
    if (!node) return 0xFFFFFFFFUL;
    return node->Size() - (node->mData - node->mStart);
}

unsigned long NonLocalAllocator::GetLargestFreeBlock() {
    NonLocalLockGuard guard(this);
    for (int b = kBinCount - 1; b >= 0; --b) {
        // Bins are sorted upwards, so the block before the head is the largest in its bin. The
        // head of an empty bin points to itself.
        if (mBins[b].mListPrev != &mBins[b]) return mBins[b].mListPrev->Size();
    }
    return 0;
}

void* NonLocalAllocator::ValidateAddress(const void* p, int addressType) {
    NonLocalLockGuard guard(this);
    // A live data address passes for each type. Otherwise kAddressTypeSpecific fails,
    // kAddressTypeOwned accepts an address anywhere inside a core, and the remaining types yield
    // the data address of the allocated block around p, so the result can differ from p.
    if (mHashTable.Find(p)) return const_cast<void*>(p);
    if (addressType == kAddressTypeSpecific) return NullAddress();
    const CoreBlock* core = FindCoreBlockForAddress(p);
    if (!core) return NullAddress();
    if (addressType == kAddressTypeOwned) return const_cast<void*>(p);
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    for (const Node* at = core->mNext; at != core; at = at->mNext) {
        if (a >= at->mStart && a < at->End()) {
            return at->InUse() ? reinterpret_cast<void*>(at->mData) : NullAddress();
        }
    }
    return NullAddress();
}

bool NonLocalAllocator::ValidateHeap(HeapValidationLevel) { return true; }
uint64_t NonLocalAllocator::GetMetrics(MetricType) { return 0; }
unsigned long NonLocalAllocator::GetDebugDataLength(const void*, unsigned long*) { return 0; }
unsigned long NonLocalAllocator::GetDebugData(const void*, int, void*, unsigned long, unsigned long*) { return 0; }
bool NonLocalAllocator::GetMallocDebugInfo(const char*& name, const char*& file, int& line) {
    name = nullptr;
    file = nullptr;
    line = 0;
    return false;
}

void NonLocalAllocator::GetBlockInfoForNode(const Node* node, BlockInfo* info, const void* coreAddress) const {
    info->mCore = reinterpret_cast<uintptr_t>(coreAddress);
    info->mNode = node;
    info->mBlockSize = node->Size();
    info->mData = node->mData;
    info->mDataSize = node->Size() - (node->mData - node->mStart);
    info->mBlockType = node->InUse() ? kBlockTypeAllocated : kBlockTypeFree;
}

void NonLocalAllocator::GetBlockInfoForCoreBlock(const CoreBlock* core, BlockInfo* info) const {
    info->mCore = core->mStart;
    info->mNode = core;
    info->mBlockSize = core->Size();
    info->mData = core->mStart;
    info->mDataSize = core->Size();
    info->mBlockType = kBlockTypeCore;
}

bool NonLocalAllocator::NodeMatchesBlockType(const Node* node, int filter) {
    const bool wantAllocated = (filter & kBlockTypeAllocated) != 0;
    const bool wantFree = (filter & kBlockTypeFree) != 0;
    // Asking for both kinds makes the in-use test pointless; a filter with neither bit matches no
    // block.
    if (wantAllocated && wantFree) return true;
    if (wantAllocated) return node->InUse();
    if (wantFree) return !node->InUse();
    return false;
}

// ---------------------------------------------------------------------------
// Reports

void NonLocalAllocator::ReportBegin(ReportContext* context, int filter) {
    // This lock stays held until ReportEnd, which keeps other threads from changing the lists
    // during the walk. Both calls therefore have to come from the same thread.
    Lock(true);
    std::memset(context, 0, sizeof(*context));
    context->mFilter = filter;
    context->mCore = static_cast<const CoreBlock*>(mCoreListHead.mListNext);
    context->mNode = nullptr;
}

const NonLocalAllocator::BlockInfo* NonLocalAllocator::ReportNext(ReportContext* context, int filter) {
    if (!context || !context->mCore) return nullptr;
    // Block kinds left out in ReportBegin cannot be asked for here.
    const int f = context->mFilter & filter;
    const Node* core = context->mCore;
    const Node* node = context->mNode;
    while (core != &mCoreListHead) {
        if (core->Size() != 0) {
            // Continues after the block reported last, or with the first block of a core. The
            // position is a record pointer, so that record must not be freed or merged away
            // between calls.
            node = node ? node->mNext : core->mNext;
            while (node != core) {
                if (NodeMatchesBlockType(node, f)) {
                    context->mCore = static_cast<const CoreBlock*>(core);
                    context->mNode = node;
                    GetBlockInfoForNode(node, &context->mBlockInfo, reinterpret_cast<const void*>(core->mStart));
                    // The result points into the context, and the next hit overwrites it.
                    return &context->mBlockInfo;
                }
                node = node->mNext;
            }
        }
        core = core->mListNext;
        node = nullptr;
    }
    // Parks the context on the list head, so further calls return null at once instead of starting
    // over.
    context->mCore = static_cast<const CoreBlock*>(core);
    context->mNode = nullptr;
    return nullptr;
}

void NonLocalAllocator::ReportEnd(ReportContext* context) {
    // The lock is released even for a null context, to pair with ReportBegin. A zeroed context
    // makes a late ReportNext return null.
    if (context) std::memset(context, 0, sizeof(*context));
    Lock(false);
}

bool NonLocalAllocator::ReportHeap(ReportFn fn, void* context, int filter) {
    if (!fn) return false;
    NonLocalLockGuard guard(this);
    for (const Node* core = mCoreListHead.mListNext; core != &mCoreListHead; core = core->mListNext) {
        if (core->Size() == 0) continue;
        for (const Node* node = core->mNext; node != core; node = node->mNext) {
            if (!NodeMatchesBlockType(node, filter)) continue;
            BlockInfo info;
            GetBlockInfoForNode(node, &info, reinterpret_cast<const void*>(core->mStart));
            // The callback can end the walk by returning false. node->mNext is read after it
            // returns, so it must leave the reported block's record in place.
            if (!fn(&info, context)) return false;
        }
    }
    return true;
}

void NonLocalAllocator::TraceAllocatedMemory(TraceFn fn, void* context, int filter) {
    // Function and context fall back separately, so a caller's own function with a null context
    // receives mTraceContext.
    if (!fn) fn = mTraceFn;
    if (!context) context = mTraceContext;
    if (!fn) return;
    NonLocalLockGuard guard(this);
    char buffer[kTraceBufferSize];
    for (const Node* core = mCoreListHead.mListNext; core != &mCoreListHead; core = core->mListNext) {
        if (core->Size() == 0) continue;
        for (const Node* node = core->mNext; node != core; node = node->mNext) {
            if (!NodeMatchesBlockType(node, filter)) continue;
            DescribeNode(node, buffer, sizeof buffer, true);
            fn(buffer, context);
        }
    }
}

// ---------------------------------------------------------------------------
// Texts

namespace {

// Appends a formatted field only when it fits whole with its terminator.
template <typename... Args>
size_t NonLocalAppendField(char* buffer, size_t& remaining, size_t& written, const char* format, Args... args) {
    // Large enough for the longest field in use, the data preview: 6 characters of label, up to
    // 255 of text and a delimiter make 262.
    char field[320];
    const int n = std::snprintf(field, sizeof field, format, args...);
    if (n < 0 || static_cast<size_t>(n) >= sizeof field || static_cast<size_t>(n) + 1 > remaining) return 0;
    // The terminator is copied too, but the counters move by n alone, so the next field overwrites
    // it and the text stays one string.
    std::memcpy(buffer + written, field, static_cast<size_t>(n) + 1);
    written += static_cast<size_t>(n);
    remaining -= static_cast<size_t>(n);
    return static_cast<size_t>(n);
}

}  // namespace

size_t NonLocalAllocator::DescribeNode(const Node* node, char* buffer, size_t capacity, bool appendRecordDelimiter) {
    if (!buffer || capacity == 0) return 0;
    NonLocalLockGuard guard(this);
    buffer[0] = '\0';
    size_t written = 0;
    size_t c = capacity;
    const bool inUse = node->InUse();
    // The mData of a free block holds the null address and not a place in the block, so its size
    // and start are used instead.
    const unsigned long size = inUse ? node->Size() - (node->mData - node->mStart) : node->Size();
    const uintptr_t data = inUse ? node->mData : node->mStart;
    // The tests on c are a first gate; NonLocalAppendField still drops a field that does not fit
    // whole. A 12-digit address needs 8 + 12 + 1 characters and a terminator, 22 bytes, so it is
    // left out at a capacity of 20.
    if (c >= 20) {
        NonLocalAppendField(buffer, c, written, "addr: 0x%08llx%c", static_cast<unsigned long long>(node->mData),
                            mFieldDelimiter);
    }
    if (c >= 31) {
        NonLocalAppendField(buffer, c, written, "size: %10lu (%8lx)%c", size, size, mFieldDelimiter);
    }
    if (c >= 266 && mDataPreview) {
        char preview[256];
        std::memset(preview, 0, sizeof preview);
        GetDataPreview(reinterpret_cast<const void*>(data), size, preview, nullptr, sizeof preview);
        NonLocalAppendField(buffer, c, written, "data: %s%c", preview, mFieldDelimiter);
    }
    if (!inUse && c >= 11) NonLocalAppendField(buffer, c, written, "<space>%c", mFieldDelimiter);
    if (appendRecordDelimiter && c >= 2) {
        buffer[written++] = mRecordDelimiter;
        buffer[written] = '\0';
    }
    return written;
}

size_t NonLocalAllocator::DescribeData(const void* p, char* buffer, size_t capacity) {
    NonLocalLockGuard guard(this);
    const Node* node = mHashTable.Find(p);
    // An unknown address returns 0 and leaves the buffer untouched, without even a terminator.
    if (!node) return 0;
    return DescribeNode(node, buffer, capacity, true);
}

void NonLocalAllocator::DoFailureNotification(const Node* node, const char* text, int id) {
    constexpr size_t kCapacity = 768;
    const size_t length = std::strlen(text);
    // A text that does not fit with its newline is dropped whole, not cut. With 100 characters the
    // description starts at offset 101 and may use 768 - 2 - 100 = 666 bytes, ending inside the
    // buffer.
    if (length + 1 > kCapacity - 2) return;
    char buffer[kCapacity];
    std::memcpy(buffer, text, length);
    buffer[length] = '\n';
    buffer[length + 1] = '\0';
    if (node) DescribeNode(node, buffer + length + 1, kCapacity - 2 - length, true);
    (void)id;
    if (mTraceFn) mTraceFn(buffer, mTraceContext);
}

void NonLocalAllocator::AssertionFailure(const char* expression, int id, const char* description,
                                         const void* data1, const void* data2) {
    if (!mAssertionFailureFn) return;
    // The info lives on this stack frame, so the function must not keep the pointer after it
    // returns.
    AssertionFailureInfo info{this, expression, id, description, data1, data2};
    mAssertionFailureFn(&info, mAssertionFailureContext);
}

void NonLocalAllocator::AssertionFailureFunctionDefault(AssertionFailureInfo* info, void*) {
    HPS_ReportAssertion(info ? info->mDescription : nullptr);
}

}  // namespace Allocator
}  // namespace QX
