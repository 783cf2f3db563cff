/*
 * Adds debugging aids to the general heap: small records and a guard fill stored with a block, a
 * list that holds freed blocks back for a while, metrics, and checks that report overwritten fill
 * bytes. Allocation calls meet in MallocCommon, which enlarges the request, takes a block from the
 * base heap and writes the records; Free and Realloc read those records before the base heap gets
 * the block back. Records lie at the end of the block or in a separate area found through a hash
 * table keyed by user pointer. The table and its areas take their memory from this heap or from
 * another one set as bookkeeping allocator.
 */
#include "Heapster/GeneralAllocatorDebug.h"

#include "GeneralAllocatorChunk.h"
#include "Heapster/AllocatorServices.h"

#include <cstdio>
#include <cstring>
#include <execinfo.h>
#include <cstdlib>

namespace QX {
namespace Allocator {

using namespace GAInternal;

namespace {
// Holds the heap lock for a scope, so early returns release it too. Calls nest: MallocDebug keeps
// the lock while Malloc, MallocCommon and SetDebugData take it again, so the heap's lock must let
// one thread enter repeatedly.
class GADebugScopedLock {
public:
    explicit GADebugScopedLock(GeneralAllocator* a) : mpAllocator(a) { mpAllocator->Lock(true); }
    ~GADebugScopedLock() { mpAllocator->Lock(false); }
    GADebugScopedLock(const GADebugScopedLock&) = delete;
    GADebugScopedLock& operator=(const GADebugScopedLock&) = delete;

private:
    GeneralAllocator* mpAllocator;
};

// A record thus costs its data plus 4 bytes; the 16-bit count that closes the area is reckoned
// separately.
constexpr size_t kGADebugRecordHeader = 4;          // id and length after the data
constexpr size_t kGADebugLinkBytes = 2 * sizeof(void*);  // delayed-free links in user bytes
// Checks look at no more than this many guard bytes, counted from the end nearest the user data,
// where an overrun starts.
constexpr size_t kGADebugGuardCheckBytes = 64;
constexpr size_t kGADebugDelayedCheckBytes = 256;
constexpr size_t kGADebugMaxGuardGap = 32768;
// Realloc keeps saved records on the stack up to this size and takes bookkeeping memory for larger
// ones.
constexpr size_t kGADebugSavedRecordBytes = 992;
constexpr size_t kGADebugFailureTextSize = 768;

// Record fields can start at odd addresses because data lengths are arbitrary, so they are copied
// bytewise instead of being read through a uint16_t pointer.
uint16_t GADebugRead16(const unsigned char* p) {
    uint16_t v;
    memcpy(&v, p, 2);
    return v;
}
void GADebugWrite16(unsigned char* p, uint16_t v) { memcpy(p, &v, 2); }

}  // namespace

// ---------------------------------------------------------------------------
// HashTable

GeneralAllocatorDebug::HashTable::HashTable()
    : mpBuckets(nullptr), mbReHashing(false), mnBucketCount(0), mnMinBucketCount(4096), mnElementCount(0),
      mpAllocationFunction(nullptr), mpFreeFunction(nullptr), mpContext(nullptr) {}

// Moves the nodes into a new bucket array without reallocating them. The old array stays in use
// until the new one has been obtained, so a failed allocation leaves the table as it was.
bool GeneralAllocatorDebug::HashTable::ReHash(size_t count) {
    // The allocation below can run other heap code; the flag makes a nested call return before it
    // could swap the array underneath this one.
    if (mbReHashing) return true;
    if (count == 0 || count > SIZE_MAX / sizeof(Node*)) return false;
    mbReHashing = true;
    Node** buckets = static_cast<Node**>(mpAllocationFunction(count * sizeof(Node*), mpContext));
    if (!buckets) {
        mbReHashing = false;
        return false;
    }
    // The move pushes nodes onto list heads, so the heads must start as null.
    memset(buckets, 0, count * sizeof(Node*));
    for (size_t i = 0; i < mnBucketCount; ++i) {
        Node* n = mpBuckets[i];
        while (n) {
            Node* next = n->mpNext;
            const size_t b = Bucket(n->mpKey, count);
            n->mpNext = buckets[b];
            buckets[b] = n;
            n = next;
        }
    }
    if (mpBuckets) mpFreeFunction(mpBuckets, mpContext);
    mpBuckets = buckets;
    mnBucketCount = count;
    mbReHashing = false;
    return true;
}

// Adds a node at the head of its chain without looking for an equal key; a duplicate would hide
// the older node. AddToDebugDataMap therefore searches first.
bool GeneralAllocatorDebug::HashTable::Insert(const void* key, void* area) {
    // Grows when the table would become half full. An empty table has zero buckets, so the first
    // insert creates the minimum of 4096; the 2048th insert gives 4 * 2048 >= 2 * 4096 and grows
    // to 8193.
    if (4 * (mnElementCount + 1) >= 2 * mnBucketCount) {
        size_t grow = 2 * mnBucketCount + 1;
        if (grow < mnMinBucketCount) grow = mnMinBucketCount;
        // Failure to grow is tolerated when an old array exists, since longer chains still work.
        // Without an array there is nowhere to put the node.
        if (!ReHash(grow) && !mpBuckets) return false;
    }
    Node* n = static_cast<Node*>(mpAllocationFunction(sizeof(Node), mpContext));
    if (!n) return false;
    const size_t b = Bucket(key, mnBucketCount);
    n->mpKey = key;
    n->mpArea = area;
    n->mpNext = mpBuckets[b];
    mpBuckets[b] = n;
    ++mnElementCount;
    return true;
}

GeneralAllocatorDebug::HashTable::Node* GeneralAllocatorDebug::HashTable::FindNode(const void* key) const {
    if (!mpBuckets) return nullptr;
    for (Node* n = mpBuckets[Bucket(key, mnBucketCount)]; n; n = n->mpNext)
        if (n->mpKey == key) return n;
    return nullptr;
}

// A true result does not promise an area: a key can be present with a null one, so callers test
// both.
bool GeneralAllocatorDebug::HashTable::Find(const void* key, void** area) const {
    Node* n = FindNode(key);
    if (!n) return false;
    if (area) *area = n->mpArea;
    return true;
}

// Walks by the address of the link rather than by node, so unlinking the first node of a chain
// needs no special case. With freeData the record area goes back to the bookkeeping allocator;
// otherwise it stays the caller's to handle.
bool GeneralAllocatorDebug::HashTable::Remove(const void* key, bool freeData) {
    if (!mpBuckets) return false;
    for (Node** link = &mpBuckets[Bucket(key, mnBucketCount)]; *link; link = &(*link)->mpNext) {
        Node* n = *link;
        if (n->mpKey != key) continue;
        *link = n->mpNext;
        if (freeData && n->mpArea) mpFreeFunction(n->mpArea, mpContext);
        mpFreeFunction(n, mpContext);
        --mnElementCount;
        return true;
    }
    return false;
}

// Frees the nodes and, on request, their areas and the bucket array. When the array is kept, its
// heads are reset to null so that the table can be used again at once.
void GeneralAllocatorDebug::HashTable::Clear(bool freeTable, bool freeData) {
    for (size_t i = 0; i < mnBucketCount; ++i) {
        Node* n = mpBuckets[i];
        while (n) {
            Node* next = n->mpNext;
            if (freeData && n->mpArea) mpFreeFunction(n->mpArea, mpContext);
            mpFreeFunction(n, mpContext);
            n = next;
        }
        mpBuckets[i] = nullptr;
    }
    mnElementCount = 0;
    if (freeTable && mpBuckets) {
        mpFreeFunction(mpBuckets, mpContext);
        mpBuckets = nullptr;
        mnBucketCount = 0;
    }
}

// Forgets the contents without freeing anything, for the case where the memory has already gone
// with the cores it came from. The allocation functions and the minimum size stay set.
void GeneralAllocatorDebug::HashTable::Nuke() {
    mpBuckets = nullptr;
    mnBucketCount = 0;
    mnElementCount = 0;
    mbReHashing = false;
}

// ---------------------------------------------------------------------------
// Set-up

GeneralAllocatorDebug::GeneralAllocatorDebug(void* core, size_t coreSize, bool shouldFreeCore, bool shouldTrimCore,
                                             CoreFreeFunction freeFunction, void* freeContext)
    : GeneralAllocator(core, coreSize, shouldFreeCore, shouldTrimCore, freeFunction, freeContext),
      mnDefaultDebugDataFlags(0),
      mnCurrentDebugDataFlags(0),
      mpCurrentName(nullptr),
      mpCurrentFile(nullptr),
      mnCurrentLine(0),
      mnTag(0),
      mnDelayedFreeDepth(0),
      mfGuardRatio(0.25f),
      mnGuardMinimum(8),
      mnGuardMaximum(10000),
      mDelayedFreePolicy(kDelayNone),
      mnDelayedFreeValue(0),
      mDelayedFreeHead(),
      mnDelayedFreeCount(0),
      mnDelayedFreeBytes(0),
      mbMetricsOn(false),
      mbMetricsZeroPending(false),
      mnAllocationOrdinal(0),
      mMetrics(),
      mpBookkeepingAllocator(this),
      mDefaultLocation(kRecordsInBlock),
      mbMapOn(false),
      mMap() {
    // An empty list is a head linked to itself, so linking and unlinking need no null tests.
    mDelayedFreeHead.mpNext = mDelayedFreeHead.mpPrev = &mDelayedFreeHead;
    mMap.mnMinBucketCount = 4096;
    // The table has no access to the heap of its own; these callbacks and the context route its
    // memory requests to AllocatorMalloc and AllocatorFree.
    mMap.mpAllocationFunction = &HashAllocationFunction;
    mMap.mpFreeFunction = &HashFreeFunction;
    mMap.mpContext = this;
    Init();
    memset(mMetrics, 0, sizeof mMetrics);
}

GeneralAllocatorDebug::~GeneralAllocatorDebug() {
    Shutdown();
    GeneralAllocator::Shutdown();
}

bool GeneralAllocatorDebug::Init(void* core, size_t coreSize, bool shouldFreeCore, bool shouldTrimCore,
                                 CoreFreeFunction freeFunction, void* freeContext) {
    GeneralAllocator::Init(core, coreSize, shouldFreeCore, shouldTrimCore, freeFunction, freeContext);
    // Figures from before a Shutdown remain readable until the heap is started again, and are
    // zeroed here.
    if (mbMetricsZeroPending) {
        memset(mMetrics, 0, sizeof mMetrics);
        mbMetricsZeroPending = false;
    }
    return true;
}

void GeneralAllocatorDebug::ForgetOrFreeMap() {
    if (mpBookkeepingAllocator == this)
        mMap.Nuke();  // its memory lives in this heap's cores
    else
        mMap.Clear(true, true);
}

// The order matters. Delayed blocks are checked and released while their cores still exist. A map
// held in another heap is freed before the base shutdown, because HashFreeFunction does nothing
// once mbInitialized is false. A map held in this heap is merely forgotten afterwards.
bool GeneralAllocatorDebug::Shutdown() {
    if (mbInitialized) {
        GADebugScopedLock lock(this);
        ClearDelayedFreeList();
    }
    const bool mapFromThis = mpBookkeepingAllocator == this;
    if (!mapFromThis) ForgetOrFreeMap();
    GeneralAllocator::Shutdown();
    mbMetricsZeroPending = true;
    if (mapFromThis) mMap.Nuke();
    return true;
}

// Handles the metrics and record-map options under the lock and passes other options to the base
// heap.
void GeneralAllocatorDebug::SetOption(int option, int value) {
    if (option == kOptionMetrics) {
        GADebugScopedLock lock(this);
        mbMetricsOn = value != 0;
    } else if (option == kOptionRecordMap) {
        GADebugScopedLock lock(this);
        if (value) {
            // Blocks enter the map as they are allocated, and Free ignores pointers it does not
            // find there, so this option belongs before the first allocation.
            mbMapOn = true;
        } else if (mDefaultLocation != kRecordsInMap) {
            // Reached only if new records do not default to the map; otherwise a request to turn
            // the map off is ignored, as it would discard the place where they are kept.
            mbMapOn = false;
            mMap.Clear(true, true);
        }
    } else {
        GeneralAllocator::SetOption(option, value);
    }
}

void GeneralAllocatorDebug::SetDefaultDebugDataFlags(unsigned flags) { mnDefaultDebugDataFlags = flags; }

void GeneralAllocatorDebug::SetAllocator(GeneralAllocator* allocator) {
    // Null selects this heap. Bookkeeping memory is returned to whichever allocator is current at
    // that time, so the choice must be made before the map holds anything.
    mpBookkeepingAllocator = allocator ? allocator : this;
}

// Sets the guard to a share of the request size, held between two limits. The ratio is clamped to
// 0 through 8, and a minimum above the maximum is lowered to it.
void GeneralAllocatorDebug::SetGuardSize(float ratio, size_t minimum, size_t maximum) {
    GADebugScopedLock lock(this);
    if (!(ratio >= 0.0f)) ratio = 0.0f;  // also catches NaN
    if (ratio > 8.0f) ratio = 8.0f;
    if (minimum > maximum) minimum = maximum;
    mfGuardRatio = ratio;
    mnGuardMinimum = minimum;
    mnGuardMaximum = maximum;
    // A guard without length is switched off through its default flag. Choosing a larger size
    // later does not set that flag again.
    if (ratio == 0.0f || maximum == 0) mnDefaultDebugDataFlags &= ~(1u << kRecordGuard);
}

// Considers the default flags alone, so flags given to one MallocDebug call do not add a guard.
// With ratio 0.25 and limits 8 and 10000, a request of 100 gives 25, a request of 16 gives 4
// raised to 8, and a request of 100000 gives 10000.
size_t GeneralAllocatorDebug::GetGuardSizeForBlock(size_t size) const {
    if (!(mnDefaultDebugDataFlags & (1u << kRecordGuard))) return 0;
    const double g = static_cast<double>(size) * mfGuardRatio;
    // Compared as double before the conversion, so a large product is capped instead of being
    // converted out of range.
    if (g >= static_cast<double>(mnGuardMaximum)) return mnGuardMaximum;
    const size_t n = static_cast<size_t>(g);
    return n < mnGuardMinimum ? mnGuardMinimum : n;
}

void* GeneralAllocatorDebug::AsInterface(int typeId) {
    return (typeId == kTypeId || typeId == GeneralAllocator::kTypeId) ? this : nullptr;
}

// ---------------------------------------------------------------------------
// Bookkeeping memory

void* GeneralAllocatorDebug::AllocatorMalloc(size_t size) {
    // The other heap has its own lock, taken here around the single call. For memory from this
    // heap the caller already holds the lock.
    if (mpBookkeepingAllocator != this) {
        GeneralAllocator* other = mpBookkeepingAllocator;
        other->Lock(true);
        void* p = other->MallocInternal(size, 0);
        other->Lock(false);
        return p;
    }
    const HeapValidationLevel saved = mnAutoHeapValidationLevel;
    // A caller may be halfway through a change, such as MallocCommon with a block that is not in
    // the map yet, which ValidateHeap would count as an error. Automatic validation is therefore
    // held off and the old level restored below.
    mnAutoHeapValidationLevel = kValidateNone;
    void* p = MallocInternal(size, kAllocFlagInternal);
    // Memory may be tied up in delayed blocks. Clearing empties the whole list and brings the
    // count to zero, so there is one retry at most.
    while (!p && mnDelayedFreeCount) {
        ClearDelayedFreeList();
        p = MallocInternal(size, kAllocFlagInternal);
    }
    mnAutoHeapValidationLevel = saved;
    return p;
}

void GeneralAllocatorDebug::AllocatorFree(void* p) {
    if (!p) return;
    if (mpBookkeepingAllocator != this) {
        GeneralAllocator* other = mpBookkeepingAllocator;
        other->Lock(true);
        other->FreeInternal(p);
        other->Lock(false);
        return;
    }
    FreeInternal(p);
}

void* GeneralAllocatorDebug::HashAllocationFunction(size_t size, void* context) {
    return static_cast<GeneralAllocatorDebug*>(context)->AllocatorMalloc(size);
}

void GeneralAllocatorDebug::HashFreeFunction(void* p, void* context) {
    GeneralAllocatorDebug* self = static_cast<GeneralAllocatorDebug*>(context);
    // After shutdown the cores are gone, so there is no memory left to hand back.
    if (!self->mbInitialized) return;
    self->AllocatorFree(p);
}

// Gives blocks that bypass MallocCommon an empty record count, so that code reading their last two
// bytes finds zero used bytes. MallocCommon calls the base version directly because it reserves
// the count itself.
void* GeneralAllocatorDebug::MallocInternal(size_t size, int flags) {
    // Bookkeeping blocks get two more bytes, so the count does not overlap the space their user
    // asked for.
    const size_t extra = (flags & kAllocFlagInternal) ? 2 : 0;
    if (size > kMaxRequestSize) return nullptr;
    void* p = GeneralAllocator::MallocInternal(size + extra, flags);
    if (p) {
        const Chunk* c = MemToChunk(p);
        GADebugWrite16(static_cast<unsigned char*>(p) + BaseUsableSize(c) - 2, 0);
    }
    return p;
}

// ---------------------------------------------------------------------------
// Record areas

size_t GeneralAllocatorDebug::BaseUsableSize(const Chunk* c) const {
    // A heap chunk's area runs through the first header word of the next chunk, which a chunk in
    // use may occupy; a mapped chunk has no such neighbour to borrow from. With 8-byte words, a
    // 160-byte chunk offers 152 bytes in the heap and 144 when mapped.
    return IsMMapped(c) ? ChunkSize(c) - kChunkHeader : ChunkSize(c) - kSizeSz;
}

// Returns the bytes taken by records, including the two of the closing count. An area without
// records therefore gives 2, while 0 means it is missing, too short, or has a count larger than
// the area.
size_t GeneralAllocatorDebug::GetDebugDataLengthInternal(const void* area, size_t areaLength) {
    if (!area || areaLength < 2) return 0;
    const size_t used = GADebugRead16(static_cast<const unsigned char*>(area) + areaLength - 2);
    return used + 2 <= areaLength ? used + 2 : 0;
}

// Finds a record by walking down from the count. At each position the length lies 2 bytes below
// and the id 4 bytes below, with the data under them, and the start of that data is where the next
// record ends.
const void* GeneralAllocatorDebug::GetDebugDataStatic(const void* area, size_t areaLength, uint16_t id,
                                                      size_t* length) {
    const size_t total = GetDebugDataLengthInternal(area, areaLength);
    if (total == 0) return nullptr;
    const unsigned char* base = static_cast<const unsigned char*>(area);
    const unsigned char* lowest = base + areaLength - total;
    const unsigned char* pos = base + areaLength - 2;
    while (pos - lowest >= static_cast<ptrdiff_t>(kGADebugRecordHeader)) {
        const size_t len = GADebugRead16(pos - 2);
        const uint16_t rid = GADebugRead16(pos - 4);
        if (static_cast<size_t>(pos - lowest) < len + kGADebugRecordHeader) return nullptr;  // corrupt
        const unsigned char* data = pos - 4 - len;
        if (rid == id) {
            if (length) *length = len;
            return data;
        }
        pos = data;
    }
    return nullptr;
}

// Adds a record below the present ones or overwrites one with the same id. It checks the room
// against the area and not against the user's bytes, so for a block the caller must have reserved
// the space. Null data leaves a new record's bytes for the caller to fill.
void* GeneralAllocatorDebug::SetDebugDataStatic(void* area, size_t areaLength, uint16_t id, const void* data,
                                                size_t length) {
    if (!area || areaLength < 2 || length > 0xFFFF) return nullptr;
    size_t existing = 0;
    unsigned char* found =
        static_cast<unsigned char*>(const_cast<void*>(GetDebugDataStatic(area, areaLength, id, &existing)));
    if (found) {
        // A record cannot grow in place because its neighbour lies directly below. The old value
        // is wiped, so a failed update leaves zeros and not the stale data.
        if (length > existing) {
            memset(found, 0, existing);
            return nullptr;
        }
        if (data) memcpy(found, data, length);
        // The stored length stays as it was; a shorter value is padded with zeros.
        memset(found + length, 0, existing - length);
        return found;
    }
    const size_t total = GetDebugDataLengthInternal(area, areaLength);
    // Total 0 with a non-zero count means the count cannot be right, so nothing is written on top
    // of it.
    if (total == 0 && GADebugRead16(static_cast<unsigned char*>(area) + areaLength - 2) != 0) return nullptr;
    const size_t used = total ? total - 2 : 0;
    // The first test lets a record fill the area to its last byte; the second keeps the sum within
    // the 16-bit count.
    if (used + length + kGADebugRecordHeader + 2 > areaLength || used + length + kGADebugRecordHeader > 0xFFFF)
        return nullptr;
    unsigned char* base = static_cast<unsigned char*>(area);
    // In an empty 64-byte area an 8-byte record ends at 62: length at 60, id at 58, data at 50
    // through 57, and the count at 62 becomes 12. The next record then ends at 50.
    unsigned char* top = base + areaLength - 2 - used;  // where the new record ends
    GADebugWrite16(top - 2, static_cast<uint16_t>(length));
    GADebugWrite16(top - 4, id);
    unsigned char* dst = top - 4 - length;
    if (data) memcpy(dst, data, length);
    GADebugWrite16(base + areaLength - 2, static_cast<uint16_t>(used + length + kGADebugRecordHeader));
    return dst;
}

size_t GeneralAllocatorDebug::RecordBytes(const void* p) const {
    const Chunk* c = MemToChunk(p);
    // A parked chunk holds no live block, so its last bytes are not read as records.
    if (IsParked(c)) return 0;
    return GetDebugDataLengthInternal(p, BaseUsableSize(c));
}

// Takes the records off the base size, so a caller who writes up to the reported size does not run
// over them. The base heap's error value is passed on unchanged.
size_t GeneralAllocatorDebug::GetUsableSize(const void* p) const {
    const size_t base = GeneralAllocator::GetUsableSize(p);
    if (base == static_cast<size_t>(-1)) return base;
    const size_t records = RecordBytes(p);
    return records && records <= base ? base - records : base;
}

// Gives the record bytes and, through start, the lowest of them. A map area begins with its own
// 16-bit length, followed by a record area laid out as in a block, hence the offset of 2 and the
// len - 2.
size_t GeneralAllocatorDebug::GetDebugDataLength(const void* p, DebugDataLocation location, void** start) const {
    if (!p) return 0;
    if (location == kRecordsDefault) location = mDefaultLocation;
    if (location == kRecordsInMap) {
        void* area = nullptr;
        if (!mMap.Find(p, &area) || !area) return 0;
        const size_t len = GADebugRead16(static_cast<unsigned char*>(area));
        const size_t total = GetDebugDataLengthInternal(static_cast<unsigned char*>(area) + 2, len - 2);
        if (start) *start = static_cast<unsigned char*>(area) + len - total;
        return total;
    }
    const size_t total = RecordBytes(p);
    if (start) *start = const_cast<unsigned char*>(static_cast<const unsigned char*>(p)) + BaseUsableSize(MemToChunk(p)) - total;
    return total;
}

// Registers a live block, with an empty record area beside it. Succeeds without doing anything if
// the map is off or already has the block.
bool GeneralAllocatorDebug::AddToDebugDataMap(const void* p, size_t separateSize) {
    if (!mbMapOn) return true;
    if (mMap.FindNode(p)) return true;
    // The smallest area is two bytes of length and a two-byte count.
    if (separateSize < 4) separateSize = 4;
    if (separateSize > 0xFFFF) return false;
    unsigned char* area = static_cast<unsigned char*>(AllocatorMalloc(separateSize));
    if (!area) return false;
    GADebugWrite16(area, static_cast<uint16_t>(separateSize));
    GADebugWrite16(area + separateSize - 2, 0);
    if (!mMap.Insert(p, area)) {
        // No node owns the area yet, so it must be returned here.
        AllocatorFree(area);
        return false;
    }
    return true;
}

bool GeneralAllocatorDebug::RemoveFromDebugDataMap(const void* p, bool freeData) { return mMap.Remove(p, freeData); }

// Stores a record in the block or in its map area, enlarging the latter when needed. The map
// location requires a registered block; without a node the result is null.
void* GeneralAllocatorDebug::SetDebugData(void* p, uint16_t id, const void* data, size_t length,
                                          DebugDataLocation location) {
    if (!p) return nullptr;
    GADebugScopedLock lock(this);
    // A guard detects overruns by lying next to the user's bytes, so its default place is the
    // block, whatever the general default is.
    if (location == kRecordsDefault) location = (id == kRecordGuard) ? kRecordsInBlock : mDefaultLocation;
    if (location == kRecordsInBlock) return SetDebugDataStatic(p, BaseUsableSize(MemToChunk(p)), id, data, length);
    HashTable::Node* node = mMap.FindNode(p);
    if (!node) return nullptr;
    unsigned char* area = static_cast<unsigned char*>(node->mpArea);
    if (area) {
        const size_t len = GADebugRead16(area);
        if (void* r = SetDebugDataStatic(area + 2, len - 2, id, data, length)) return r;
        // Tells the two failures apart: a record that exists but is too short is final, while lack
        // of room is solved by growing.
        if (GetDebugDataStatic(area + 2, len - 2, id, nullptr)) return nullptr;  // present and too long
    }
    // Grow the area: records grow downward, so the old area goes to the end of the new one.
    const size_t oldLen = area ? GADebugRead16(area) : 4;
    // Grows by exactly one record. From the 4-byte start, an 8-byte record gives 4 + 8 + 4 = 16,
    // whose record area of 14 bytes holds 8 data, 4 header and 2 count bytes.
    const size_t newLen = oldLen + length + kGADebugRecordHeader;
    if (newLen > 0xFFFF) return nullptr;
    unsigned char* grown = static_cast<unsigned char*>(AllocatorMalloc(newLen));
    if (!grown) return nullptr;
    // Without an old area to copy, this zero fill provides the empty count.
    memset(grown, 0, newLen);
    if (area) {
        // The old area is released after the copy, and the node is switched after that, so a
        // failed allocation above leaves the old records reachable.
        memcpy(grown + newLen - (oldLen - 2), area + 2, oldLen - 2);
        AllocatorFree(area);
    }
    GADebugWrite16(grown, static_cast<uint16_t>(newLen));
    node->mpArea = grown;
    return SetDebugDataStatic(grown + 2, newLen - 2, id, data, length);
}

// Returns a pointer into the live record, which is usable until the block is freed or moved or its
// map area grows. The copy in out is cut to capacity while length gives the full size, so a caller
// can detect truncation.
const void* GeneralAllocatorDebug::GetDebugData(const void* p, uint16_t id, void* out, size_t capacity,
                                                size_t* length, DebugDataLocation location) {
    if (length) *length = 0;
    if (!p) return nullptr;
    GADebugScopedLock lock(this);
    // Free takes a delayed block out of the map, yet its records are still wanted while it is
    // being released. The depth counter lifts the lookup for that time.
    if (mbMapOn && mnDelayedFreeDepth == 0 && !mMap.FindNode(p)) return nullptr;
    if (location == kRecordsDefault) location = (id == kRecordGuard) ? kRecordsInBlock : mDefaultLocation;
    const void* data = nullptr;
    size_t len = 0;
    if (location == kRecordsInBlock) {
        data = GetDebugDataStatic(p, BaseUsableSize(MemToChunk(p)), id, &len);
    } else {
        void* area = nullptr;
        if (mMap.Find(p, &area) && area) {
            const size_t alen = GADebugRead16(static_cast<unsigned char*>(area));
            data = GetDebugDataStatic(static_cast<unsigned char*>(area) + 2, alen - 2, id, &len);
        }
    }
    if (!data) return nullptr;
    if (out) memcpy(out, data, len < capacity ? len : capacity);
    if (length) *length = len;
    return data;
}

// ---------------------------------------------------------------------------
// Allocation

void GeneralAllocatorDebug::CollectMetrics(const Chunk* c, bool allocated) {
    // Counts on even with metrics off, because ordinal records use this number. They are written
    // before this call, so the first block carries 0.
    if (allocated) ++mnAllocationOrdinal;
    if (!mbMetricsOn) return;
    const void* p = ChunkToMem(c);
    // A mapped chunk keeps in mPrevSize the distance from the start of its mapping, which belongs
    // to the block's cost.
    const size_t lead = IsMMapped(c) ? c->mPrevSize : 0;
    const size_t records = RecordBytes(p);
    const size_t usable = BaseUsableSize(c);
    // With 8-byte words, a 64-byte heap chunk holding 14 record bytes gives 64, 16, 14 and 42. The
    // last three add up to 72 because the area reaches 8 bytes into the next chunk.
    const uint64_t measure[kMetricCount] = {ChunkSize(c) + lead, kChunkHeader + lead, records,
                                            usable >= records ? usable - records : 0};
    Metrics& m0 = mMetrics[kMetricAll];
    if (allocated) {
        ++m0.mnCurrentBlocks;
        ++m0.mnTotalBlocks;
        if (m0.mnCurrentBlocks > m0.mnPeakBlocks) m0.mnPeakBlocks = m0.mnCurrentBlocks;
        for (int t = 0; t < kMetricCount; ++t) {
            mMetrics[t].mnCurrentBytes += measure[t];
            mMetrics[t].mnTotalBytes += measure[t];
        }
        if (m0.mnCurrentBytes > m0.mnPeakBytes) m0.mnPeakBytes = m0.mnCurrentBytes;
    } else {
        --m0.mnCurrentBlocks;
        ++m0.mnFreedBlocks;
        for (int t = 0; t < kMetricCount; ++t) {
            mMetrics[t].mnCurrentBytes -= measure[t];
            mMetrics[t].mnFreedBytes += measure[t];
        }
    }
}

const GeneralAllocatorDebug::Metrics* GeneralAllocatorDebug::GetMetrics(MetricType type) {
    if (type < kMetricAll || type >= kMetricCount) return nullptr;
    GADebugScopedLock lock(this);
    // Block counts are maintained for kMetricAll alone and copied to the other types when they are
    // read. The result points at live figures that later allocations change.
    if (type != kMetricAll) {
        mMetrics[type].mnCurrentBlocks = mMetrics[0].mnCurrentBlocks;
        mMetrics[type].mnTotalBlocks = mMetrics[0].mnTotalBlocks;
        mMetrics[type].mnPeakBlocks = mMetrics[0].mnPeakBlocks;
        mMetrics[type].mnFreedBlocks = mMetrics[0].mnFreedBlocks;
    }
    return &mMetrics[type];
}

// Common path of the allocation calls. It decides which records apply, adds their size to the
// request, gets the memory, fills it, and then writes the records and finally the guard. Null
// means that either the request was too large or memory ran out.
void* GeneralAllocatorDebug::MallocCommon(size_t size, size_t alignment, size_t offset, int flags, AllocKind kind) {
    GADebugScopedLock lock(this);
    if (size > kMaxRequestSize) return nullptr;
    const unsigned debugFlags = mnCurrentDebugDataFlags | mnDefaultDebugDataFlags;
    // Indexed by record id, like dataLen below, so both lists must keep the order of the ids. Name
    // and place depend on the values set by the Debug calls, not on flag bits; flags are recorded
    // when non-zero and alignment for aligned calls.
    const bool sel[kRecordCount] = {
        false,
        (debugFlags & (1u << kRecordAllocator)) != 0,
        (debugFlags & (1u << kRecordRequestSize)) != 0,
        (debugFlags & (1u << kRecordFlags)) != 0 && flags != 0,
        (debugFlags & (1u << kRecordAlignment)) != 0 && kind == AllocKind::kAligned,
        mpCurrentName != nullptr,
        mpCurrentFile != nullptr,
        (debugFlags & (1u << kRecordCallStack)) != 0,
        (debugFlags & (1u << kRecordZero)) != 0,
        (debugFlags & (1u << kRecordOrdinal)) != 0,
        (debugFlags & (1u << kRecordTime)) != 0,
        false,
        (debugFlags & (1u << kRecordOverhead)) != 0,
        (debugFlags & (1u << kRecordTag)) != 0,
    };
    void* stack[kMaxCallStackDepth];
    size_t stackDepth = 0;
    if (sel[kRecordCallStack]) stackDepth = GetCallStack(stack, kMaxCallStackDepth);
    size_t nameLen = 0;
    if (sel[kRecordName]) {
        // A long name is cut; the added byte is for the terminator.
        nameLen = strnlen(mpCurrentName, kMaxNameLength - 1) + 1;
    }
    size_t dataLen[kRecordCount] = {0,
                                    sizeof(void*),
                                    sizeof(size_t),
                                    sizeof(int32_t),
                                    offset ? 2 * sizeof(size_t) : sizeof(size_t),
                                    nameLen,
                                    sizeof(void*) + sizeof(int32_t),
                                    stackDepth * sizeof(void*),
                                    sizeof(uint32_t),
                                    sizeof(uint64_t),
                                    sizeof(uint32_t),
                                    0,
                                    sizeof(size_t),
                                    sizeof(uint32_t)};
    const size_t guard = GetGuardSizeForBlock(size);
    // Starts with the two count bytes. The records are reserved in the block even if the default
    // location is the map. A 100-byte request with a request-size record and a 25-byte guard needs
    // 2 + 12 + 29 = 43 more bytes.
    size_t inBlock = 2;
    for (int id = 1; id < kRecordCount; ++id)
        if (sel[id]) inBlock += dataLen[id] + kGADebugRecordHeader;
    if (guard) inBlock += guard + kGADebugRecordHeader;
    if (AddOverflows(size, inBlock) || size + inBlock > kMaxRequestSize) return nullptr;

    void* p = nullptr;
    // Releases delayed blocks when the heap is exhausted and tries again; the loop ends once there
    // is nothing left to release.
    for (;;) {
        if (kind == AllocKind::kAligned)
            p = MallocAlignedInternal(size + inBlock, alignment, offset, flags & ~kAllocFlagInternal);
        else if (kind == AllocKind::kCalloc)
            p = CallocInternal(1, size + inBlock, flags & ~kAllocFlagInternal);
        else
            p = GeneralAllocator::MallocInternal(size + inBlock, flags & ~kAllocFlagInternal);
        if (p || mnDelayedFreeCount == 0) break;
        ClearDelayedFreeList();
    }
    if (!p) return nullptr;
    Chunk* c = MemToChunk(p);
    unsigned char* bytes = static_cast<unsigned char*>(p);
    const size_t areaLen = BaseUsableSize(c);
    // Fills before records are written, as the fill covers their space too. A fill value of 1
    // means no fill, and calloc memory must stay zero.
    if (kind != AllocKind::kCalloc && mnFillNew != 1) memset(bytes, mnFillNew, areaLen);
    // Without this, fill or leftover bytes would be taken for a record count by the first
    // SetDebugData.
    GADebugWrite16(bytes + areaLen - 2, 0);
    if (mbMapOn && !AddToDebugDataMap(p, 2)) {
        // The block is not in the metrics yet, so it goes straight back to the base heap.
        FreeInternal(p);
        return nullptr;
    }
    // Records in id order, then the guard.
    for (int id = 1; id < kRecordCount; ++id) {
        if (!sel[id]) continue;
        unsigned char buf[kMaxCallStackDepth * sizeof(void*)];
        const void* src = buf;
        switch (id) {
            case kRecordAllocator: { const void* self = this; memcpy(buf, &self, sizeof self); break; }
            case kRecordRequestSize: memcpy(buf, &size, sizeof size); break;
            case kRecordFlags: { int32_t f = flags; memcpy(buf, &f, sizeof f); break; }
            case kRecordAlignment:
                memcpy(buf, &alignment, sizeof alignment);
                if (offset) memcpy(buf + sizeof(size_t), &offset, sizeof offset);
                break;
            // Null data merely reserves the record. A cut name needs its own terminator, so the
            // text is copied separately after the reservation.
            case kRecordName: src = nullptr; break;
            case kRecordPlace: {
                int32_t line = mnCurrentLine;
                // Stores the pointer and not the text, so the file string must outlive the block;
                // DescribeChunk reads it later.
                memcpy(buf, &mpCurrentFile, sizeof(void*));
                memcpy(buf + sizeof(void*), &line, sizeof line);
                break;
            }
            case kRecordCallStack: memcpy(buf, stack, stackDepth * sizeof(void*)); break;
            case kRecordZero: memset(buf, 0, 4); break;
            case kRecordOrdinal: memcpy(buf, &mnAllocationOrdinal, 8); break;
            case kRecordTime: { uint32_t t = GetHeapsterDebugTime(); memcpy(buf, &t, 4); break; }
            case kRecordOverhead: {
                // For a 100-byte request in an ordinary 160-byte chunk this gives 60.
                size_t o = ChunkSize(c) - size - (IsMMapped(c) ? kSizeSz : 0);
                memcpy(buf, &o, sizeof o);
                break;
            }
            case kRecordTag: memcpy(buf, &mnTag, 4); break;
            default: break;
        }
        // A record that cannot be stored is left out; the allocation itself still succeeds.
        void* dst = SetDebugData(p, static_cast<uint16_t>(id), src, dataLen[id], mDefaultLocation);
        if (dst && id == kRecordName) {
            memcpy(dst, mpCurrentName, nameLen - 1);
            static_cast<char*>(dst)[nameLen - 1] = 0;
        }
    }
    if (guard) {
        // Written last so that it becomes the lowest record, directly above the user's bytes.
        unsigned char* g = static_cast<unsigned char*>(SetDebugData(p, kRecordGuard, nullptr, guard, kRecordsInBlock));
        if (g) {
            memset(g, mnFillGuard, guard);
            const size_t gap = static_cast<size_t>(g - (bytes + size));
            // Rounding leaves unused bytes between the request and the guard. For the 100-byte
            // request above, a 160-byte chunk has an area of 152 and the guard data starts at 109,
            // so 9 bytes remain. Adding them makes the guard 34 long and the records 52 in total,
            // which leaves exactly 100 usable bytes.
            if (g > bytes + size && gap <= kGADebugMaxGuardGap) {
                memset(bytes + size, mnFillGuard, gap);
                // The guard is the lowest record: extend its data downward over the gap.
                unsigned char* lenField = g + guard + 2;
                GADebugWrite16(lenField, static_cast<uint16_t>(guard + gap));
                const uint16_t used = GADebugRead16(bytes + areaLen - 2);
                GADebugWrite16(bytes + areaLen - 2, static_cast<uint16_t>(used + gap));
            }
        }
    }
    // Measured after the guard was extended, so the later release subtracts the same record size.
    CollectMetrics(c, true);
    return p;
}

void* GeneralAllocatorDebug::Malloc(size_t size, int flags) { return MallocCommon(size, 0, 0, flags, AllocKind::kMalloc); }

void* GeneralAllocatorDebug::MallocAligned(size_t size, size_t alignment, size_t offset, int flags) {
    return MallocCommon(size, alignment, offset, flags, AllocKind::kAligned);
}

void* GeneralAllocatorDebug::Calloc(size_t count, size_t size, int flags) {
    // Tests by division so that the product cannot overflow; a zero size is excluded to avoid
    // dividing by it.
    if (size && count > kMaxRequestSize / size) return nullptr;
    return MallocCommon(count * size, 0, 0, flags, AllocKind::kCalloc);
}

// Passes name, place and flags to MallocCommon through members. The lock spans setting, allocating
// and clearing, so another thread's block cannot pick them up, and clearing keeps them off the
// next plain allocation.
void* GeneralAllocatorDebug::MallocDebug(size_t size, int flags, unsigned debugDataFlags, const char* name,
                                         const char* file, int line) {
    GADebugScopedLock lock(this);
    mnCurrentDebugDataFlags = debugDataFlags;
    mpCurrentName = name;
    mpCurrentFile = file;
    mnCurrentLine = line;
    void* p = Malloc(size, flags);
    mnCurrentDebugDataFlags = 0;
    mpCurrentName = mpCurrentFile = nullptr;
    mnCurrentLine = 0;
    return p;
}

// Hands over its details in the same way as MallocDebug, under one lock.
void* GeneralAllocatorDebug::MallocAlignedDebug(size_t size, size_t alignment, size_t offset, int flags,
                                                unsigned debugDataFlags, const char* name, const char* file,
                                                int line) {
    GADebugScopedLock lock(this);
    mnCurrentDebugDataFlags = debugDataFlags;
    mpCurrentName = name;
    mpCurrentFile = file;
    mnCurrentLine = line;
    void* p = MallocAligned(size, alignment, offset, flags);
    mnCurrentDebugDataFlags = 0;
    mpCurrentName = mpCurrentFile = nullptr;
    mnCurrentLine = 0;
    return p;
}

// Uses the same member hand-over as MallocDebug, so the fields must be cleared on failure as well
// as success.
void* GeneralAllocatorDebug::CallocDebug(size_t count, size_t size, int flags, unsigned debugDataFlags,
                                         const char* name, const char* file, int line) {
    GADebugScopedLock lock(this);
    mnCurrentDebugDataFlags = debugDataFlags;
    mpCurrentName = name;
    mpCurrentFile = file;
    mnCurrentLine = line;
    void* p = Calloc(count, size, flags);
    mnCurrentDebugDataFlags = 0;
    mpCurrentName = mpCurrentFile = nullptr;
    mnCurrentLine = 0;
    return p;
}

// Checks the guard, then either releases the block or puts it on the delayed list. A delayed block
// stays in the metrics as allocated until FreeDelayedFreeChunk lets it go.
void GeneralAllocatorDebug::Free(void* p) {
    if (!p) return;
    GADebugScopedLock lock(this);
    if (mbMapOn && mnDelayedFreeDepth == 0 && !mMap.FindNode(p)) return;  // unknown or already freed
    // Trims before the new block is added, so the list can stand one entry above its limit until
    // the next call: with a count of 3 it is cut to 3 and then becomes 4.
    if (mDelayedFreePolicy != kDelayNone) ClearDelayedFreeList(mDelayedFreePolicy, mnDelayedFreeValue);
    Chunk* c = MemToChunk(p);
    VerifyGuardFill(c, false, false);
    if (mDelayedFreePolicy != kDelayNone) {
        const size_t usable = BaseUsableSize(c);
        const size_t records = RecordBytes(p);
        const size_t userLen = records && records <= usable ? usable - records : usable;
        // The list links lie in the first two words of the user's bytes. A block without more room
        // than that is released at once, so its records are not overwritten.
        if (userLen > kGADebugLinkBytes) {
            unsigned char* bytes = static_cast<unsigned char*>(p);
            // Paints the user part behind the links and leaves the records alone, so they can
            // still be checked and described later.
            memset(bytes + kGADebugLinkBytes, mnFillDelayedFree, userLen - kGADebugLinkBytes);
            // For release by age the time is kept directly behind the links, and the fill checks
            // skip those 4 bytes.
            if (mDelayedFreePolicy == kDelayByTime && userLen >= kGADebugLinkBytes + 4) {
                const uint32_t t = GetHeapsterDebugTime();
                memcpy(bytes + kGADebugLinkBytes, &t, 4);
            }
            // Appends at the tail, which leaves the oldest entry next to the head.
            c->mpNext = &mDelayedFreeHead;
            c->mpPrev = mDelayedFreeHead.mpPrev;
            mDelayedFreeHead.mpPrev->mpNext = c;
            mDelayedFreeHead.mpPrev = c;
            ++mnDelayedFreeCount;
            // Counts the whole area with its records; FreeDelayedFreeChunk must subtract the same
            // measure.
            mnDelayedFreeBytes += usable;
            // Taken out now and not at the real release, so a second Free of the pointer is not
            // found in the map and returns early.
            RemoveFromDebugDataMap(p, true);
            return;
        }
    }
    // The measurement reads the header and records, so it comes before the chunk is given up.
    CollectMetrics(c, false);
    RemoveFromDebugDataMap(p, true);
    FreeInternal(p);
}

// Resizes through the base heap while keeping the records at the end of the area. A null pointer
// becomes a plain Malloc; on failure the result is null and the old block remains allocated.
void* GeneralAllocatorDebug::Realloc(void* p, size_t size, int flags) {
    if (!p) return Malloc(size, flags);
    GADebugScopedLock lock(this);
    Chunk* c = MemToChunk(p);
    // A block this heap does not hold as live must not reach the base reallocation:
    // its chunk may already be free, and reusing it would corrupt the heap.
    const bool unknown = (mbMapOn && mnDelayedFreeDepth == 0) ? !mMap.FindNode(p)
                                                              : (!IsMMapped(c) && (IsParked(c) || !InUse(c)));
    if (unknown || AllocationIsDelayedFree(p)) {
        AssertionFailure("Realloc of a block that is not allocated", kGAErrorBadUserPtr, kGAErrorText[kGAErrorBadUserPtr],
                         p, nullptr);
        return nullptr;
    }
    if (size > kMaxRequestSize) return nullptr;
    // The records sit where the old block ends, so resizing could cut them off or leave them in
    // the middle. They are saved here, count included, and written back at the new end.
    const size_t saved = RecordBytes(p);
    unsigned char local[kGADebugSavedRecordBytes];
    unsigned char* buffer = local;
    if (saved > sizeof local) {
        buffer = static_cast<unsigned char*>(AllocatorMalloc(saved));
        if (!buffer) return nullptr;
    }
    if (saved) memcpy(buffer, static_cast<unsigned char*>(p) + BaseUsableSize(c) - saved, saved);
    // The old chunk may no longer exist after the base call, so it is taken out of the metrics
    // beforehand and put back if the call fails.
    CollectMetrics(c, false);
    void* q = nullptr;
    for (;;) {
        // Asks for the old record size on top of the new request. Going from 100 to 200 bytes with
        // 52 record bytes requests 252; a 272-byte chunk has an area of 264, so the records move
        // to offset 212.
        q = ReallocInternal(p, size + saved, flags & ~kAllocFlagInternal);
        if (q || mnDelayedFreeCount == 0) break;
        ClearDelayedFreeList();
    }
    if (!q) {
        CollectMetrics(c, true);
        --mnAllocationOrdinal;  // restoring the old block is not a new allocation
    } else {
        Chunk* qc = MemToChunk(q);
        const size_t areaLen = BaseUsableSize(qc);
        unsigned char* bytes = static_cast<unsigned char*>(q);
        if (saved)
            memcpy(bytes + areaLen - saved, buffer, saved);
        else
            GADebugWrite16(bytes + areaLen - 2, 0);
        // A moved block needs a new key. Its record area is handed from the old node to the new
        // one, so nothing in it is copied; if the insert fails, no node owns the area and it is
        // freed.
        if (q != p && mbMapOn) {
            HashTable::Node* node = mMap.FindNode(p);
            void* area = node ? node->mpArea : nullptr;
            if (node) node->mpArea = nullptr;
            mMap.Remove(p, false);
            if (!mMap.Insert(q, area) && area) AllocatorFree(area);
        }
        if (GetDebugDataStatic(q, areaLen, kRecordRequestSize, nullptr))
            SetDebugDataStatic(q, areaLen, kRecordRequestSize, &size, sizeof size);
        CollectMetrics(qc, true);
    }
    if (buffer != local) AllocatorFree(buffer);
    return q;
}

// ---------------------------------------------------------------------------
// Delayed free

void GeneralAllocatorDebug::SetDelayedFreePolicy(DelayedFreePolicy policy, int value) {
    GADebugScopedLock lock(this);
    if (policy == mDelayedFreePolicy) return;
    // Must come before the change: the position of the fill in an entry depends on the policy, as
    // entries delayed by time carry a stamp.
    ClearDelayedFreeList();
    mDelayedFreePolicy = policy;
    mnDelayedFreeValue = value;
}

bool GeneralAllocatorDebug::AllocationIsDelayedFree(const void* p) const {
    const Chunk* c = MemToChunk(p);
    size_t n = 0;
    // The step limit ends the search even if damaged links form a loop. The cost grows with the
    // length of the list.
    for (const Chunk* e = mDelayedFreeHead.mpNext; e != &mDelayedFreeHead && n <= mnDelayedFreeCount; e = e->mpNext, ++n)
        if (e == c) return true;
    return false;
}

// Takes an entry off the list, checks it and gives it to the base heap. A failed check is
// reported, but the release goes on.
void GeneralAllocatorDebug::FreeDelayedFreeChunk(Chunk* c) {
    // Unlinked first, because the base heap may reuse the same link words as soon as it gets the
    // chunk.
    c->mpPrev->mpNext = c->mpNext;
    c->mpNext->mpPrev = c->mpPrev;
    --mnDelayedFreeCount;
    mnDelayedFreeBytes -= BaseUsableSize(c);
    VerifyGuardFill(c, true, false);
    VerifyDelayedFreeFill(c);
    CollectMetrics(c, false);
    FreeInternal(ChunkToMem(c));
}

void GeneralAllocatorDebug::ReleaseDelayedEntries(DelayedFreePolicy policy, int value) {
    const size_t limit = value < 0 ? 0 : static_cast<size_t>(value);
    // Entries left the map when they were delayed. While the depth is non-zero, GetDebugData,
    // ValidateAddress and VerifyFromDebugDataMap do not insist on finding them there.
    ++mnDelayedFreeDepth;
    if (policy == kDelayByTime) {
        // Entries age out oldest first: release while the oldest is at least `value` seconds old.
        const uint32_t now = GetHeapsterDebugTime();
        while (mDelayedFreeHead.mpNext != &mDelayedFreeHead) {
            Chunk* e = mDelayedFreeHead.mpNext;
            uint32_t stamp = 0;
            if (BaseUsableSize(e) >= kGADebugLinkBytes + 4) memcpy(&stamp, static_cast<unsigned char*>(ChunkToMem(e)) + kGADebugLinkBytes, 4);
            // Added in 64 bits so that a large limit cannot wrap. With a stamp of 100 and a limit
            // of 5, an entry stays until the time reaches 105.
            if (static_cast<uint64_t>(stamp) + limit > now) break;
            FreeDelayedFreeChunk(e);
        }
    } else {
        // With kDelayNone neither test below stops the loop, so the list is emptied. The count and
        // byte limits are inclusive: at exactly the limit nothing more is released.
        while (mDelayedFreeHead.mpPrev != &mDelayedFreeHead) {
            if (policy == kDelayByCount && mnDelayedFreeCount <= limit) break;
            if (policy == kDelayBySize && mnDelayedFreeBytes <= limit) break;
            FreeDelayedFreeChunk(mDelayedFreeHead.mpPrev);
        }
    }
    --mnDelayedFreeDepth;
}

// Releases the entries whatever policy is set; the allocation paths use it to regain memory.
void GeneralAllocatorDebug::ClearDelayedFreeList() {
    GADebugScopedLock lock(this);
    ReleaseDelayedEntries(kDelayNone, 0);
}

void GeneralAllocatorDebug::ClearDelayedFreeList(DelayedFreePolicy policy, int value) {
    GADebugScopedLock lock(this);
    ReleaseDelayedEntries(policy, value);
}

// ---------------------------------------------------------------------------
// Fill values

void GeneralAllocatorDebug::SetFillValues(unsigned char freeFill, unsigned char delayedFreeFill, unsigned char newFill,
                                          unsigned char guardFill, unsigned char fifth) {
    GADebugScopedLock lock(this);
    mnFillNew = newFill;
    mnFillUnused = fifth;
    if (freeFill != mnFillFree) {
        mnFillFree = freeFill;
        for (CoreBlock* core = mHeadCoreBlock.mpNext; core != &mHeadCoreBlock; core = core->mpNext) {
            Chunk* fence = CoreFencepost(core);
            // Stops at the end fenceposts, and also at a size too small for a chunk, as a size of
            // zero would keep the walk on the spot.
            for (Chunk* c = core->mpFirstChunk; c < fence && ChunkSize(c) >= kMinChunkSize; c = NextChunk(c)) {
                if (InUse(c)) continue;
                // The first kMinChunkSize bytes hold the header and free-list links and must not
                // be painted over.
                memset(reinterpret_cast<unsigned char*>(c) + kMinChunkSize, freeFill, ChunkSize(c) - kMinChunkSize);
            }
        }
    }
    if (delayedFreeFill != mnFillDelayedFree) {
        mnFillDelayedFree = delayedFreeFill;
        if (delayedFreeFill == 1) {
            mDelayedFreePolicy = kDelayNone;
        } else {
            for (Chunk* e = mDelayedFreeHead.mpNext; e != &mDelayedFreeHead; e = e->mpNext) {
                unsigned char* p = static_cast<unsigned char*>(ChunkToMem(e));
                const size_t usable = BaseUsableSize(e);
                const size_t records = RecordBytes(p);
                const size_t userLen = records && records <= usable ? usable - records : usable;
                // Links and time stamp are live data of the delayed list, so painting starts
                // behind them.
                size_t start = kGADebugLinkBytes + (mDelayedFreePolicy == kDelayByTime ? 4 : 0);
                if (userLen > start) memset(p + start, delayedFreeFill, userLen - start);
            }
        }
    }
    if (guardFill != mnFillGuard) {
        mnFillGuard = guardFill;
        // A value of 1 stands for no guard, so new blocks get none by default; guards already in
        // place are still repainted below.
        if (guardFill == 1) mnDefaultDebugDataFlags &= ~(1u << kRecordGuard);
        for (CoreBlock* core = mHeadCoreBlock.mpNext; core != &mHeadCoreBlock; core = core->mpNext) {
            Chunk* fence = CoreFencepost(core);
            for (Chunk* c = core->mpFirstChunk; c < fence && ChunkSize(c) >= kMinChunkSize; c = NextChunk(c)) {
                // Free, parked and internal chunks are passed over, as they carry no guard of a
                // user's block.
                if (!InUse(c) || IsParked(c) || IsInternal(c)) continue;
                size_t len = 0;
                void* g = const_cast<void*>(GetDebugDataStatic(ChunkToMem(c), BaseUsableSize(c), kRecordGuard, &len));
                if (g) memset(g, guardFill, len);
            }
        }
        for (Chunk* t = mHeadMMapChunk.mpNext; t != &mHeadMMapChunk; t = t->mpNext) {
            // Mapped chunks lie outside the cores and are linked through a trailer behind the
            // chunk. The trailer's mPrevSize is the chunk size, so stepping back by it gives the
            // chunk.
            Chunk* c = ChunkAt(t, -static_cast<ptrdiff_t>(t->mPrevSize));
            if (IsInternal(c)) continue;
            size_t len = 0;
            void* g = const_cast<void*>(GetDebugDataStatic(ChunkToMem(c), BaseUsableSize(c), kRecordGuard, &len));
            if (g) memset(g, guardFill, len);
        }
    }
}

// ---------------------------------------------------------------------------
// Verification, description and validation

void GeneralAllocatorDebug::ReportVerifyFailure(const Chunk* c, const char* title) {
    char text[kGADebugFailureTextSize];
    size_t pos = static_cast<size_t>(snprintf(text, sizeof text, "%s\n", title));
    // snprintf returns the length it wanted, which can exceed the buffer; the description is added
    // only if the title fitted.
    if (pos < sizeof text) DescribeChunk(c, text + pos, sizeof text - pos, false);
    AssertionFailure(title, kGAErrorChunkFillError, text, ChunkToMem(c), c);
}

void GeneralAllocatorDebug::DoFailureNotification(const Chunk* c, const char* text) {
    // A text must leave room for the line break and terminator that ReportVerifyFailure adds;
    // longer ones are dropped.
    if (!text || strlen(text) >= kGADebugFailureTextSize - 2) return;
    ReportVerifyFailure(c, text);
}

// Compares the start of the guard with the fill value and reports a difference. True also means
// that there was nothing to check: no guard record, or the default guard flag off without force.
bool GeneralAllocatorDebug::VerifyGuardFill(const Chunk* c, bool onDelayedList, bool force) {
    if (!force && !(mnDefaultDebugDataFlags & (1u << kRecordGuard))) return true;
    const unsigned char* p = static_cast<const unsigned char*>(ChunkToMem(c));
    size_t len = 0;
    const unsigned char* g = static_cast<const unsigned char*>(GetDebugDataStatic(p, BaseUsableSize(c), kRecordGuard, &len));
    if (!g) return true;
    // On the delayed list the first two words of the block are links. Where the guard begins
    // inside them, that part is skipped, and a guard wholly covered by them passes.
    if (onDelayedList && g < p + kGADebugLinkBytes) {
        const size_t skip = static_cast<size_t>(p + kGADebugLinkBytes - g);
        if (skip >= len) return true;
        g += skip;
        len -= skip;
    }
    if (len > kGADebugGuardCheckBytes) len = kGADebugGuardCheckBytes;
    if (MemoryFillCheck(g, len, mnFillGuard)) return true;
    ReportVerifyFailure(c, "GeneralAllocatorDebug::VerifyGuardFill failure.");
    return false;
}

// Looks for writes to a block after it was freed. The check covers the first 256 user bytes
// including links and stamp, so of a 1000-byte block it compares 240 bytes, or 236 if delayed by
// time.
bool GeneralAllocatorDebug::VerifyDelayedFreeFill(const Chunk* c) {
    const unsigned char* p = static_cast<const unsigned char*>(ChunkToMem(c));
    const size_t usable = BaseUsableSize(c);
    const size_t records = RecordBytes(p);
    size_t userLen = records && records <= usable ? usable - records : usable;
    if (userLen > kGADebugDelayedCheckBytes) userLen = kGADebugDelayedCheckBytes;
    const size_t start = kGADebugLinkBytes + (mDelayedFreePolicy == kDelayByTime ? 4 : 0);
    if (userLen <= start) return true;
    if (MemoryFillCheck(p + start, userLen - start, mnFillDelayedFree)) return true;
    ReportVerifyFailure(c, "GeneralAllocatorDebug::VerifyDelayedFreeFill failure.");
    return false;
}

int GeneralAllocatorDebug::CheckDelayedFreeChunk(const Chunk* c) { return VerifyDelayedFreeFill(c) ? 0 : 1; }

bool GeneralAllocatorDebug::VerifyFromDebugDataMap(const void* p) const {
    // Without a map there is nothing to contradict the pointer, and during a delayed release the
    // missing entry is expected; both count as success.
    if (!mbMapOn || mnDelayedFreeDepth) return true;
    if (!mMap.mpBuckets) return false;
    return mMap.FindNode(p) != nullptr;
}

// Writes the file name without its directories, then line and function: "src/heap.cpp", 42 and
// "Run" give "heap.cpp, 42, Run". Text that does not fit is cut, the result is terminated, and the
// returned length leaves the terminator out.
size_t GeneralAllocatorDebug::FormatPlace(char* buffer, size_t capacity, const char* file, int line,
                                          const char* function) {
    if (!buffer || capacity == 0) return 0;
    size_t pos = 0;
    auto put = [&](const char* s, size_t n) {
        for (size_t i = 0; i < n && pos + 1 < capacity; ++i) buffer[pos++] = s[i];
    };
    if (file) {
        const char* base = file;
        for (const char* s = file; *s; ++s)
            if (*s == '/' || *s == '\\') base = s + 1;
        put(base, strlen(base));
        char num[32];
        const int n = snprintf(num, sizeof num, ", %d", line);
        put(num, static_cast<size_t>(n));
    }
    if (function) {
        if (file) put(", ", 2);
        put(function, strlen(function));
    }
    buffer[pos] = 0;
    return pos;
}

// Extends the base description with flags, name, place and call stack from the in-block records. A
// field that does not fit is left out whole, and a failed append stops the later ones; just the
// call stack may be shortened.
size_t GeneralAllocatorDebug::DescribeChunk(const Chunk* c, char* buffer, size_t capacity, bool appendRecordDelimiter) {
    if (!buffer || capacity == 0) return 0;
    // The record delimiter is held back here, since it has to follow the fields added below.
    size_t pos = GeneralAllocator::DescribeChunk(c, buffer, capacity, false);
    GADebugScopedLock lock(this);
    const char F = static_cast<char>(mcTraceFieldDelimiter);
    const bool allocated = IsMMapped(c) || (InUse(c) && !IsParked(c));
    const void* p = ChunkToMem(c);
    const size_t area = BaseUsableSize(c);
    auto room = [&]() { return capacity - pos; };
    auto append = [&](const char* s) {
        // Tests the room for text and terminator before copying, so a failed append leaves the
        // buffer as it was.
        const size_t n = strlen(s);
        if (n >= room()) return false;
        memcpy(buffer + pos, s, n + 1);
        pos += n;
        return true;
    };
    bool ok = allocated;
    size_t len = 0;
    if (ok) {
        const void* f = GetDebugDataStatic(p, area, kRecordFlags, &len);
        int32_t flags = 0;
        if (f && len >= 4) memcpy(&flags, f, 4);
        if (flags && room() >= 24) {
            char text[48];
            snprintf(text, sizeof text, "flags:%s%s%c", (flags & 1) ? " high" : "", (flags & 2) ? " end-fit" : "", F);
            ok = append(text);
        }
    }
    if (ok) {
        const char* name = static_cast<const char*>(GetDebugDataStatic(p, area, kRecordName, &len));
        // Printed only if the stored text ends in a terminator and fits the local buffer, because
        // the record may have been overwritten.
        if (name && len > 0 && len <= 512 && name[len - 1] == 0 && room() >= len + 12) {
            char text[540];
            snprintf(text, sizeof text, "name: %s%c", name, F);
            ok = append(text);
        }
    }
    if (ok) {
        const unsigned char* place = static_cast<const unsigned char*>(GetDebugDataStatic(p, area, kRecordPlace, &len));
        if (place && len == sizeof(void*) + 4) {
            const char* file = nullptr;
            int32_t line = 0;
            memcpy(&file, place, sizeof file);
            memcpy(&line, place + sizeof file, 4);
            if (file && room() >= strlen(file) + 22) {
                char text[64];
                snprintf(text, sizeof text, "loc: ");
                ok = append(text) && append(file);
                if (ok) {
                    snprintf(text, sizeof text, ", %d%c", static_cast<int>(line), F);
                    ok = append(text);
                }
            }
        }
    }
    if (ok) {
        const void* stack = GetDebugDataStatic(p, area, kRecordCallStack, &len);
        if (stack && len && room() >= 33) {
            void* frames[kMaxCallStackDepth];
            const size_t n = (len / sizeof(void*)) < kMaxCallStackDepth ? len / sizeof(void*) : kMaxCallStackDepth;
            memcpy(frames, stack, n * sizeof(void*));
            if (append("stack: ")) {
                // Keeps a few bytes back for the field delimiter and terminator that follow the
                // stack text.
                const size_t limit = room() > 4 ? room() - 4 : 0;
                pos += DescribeCallStack(frames, n, buffer + pos, limit);
                buffer[pos] = 0;
                if (room() > 1) {
                    buffer[pos++] = F;
                    buffer[pos] = 0;
                }
            }
        }
    }
    if (appendRecordDelimiter && pos + 1 < capacity) {
        buffer[pos++] = static_cast<char>(mcTraceRecordDelimiter);
        buffer[pos] = 0;
    }
    return pos;
}

size_t GeneralAllocatorDebug::DescribeData(const void* p, char* buffer, size_t capacity) {
    if (!p) return 0;
    return DescribeChunk(MemToChunk(p), buffer, capacity, true);
}

// Adds a guard check to the base validation, forced so that it runs even with the default guard
// flag off. Free and internal chunks pass after the base check.
bool GeneralAllocatorDebug::ValidateChunk(const void* chunk, HeapValidationLevel level) {
    GADebugScopedLock lock(this);
    if (!GeneralAllocator::ValidateChunk(chunk, level)) return false;
    const Chunk* c = static_cast<const Chunk*>(chunk);
    const bool allocated = IsMMapped(c) || (InUse(c) && !IsParked(c));
    if (!allocated || IsInternal(c)) return true;
    const bool delayed = AllocationIsDelayedFree(ChunkToMem(c));
    // With the map on, only blocks listed there are checked; one that is just being allocated may
    // not have its records yet.
    if (!mbMapOn || mMap.FindNode(ChunkToMem(c))) return VerifyGuardFill(c, delayed, true);
    return true;
}

// Narrows the base answer: a block on the delayed list is still allocated to the base heap but no
// longer valid for the user.
const void* GeneralAllocatorDebug::ValidateAddress(const void* p, int addressType) {
    GADebugScopedLock lock(this);
    if (addressType == kAddressTypeSpecific && mbMapOn && mnDelayedFreeDepth == 0 && !mMap.FindNode(p)) return nullptr;
    const void* r = GeneralAllocator::ValidateAddress(p, addressType);
    if (!r) return nullptr;
    if (addressType == kAddressTypeOwned) {
        // Only a mapped block on the delayed list makes an owned address invalid.
        for (const Chunk* e = mDelayedFreeHead.mpNext; e != &mDelayedFreeHead; e = e->mpNext) {
            if (!IsMMapped(e)) continue;
            const uintptr_t a = Addr(p);
            // The range covers the whole mapping, from the lead bytes before the chunk to the end
            // of the trailer.
            if (a >= Addr(e) - e->mPrevSize && a < Addr(e) + ChunkSize(e) + kMMapTrailerSize) return nullptr;
        }
        return r;
    }
    return AllocationIsDelayedFree(r) ? nullptr : r;
}

// Runs the base checks, then the fills of delayed blocks, and from kValidateDetail up compares
// live blocks with the map and checks their guards.
bool GeneralAllocatorDebug::ValidateHeap(HeapValidationLevel level) {
    GADebugScopedLock lock(this);
    // A nested call, for instance from code run by one of the checks, returns true instead of
    // starting over.
    if (mbHeapValidationActive) return true;
    mbHeapValidationActive = true;
    bool ok = CheckStateInternal(level) == 0;
    if (ok) {
        for (Chunk* e = mDelayedFreeHead.mpNext; e != &mDelayedFreeHead; e = e->mpNext) VerifyDelayedFreeFill(e);
    }
    if (ok && level >= kValidateDetail) {
        // The snapshot lives on the stack, so validating does not allocate from the heap under
        // test.
        alignas(Snapshot) unsigned char memory[256];
        static_assert(sizeof memory >= kLiveSnapshotSize, "live context fits the stack buffer");
        // Calls the base version on purpose: this class's TakeSnapshot empties the delayed list
        // and would alter the heap being checked.
        Snapshot* s = GeneralAllocator::TakeSnapshot(kBlockAllocated, false, memory, sizeof memory);
        while (ok && s) {
            const BlockInfo* info = GeneralAllocator::ReportNext(s, kBlockAllocated);
            if (!info) break;
            const Chunk* c = static_cast<const Chunk*>(info->mpBlock);
            const bool delayed = AllocationIsDelayedFree(ChunkToMem(c));
            // Delayed blocks have already left the map, so a missing entry is an error for the
            // others alone.
            if (!delayed && mbMapOn && mnDelayedFreeDepth == 0 && !mMap.FindNode(ChunkToMem(c))) ok = false;
            if (ok && !VerifyGuardFill(c, delayed, true)) ok = false;
        }
        // Record areas are chunks of this heap only when it is its own bookkeeping allocator;
        // otherwise their headers belong to another heap.
        if (ok && mbMapOn && mpBookkeepingAllocator == this) {
            mMap.ForEach([&](const HashTable::Node* n) {
                if (n->mpArea && CheckUsedChunk(MemToChunk(n->mpArea))) ok = false;
            });
        }
    }
    mbHeapValidationActive = false;
    return ok;
}

GeneralAllocator::Snapshot* GeneralAllocatorDebug::TakeSnapshot(int blockTypes, bool copy, void* memory,
                                                                size_t memorySize) {
    GADebugScopedLock lock(this);
    // Delayed blocks still look allocated to the base heap; releasing them first keeps freed
    // memory out of the snapshot.
    ClearDelayedFreeList();
    return GeneralAllocator::TakeSnapshot(blockTypes, copy, memory, memorySize);
}

void GeneralAllocatorDebug::FreeSnapshot(Snapshot* snapshot) { GeneralAllocator::FreeSnapshot(snapshot); }

void GeneralAllocatorDebug::TraceAllocatedMemory(TraceFunction trace, void* context, void* memory, size_t memorySize,
                                                 int blockTypes) {
    // The lock covers both steps, so no block can join the delayed list between clearing it and
    // writing the trace.
    GADebugScopedLock lock(this);
    ClearDelayedFreeList();
    GeneralAllocator::TraceAllocatedMemory(trace, context, memory, memorySize, blockTypes);
}

}  // namespace Allocator
}  // namespace QX
