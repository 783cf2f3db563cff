/*
 * Serves variable-size memory blocks from large cores, obtained with malloc, mmap or from the
 * caller, and from separate mappings for big requests. Each core is an unbroken run of chunks
 * whose headers carry sizes and in-use bits, so a freed chunk can find its neighbours and merge
 * with them. Small freed chunks are parked in fast bins; others are merged and pass through the
 * unsorted bin to bins ordered by size. Allocation searches these, then cuts from the top chunk,
 * then adds a core. Public allocation calls take a recursive lock and hand over to Internal
 * methods, which expect it to be held.
 */
#include "Heapster/GeneralAllocator.h"

#include "GeneralAllocatorChunk.h"
#include "Heapster/AllocatorServices.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <pthread.h>
#include <sys/mman.h>

namespace QX {
namespace Allocator {

using namespace GAInternal;

// The pthread mutex is built in place inside mMutexData, so a platform with a larger mutex type
// has to fail here rather than overwrite the members that follow.
static_assert(sizeof(pthread_mutex_t) <= 64, "mutex storage too small");
// A free chunk stores the whole Chunk struct, links included, in its own memory, so no chunk may
// be smaller than the struct.
static_assert(sizeof(GeneralAllocator::Chunk) == kMinChunkSize, "chunk header layout");

const char* const GeneralAllocator::kGAErrorText[GeneralAllocator::kGAErrorCount] = {
    "Unknown error.",
    "Operating system error.",
    "Internal error.",
    "Heap is unintialized.",
    "Heap structures are corrupted.",
    "Chunk is corrupted.",
    "Chunk has fill error.",
    "Chunk doesn't belong to heap.",
    "Report context is invalid.",
    "Snapshot memory exhaustion.",
    "Trace memory exhaustion.",
    "Requested size is too large.",
    "Requested alignment is invalid.",
    "Supplied core is invalid.",
    "Bad user pointer.",
    "Invalid input.",
};

GeneralAllocator::InitCallbackNode* GeneralAllocator::mpInitCallbackNode = nullptr;
GeneralAllocator* gpQXGeneralAllocator = nullptr;
GeneralAllocatorDebug* gpQXGeneralAllocatorDebug = nullptr;

// Clears the debug pointer as well, so the two globals cannot be left referring to different
// allocators.
void SetGeneralAllocator(GeneralAllocator* allocator) {
    gpQXGeneralAllocator = allocator;
    gpQXGeneralAllocatorDebug = nullptr;
}

namespace {
// Clearing the lowest set bit leaves zero only for a power of two: 64 & 63 is 0, while 48 & 47 is
// 32. Zero is ruled out separately because it would pass the bit test.
bool GAIsPowerOfTwo(size_t v) { return v != 0 && (v & (v - 1)) == 0; }
}  // namespace

// Holds the allocator's lock (when locking is on) for one public operation.
class GeneralAllocator::ScopedLock {
public:
    explicit ScopedLock(GeneralAllocator* a) : mpAllocator(a) { mpAllocator->LockInternal(); }
    ~ScopedLock() { mpAllocator->UnlockInternal(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    GeneralAllocator* mpAllocator;
};

// Zeroing makes mpMutex null, so locking is off until Init turns it on. Init comes last because it
// uses the defaults set here, for example raising mnMMapPageSize when the system page is larger.
GeneralAllocator::GeneralAllocator(void* core, size_t coreSize, bool shouldFreeCore, bool shouldTrimCore,
                                   CoreFreeFunction freeFunction, void* freeContext) {
    // The state is plain data: zero it as a whole, then set the defaults.
    memset(static_cast<void*>(this), 0, sizeof(GeneralAllocator));
    mpTop = &mBins[kUnsortedBin];
    mbSystemCoreEnabled = true;
    mnCoreIncrementSize = 0x1000000;
    mnCoreGrowthSize = 0x400000;
    mnTrimThreshold = 0x40000;
    mnTrimKeep = 0x10000;
    mnMMapThreshold = 0x20000;
    mnMMapMaxAllowed = 0x10000;
    mnMMapPageSize = 4096;
    mnMaxMallocFailureCount = 256;
    mbUseUnsortedBin = true;
    mpAssertionFailureFunction = &AssertionFailureFunctionDefault;
    mpAssertionFailureFunctionContext = this;
    mpTraceFunction = &TraceFunctionDefault;
    mpTraceFunctionContext = this;
    mcTraceFieldDelimiter = '\t';
    mcTraceRecordDelimiter = '\n';
    mnAutoHeapValidationFrequency = 1;
    mnFillFree = 0xDD;
    mnFillDelayedFree = 0xDE;
    mnFillNew = 0xCD;
    mnFillGuard = 0xAB;
    mnFillUnused = 0xFE;
    Init(core, coreSize, shouldFreeCore, shouldTrimCore, freeFunction, freeContext);
}

GeneralAllocator::~GeneralAllocator() { Shutdown(); }

// Forgets every binned chunk without freeing anything. An empty bin is a head linked to itself,
// which lets link and unlink work without null checks. Pointing mpTop at the unsorted bin head is
// the marker for "no top chunk" that HasTop tests.
void GeneralAllocator::ClearBins() {
    for (auto& b : mpFastBins) b = nullptr;
    for (int i = 0; i < kBinCount; ++i) {
        mBins[i].mPrevSize = 0;
        mBins[i].mSize = 0;
        mBins[i].mpNext = mBins[i].mpPrev = &mBins[i];
    }
    memset(mBinMap, 0, sizeof mBinMap);
    mpTop = &mBins[kUnsortedBin];
    mpLastRemainder = nullptr;
}

// Can be called again on a live heap: the setup block is then skipped and only the core, if given,
// is added. With neither core nor size the heap starts empty, and the first allocation brings in
// memory through ExtendCoreInternal.
bool GeneralAllocator::Init(void* core, size_t coreSize, bool shouldFreeCore, bool shouldTrimCore,
                            CoreFreeFunction freeFunction, void* freeContext) {
    if (!mbInitialized) {
        mbInitialized = true;
        SetLocking(true);
        LockInternal();
        mnFastBinLimit = RequestToChunkSize(kDefaultFastRequest);
        ClearBins();
        mHeadCoreBlock.mpNext = mHeadCoreBlock.mpPrev = &mHeadCoreBlock;
        mHeadMMapChunk.mpNext = mHeadMMapChunk.mpPrev = &mHeadMMapChunk;
        mpHighFence = nullptr;
        mbHighFenceFixed = false;
        mnMMapCount = 0;
        mnMMapMallocTotal = 0;
        mnPageSize = GetPageSize();
        if (mnMMapPageSize < mnPageSize) mnMMapPageSize = mnPageSize;
        UnlockInternal();
    }
    if (core || coreSize) AddCore(core, coreSize, shouldFreeCore, shouldTrimCore, freeFunction, freeContext);
    // Runs after the lock is released and the optional core is added, so a callback may allocate.
    // The flag limits this to one round until Shutdown clears it.
    if (!mbInitCallbacksCalled) {
        mbInitCallbacksCalled = true;
        for (InitCallbackNode* n = mpInitCallbackNode; n; n = n->mpNext) n->mpFunction(this, true, n->mpContext);
    }
    return true;
}

bool GeneralAllocator::Shutdown() {
    // Callbacks run first, while the heap still works, and receive false to tell shutdown from
    // start-up.
    if (mbInitCallbacksCalled) {
        mbInitCallbacksCalled = false;
        for (InitCallbackNode* n = mpInitCallbackNode; n; n = n->mpNext) n->mpFunction(this, false, n->mpContext);
    }
    LockInternal();
    if (mbInitialized) {
        mbInitialized = false;
        for (auto& b : mpFastBins) b = nullptr;
        mnFastBinLimit &= ~kFastChunksParkedBit;
        // MMapFree unlinks the trailer it is given, so taking the first entry until the list is
        // empty visits each mapping once. The trailer's mPrevSize is the distance back to its
        // chunk.
        while (mHeadMMapChunk.mpNext != &mHeadMMapChunk) {
            Chunk* trailer = mHeadMMapChunk.mpNext;
            MMapFree(ChunkAt(trailer, -static_cast<ptrdiff_t>(trailer->mPrevSize)));
        }
        while (mHeadCoreBlock.mpPrev != &mHeadCoreBlock) {
            CoreBlock* core = mHeadCoreBlock.mpPrev;
            // The list links live inside the core's own memory, so unlinking has to come before
            // the release. The mbOwned test covers the first self-allocated core, which has
            // mbShouldFree off. A caller's core with neither flag is only unlinked.
            UnlinkCoreBlock(core);
            if (core->mbShouldFree || core->mbOwned) ReleaseCoreMemory(core);
        }
        ClearBins();
        mpHighFence = nullptr;
        mbHighFenceFixed = false;
    }
    UnlockInternal();
    SetLocking(false);
    return true;
}

void GeneralAllocator::SetLocking(bool on) {
    pthread_mutex_t* m = reinterpret_cast<pthread_mutex_t*>(mMutexData);
    if (on) {
        if (mpMutex) return;
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        // The lock is re-entered within one operation: Free holds it when ConsolidateChunk calls
        // TrimCore, which takes its own ScopedLock. A non-recursive mutex would deadlock there.
        pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
        pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_PRIVATE);
        if (pthread_mutex_init(m, &attr) == 0) {
            mpMutex = m;
            mnMutexLockDepth = 0;
        }
        pthread_mutexattr_destroy(&attr);
    } else if (mpMutex) {
        // Taking the mutex waits for an operation running on another thread to finish. mpMutex is
        // cleared while it is held, so the unlock must use m, and destruction follows only once it
        // is unlocked.
        pthread_mutex_lock(m);
        mpMutex = nullptr;
        pthread_mutex_unlock(m);
        pthread_mutex_destroy(m);
        mnMutexLockDepth = 0;
    }
}

// The depth is changed only while the mutex is held. CallMallocFailureFunction needs the exact
// count to undo nested locks, so locking has to go through this pair rather than through pthread
// calls directly.
inline void GeneralAllocator::LockInternal() {
    if (mpMutex) {
        pthread_mutex_lock(static_cast<pthread_mutex_t*>(mpMutex));
        ++mnMutexLockDepth;
    }
}

inline void GeneralAllocator::UnlockInternal() {
    if (mpMutex) {
        --mnMutexLockDepth;
        pthread_mutex_unlock(static_cast<pthread_mutex_t*>(mpMutex));
    }
}

void GeneralAllocator::Lock(bool lock) {
    if (lock)
        LockInternal();
    else
        UnlockInternal();
}

void* GeneralAllocator::AsInterface(int typeId) { return typeId == kTypeId ? this : nullptr; }

void GeneralAllocator::SetOption(int option, int value) {
    // Handled before the ScopedLock below, because turning locking off destroys the mutex, which
    // must not happen while this call holds it.
    if (option == kOptionLocking) {
        SetLocking(value != 0);
        return;
    }
    ScopedLock lock(this);
    // Negative values count as 0 for the size options. For the core sizes 0 means "back to the
    // default", while for the fast bin limit it means no parking at all.
    const size_t v = value < 0 ? 0 : static_cast<size_t>(value);
    switch (option) {
        case kOptionSystemCore: mbSystemCoreEnabled = value != 0; break;
        case kOptionCoreSize:
            mnCoreIncrementSize = v ? AlignUp(v, mnPageSize) : 0x1000000;
            // Both size cases keep the growth size at or below the increment size, whichever of
            // the two was changed last.
            if (mnCoreGrowthSize > mnCoreIncrementSize) mnCoreGrowthSize = mnCoreIncrementSize;
            break;
        case kOptionCoreGrowth:
            mnCoreGrowthSize = v ? AlignUp(v, mnPageSize) : 0x400000;
            if (mnCoreGrowthSize > mnCoreIncrementSize) mnCoreGrowthSize = mnCoreIncrementSize;
            break;
        case kOptionFastBinLimit: {
            // Parked chunks are merged back before the limit changes, so none stays in a fast bin
            // under the old limit. The parked marker shares a word with the limit, hence the
            // masking when the new value is stored.
            ClearFastBins();
            size_t limit;
            if (v == 0)
                limit = 0;
            else if (v >= kMaxFastRequest)
                limit = RequestToChunkSize(kMaxFastRequest);
            else
                limit = RequestToChunkSize(v);
            mnFastBinLimit = limit | (mnFastBinLimit & kFastChunksParkedBit);
            break;
        }
        case kOptionTrimLimit: mnTrimThreshold = v; break;
        case kOptionTrimKeep: mnTrimKeep = v; break;
        case kOptionMapThreshold: mnMMapThreshold = v; break;
        case kOptionMapCountMax: mnMMapMaxAllowed = v; break;
        case kOptionFlag11: mbFlag11 = value != 0; break;
        case kOptionMapPageSize:
            // Mapping lengths are rounded with masks: only powers of two of at least a page work.
            if (GAIsPowerOfTwo(v) && v >= mnPageSize) mnMMapPageSize = v;
            break;
        case kOptionTraceInternal: mbTraceInternal = value != 0; break;
        // Stored unclamped. MallocInternal calls the failure function while its count is below
        // this value minus one, so 256 allows 255 calls and 1 or less allows none.
        case kOptionFailureRetryMax: mnMaxMallocFailureCount = value; break;
        case kOptionUseUnsortedBin: mbUseUnsortedBin = value != 0; break;
        case kOptionFlag16: mbFlag16 = value != 0; break;
        default: break;
    }
}

// The list is static, so its nodes serve every allocator, and a node must stay alive while it is
// listed. The walk keeps the address of the link rather than of the node, so the first node needs
// no special case. New nodes go to the end, which makes callbacks run in the order they were
// added.
void GeneralAllocator::SetInitCallback(InitCallbackNode* node, bool add) {
    if (!node) return;
    InitCallbackNode** link = &mpInitCallbackNode;
    while (*link && *link != node) link = &(*link)->mpNext;
    if (add) {
        if (*link) return;  // already listed
        node->mpNext = nullptr;
        *link = node;
    } else if (*link) {
        *link = node->mpNext;
    }
}

void GeneralAllocator::SetMallocFailureFunction(MallocFailureFunction fn, void* context) {
    mpMallocFailureFunction = fn;
    mpMallocFailureFunctionContext = context;
}

void GeneralAllocator::SetHookFunction(HookFunction, void*) {}

void GeneralAllocator::SetTraceFunction(TraceFunction fn, void* context) {
    mpTraceFunction = fn;
    mpTraceFunctionContext = context;
}

GeneralAllocator::TraceFunction GeneralAllocator::GetTraceFunction(void** context) {
    if (context) *context = mpTraceFunctionContext;
    return mpTraceFunction;
}

void GeneralAllocator::SetTraceFieldDelimiters(unsigned char field, unsigned char record) {
    mcTraceFieldDelimiter = field;
    mcTraceRecordDelimiter = record;
}

void GeneralAllocator::SetAssertionFailureFunction(AssertionFailureInfoFunction fn, void* context) {
    mpAssertionFailureFunction = fn;
    mpAssertionFailureFunctionContext = context;
}

void GeneralAllocator::SetAssertionFailureFunction(AssertionFailureFunction, void*) {}

void GeneralAllocator::AssertionFailure(const char* expression, int errorId, const char* description,
                                        const void* data, const void* extra) const {
    if (!mpAssertionFailureFunction) return;
    // The record lives on this stack frame, so a handler must copy what it wants to keep after
    // returning.
    AssertionFailureInfo info{this, expression, errorId, description, data, extra};
    mpAssertionFailureFunction(&info, mpAssertionFailureFunctionContext);
}

void GeneralAllocator::AssertionFailureFunctionDefault(AssertionFailureInfo* info, void*) {
    HPS_ReportAssertion(info ? info->mpDescription : nullptr);
}

void GeneralAllocator::SetAutoHeapValidation(HeapValidationLevel level, size_t frequency) {
    mnAutoHeapValidationLevel = level;
    // A frequency of 0 is stored as 1, and the event count restarts with each new setting.
    mnAutoHeapValidationFrequency = frequency ? frequency : 1;
    mnAutoHeapValidationEventCount = 0;
}

// ---------------------------------------------------------------------------
// Bins, top chunk and fence

inline bool GeneralAllocator::HasTop() const { return mpTop != &mBins[kUnsortedBin]; }

// One bit per bin, 32 to a word: bin 70 is bit 6 of word 2. A set bit means "may hold chunks";
// unlinking leaves it set, and the bin search clears it on finding the bin empty.
void GeneralAllocator::MarkBin(int bin) { mBinMap[bin >> 5] |= 1u << (bin & 31); }

// The neighbours may be the bin head itself. Fast bins are singly linked and the top chunk is in
// no bin, so neither may be passed here.
inline void GeneralAllocator::UnlinkFromBin(Chunk* c) {
    c->mpPrev->mpNext = c->mpNext;
    c->mpNext->mpPrev = c->mpPrev;
}

// Appends at the tail while the search takes from the head, so chunks are looked at in the order
// they were freed. With the unsorted bin switched off, the chunk goes straight to its size bin.
void GeneralAllocator::LinkToUnsorted(Chunk* c) {
    if (!mbUseUnsortedBin) {
        PlaceUnsortedChunkInBin(c);
        return;
    }
    Chunk* head = &mBins[kUnsortedBin];
    c->mpNext = head;
    c->mpPrev = head->mpPrev;
    head->mpPrev->mpNext = c;
    head->mpPrev = c;
}

// Expects c to be in no list. Small chunks go to the front of their bin. Large bins are kept in
// increasing size so that the first fit found going forward is also the smallest: adding 1200 to
// 1000, 1200, 1500 puts it just before 1500.
void GeneralAllocator::PlaceUnsortedChunkInBin(Chunk* c) {
    const size_t s = ChunkSize(c);
    const int bin = BinIndex(s);
    Chunk* head = &mBins[bin];
    Chunk* after = head;
    if (!IsSmallSize(s)) {
        // Increasing size along the forward links: insert after the last chunk not larger.
        after = head->mpPrev;
        while (after != head && ChunkSize(after) > s) after = after->mpPrev;
    }
    c->mpPrev = after;
    c->mpNext = after->mpNext;
    after->mpNext->mpPrev = c;
    after->mpNext = c;
    MarkBin(bin);
}

// Without a fence every chunk suits both sides. Otherwise a high request accepts a chunk whose end
// reaches the fence and a low one accepts a chunk that starts below it, so a chunk lying across
// the fence suits either.
inline bool GeneralAllocator::ChunkMatchesLowHigh(bool high, const Chunk* c, size_t size) const {
    if (!mpHighFence) return true;
    const char* start = reinterpret_cast<const char*>(c);
    return high ? start + size >= mpHighFence : start < mpHighFence;
}

// Puts the fence in the middle of the top chunk: a top at 0x10000 of size 0x8000 gives 0x14000. It
// moves with each change of the top until a second core fixes it at null, after which high and low
// chunks are no longer told apart.
void GeneralAllocator::AdjustHighFence() {
    if (mbHighFenceFixed) return;
    mpHighFence = HasTop() ? reinterpret_cast<char*>(mpTop) + ChunkSize(mpTop) / 2 : nullptr;
}

bool GeneralAllocator::IsAddressHigh(const void* p) const {
    if (!mpHighFence) return false;
    // Addresses in separate mappings belong to no core and are reported as not high.
    return FindCoreBlockForAddress(p) && static_cast<const char*>(p) >= mpHighFence;
}

// c must already have a valid free header and be in no bin. Pass keepOld false when the old top
// has been released or handed out, because otherwise its memory would be put back in a bin. A null
// c leaves the heap without a top.
void GeneralAllocator::SetNewTopChunk(Chunk* c, bool keepOld) {
    if (keepOld && HasTop() && mpTop != c) LinkToUnsorted(mpTop);
    mpTop = c;
    if (c) {
        c->mpNext = c->mpPrev = c;
    } else {
        mpTop = &mBins[kUnsortedBin];
    }
    AdjustHighFence();
}

// Rewrites the top's header, its footer and the in-use bit in the chunk behind it. Marking the
// previous chunk as in use is right because free neighbours are merged, so the chunk before the
// top is not a free one.
void GeneralAllocator::AdjustTopChunk(Chunk* c, size_t size) {
    SetHead(c, size | kPrevInUse);
    SetFoot(c, size);
    ClearInUseAt(c, size);
    c->mpNext = c->mpPrev = c;
    mpTop = c;
    AdjustHighFence();
}

// The top must keep at least a minimum chunk, so an exact fit is refused. With a top of 4096 and
// nb of 256, a low request takes offset 0 and the top moves up to offset 256; a high request takes
// offset 3840 and the top stays where it is. Both leave 3840 bytes.
Chunk* GeneralAllocator::AllocateFromTop(size_t nb, bool high) {
    if (!HasTop()) return nullptr;
    Chunk* top = mpTop;
    const size_t ts = ChunkSize(top);
    if (ts < nb + kMinChunkSize) return nullptr;
    if (!high) {
        Chunk* c = top;
        SetHead(c, nb | (top->mSize & kPrevInUse));
        // The new top's header carries kPrevInUse, and that is what marks c as in use.
        AdjustTopChunk(ChunkAt(c, static_cast<ptrdiff_t>(nb)), ts - nb);
        return c;
    }
    Chunk* c = ChunkAt(top, static_cast<ptrdiff_t>(ts - nb));
    SetHead(c, nb);  // the previous chunk is the (free) top
    SetInUseAt(c, nb);
    AdjustTopChunk(top, ts - nb);
    return c;
}

// The victim must already be out of its bin. A remainder too small to be a chunk stays with the
// block, so the caller may get more than nb. When a remainder is split off, its kPrevInUse bit
// marks the victim as used, and the chunk after it still correctly sees a free chunk before it.
Chunk* GeneralAllocator::SplitAndReturn(Chunk* victim, size_t nb, bool makeLastRemainder) {
    const size_t s = ChunkSize(victim);
    if (s - nb >= kMinChunkSize) {
        Chunk* rem = ChunkAt(victim, static_cast<ptrdiff_t>(nb));
        SetHead(victim, nb | (victim->mSize & kPrevInUse));
        SetHead(rem, (s - nb) | kPrevInUse);
        SetFoot(rem, s - nb);
        LinkToUnsorted(rem);
        if (makeLastRemainder) mpLastRemainder = rem;
    } else {
        SetInUseAt(victim, s);
    }
    return victim;
}

// Shortens a chunk that is in use. The tail is dressed up as a used chunk and freed the normal
// way, so it can merge with free space behind it or be parked.
void GeneralAllocator::SplitChunkTail(Chunk* c, size_t nb) {
    const size_t s = ChunkSize(c);
    if (s < nb + kMinChunkSize) return;
    Chunk* rem = ChunkAt(c, static_cast<ptrdiff_t>(nb));
    SetHead(c, nb | (c->mSize & (kPrevInUse | kInternal)));
    SetHead(rem, (s - nb) | kPrevInUse);  // the chunk after rem already marks it in use
    FreeInternal(ChunkToMem(rem));
}

Chunk* GeneralAllocator::AllocateFromBinsAndTop(size_t nb, int flags) {
    const bool high = (flags & kAllocFlagHigh) != 0;
    const bool topFirst = (flags & kAllocFlagTopFirst) != 0;
    if (!topFirst) {
        const size_t limit = mnFastBinLimit & ~kFastChunksParkedBit;
        // Only chunks below the fence are parked, so high requests skip the fast bins. A parked
        // chunk still counts as in use for its neighbours, so taking it needs no in-use bit, only
        // the removal of the parking marks.
        if (nb <= limit && !high) {
            const int i = FastBinIndex(nb);
            Chunk* c = mpFastBins[i];
            if (c) {
                mpFastBins[i] = c->mpNext;
                c->mSize &= ~(kInternal | kParked);
                return c;
            }
        }
        if (IsSmallSize(nb)) {
            Chunk* head = &mBins[SmallBinIndex(nb)];
            Chunk* c = head->mpNext;
            if (c != head && ChunkMatchesLowHigh(high, c, ChunkSize(c))) {
                UnlinkFromBin(c);
                SetInUseAt(c, nb);
                return c;
            }
        } else if (mnFastBinLimit & kFastChunksParkedBit) {
            // A large request first merges the parked chunks, since together they may form a chunk
            // that is big enough.
            ClearFastBins();
        }
    }
    for (int pass = 0; pass < 2; ++pass) {
        if (!topFirst) {
            Chunk* head = &mBins[kUnsortedBin];
            while (head->mpNext != head) {
                // Each unsorted chunk is either used at once or moved to its size bin, so the loop
                // empties the bin unless it returns early.
                Chunk* c = head->mpNext;
                const size_t s = ChunkSize(c);
                // When the last remainder is the only unsorted chunk, small requests keep cutting
                // from it, which places successive small blocks next to each other.
                if (IsSmallSize(nb) && c->mpNext == head && c == mpLastRemainder && s > nb + kMinChunkSize &&
                    ChunkMatchesLowHigh(high, c, s)) {
                    UnlinkFromBin(c);
                    return SplitAndReturn(c, nb, true);
                }
                UnlinkFromBin(c);
                if (s == nb && ChunkMatchesLowHigh(high, c, s)) {
                    SetInUseAt(c, s);
                    return c;
                }
                PlaceUnsortedChunkInBin(c);
            }
            if (!IsSmallSize(nb)) {
                Chunk* bhead = &mBins[LargeBinIndex(nb)];
                for (Chunk* c = bhead->mpNext; c != bhead; c = c->mpNext) {
                    if (ChunkSize(c) >= nb && ChunkMatchesLowHigh(high, c, ChunkSize(c))) {
                        UnlinkFromBin(c);
                        return SplitAndReturn(c, nb, false);
                    }
                }
            }
            for (int b = BinIndex(nb) + 1; b < kBinCount;) {
                const int word = b >> 5;
                // Masks off the bins below b: for b = 37, word 1 is read and its lowest five bits
                // are dropped. An empty result skips to the next multiple of 32.
                const uint32_t bits = mBinMap[word] & (~0u << (b & 31));
                if (!bits) {
                    b = (word + 1) << 5;
                    continue;
                }
                b = (word << 5) + __builtin_ctz(bits);
                Chunk* bhead = &mBins[b];
                if (bhead->mpNext == bhead) {
                    mBinMap[word] &= ~(1u << (b & 31));
                    ++b;
                    continue;
                }
                for (Chunk* c = bhead->mpNext; c != bhead; c = c->mpNext) {
                    if (ChunkMatchesLowHigh(high, c, ChunkSize(c))) {
                        UnlinkFromBin(c);
                        // Bins above the request's own hold only larger chunks, so size needs no
                        // test here, only the side of the fence.
                        return SplitAndReturn(c, nb, IsSmallSize(nb));
                    }
                }
                ++b;
            }
        }
        if (Chunk* c = AllocateFromTop(nb, high)) return c;
        // Merging parked chunks may create a fitting chunk or enlarge the top, so the search is
        // repeated once. ClearFastBins removes the marker, and the second pass is the last in any
        // case.
        if (pass == 0 && (mnFastBinLimit & kFastChunksParkedBit)) {
            ClearFastBins();
            continue;
        }
        break;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Allocation and freeing

void* GeneralAllocator::Malloc(size_t size, int flags) {
    ScopedLock lock(this);
    return MallocInternal(size, flags);
}

void* GeneralAllocator::Calloc(size_t count, size_t size, int flags) {
    ScopedLock lock(this);
    return CallocInternal(count, size, flags);
}

void* GeneralAllocator::Realloc(void* p, size_t size, int flags) {
    ScopedLock lock(this);
    return ReallocInternal(p, size, flags);
}

void GeneralAllocator::Free(void* p) {
    if (!p) return;
    ScopedLock lock(this);
    FreeInternal(p);
}

void* GeneralAllocator::MallocAligned(size_t size, size_t alignment, size_t alignmentOffset, int flags) {
    ScopedLock lock(this);
    return MallocAlignedInternal(size, alignment, alignmentOffset, flags);
}

void** GeneralAllocator::MallocMultiple(size_t count, const size_t* sizes, void** results, int flags) {
    ScopedLock lock(this);
    return MallocMultipleInternal(count, count, sizes, results, flags);
}

void** GeneralAllocator::MallocMultiple(size_t count, size_t size, void** results, int flags) {
    ScopedLock lock(this);
    return MallocMultipleInternal(count, 1, &size, results, flags);
}

// Releases every nested level of the lock, so other threads can free memory while the callback
// runs, then takes the same number again. At depth 2 that is two unlocks and two locks. The
// callback must leave locking switched as it was, because the mutex pointer read at the start is
// used again.
bool GeneralAllocator::CallMallocFailureFunction(size_t requested, size_t needed) {
    const int depth = mnMutexLockDepth;
    pthread_mutex_t* m = static_cast<pthread_mutex_t*>(mpMutex);
    if (m) {
        mnMutexLockDepth = 0;
        for (int i = 0; i < depth; ++i) pthread_mutex_unlock(m);
    }
    const bool retry = mpMallocFailureFunction(this, requested, needed, mpMallocFailureFunctionContext);
    if (m) {
        for (int i = 0; i < depth; ++i) pthread_mutex_lock(m);
        mnMutexLockDepth = depth;
    }
    return retry;
}

// Each fallback changes the flags and starts over, in this order: top first, normal search,
// separate mapping for big requests, the other side of the fence, a new core, the failure
// function. A request with kAllocFlagMapped goes only to mmap and returns null if that fails.
void* GeneralAllocator::MallocInternal(size_t size, int flags) {
    if (!mbInitialized || size > kMaxRequestSize) return nullptr;
    const size_t nb = RequestToChunkSize(size);
    int failureCalls = 0;
    for (;;) {
        if (flags & kAllocFlagMapped) {
            void* p = MMapMalloc(nb);
            if (p && (flags & kAllocFlagInternal)) MemToChunk(p)->mSize |= kInternal;
            return p;
        }
        Chunk* c = AllocateFromBinsAndTop(nb, flags);
        if (!c && (flags & kAllocFlagTopFirst)) {
            flags &= ~kAllocFlagTopFirst;
            continue;
        }
        if (!c && mbSystemCoreEnabled && nb >= mnMMapThreshold && mnMMapCount < mnMMapMaxAllowed) {
            if (void* p = MMapMalloc(nb)) {
                if (flags & kAllocFlagInternal) MemToChunk(p)->mSize |= kInternal;
                return p;
            }
        }
        // The side is switched at most once: kAllocFlagOtherSideTried stays set through later
        // rounds, so the loop cannot swing between high and low for ever.
        if (!c && !(flags & kAllocFlagOtherSideTried) && mpHighFence && !mbHighFenceFixed) {
            if (flags & kAllocFlagHigh)
                flags &= ~(kAllocFlagHigh | kAllocFlagEndFit);
            else
                flags |= kAllocFlagHigh;
            flags |= kAllocFlagOtherSideTried;
            continue;
        }
        if (!c && mbSystemCoreEnabled) c = ExtendCoreInternal(nb);
        if (c) {
            if (flags & kAllocFlagInternal) c->mSize |= kInternal;
            return ChunkToMem(c);
        }
        if (mpMallocFailureFunction && failureCalls < mnMaxMallocFailureCount - 1) {
            ++failureCalls;
            if (CallMallocFailureFunction(size, size + 64)) continue;
        }
        return nullptr;
    }
}

void* GeneralAllocator::CallocInternal(size_t count, size_t size, int flags) {
    // Dividing instead of multiplying catches a product that would overflow. The size test comes
    // first to avoid dividing by zero.
    if (size && count > kMaxRequestSize / size) return nullptr;
    void* p = MallocInternal(count * size, flags);
    if (p) {
        Chunk* c = MemToChunk(p);
        // Fresh anonymous mappings are already zero. Other chunks may hold old data, and the whole
        // usable length is cleared, not just the bytes asked for.
        if (!IsMMapped(c)) memset(p, 0, ChunkSize(c) - kSizeSz);
    }
    return p;
}

// Parking leaves the in-use bit in the following chunk set, so neighbours do not merge with c and
// a later request of that size can take it back quickly. A limit of 0 parks nothing, because no
// chunk is that small.
void GeneralAllocator::FreeInternal(void* p) {
    if (!p) return;
    Chunk* c = MemToChunk(p);
    if (IsMMapped(c)) {
        MMapFree(c);
        return;
    }
    const size_t s = ChunkSize(c);
    if (s <= (mnFastBinLimit & ~kFastChunksParkedBit) &&
        (!mpHighFence || reinterpret_cast<char*>(c) < mpHighFence)) {
        const int i = FastBinIndex(s);
        c->mpNext = mpFastBins[i];
        mpFastBins[i] = c;
        c->mSize |= kInternal | kParked;
        mnFastBinLimit |= kFastChunksParkedBit;
        return;
    }
    ConsolidateChunk(c);
}

// Merges c with free neighbours on both sides. If c is 64 bytes between free chunks of 96 and 128,
// the result is one chunk of 288 starting at the earlier one. c must be in no bin and still be
// marked as in use.
void GeneralAllocator::ConsolidateChunk(Chunk* c) {
    size_t s = ChunkSize(c);
    Chunk* next = ChunkAt(c, static_cast<ptrdiff_t>(s));
    bool intoTop = false;
    if (!PrevInUse(c)) {
        // mPrevSize is only meaningful while the previous chunk is free; otherwise those bytes
        // belong to that chunk's user. The top is in no bin, so it must not be unlinked.
        const size_t ps = c->mPrevSize;
        Chunk* prev = ChunkAt(c, -static_cast<ptrdiff_t>(ps));
        if (prev == mpTop)
            intoTop = true;
        else
            UnlinkFromBin(prev);
        c = prev;
        s += ps;
    }
    if (next == mpTop) {
        s += ChunkSize(next);
        intoTop = true;
    } else if (!InUse(next)) {
        UnlinkFromBin(next);
        s += ChunkSize(next);
    }
    SetHead(c, s | kPrevInUse);
    SetFoot(c, s);
    ClearInUseAt(c, s);
    if (intoTop) {
        AdjustTopChunk(c, s);
    } else {
        LinkToUnsorted(c);
    }
    // A large free space at the end of a core may let TrimCore give a whole core back.
    if (s >= 65536 && s >= mnTrimThreshold) {
        const Chunk* after = ChunkAt(c, static_cast<ptrdiff_t>(s));
        // TrimCore may hand back the very core that holds c, so nothing may touch c after this
        // call.
        if (ChunkSize(after) == kFencepostSize) TrimCore(mnTrimKeep);
    }
}

void GeneralAllocator::ClearFastBins() {
    if (!mbInitialized) {
        Init();
        return;
    }
    for (int i = 0; i < kFastBinCount; ++i) {
        Chunk* c = mpFastBins[i];
        mpFastBins[i] = nullptr;
        while (c) {
            // Read before consolidation, which overwrites the links. The next chunk cannot
            // disappear when a core is trimmed, because a parked chunk looks used and so keeps its
            // core from being released.
            Chunk* next = c->mpNext;
            c->mSize &= ~(kInternal | kParked);
            ConsolidateChunk(c);
            c = next;
        }
    }
    mnFastBinLimit &= ~kFastChunksParkedBit;
}

// On failure the result is null and p stays valid. Size 0 is not treated as a free. Shrinking
// happens in place; growing first tries the top or a free chunk right behind, and copies only when
// neither is enough.
void* GeneralAllocator::ReallocInternal(void* p, size_t size, int flags) {
    if (!p) return MallocInternal(size, flags);
    if (size > kMaxRequestSize) return nullptr;
    const size_t nb = RequestToChunkSize(size);
    Chunk* c = MemToChunk(p);
    size_t s = ChunkSize(c);
    const HeapValidationLevel savedLevel = mnAutoHeapValidationLevel;
    // The level is put back at the common exit, so code added below must fall through to the end
    // rather than return early.
    mnAutoHeapValidationLevel = kValidateNone;
    void* result = nullptr;
    if (IsMMapped(c)) {
        // A mapped chunk has kSizeSz fewer usable bytes than a heap chunk of equal size, because
        // it cannot borrow the mPrevSize field behind it: the trailer needs that.
        if (s >= nb + kSizeSz) {
            result = p;
        } else if (void* q = MallocInternal(size, flags)) {
            memcpy(q, p, s - kChunkHeader);
            FreeInternal(p);
            result = q;
        }
    } else if (s >= nb) {
        SplitChunkTail(c, nb);
        result = p;
    } else {
        Chunk* next = ChunkAt(c, static_cast<ptrdiff_t>(s));
        const size_t keep = c->mSize & (kPrevInUse | kInternal);
        if (next == mpTop && s + ChunkSize(next) >= nb + kMinChunkSize) {
            const size_t total = s + ChunkSize(next);
            SetHead(c, nb | keep);
            AdjustTopChunk(ChunkAt(c, static_cast<ptrdiff_t>(nb)), total - nb);
            result = p;
        } else if (next != mpTop && !InUse(next) && s + ChunkSize(next) >= nb) {
            UnlinkFromBin(next);
            s += ChunkSize(next);
            SetHead(c, s | keep);
            SetInUseAt(c, s);
            SplitChunkTail(c, nb);
            result = p;
        } else if (void* q = MallocInternal(size, flags & ~kAllocFlagMapped)) {
            Chunk* qc = MemToChunk(q);
            // The new block can turn out to lie directly behind this one, for instance when that
            // chunk was parked and therefore looked used. Joining the two avoids the copy.
            if (qc == next && !IsMMapped(qc)) {
                // The allocation may have consolidated fast chunks: re-read this chunk's flags.
                s += ChunkSize(qc);
                SetHead(c, s | (c->mSize & (kPrevInUse | kInternal)));
                SplitChunkTail(c, nb);
                result = p;
            } else {
                const size_t qUsable = IsMMapped(qc) ? ChunkSize(qc) - kChunkHeader : ChunkSize(qc) - kSizeSz;
                const size_t oldUsable = s - kSizeSz;
                memcpy(q, p, oldUsable < qUsable ? oldUsable : qUsable);
                FreeInternal(p);
                result = q;
            }
        }
    }
    mnAutoHeapValidationLevel = savedLevel;
    return result;
}

namespace {
constexpr size_t kGAEndFitLowDistance = 0x1400000;  // low candidates lie this far below the top chunk

// Chunk start of a block of nb bytes inside free chunk c (size s) whose user pointer
// + offset is aligned: the lowest such place (fromEnd false) or the highest. The lead
// left in the chunk is 0 or at least a minimum chunk; 0 when nothing fits.
uintptr_t GAAlignedChunkPosition(uintptr_t c, size_t s, size_t nb, size_t alignment, size_t offset, bool fromEnd) {
    const uintptr_t mask = alignment - 1;
    if (!fromEnd) {
        // Worked case with a 16-byte header, a 32-byte minimum chunk, c = 0x1000, alignment 32 and
        // no offset: the first aligned pointer is 0x1020, leaving a lead of 16, which is too small
        // for a chunk. One more step gives 0x1040, and the block starts at 0x1030 with a lead of
        // 48.
        uintptr_t user = ((c + kChunkHeader + offset + mask) & ~mask) - offset;
        if (user < c + kChunkHeader) user += alignment;
        if (user - kChunkHeader - c != 0 && user - kChunkHeader - c < kMinChunkSize) user += alignment;
        const uintptr_t cs = user - kChunkHeader;
        return cs + nb <= c + s ? cs : 0;  // a tail below a minimum chunk stays with the block
    }
    if (s < nb) return 0;
    // Starts from the last place where nb bytes still fit and rounds down. If the lead left below
    // is too small to be a chunk, one step of the alignment further down is tried.
    uintptr_t user = ((c + s - nb + kChunkHeader + offset) & ~mask) - offset;
    for (int tries = 0; tries < 2; ++tries, user -= alignment) {
        const uintptr_t cs = user - kChunkHeader;
        if (cs < c || user < alignment) return 0;
        const size_t lead = cs - c;
        if (lead == 0 || lead >= kMinChunkSize) return cs;
    }
    return 0;
}
}  // namespace

// Cuts an unlinked free chunk into a free lead, the block at cs and a free tail. The lead must be
// 0 or at least a minimum chunk, as GAAlignedChunkPosition arranges. The two free parts need no
// merging, because the chunks around the original were in use.
void GeneralAllocator::SplitChunkAligned(Chunk* c, uintptr_t cs, size_t nb) {
    const size_t s = ChunkSize(c);
    const uintptr_t end = Addr(c) + s;
    const size_t lead = cs - Addr(c);
    size_t blockSize = end - cs;
    if (blockSize - nb >= kMinChunkSize) blockSize = nb;  // a smaller tail stays with the block
    Chunk* block = reinterpret_cast<Chunk*>(cs);
    if (lead) {
        SetHead(c, lead | (c->mSize & kPrevInUse));
        SetFoot(c, lead);
        // No kPrevInUse here, since the lead in front of the block is free.
        SetHead(block, blockSize);
        LinkToUnsorted(c);
        if (lead < kMinLargeSize) mpLastRemainder = c;
    } else {
        SetHead(block, blockSize | (c->mSize & kPrevInUse));
    }
    const uintptr_t blockEnd = cs + blockSize;
    if (blockEnd < end) {
        Chunk* tail = reinterpret_cast<Chunk*>(blockEnd);
        // This bit marks the block as in use. Without a tail, that mark has to be set in the chunk
        // behind the block instead.
        SetHead(tail, (end - blockEnd) | kPrevInUse);
        SetFoot(tail, end - blockEnd);
        LinkToUnsorted(tail);
    } else {
        SetInUseAt(block, blockSize);
    }
}

// Scans the bins for two candidates: the lowest fitting chunk far below the top and the highest
// one above it. Null is not final, as the caller then falls back to allocating too much and
// trimming.
void* GeneralAllocator::MallocAlignedEndFit(size_t nb, size_t alignment, size_t offset, int flags) {
    const bool high = (flags & kAllocFlagHigh) != 0;
    const uintptr_t top = HasTop() ? Addr(mpTop) : 0;
    Chunk* lowChunk = nullptr;
    uintptr_t lowPos = 0;
    Chunk* highChunk = nullptr;
    uintptr_t highPos = 0;
    for (int b = BinIndex(nb); b < kBinCount; ++b) {
        Chunk* head = &mBins[b];
        for (Chunk* c = head->mpNext; c != head; c = c->mpNext) {
            const size_t s = ChunkSize(c);
            if (s < nb) continue;
            if (top && Addr(c) < top && top - Addr(c) > kGAEndFitLowDistance && (!lowChunk || c < lowChunk)) {
                if (const uintptr_t pos = GAAlignedChunkPosition(Addr(c), s, nb, alignment, offset, false)) {
                    lowChunk = c;
                    lowPos = pos;
                }
            }
            if (top && Addr(c) > top && (!highChunk || c > highChunk)) {
                if (const uintptr_t pos = GAAlignedChunkPosition(Addr(c), s, nb, alignment, offset, true)) {
                    highChunk = c;
                    highPos = pos;
                }
            }
        }
    }
    Chunk* chosen = nullptr;
    uintptr_t pos = 0;
    if (high && highChunk) {
        chosen = highChunk;
        pos = highPos;
    } else {
        // With more than 0x1400000 bytes still in the top, the preference for low memory is
        // dropped, so a high request may use the top's upper end.
        if (top && ChunkSize(mpTop) > kGAEndFitLowDistance) flags &= ~kAllocFlagPreferLow;
        if (lowChunk && (!high || (flags & kAllocFlagPreferLow))) {
            chosen = lowChunk;
            pos = lowPos;
        } else if (!lowChunk && (flags & kAllocFlagPreferLow)) {
            return nullptr;
        }
    }
    if (chosen) {
        UnlinkFromBin(chosen);
        if (mpLastRemainder == chosen) mpLastRemainder = nullptr;
        SplitChunkAligned(chosen, pos, nb);
        return ChunkToMem(reinterpret_cast<Chunk*>(pos));
    }
    // High requests take the aligned block from the upper end of the top chunk.
    if (!high || !HasTop()) return nullptr;
    const size_t ts = ChunkSize(mpTop);
    if (ts < nb + alignment + offset + kMinChunkSize) return nullptr;
    const uintptr_t cs = GAAlignedChunkPosition(top, ts, nb, alignment, offset, true);
    // A position at the very start of the top is refused as well, because the top must keep at
    // least a minimum chunk.
    if (!cs || cs < top + kMinChunkSize) return nullptr;
    Chunk* c = reinterpret_cast<Chunk*>(cs);
    // The block runs to the old end of the top, so any bytes left over from aligning stay inside
    // it.
    const size_t blockSize = top + ts - cs;
    SetHead(c, blockSize);  // the previous chunk is the (free) top
    SetInUseAt(c, blockSize);
    AdjustTopChunk(mpTop, cs - top);
    return ChunkToMem(c);
}

// Allocates enough to move the start up to an aligned address, then gives back the lead and the
// tail. The pointer returned is the one for which pointer + offset is a multiple of the alignment.
void* GeneralAllocator::MallocAlignedInternal(size_t size, size_t alignment, size_t offset, int flags) {
    if (alignment <= kAlignment && offset == 0 && !(flags & kAllocFlagForceAligned))
        return MallocInternal(size, flags);
    if (size > kMaxRequestSize || alignment > kMaxRequestSize || offset > kMaxRequestSize) return nullptr;
    if (alignment < kAlignment) alignment = kAlignment;
    if (!GAIsPowerOfTwo(alignment)) {
        // Other alignments are rounded up to the next power of two, so 48 becomes 64.
        size_t a = kAlignment;
        while (a < alignment) a <<= 1;
        alignment = a;
    }
    // User pointers are always kAlignment-aligned, so only such offsets can be honoured.
    offset = AlignUp(offset, kAlignment);
    const size_t nb = RequestToChunkSize(size);
    if ((flags & (kAllocFlagEndFit | kAllocFlagEndFitSearch)) == (kAllocFlagEndFit | kAllocFlagEndFitSearch)) {
        if (void* p = MallocAlignedEndFit(nb, alignment, offset, flags)) {
            if (flags & kAllocFlagInternal) MemToChunk(p)->mSize |= kInternal;
            return p;
        }
    }
    void* raw = MallocInternal(nb + alignment + offset + kMinChunkSize, flags);
    if (!raw) return nullptr;
    Chunk* c = MemToChunk(raw);
    uintptr_t user = ((Addr(raw) + offset + alignment - 1) & ~(alignment - 1)) - offset;
    if (user < Addr(raw)) user += alignment;
    // The lead has to become a chunk of its own. With a 32-byte minimum chunk and alignment 64, a
    // raw pointer of 0x1030 would go to 0x1040 with a lead of 16, so it moves on to 0x1080 with a
    // lead of 80.
    if (user != Addr(raw) && user - Addr(raw) < kMinChunkSize) user += alignment;
    const size_t lead = user - Addr(raw);
    const size_t keepInternal = c->mSize & kInternal;
    if (lead) {
        Chunk* nc = ChunkAt(c, static_cast<ptrdiff_t>(lead));
        const size_t s = ChunkSize(c);
        if (IsMMapped(c)) {
            // Part of a mapping cannot be freed alone, so the lead is added to the distance from
            // the mapping's start. Lead 0 and size 8000 shifted by 48 become 48 and 7952; the sum
            // stays the same, and MMapFree works out the start and length from it.
            nc->mPrevSize = c->mPrevSize + lead;
            nc->mSize = (s - lead) | kMMapped | keepInternal;
            NextChunk(nc)->mPrevSize = s - lead;  // the trailer locates its chunk by this size
        } else {
            // nc needs its header before c is freed, since freeing c reads the chunk behind it
            // and, when merging, clears this kPrevInUse bit.
            SetHead(nc, (s - lead) | kPrevInUse | keepInternal);
            SetHead(c, lead | (c->mSize & kPrevInUse));
            FreeInternal(ChunkToMem(c));
        }
        c = nc;
    }
    if (!IsMMapped(c)) SplitChunkTail(c, nb);
    return ChunkToMem(c);
}

// Makes one allocation and cuts it into adjacent chunks, each of which can be freed separately.
// Without a results array, a further chunk at the end holds the pointers, and the caller owns that
// one too. With sizeCount 1 the one size applies to all; otherwise sizes must hold count entries.
void** GeneralAllocator::MallocMultipleInternal(size_t count, size_t sizeCount, const size_t* sizes, void** results,
                                                int flags) {
    if (count == 0) return results ? results : static_cast<void**>(MallocInternal(0, flags));
    if (!sizes || sizeCount == 0) return nullptr;
    size_t arrayChunk = 0;
    if (!results) {
        if (count > kMaxRequestSize / sizeof(void*)) return nullptr;
        arrayChunk = RequestToChunkSize(count * sizeof(void*));
    }
    size_t total = arrayChunk;
    if (sizeCount == 1 && count > 1) {
        if (sizes[0] > kMaxRequestSize) return nullptr;
        const size_t each = RequestToChunkSize(sizes[0]);
        // The same overflow check by division as in CallocInternal, with the array chunk taken off
        // the limit first.
        if (count > (kMaxRequestSize - total) / each) return nullptr;
        total += count * each;
    } else {
        for (size_t i = 0; i < count; ++i) {
            if (sizes[i] > kMaxRequestSize) return nullptr;
            total += RequestToChunkSize(sizes[i]);
            if (total > kMaxRequestSize) return nullptr;
        }
    }
    if (mnFastBinLimit & kFastChunksParkedBit) ClearFastBins();
    const size_t savedMax = mnMMapMaxAllowed;
    // A mapped chunk cannot be cut into heap chunks, so mapping is ruled out both by this limit
    // and by dropping kAllocFlagMapped. The limit is restored before the result is examined, so
    // failure does not leave it at 0.
    mnMMapMaxAllowed = 0;
    void* mem = MallocInternal(total - kSizeSz, flags & ~kAllocFlagMapped);
    mnMMapMaxAllowed = savedMax;
    if (!mem) return nullptr;
    Chunk* c = MemToChunk(mem);
    size_t remaining = ChunkSize(c);
    const size_t firstFlags = c->mSize & (kPrevInUse | kInternal);
    void** array = results;
    if (!array) array = static_cast<void**>(ChunkToMem(ChunkAt(c, static_cast<ptrdiff_t>(total - arrayChunk))));
    for (size_t i = 0; i < count; ++i) {
        size_t cs = RequestToChunkSize(sizeCount == 1 ? sizes[0] : sizes[i]);
        // The chunk received may be slightly larger than the total, and the last piece takes the
        // surplus. Three chunks of 64 plus a 32-byte array chunk need 224; if 240 come back, the
        // array chunk gets 48.
        if (i + 1 == count && results) cs = remaining;
        SetHead(c, cs | (i == 0 ? firstFlags : kPrevInUse | (firstFlags & kInternal)));
        array[i] = ChunkToMem(c);
        remaining -= cs;
        c = ChunkAt(c, static_cast<ptrdiff_t>(cs));
    }
    if (!results) SetHead(c, remaining | kPrevInUse | (firstFlags & kInternal));
    return array;
}

// ---------------------------------------------------------------------------
// Memory-mapped chunks

void* GeneralAllocator::MMapAllocInternal(size_t length, size_t* roundedLength) {
    // The rounded length is reported back because the same length is needed later to unmap the
    // region.
    const size_t len = AlignUp(length, mnMMapPageSize);
    void* p = mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    if (roundedLength) *roundedLength = len;
    return p;
}

void GeneralAllocator::MMapFreeInternal(void* address, size_t length) { munmap(address, length); }

// Lays out a mapping as alignment lead, chunk, trailer. With 4096-byte pages, 16-byte alignment
// and a 32-byte trailer, nb = 0x20000 maps 0x21000 bytes and gives a chunk of 0x20FE0. The trailer
// carries the list links, so the user's part holds no bookkeeping.
void* GeneralAllocator::MMapMalloc(size_t nb) {
    if (AddOverflows(nb, kMMapTrailerSize + kAlignMask + mnMMapPageSize)) return nullptr;
    size_t length = 0;
    char* m = static_cast<char*>(MMapAllocInternal(nb + kMMapTrailerSize + kAlignMask, &length));
    if (!m) return nullptr;
    const size_t lead = AlignUp(Addr(m), kAlignment) - Addr(m);
    Chunk* c = ChunkAt(m, static_cast<ptrdiff_t>(lead));
    const size_t size = (length - lead - kMMapTrailerSize) & ~kAlignMask;
    // In a mapped chunk this field holds the distance back to the start of the mapping, not the
    // size of a previous chunk.
    c->mPrevSize = lead;
    c->mSize = size | kMMapped;
    Chunk* trailer = ChunkAt(c, static_cast<ptrdiff_t>(size));
    trailer->mPrevSize = size;
    trailer->mSize = kMMapTrailerSize | kPrevInUse | kMMapped;
    trailer->mpNext = &mHeadMMapChunk;
    trailer->mpPrev = mHeadMMapChunk.mpPrev;
    mHeadMMapChunk.mpPrev->mpNext = trailer;
    mHeadMMapChunk.mpPrev = trailer;
    ++mnMMapCount;
    mnMMapMallocTotal += length;
    return ChunkToMem(c);
}

void GeneralAllocator::MMapFree(Chunk* c) {
    const size_t size = ChunkSize(c);
    const size_t lead = c->mPrevSize;
    Chunk* trailer = ChunkAt(c, static_cast<ptrdiff_t>(size));
    // The trailer lies inside the region about to be unmapped, so it has to leave the list first.
    trailer->mpPrev->mpNext = trailer->mpNext;
    trailer->mpNext->mpPrev = trailer->mpPrev;
    const size_t length = AlignUp(lead + size + kMMapTrailerSize, mnMMapPageSize);
    --mnMMapCount;
    mnMMapMallocTotal -= length;
    MMapFreeInternal(reinterpret_cast<char*>(c) - lead, length);
}

bool GeneralAllocator::IsChunkInMMapList(const Chunk* c) const {
    for (const Chunk* t = mHeadMMapChunk.mpNext; t != &mHeadMMapChunk; t = t->mpNext)
        if (ChunkAt(t, -static_cast<ptrdiff_t>(t->mPrevSize)) == c) return true;
    return false;
}

// ---------------------------------------------------------------------------
// Cores

void GeneralAllocator::LinkCoreBlock(CoreBlock* core, CoreBlock* after) {
    core->mpPrev = after;
    core->mpNext = after->mpNext;
    after->mpNext->mpPrev = core;
    after->mpNext = core;
}

void GeneralAllocator::UnlinkCoreBlock(CoreBlock* core) {
    core->mpPrev->mpNext = core->mpNext;
    core->mpNext->mpPrev = core->mpPrev;
    // Links the record to itself, so it no longer points into the list.
    core->mpNext = core->mpPrev = core;
}

// A linear walk over the cores, with the end of each range excluded. The result is null for an
// address in a separate mapping.
GeneralAllocator::CoreBlock* GeneralAllocator::FindCoreBlockForAddress(const void* p) const {
    for (CoreBlock* core = mHeadCoreBlock.mpNext; core != &mHeadCoreBlock; core = core->mpNext) {
        if (Addr(p) >= Addr(core) && Addr(p) < Addr(core) + core->mnSize) return core;
    }
    return nullptr;
}

bool GeneralAllocator::GetChunkIsFenceChunk(const Chunk* c) const {
    // Fence chunks are the only ones below the minimum size, so ordinary chunks are dismissed
    // without searching the cores.
    if (ChunkSize(c) >= kMinChunkSize) return false;
    const CoreBlock* core = FindCoreBlockForAddress(c);
    return core && Addr(c) >= Addr(CoreEnd(core)) - 2 * kFencepostSize;
}

// Lays out a core as its record, one free chunk and two fence chunks. The second fence marks the
// first as in use, which stops merging at the end of the core; kPrevInUse on the first chunk stops
// it from reaching back into the record.
void GeneralAllocator::MakeChunkFromCore(CoreBlock* core, void* memory, size_t size) {
    const uintptr_t base = Addr(memory);
    const uintptr_t end = (base + size) & ~static_cast<uintptr_t>(kAlignMask);
    // mnSize is the rounded extent used for address checks, while mnSizeCopy keeps the original
    // size for the release call.
    core->mnSize = end - base;
    Chunk* first = reinterpret_cast<Chunk*>(AlignUp(base + sizeof(CoreBlock), kAlignment));
    core->mpFirstChunk = first;
    Chunk* fence = CoreFencepost(core);
    const size_t s = Addr(fence) - Addr(first);
    SetHead(first, s | kPrevInUse);
    first->mpNext = first->mpPrev = first;
    fence->mPrevSize = s;
    fence->mSize = kFencepostSize;
    Chunk* fence2 = ChunkAt(fence, static_cast<ptrdiff_t>(kFencepostSize));
    fence2->mPrevSize = kFencepostSize;
    fence2->mSize = kFencepostSize | kPrevInUse;
}

// With a null core the allocator obtains the memory itself, and size is the space wanted. A
// supplied core is cut down to whole pages: 10000 bytes with 4096-byte pages gives 8192. One that
// is too small is refused before anything is written to it.
bool GeneralAllocator::AddCore(void* core, size_t size, bool shouldFree, bool shouldTrim, CoreFreeFunction freeFunction,
                               void* freeContext) {
    if (!core) {
        if (!size) return false;
        ScopedLock lock(this);
        Chunk* c = AddCoreInternal(size);
        if (!c) return false;
        SetNewTopChunk(c, true);
        return true;
    }
    ScopedLock lock(this);
    size_t usable = size;
    if (usable % mnPageSize) usable -= usable % mnPageSize;
    usable &= ~kAlignMask;
    const size_t minimum = AlignUp(sizeof(CoreBlock), kAlignment) + kAlignment + kMinChunkSize + 2 * kFencepostSize;
    if (usable < minimum) return false;
    CoreBlock* record = static_cast<CoreBlock*>(core);
    memset(static_cast<void*>(record), 0, sizeof(CoreBlock));
    record->mnSizeCopy = size;
    record->mbShouldFree = shouldFree;
    record->mbOwned = shouldFree;
    record->mbShouldTrim = shouldTrim;
    record->mpCoreFreeFunction = freeFunction;
    record->mpCoreFreeFunctionContext = freeContext;
    // Must be read before linking, which makes the list non-empty. The fence is then settled
    // before SetNewTopChunk, since that call would otherwise place it anew.
    const bool second = mHeadCoreBlock.mpNext != &mHeadCoreBlock;
    LinkCoreBlock(record, &mHeadCoreBlock);
    MakeChunkFromCore(record, core, usable);
    if (second && !mbHighFenceFixed) {
        mpHighFence = nullptr;
        mbHighFenceFixed = true;
    }
    SetNewTopChunk(record->mpFirstChunk, true);
    return true;
}

// Returns a free chunk that is neither the top nor in a bin, so the caller has to install it at
// once. Asks for at least the configured increment, which spreads the cost over many later
// requests.
Chunk* GeneralAllocator::AddCoreInternal(size_t minimum) {
    const size_t overhead = AlignUp(sizeof(CoreBlock), kAlignment) + kAlignment + kMinChunkSize + 2 * kFencepostSize;
    if (AddOverflows(minimum, overhead + mnPageSize)) return nullptr;
    const size_t n = AlignUp(minimum + overhead, mnPageSize);
    const size_t increment = AlignUp(mnCoreIncrementSize, mnPageSize);
    size_t coreSize = n < increment ? increment : n;
    void* mem = nullptr;
    bool mapped = false;
    for (size_t trySize = coreSize; trySize >= n;) {
        mem = malloc(trySize);
        if (mem) {
            coreSize = trySize;
            break;
        }
        // Each failed attempt is cut by a quarter, from 16 MB to 12 MB to 9 MB, but not below what
        // the request needs. The check for progress matters because rounding up to a page can give
        // the same size again.
        const size_t next = AlignUp(trySize / 4 * 3, mnPageSize);
        if (next >= trySize) break;
        trySize = next;
    }
    size_t rawSize = coreSize;
    if (!mem) {
        mem = MMapAllocInternal(coreSize, &rawSize);
        if (!mem) return nullptr;
        mapped = true;
    }
    CoreBlock* core = static_cast<CoreBlock*>(mem);
    memset(static_cast<void*>(core), 0, sizeof(CoreBlock));
    const bool first = mHeadCoreBlock.mpNext == &mHeadCoreBlock;
    core->mnSizeCopy = rawSize;
    core->mbMMapped = mapped;
    core->mbOwned = true;
    // The first core is neither trimmed nor released by an unforced FreeCore; it stays until
    // Shutdown, which goes by mbOwned. Later cores can be given back as soon as they are empty.
    core->mbShouldFree = !first;
    core->mbShouldTrim = !first;
    LinkCoreBlock(core, &mHeadCoreBlock);
    MakeChunkFromCore(core, mem, rawSize);
    if (!first && !mbHighFenceFixed) {
        mpHighFence = nullptr;
        mbHighFenceFixed = true;
    }
    return core->mpFirstChunk;
}

Chunk* GeneralAllocator::ExtendCoreInternal(size_t size) {
    Chunk* c = AddCoreInternal(size);
    if (!c) return nullptr;
    // The old top is kept as a free chunk in the bins, so its remaining space is still available
    // to later requests.
    SetNewTopChunk(c, true);
    if (Chunk* block = AllocateFromTop(size, false)) return block;
    // The new chunk fits the request exactly: hand it out whole.
    SetInUseAt(c, ChunkSize(c));
    SetNewTopChunk(nullptr, false);
    return c;
}

// The core's record lies in the memory being released, so the core must be unlinked beforehand and
// not be read afterwards. A release function given by the caller takes precedence over munmap and
// free.
void GeneralAllocator::ReleaseCoreMemory(CoreBlock* core) {
    if (core->mpCoreFreeFunction)
        core->mpCoreFreeFunction(this, core, core->mnSizeCopy, core->mpCoreFreeFunctionContext);
    else if (core->mbMMapped)
        MMapFreeInternal(core, core->mnSizeCopy);
    else
        free(core);
}

bool GeneralAllocator::FreeCore(CoreBlock* core, bool force) {
    ScopedLock lock(this);
    // Force widens this to cores the allocator owns but normally keeps, such as its first one. A
    // caller's core added without shouldFree is refused either way.
    if (!core || !(core->mbShouldFree || (force && core->mbOwned))) return false;
    bool listed = false;
    for (CoreBlock* b = mHeadCoreBlock.mpNext; b != &mHeadCoreBlock; b = b->mpNext) listed |= (b == core);
    if (!listed) return false;
    // Worked out before the release, because the size is read from the core's own record.
    const bool topInside = HasTop() && Addr(mpTop) >= Addr(core) && Addr(mpTop) < Addr(core) + core->mnSize;
    UnlinkCoreBlock(core);
    if (mpLastRemainder && Addr(mpLastRemainder) >= Addr(core) && Addr(mpLastRemainder) < Addr(core) + core->mnSize)
        mpLastRemainder = nullptr;
    ReleaseCoreMemory(core);
    if (topInside) {
        mpTop = &mBins[kUnsortedBin];
        FindAndSetNewTopChunk();
    }
    return true;
}

// Gives back each releasable core that consists of a single free chunk and returns the total of
// their mnSize values. Parked chunks count as used here, so a core holding one stays until the
// fast bins are cleared.
size_t GeneralAllocator::TrimCore(size_t /*keep*/) {
    ScopedLock lock(this);
    size_t released = 0;
    bool topReleased = false;
    for (CoreBlock* core = mHeadCoreBlock.mpNext; core != &mHeadCoreBlock;) {
        CoreBlock* next = core->mpNext;
        Chunk* first = core->mpFirstChunk;
        Chunk* fence = CoreFencepost(core);
        if (core->mbShouldFree && !PrevInUse(fence) && NextChunk(first) == fence) {
            // The top is in no bin, so only another chunk is unlinked. A new top is chosen after
            // the loop, once all the empty cores are gone.
            if (first == mpTop)
                topReleased = true;
            else
                UnlinkFromBin(first);
            if (mpLastRemainder == first) mpLastRemainder = nullptr;
            UnlinkCoreBlock(core);
            released += core->mnSize;
            ReleaseCoreMemory(core);
        }
        core = next;
    }
    if (topReleased) {
        mpTop = &mBins[kUnsortedBin];
        FindAndSetNewTopChunk();
    }
    return released;
}

// Walks the cores from the list head and stops at the first one with a free chunk. Within it, a
// chunk above 8192 bytes or one touching the fence is taken at once; otherwise the largest wins.
// The caller must have reset mpTop first if the old top's memory is gone.
void GeneralAllocator::FindAndSetNewTopChunk() {
    Chunk* best = nullptr;
    for (CoreBlock* core = mHeadCoreBlock.mpNext; core != &mHeadCoreBlock && !best; core = core->mpNext) {
        Chunk* fence = CoreFencepost(core);
        Chunk* largest = nullptr;
        for (Chunk* c = core->mpFirstChunk; c < fence; c = NextChunk(c)) {
            if (InUse(c) || c == mpTop) continue;
            if (ChunkSize(c) > 8192 || NextChunk(c) == fence) {
                largest = c;
                best = c;
                break;
            }
            if (!largest || ChunkSize(c) > ChunkSize(largest)) largest = c;
        }
        if (!best && largest) best = largest;
    }
    if (best) {
        // The chosen chunk is still in a bin and has to leave it, because the top is kept outside
        // all bins.
        UnlinkFromBin(best);
        if (mpLastRemainder == best) mpLastRemainder = nullptr;
        SetNewTopChunk(best, false);
    } else {
        SetNewTopChunk(nullptr, false);
    }
}

// ---------------------------------------------------------------------------
// Queries

size_t GeneralAllocator::GetLargestFreeBlock(bool clearCache) {
    ScopedLock lock(this);
    size_t largest = HasTop() ? ChunkSize(mpTop) : 0;
    if (clearCache && (mnFastBinLimit & kFastChunksParkedBit)) ClearFastBins();
    // Bins are ordered by size, so the highest non-empty one is enough. The unsorted bin holds
    // chunks of any size and is searched separately.
    for (int b = kBinCount - 1; b > kUnsortedBin; --b) {
        Chunk* head = &mBins[b];
        if (head->mpNext == head) continue;
        for (Chunk* c = head->mpNext; c != head; c = c->mpNext)
            if (ChunkSize(c) > largest) largest = ChunkSize(c);
        break;
    }
    Chunk* uhead = &mBins[kUnsortedBin];
    for (Chunk* c = uhead->mpNext; c != uhead; c = c->mpNext)
        if (ChunkSize(c) > largest) largest = ChunkSize(c);
    // Fast chunks are not larger than the limit, so they matter only when nothing of at least that
    // size was found.
    if (!clearCache && largest < (mnFastBinLimit & ~kFastChunksParkedBit)) {
        for (int i = kFastBinCount - 1; i >= 0; --i) {
            if (mpFastBins[i]) {
                if (ChunkSize(mpFastBins[i]) > largest) largest = ChunkSize(mpFastBins[i]);
                break;
            }
        }
    }
    return largest;
}

size_t GeneralAllocator::GetBlockSize(const void* p, bool) const { return p ? ChunkSize(MemToChunk(p)) : 0; }

// Gives the maximum size_t value for null and for a free chunk. A heap block may also use the
// mPrevSize field of the chunk behind it, which holds a size only while the block is free; a
// mapped block may not, because its trailer depends on that field.
size_t GeneralAllocator::GetUsableSize(const void* p) const {
    if (!p) return static_cast<size_t>(-1);
    const Chunk* c = MemToChunk(p);
    if (IsMMapped(c)) return ChunkSize(c) - kChunkHeader;
    if (InUse(c)) return ChunkSize(c) - kSizeSz;
    return static_cast<size_t>(-1);
}

void GeneralAllocator::ClearCache() {
    ScopedLock lock(this);
    ClearFastBins();
}

int GeneralAllocator::GetDataPreview(const void* data, size_t size, char* text, char16_t* wideText,
                                     size_t capacity) const {
    // The qualified name is needed: inside the class, a plain GetDataPreview would find this
    // method and call itself.
    return QX::Allocator::GetDataPreview(data, size, text, wideText, capacity);
}

}  // namespace Allocator
}  // namespace QX
