/*
 * Checks a heap for damage, describes its chunks as text and lists its blocks to callers. The
 * checks build on one another: CheckChunk tests a chunk's bounds and flags, the used and free
 * variants add neighbour and link tests, and CheckStateInternal applies them to bins, mapped
 * chunks and cores. Reporting goes through a Snapshot, which is either a live cursor that reads
 * the heap step by step or a copied array of BlockInfo. ReportBegin, ReportNext and ReportEnd must
 * be called in that order, with the allocator lock held from the first to the last. ReportHeap and
 * TraceAllocatedMemory wrap the same steps in one call.
 */
#include "Heapster/GeneralAllocator.h"

#include "GeneralAllocatorChunk.h"
#include "Heapster/AllocatorServices.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

namespace QX {
namespace Allocator {

using namespace GAInternal;

namespace {
// Holds the allocator's lock for one scope, so early returns release it too. Scopes nest on one
// thread, as when ReportHeap calls TakeSnapshot, so Lock has to be recursive and each Lock(true)
// needs its own Lock(false).
class GAReportScopedLock {
public:
    explicit GAReportScopedLock(GeneralAllocator* a) : mpAllocator(a) { mpAllocator->Lock(true); }
    ~GAReportScopedLock() { mpAllocator->Lock(false); }
    GAReportScopedLock(const GAReportScopedLock&) = delete;
    GAReportScopedLock& operator=(const GAReportScopedLock&) = delete;

private:
    GeneralAllocator* mpAllocator;
};

// Upper bound on nodes visited in one list, so that a list corrupted into a cycle still ends.
constexpr size_t kReportLoopLimit = 2000000;

// Appends formatted text at *pos; false (nothing written) when it does not fit whole.
bool GAReportAppend(char* buffer, size_t capacity, size_t* pos, const char* format, ...) {
    // Also keeps capacity - *pos below from wrapping around to a huge size.
    if (*pos >= capacity) return false;
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(buffer + *pos, capacity - *pos, format, args);
    va_end(args);
    // vsnprintf returns the length the full text needs, without its terminator. With 10 bytes
    // left, a result of 9 fits exactly, while 10 means the last character was cut off.
    if (n < 0 || static_cast<size_t>(n) >= capacity - *pos) {
        // Cuts off the partial text, so the buffer ends after the last field that fitted whole.
        buffer[*pos] = 0;
        return false;
    }
    *pos += static_cast<size_t>(n);
    return true;
}
}  // namespace

GeneralAllocator::Snapshot::Snapshot(size_t size, int blockTypes) {
    // Clears the header and the first BlockInfo only. The object is built with placement new over
    // raw memory, so later entries stay uninitialised until TakeSnapshot fills them, and readers
    // must stop at mnBlockInfoCount.
    memset(static_cast<void*>(this), 0, offsetof(Snapshot, mBlockInfo) + sizeof(BlockInfo));
    mnMagic = kMagic;
    mnSize = size;
    mnBlockTypes = static_cast<uint32_t>(blockTypes);
}

// ---------------------------------------------------------------------------
// Chunk checks. Every pointer read from the heap is range-checked first so that
// corrupted sizes or links are counted as errors instead of being followed.

size_t GeneralAllocator::CheckChunk(const Chunk* c) {
    // A result of 0 from this guard means the chunk was not examined, not that it is sound.
    if (mnCheckChunkDepth >= 2) return 0;
    ++mnCheckChunkDepth;
    size_t errors = 0;
    const size_t s = ChunkSize(c);
    if (IsMMapped(c)) {
        // In a mapped chunk mPrevSize is the distance back to the start of the mapping, not the
        // size of a neighbour. The mapping runs from there to the end of the trailer behind the
        // chunk, and both ends must lie on page boundaries.
        const uintptr_t start = Addr(c) - c->mPrevSize;
        const uintptr_t end = Addr(c) + s + kMMapTrailerSize;
        if (start % mnMMapPageSize) ++errors;
        if (end % mnMMapPageSize) ++errors;
        if (Addr(c) & kAlignMask) ++errors;
        if (FindCoreBlockForAddress(c)) ++errors;
    } else {
        const CoreBlock* core = FindCoreBlockForAddress(c);
        if (!core) {
            ++errors;
        } else {
            const uintptr_t first = Addr(core->mpFirstChunk);
            const uintptr_t coreEnd = Addr(CoreEnd(core));
            const uintptr_t end = Addr(c) + s;
            // A size of 0 would keep a chunk walk from advancing, and an end inside the fencepost
            // area would carry it out of the core. NextChunk is used below only once these tests
            // pass.
            if (Addr(c) < first || s == 0 || end > coreEnd - kFencepostSize || (Addr(c) & kAlignMask)) {
                ++errors;
            } else {
                if (!PrevInUse(c)) {
                    // mPrevSize describes the previous chunk only while the prev-in-use flag is
                    // clear. A value larger than the address itself wraps to a very high number,
                    // which the coreEnd comparison catches.
                    const uintptr_t prev = Addr(c) - c->mPrevSize;
                    if (c->mPrevSize == 0 || prev < first || prev >= coreEnd) ++errors;
                }
                const Chunk* next = NextChunk(c);
                // A chunk's own state is kept in its successor: when the flag there is clear, this
                // chunk is free and the successor's mPrevSize must repeat its size.
                if (!PrevInUse(next) && next->mPrevSize != s) ++errors;
                // The top chunk sits in no bin, so it links to itself. ValidateChunk relies on
                // this when it rejects self-links in other free chunks.
                if (c == mpTop) {
                    if (!PrevInUse(c)) ++errors;
                    if (s < kMinChunkSize) ++errors;
                    if (c->mpNext != c || c->mpPrev != c) ++errors;
                }
            }
        }
    }
    --mnCheckChunkDepth;
    return errors;
}

size_t GeneralAllocator::CheckUsedChunk(const Chunk* c) {
    size_t errors = CheckChunk(c);
    // After an error the size can't be trusted to find the next chunk, and a mapped chunk has no
    // neighbours to compare with.
    if (errors || IsMMapped(c)) return errors;
    const Chunk* next = NextChunk(c);
    if (!PrevInUse(next)) ++errors;
    if (!PrevInUse(c)) {
        const Chunk* prev = PrevChunk(c);
        if (ChunkSize(prev) != c->mPrevSize) ++errors;
    }
    // A successor smaller than kMinChunkSize is a fencepost, which would fail the bounds test in
    // CheckChunk, so it is left out.
    if (ChunkSize(next) >= kMinChunkSize) errors += CheckChunk(next);
    if (next == mpTop && (!PrevInUse(next) || ChunkSize(next) < kMinChunkSize)) ++errors;
    return errors;
}

namespace {
// A link may point to a bin head inside mBins or to an aligned address within a core block.
// CheckFreeChunk asks this before it follows mpNext or mpPrev, so a wild link is counted instead
// of dereferenced.
bool GAReportLinkIsSane(const GeneralAllocator* a, const Chunk* link, const Chunk* binsBegin, const Chunk* binsEnd) {
    if (link >= binsBegin && link < binsEnd) return true;
    return (Addr(link) & kAlignMask) == 0 && a->FindCoreBlockForAddress(link) != nullptr;
}
}  // namespace

size_t GeneralAllocator::CheckFreeChunk(const Chunk* c) {
    size_t errors = CheckChunk(c);
    if (errors) return errors;
    const size_t s = ChunkSize(c);
    const Chunk* next = NextChunk(c);
    if (PrevInUse(next)) ++errors;
    if (IsMMapped(c)) ++errors;
    if (s >= kMinChunkSize) {
        const Chunk* binsEnd = mBins + kBinCount;
        if (!GAReportLinkIsSane(this, c->mpNext, mBins, binsEnd) || !GAReportLinkIsSane(this, c->mpPrev, mBins, binsEnd)) {
            ++errors;
        } else {
            // In a doubly linked list both neighbours must point back here; a mismatch means that
            // the list was damaged or the chunk was only half unlinked.
            if (c->mpNext->mpPrev != c) ++errors;
            if (c->mpPrev->mpNext != c) ++errors;
        }
        if (next->mPrevSize != s) ++errors;
        // Two free chunks must not touch, since neighbours are expected to be merged. This line
        // covers the chunk before; the test below covers the one after, whose in-use state is read
        // from the chunk that follows it.
        if (!PrevInUse(c)) ++errors;
        if (next != mpTop && ChunkSize(next) >= kMinChunkSize) {
            const Chunk* after = NextChunk(next);
            const CoreBlock* core = FindCoreBlockForAddress(c);
            if (core && Addr(after) < Addr(CoreEnd(core)) && !PrevInUse(after)) ++errors;
        }
    } else {
        ++errors;
    }
    return errors;
}

size_t GeneralAllocator::CheckMallocedChunk(const Chunk* c, size_t requestSize, bool checkPrevInUse) {
    size_t errors = CheckUsedChunk(c);
    const size_t s = ChunkSize(c);
    if (!IsMMapped(c)) {
        if (!PrevInUse(NextChunk(c))) ++errors;
        // A surplus this large should have been split off as a chunk of its own. If the minimum
        // chunk were 32 bytes and the alignment 16, a request for 100 would be accepted in a chunk
        // of up to 147 bytes and counted as an error from 148.
        if (s >= requestSize + kMinChunkSize + kAlignment) ++errors;
    }
    if (s < kMinChunkSize) ++errors;
    if (Addr(ChunkToMem(c)) & kAlignMask) ++errors;
    if (checkPrevInUse && !PrevInUse(c)) ++errors;
    return errors;
}

// Applies the size and alignment limits of CheckMallocedChunk, but has no option to demand that
// the previous chunk is in use.
size_t GeneralAllocator::CheckRemallocedChunk(const Chunk* c, size_t requestSize) {
    size_t errors = CheckUsedChunk(c);
    const size_t s = ChunkSize(c);
    if (!IsMMapped(c) && s >= requestSize + kMinChunkSize + kAlignment) ++errors;
    if (s < kMinChunkSize) ++errors;
    if (Addr(ChunkToMem(c)) & kAlignMask) ++errors;
    return errors;
}

size_t GeneralAllocator::CheckMMappedChunk(const Chunk* c) {
    size_t errors = CheckChunk(c);
    if (!IsMMapped(c)) ++errors;
    // The header flag alone is not enough: the chunk must also be reachable from the list of
    // mappings.
    if (!IsChunkInMMapList(c)) ++errors;
    return errors;
}

bool GeneralAllocator::ValidateChunk(const void* chunk, HeapValidationLevel) {
    const Chunk* c = static_cast<const Chunk*>(chunk);
    // Parked chunks are sorted out before the InUse test, because they sit in a fast bin and count
    // as free elsewhere even if InUse holds for them. They get only the basic check.
    if (IsParked(c)) return CheckChunk(c) == 0;
    if (IsMMapped(c)) return CheckUsedChunk(c) == 0;
    if (CheckChunk(c)) return false;
    if (InUse(c)) return CheckUsedChunk(c) == 0;
    if (CheckFreeChunk(c)) return false;
    return c == mpTop || c->mpNext != c;
}

size_t GeneralAllocator::CheckStateInternal(HeapValidationLevel level) {
    if (level == kValidateNone || mpTop == &mBins[1]) return 0;  // no top chunk yet
    size_t errors = 0;
    if (level >= kValidateDetail) {
        // mnFastBinLimit packs a flag bit together with the size limit, so the bit is masked off
        // before sizes are compared.
        const size_t limit = mnFastBinLimit & ~kFastChunksParkedBit;
        bool anyFast = false;
        for (int i = 0; i < kFastBinCount; ++i) {
            size_t count = 0;
            for (const Chunk* c = mpFastBins[i]; c; c = c->mpNext) {
                anyFast = true;
                if (++count >= kReportLoopLimit || !FindCoreBlockForAddress(c)) {
                    ++errors;
                    break;
                }
                // Chunks in a fast bin carry both the parked and the internal mark. Code that
                // filters internal chunks therefore has to test IsParked as well.
                if (!IsParked(c) || !IsInternal(c)) ++errors;
                if (ChunkSize(c) != FastBinSize(i)) ++errors;
                if (FastBinSize(i) > limit) ++errors;
            }
        }
        // Chunks in a fast bin without the flag are an error, because TakeSnapshot and
        // TraceAllocatedMemory call ClearFastBins only when it is set. A set flag with empty bins
        // is accepted.
        if (anyFast && !(mnFastBinLimit & kFastChunksParkedBit)) ++errors;
        for (int b = kUnsortedBin; b < kBinCount; ++b) {
            const Chunk* head = &mBins[b];
            // The map holds 32 bins per word: bin 70 is bit 6 of word 2. A bin with chunks must be
            // marked, while a marked bin may be empty. The unsorted bin is exempt.
            const bool marked = (mBinMap[b >> 5] >> (b & 31)) & 1;
            if (b > kUnsortedBin && !marked && head->mpNext != head) ++errors;
            size_t count = 0;
            for (const Chunk* c = head->mpNext; c != head; c = c->mpNext) {
                if (++count >= kReportLoopLimit || !FindCoreBlockForAddress(c) || (Addr(c) & kAlignMask)) {
                    ++errors;
                    break;
                }
                const size_t e = CheckFreeChunk(c);
                errors += e;
                // The next step would follow this chunk's mpNext, which can't be relied on once
                // the chunk has failed its check.
                if (e) break;
                const size_t s = ChunkSize(c);
                if (b > kUnsortedBin) {
                    if (IsSmallSize(s) ? SmallBinIndex(s) != b : (b < 64 || LargeBinIndex(s) != b)) ++errors;
                    // Sizes in a large bin must not fall along mpNext: 2048, 2064, 2064 passes,
                    // while 2064 followed by 2048 is an error. The head is excluded because it is
                    // not a real chunk.
                    if (!IsSmallSize(s) && c->mpNext != head && ChunkSize(c->mpNext) < s) ++errors;
                }
                // The chunks after a free chunk up to the next free chunk or fencepost must be sound.
                size_t walked = 0;
                for (const Chunk* u = NextChunk(c); ChunkSize(u) >= kMinChunkSize && InUse(u) && u != mpTop;
                     u = NextChunk(u)) {
                    if (++walked > kReportLoopLimit) {
                        ++errors;
                        break;
                    }
                    const size_t ue = CheckUsedChunk(u);
                    errors += ue;
                    if (ue) break;
                }
            }
        }
        // A power of two has a single bit set, so 4096 & 4095 is 0, while 4097 & 4096 is not.
        if (mnPageSize == 0 || (mnPageSize & (mnPageSize - 1))) ++errors;
        if (limit > RequestToChunkSize(kMaxFastRequest)) ++errors;
        // The list of mappings runs through the trailers, not the chunks. A trailer's mPrevSize is
        // the distance back to its chunk, hence the negative offset.
        for (const Chunk* t = mHeadMMapChunk.mpNext; t != &mHeadMMapChunk; t = t->mpNext) {
            if (!(t->mSize & kMMapped)) ++errors;
            if (!IsMMapped(ChunkAt(t, -static_cast<ptrdiff_t>(t->mPrevSize)))) ++errors;
        }
    }
    errors += CheckChunk(mpTop);
    if (mnMMapCount > mnMMapMaxAllowed) ++errors;
    if (level >= kValidateFull) {
        for (const Chunk* t = mHeadMMapChunk.mpNext; t != &mHeadMMapChunk; t = t->mpNext)
            errors += CheckMMappedChunk(ChunkAt(t, -static_cast<ptrdiff_t>(t->mPrevSize)));
        // Runs only while no error has been found, since walking from chunk to chunk depends on
        // sound sizes. The first fault ends the whole walk, so the count is not a tally of every
        // damaged chunk.
        for (const CoreBlock* core = mHeadCoreBlock.mpNext; core != &mHeadCoreBlock && !errors; core = core->mpNext) {
            const Chunk* fence = CoreFencepost(core);
            for (const Chunk* c = core->mpFirstChunk; c < fence; c = NextChunk(c)) {
                if (ChunkSize(c) < kMinChunkSize || Addr(NextChunk(c)) > Addr(fence) || !ValidateChunk(c, level)) {
                    ++errors;
                    break;
                }
            }
        }
    }
    return errors;
}

size_t GeneralAllocator::CheckState(HeapValidationLevel level) {
    GAReportScopedLock lock(this);
    return CheckStateInternal(level);
}

bool GeneralAllocator::ValidateHeap(HeapValidationLevel level) {
    GAReportScopedLock lock(this);
    // The lock does not stop the same thread from entering again, so this flag does. The nested
    // call returns true without checking anything.
    if (mbHeapValidationActive) return true;
    mbHeapValidationActive = true;
    const size_t errors = CheckStateInternal(level);
    mbHeapValidationActive = false;
    return errors == 0;
}

// Returns p itself for kAddressTypeOwned if it lies in a core or a mapping, and for
// kAddressTypeSpecific only if it is exactly the start of an allocated block's data. Other types
// accept an address inside the data and return the start of that data. Null stands for no match.
const void* GeneralAllocator::ValidateAddress(const void* p, int addressType) {
    GAReportScopedLock lock(this);
    if (!p) return nullptr;
    const uintptr_t a = Addr(p);
    if (const CoreBlock* core = FindCoreBlockForAddress(p)) {
        if (addressType == kAddressTypeOwned) return p;
        const Chunk* fence = CoreFencepost(core);
        for (const Chunk* c = core->mpFirstChunk; c < fence; c = NextChunk(c)) {
            const size_t s = ChunkSize(c);
            if (s < kMinChunkSize) break;
            const uintptr_t mem = Addr(ChunkToMem(c));
            if (a < Addr(c)) break;
            // The data of an allocated block extends kSizeSz bytes past the chunk's nominal end,
            // into the first field of its successor, so an address there still belongs to this
            // chunk.
            if (a >= Addr(c) + s + kSizeSz) continue;
            if (!InUse(c) || IsParked(c)) return nullptr;
            if (addressType == kAddressTypeSpecific) return a == mem ? p : nullptr;
            // An address in the chunk header lies within the chunk but before its data, and yields
            // null.
            return a >= mem ? ChunkToMem(c) : nullptr;
        }
        return nullptr;
    }
    for (const Chunk* t = mHeadMMapChunk.mpNext; t != &mHeadMMapChunk; t = t->mpNext) {
        const Chunk* c = ChunkAt(t, -static_cast<ptrdiff_t>(t->mPrevSize));
        const uintptr_t start = Addr(c) - c->mPrevSize;
        const uintptr_t end = Addr(t) + kMMapTrailerSize;
        if (a < start || a >= end) continue;
        if (addressType == kAddressTypeOwned) return p;
        const uintptr_t mem = Addr(ChunkToMem(c));
        if (addressType == kAddressTypeSpecific) return a == mem ? p : nullptr;
        // The mapping also covers the space before the chunk and the trailer. Those bytes count as
        // owned above, but not as part of the block.
        return (a >= mem && a < Addr(t)) ? ChunkToMem(c) : nullptr;
    }
    return nullptr;
}

// Returns 3 for the top chunk, 1 for a chunk in a fast bin, 2 for one in the unsorted or a regular
// bin and 0 if it is in none of them. It searches the lists linearly, so the cost grows with the
// number of free chunks.
int GeneralAllocator::FindChunkBin(const Chunk* c) const {
    if (c == mpTop) return 3;
    for (int i = 0; i < kFastBinCount; ++i) {
        size_t n = 0;
        for (const Chunk* f = mpFastBins[i]; f && n < kReportLoopLimit; f = f->mpNext, ++n)
            if (f == c) return 1;
    }
    for (int b = kUnsortedBin; b < kBinCount; ++b) {
        size_t n = 0;
        for (const Chunk* f = mBins[b].mpNext; f != &mBins[b] && n < kReportLoopLimit; f = f->mpNext, ++n)
            if (f == c) return 2;
    }
    return 0;
}

const GeneralAllocator::Chunk* GeneralAllocator::FindPriorChunk(const Chunk* c) const {
    const CoreBlock* core = FindCoreBlockForAddress(c);
    if (!core || c == core->mpFirstChunk || c->mPrevSize == 0) return nullptr;
    const Chunk* prior = nullptr;
    // Walks forward from the start of the core, because mPrevSize gives the distance back only
    // when the previous chunk is free. A size of 0 would loop forever and ends the search.
    for (const Chunk* p = core->mpFirstChunk; p < c; p = NextChunk(p)) {
        if (ChunkSize(p) == 0) return nullptr;
        prior = p;
    }
    return prior;
}

// ---------------------------------------------------------------------------
// Description

size_t GeneralAllocator::DescribeChunk(const Chunk* c, char* buffer, size_t capacity, bool appendRecordDelimiter) {
    // Fields are added in a fixed order while room remains, and ok stops later fields after one
    // that failed to fit. The result is the text length without the terminator.
    if (!buffer || capacity == 0) return 0;
    buffer[0] = 0;
    size_t pos = 0;
    const char F = static_cast<char>(mcTraceFieldDelimiter);
    const bool isFree = !IsMMapped(c) && (!InUse(c) || IsParked(c));
    bool ok = true;
    if (capacity - pos >= 20)
        ok = GAReportAppend(buffer, capacity, &pos, "addr: 0x%08zx%c", static_cast<size_t>(Addr(ChunkToMem(c))), F);
    if (ok && capacity - pos > 30) {
        const size_t size = ChunkSize(c) - kChunkHeader;
        ok = GAReportAppend(buffer, capacity, &pos, "size: %10zu (%8zx)%c", size, size, F);
    }
    // A full preview needs 255 characters, plus 6 for the label, 1 for the delimiter and 1 for the
    // terminator: 263 bytes, just inside this limit.
    if (ok && capacity - pos > 265) {
        char preview[256];
        const size_t usable = IsMMapped(c) ? ChunkSize(c) - kChunkHeader : ChunkSize(c) - kSizeSz;
        QX::Allocator::GetDataPreview(ChunkToMem(c), usable, preview, nullptr, sizeof preview);
        ok = GAReportAppend(buffer, capacity, &pos, "data: %s%c", preview, F);
    }
    if (ok && (IsInternal(c) || IsMMapped(c)) && capacity - pos > 24)
        ok = GAReportAppend(buffer, capacity, &pos, "attr: %s %s%c", IsInternal(c) ? "internal" : "",
                            IsMMapped(c) ? "mapped" : "", F);
    if (ok && isFree && capacity - pos > 10) GAReportAppend(buffer, capacity, &pos, "<space>%c", F);
    // Needs two free bytes, one for the delimiter and one for the terminator.
    if (appendRecordDelimiter && pos + 1 < capacity) {
        buffer[pos++] = static_cast<char>(mcTraceRecordDelimiter);
        buffer[pos] = 0;
    }
    return pos;
}

size_t GeneralAllocator::DescribeData(const void* p, char* buffer, size_t capacity) {
    if (!p) return 0;
    return DescribeChunk(MemToChunk(p), buffer, capacity, true);
}

// ---------------------------------------------------------------------------
// Walking

bool GeneralAllocator::ChunkMatchesBlockType(const Chunk* c, int blockTypes) const {
    const bool allocated = InUse(c) && !IsParked(c);
    // Allocated internal chunks stay hidden unless kBlockInternal is requested. Parked chunks pass
    // this line, because they count as free despite their internal mark: kBlockFree alone selects
    // them and kBlockAllocated alone does not.
    if (IsInternal(c) && allocated && !(blockTypes & kBlockInternal)) return false;
    if ((blockTypes & (kBlockAllocated | kBlockFree)) == (kBlockAllocated | kBlockFree)) return true;
    if (blockTypes & kBlockAllocated) return allocated;
    if (blockTypes & kBlockFree) return !allocated;
    if (blockTypes & kBlockInternal) return allocated && IsInternal(c);
    return false;
}

void GeneralAllocator::GetBlockInfoForChunk(const Chunk* c, BlockInfo* info, const CoreBlock* core) const {
    const size_t s = ChunkSize(c);
    const bool allocated = InUse(c) && !IsParked(c);
    info->mpCore = core;
    info->mpBlock = c;
    info->mbMemoryMapped = IsMMapped(c) ? 1 : 0;
    if (IsMMapped(c)) {
        // Covers the whole mapping: the space before the chunk, the chunk and the trailer.
        info->mnBlockSize = c->mPrevSize + s + kMMapTrailerSize;
        info->mpData = ChunkToMem(c);
        info->mnDataSize = s - kChunkHeader;
    } else if (allocated) {
        info->mnBlockSize = s;
        info->mpData = ChunkToMem(c);
        info->mnDataSize = s - kSizeSz;
    } else {
        info->mnBlockSize = s;
        // The first kMinChunkSize bytes of a free chunk hold its header and links, so the data is
        // taken to start behind them. The chunk must be at least that large or the subtraction
        // below wraps; the snapshot walks stop at smaller sizes.
        info->mpData = reinterpret_cast<const char*>(c) + kMinChunkSize;
        info->mnDataSize = s - kMinChunkSize;
    }
    info->mBlockType = static_cast<char>(!allocated ? kBlockFree : IsInternal(c) ? kBlockInternal : kBlockAllocated);
}

void GeneralAllocator::GetBlockInfoForCoreBlock(const CoreBlock* core, BlockInfo* info) const {
    info->mpCore = core;
    // A core record points to the same address as its first chunk, so consumers must tell the two
    // apart by mBlockType.
    info->mpBlock = core->mpFirstChunk;
    info->mnBlockSize = core->mnSize;
    info->mpData = core->mpFirstChunk;
    info->mnDataSize = core->mnSize;
    info->mBlockType = kBlockCore;
    info->mbMemoryMapped = core->mbMMapped ? 1 : 0;
}

bool GeneralAllocator::SnapshotNextLive(Snapshot* s, int blockTypes) {
    // A caller can narrow the types chosen when the snapshot was taken, but not widen them. The
    // result always goes into entry 0, so the next call overwrites it.
    const int types = blockTypes & static_cast<int>(s->mnBlockTypes);
    BlockInfo* entry = &s->mBlockInfo[0];
    while (s->mpLiveCore != &mHeadCoreBlock) {
        const CoreBlock* core = s->mpLiveCore;
        if (!s->mbLiveCoreReported) {
            s->mbLiveCoreReported = true;
            s->mpLiveChunk = nullptr;
            if (types & kBlockCore) {
                GetBlockInfoForCoreBlock(core, entry);
                return true;
            }
        }
        const Chunk* fence = CoreFencepost(core);
        // Resumes behind the last reported chunk by reading its size again, so the heap must not
        // change between calls.
        const Chunk* c = s->mpLiveChunk ? NextChunk(s->mpLiveChunk) : core->mpFirstChunk;
        for (; c < fence && ChunkSize(c) >= kMinChunkSize; c = NextChunk(c)) {
            if (ChunkMatchesBlockType(c, types)) {
                s->mpLiveChunk = c;
                GetBlockInfoForChunk(c, entry, core);
                return true;
            }
        }
        s->mpLiveCore = core->mpPrev;
        s->mbLiveCoreReported = false;
        s->mpLiveChunk = nullptr;
    }
    // A null trailer means that the mappings have not been started, and the list head means that
    // they are finished. Without this test a further call would begin the list again from the
    // front.
    if (s->mpLiveMMapTrailer == &mHeadMMapChunk) return false;
    const Chunk* t = s->mpLiveMMapTrailer ? s->mpLiveMMapTrailer->mpNext : mHeadMMapChunk.mpNext;
    for (; t != &mHeadMMapChunk; t = t->mpNext) {
        const Chunk* c = ChunkAt(t, -static_cast<ptrdiff_t>(t->mPrevSize));
        if (ChunkMatchesBlockType(c, types)) {
            s->mpLiveMMapTrailer = t;
            GetBlockInfoForChunk(c, entry, nullptr);
            return true;
        }
    }
    s->mpLiveMMapTrailer = &mHeadMMapChunk;
    return false;
}

GeneralAllocator::Snapshot* GeneralAllocator::TakeSnapshot(int blockTypes, bool copy, void* memory, size_t memorySize) {
    GAReportScopedLock lock(this);
    // Caller memory that is misaligned or too small is not an error; the snapshot is then
    // allocated from this heap instead.
    const bool memoryUsable = memory && (Addr(memory) % alignof(Snapshot)) == 0;
    if (!copy) {
        Snapshot* s;
        bool user = false;
        if (memoryUsable && memorySize >= kLiveSnapshotSize) {
            s = static_cast<Snapshot*>(memory);
            user = true;
        } else {
            s = static_cast<Snapshot*>(MallocInternal(kLiveSnapshotSize, kAllocFlagInternal));
            if (!s) return nullptr;
        }
        new (s) Snapshot(kLiveSnapshotSize, blockTypes);
        s->mbUserAllocated = user;
        s->mbLive = true;
        s->mpLiveCore = mHeadCoreBlock.mpPrev;
        return s;
    }
    if (mnFastBinLimit & kFastChunksParkedBit) ClearFastBins();
    // Used for two passes: with out null it only counts, then it fills the array in the same
    // order. n keeps rising beyond capacity, but nothing is written there.
    auto walk = [&](BlockInfo* out, size_t capacity) -> size_t {
        size_t n = 0;
        for (const CoreBlock* core = mHeadCoreBlock.mpPrev; core != &mHeadCoreBlock; core = core->mpPrev) {
            if (blockTypes & kBlockCore) {
                if (out && n < capacity) GetBlockInfoForCoreBlock(core, &out[n]);
                ++n;
            }
            const Chunk* fence = CoreFencepost(core);
            for (const Chunk* c = core->mpFirstChunk; c < fence && ChunkSize(c) >= kMinChunkSize; c = NextChunk(c)) {
                if (!ChunkMatchesBlockType(c, blockTypes)) continue;
                if (out && n < capacity) GetBlockInfoForChunk(c, &out[n], core);
                ++n;
            }
        }
        for (const Chunk* t = mHeadMMapChunk.mpNext; t != &mHeadMMapChunk; t = t->mpNext) {
            const Chunk* c = ChunkAt(t, -static_cast<ptrdiff_t>(t->mPrevSize));
            if (!ChunkMatchesBlockType(c, blockTypes)) continue;
            if (out && n < capacity) GetBlockInfoForChunk(c, &out[n], nullptr);
            ++n;
        }
        return n;
    };
    const size_t count = walk(nullptr, 0);
    const size_t needed = SnapshotSizeForCount(count);
    Snapshot* s;
    bool user = false;
    size_t size = needed;
    if (memoryUsable && memorySize >= needed) {
        s = static_cast<Snapshot*>(memory);
        user = true;
        size = memorySize;
    } else {
        // This allocation changes the heap being counted: it adds an internal chunk and may split
        // a free one. The second walk can therefore find more blocks than the first.
        s = static_cast<Snapshot*>(MallocInternal(needed, kAllocFlagInternal));
        if (!s) return nullptr;
    }
    new (s) Snapshot(size, blockTypes);
    s->mbUserAllocated = user;
    const size_t capacity = (size - offsetof(Snapshot, mBlockInfo)) / sizeof(BlockInfo);
    const size_t stored = walk(s->mBlockInfo, capacity);
    // If there is room for 10 entries and the second walk finds 11, the last one is dropped and
    // the count stays 10.
    s->mnBlockInfoCount = stored < capacity ? stored : capacity;
    return s;
}

void GeneralAllocator::FreeSnapshot(Snapshot* s) {
    GAReportScopedLock lock(this);
    if (!s || s->mnMagic != Snapshot::kMagic) return;
    // Caller memory is left alone and its snapshot keeps a valid magic; only memory taken from
    // this heap is released.
    if (!s->mbUserAllocated) {
        s->mnMagic = 0;
        FreeInternal(s);
    }
}

// On success the lock stays held until ReportEnd, while both failure paths release it. A context
// is an existing snapshot to read again, in which case the other arguments are ignored.
GeneralAllocator::Snapshot* GeneralAllocator::ReportBegin(void* context, int blockTypes, bool copy, void* memory,
                                                          size_t memorySize) {
    Lock(true);
    if (context) {
        Snapshot* s = static_cast<Snapshot*>(context);
        if (s->mnMagic == Snapshot::kMagic) return s;
        Lock(false);
        return nullptr;
    }
    Snapshot* s = TakeSnapshot(blockTypes, copy, memory, memorySize);
    if (!s) {
        Lock(false);
        return nullptr;
    }
    // Marks the snapshot as created here, so that ReportEnd frees it, while one passed in as
    // context from TakeSnapshot survives.
    s->mbReport = true;
    return s;
}

const GeneralAllocator::BlockInfo* GeneralAllocator::ReportNext(void* context, int blockTypes) {
    Snapshot* s = static_cast<Snapshot*>(context);
    if (!s || s->mnMagic != Snapshot::kMagic) return nullptr;
    GAReportScopedLock lock(this);
    if (s->mbLive) return SnapshotNextLive(s, blockTypes) ? &s->mBlockInfo[0] : nullptr;
    while (s->mnBlockInfoIndex < s->mnBlockInfoCount) {
        const BlockInfo* info = &s->mBlockInfo[s->mnBlockInfoIndex++];
        if (info->mBlockType & blockTypes) return info;
    }
    return nullptr;
}

void GeneralAllocator::ReportEnd(void* context) {
    Snapshot* s = static_cast<Snapshot*>(context);
    // ReportBegin returns null after releasing the lock itself, so unlocking again for a null
    // context would unbalance the count.
    if (!s || s->mnMagic != Snapshot::kMagic) return;
    if (s->mbReport && !s->mbUserAllocated) {
        s->mnMagic = 0;
        FreeInternal(s);
    } else {
        // Rewinds a copied snapshot, so that it can be read from the beginning again.
        s->mnBlockInfoIndex = 0;
    }
    Lock(false);
}

bool GeneralAllocator::ReportHeap(ReportFunction callback, void* context, int blockTypes, bool copy, void* memory,
                                  size_t memorySize) {
    GAReportScopedLock lock(this);
    Snapshot* s = TakeSnapshot(blockTypes, copy, memory, memorySize);
    if (!s) return false;
    bool all = true;
    size_t guard = 0;
    while (const BlockInfo* info = ReportNext(s, blockTypes)) {
        // A callback that returns false ends the walk and makes the result false. A null callback
        // does the same at the first block, though a report without any blocks still returns true.
        if (!callback || !callback(info, context) || ++guard > SIZE_MAX / 2) {
            all = false;
            break;
        }
    }
    FreeSnapshot(s);
    return all;
}

void GeneralAllocator::TraceAllocatedMemory(TraceFunction trace, void* context, void* memory, size_t memorySize,
                                            int blockTypes) {
    GAReportScopedLock lock(this);
    if (mnFastBinLimit & kFastChunksParkedBit) ClearFastBins();
    if (!trace) trace = mpTraceFunction;
    if (!context) context = mpTraceFunctionContext;
    if (!trace) return;
    Snapshot* s = TakeSnapshot(blockTypes, false, memory, memorySize);
    if (!s) return;
    char buffer[4000];
    // kBlockAll does not widen the report, since SnapshotNextLive masks it with the types given to
    // TakeSnapshot.
    while (const BlockInfo* info = ReportNext(s, kBlockAll)) {
        const Chunk* c = static_cast<const Chunk*>(info->mpBlock);
        // Describing a core record would print the core's first chunk in its place.
        if (info->mBlockType == kBlockCore) continue;
        // Without the IsParked test, free chunks in fast bins would be hidden along with the
        // allocator's own blocks, as both carry the internal mark.
        if (IsInternal(c) && !IsParked(c) && !mbTraceInternal) continue;
        DescribeChunk(c, buffer, sizeof buffer, true);
        trace(buffer, context);
    }
    FreeSnapshot(s);
}

}  // namespace Allocator
}  // namespace QX
