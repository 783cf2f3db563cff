// Chunk layout helpers of the general heap (private to the library).
#pragma once

#include "Heapster/GeneralAllocator.h"

#include <climits>
#include <cstddef>
#include <cstdint>

namespace QX {
namespace Allocator {
namespace GAInternal {

using Chunk = GeneralAllocator::Chunk;
using CoreBlock = GeneralAllocator::CoreBlock;

constexpr size_t kSizeSz = sizeof(size_t);
constexpr size_t kAlignment = 2 * kSizeSz;            // user pointers and chunks
constexpr size_t kAlignMask = kAlignment - 1;
constexpr size_t kChunkHeader = 2 * kSizeSz;          // chunk address to user pointer
constexpr size_t kMinChunkSize = 4 * kSizeSz;         // header plus two links
constexpr size_t kFencepostSize = 2 * kSizeSz;        // each of the two end-of-core chunks
constexpr size_t kPrevInUse = 0x1;
constexpr size_t kMMapped = 0x2;
constexpr size_t kInternal = 0x4;
constexpr size_t kParked = size_t(1) << (sizeof(size_t) * CHAR_BIT - 1);
constexpr size_t kFlagBits = kAlignMask | kParked;
constexpr size_t kMMapTrailerSize = 4 * kSizeSz;      // size, trailer size word, two links
constexpr size_t kMinLargeSize = 64 * kAlignment;     // first size of the large bins
constexpr int kFastBinCount = 10;
constexpr int kBinCount = 128;
constexpr int kUnsortedBin = 1;
constexpr size_t kMaxFastRequest = 20 * sizeof(void*);     // option 6 cap (bytes)
constexpr size_t kDefaultFastRequest = 16 * sizeof(void*); // option 6 default (bytes)
// Requests above this fail. Sums of three such values stay below the parked bit.
constexpr size_t kMaxRequestSize = SIZE_MAX >> 3;
constexpr size_t kFastChunksParkedBit = 1;

inline size_t RequestToChunkSize(size_t n) {
    const size_t s = (n + kSizeSz + kAlignMask) & ~kAlignMask;
    return s < kMinChunkSize ? kMinChunkSize : s;
}
inline size_t ChunkSize(const Chunk* c) { return c->mSize & ~kFlagBits; }
inline Chunk* ChunkAt(const void* p, ptrdiff_t offset) {
    return reinterpret_cast<Chunk*>(const_cast<char*>(static_cast<const char*>(p)) + offset);
}
inline Chunk* NextChunk(const Chunk* c) { return ChunkAt(c, static_cast<ptrdiff_t>(ChunkSize(c))); }
inline Chunk* PrevChunk(const Chunk* c) { return ChunkAt(c, -static_cast<ptrdiff_t>(c->mPrevSize)); }
inline bool PrevInUse(const Chunk* c) { return (c->mSize & kPrevInUse) != 0; }
inline bool IsMMapped(const Chunk* c) { return (c->mSize & kMMapped) != 0; }
inline bool IsInternal(const Chunk* c) { return (c->mSize & kInternal) != 0; }
inline bool IsParked(const Chunk* c) { return (c->mSize & kParked) != 0; }
inline bool InUse(const Chunk* c) { return PrevInUse(NextChunk(c)); }
inline void* ChunkToMem(const Chunk* c) { return const_cast<char*>(reinterpret_cast<const char*>(c)) + kChunkHeader; }
inline Chunk* MemToChunk(const void* p) { return ChunkAt(p, -static_cast<ptrdiff_t>(kChunkHeader)); }
inline void SetHead(Chunk* c, size_t value) { c->mSize = value; }
inline void SetFoot(Chunk* c, size_t size) { ChunkAt(c, static_cast<ptrdiff_t>(size))->mPrevSize = size; }
inline void SetInUseAt(Chunk* c, size_t size) { ChunkAt(c, static_cast<ptrdiff_t>(size))->mSize |= kPrevInUse; }
inline void ClearInUseAt(Chunk* c, size_t size) { ChunkAt(c, static_cast<ptrdiff_t>(size))->mSize &= ~kPrevInUse; }
inline int FastBinIndex(size_t size) { return static_cast<int>(size / kAlignment) - 2; }
inline size_t FastBinSize(int index) { return kAlignment * static_cast<size_t>(index + 2); }
inline bool IsSmallSize(size_t s) { return s < kMinLargeSize; }
inline int SmallBinIndex(size_t s) { return static_cast<int>(s / kAlignment); }
// Large bins 64..126; each doubling region is split into fewer, wider bins.
inline int LargeBinIndex(size_t s) {
    if ((s >> 6) <= 48) return 48 + static_cast<int>(s >> 6);
    if ((s >> 9) <= 20) return 91 + static_cast<int>(s >> 9);
    if ((s >> 12) <= 10) return 110 + static_cast<int>(s >> 12);
    if ((s >> 15) <= 4) return 119 + static_cast<int>(s >> 15);
    if ((s >> 18) <= 2) return 124 + static_cast<int>(s >> 18);
    return 126;
}
inline int BinIndex(size_t s) { return IsSmallSize(s) ? SmallBinIndex(s) : LargeBinIndex(s); }
inline size_t AlignUp(size_t v, size_t a) { return (v + a - 1) & ~(a - 1); }
inline uintptr_t Addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }
inline char* CoreEnd(const CoreBlock* core) { return reinterpret_cast<char*>(const_cast<CoreBlock*>(core)) + core->mnSize; }
// The first of the two end fenceposts of a core.
inline Chunk* CoreFencepost(const CoreBlock* core) {
    return ChunkAt(CoreEnd(core), -static_cast<ptrdiff_t>(2 * kFencepostSize));
}
inline bool AddOverflows(size_t a, size_t b) { return a > SIZE_MAX - b; }

}  // namespace GAInternal
}  // namespace Allocator
}  // namespace QX
