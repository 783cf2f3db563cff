#include "krt/mem/CArenaMemoryPool.h"

#include <cstddef>

#include "krt/dbg/Notify.h"
#include "krt/mem/CSystemMemoryPool.h"
#include "sal/libc/libc.h"

namespace vdl {
namespace krt {
namespace mem {

// Boundary-tag allocator with power-of-two bins of free chunks.
// A chunk is [header][payload]; sizes include the header and are multiples of
// 16. Chunks tile the arena from the first chunk up to an end marker (a header
// of size 0 that is always in use). A free chunk's size is also kept in the
// next chunk's mPrevSize so that neighbours coalesce on release.
struct alignas(16) CArenaMemoryPool::TChunk {
    uint32_t mTag;       // ARENA_CHUNK_TAG on every chunk start, 0 once absorbed
    uint32_t mFlags;     // ARENA_IN_USE, ARENA_PREV_IN_USE
    uint32_t mSize;      // whole chunk in bytes
    uint32_t mPrevSize;  // size of the previous chunk; valid while that one is free
    TChunk* mNextFree;
    TChunk* mPrevFree;
};

struct CArenaMemoryPool::TArenaState {
    uint32_t mBinMap;  // bit b: mBins[b] is not empty
    TChunk* mBins[32];  // free chunks of size [2^b, 2^(b+1))
    TChunk* mFirst;
    TChunk* mEnd;  // the end marker
};

namespace {

constexpr uint32_t ARENA_CHUNK_TAG = 0xA4E0C4B5u;
constexpr uint32_t ARENA_IN_USE = 1;
constexpr uint32_t ARENA_PREV_IN_USE = 2;
constexpr uint32_t ARENA_ALIGN = 16;
constexpr uint32_t ARENA_MIN_CHUNK = CArenaMemoryPool::CHUNK_OVERHEAD + ARENA_ALIGN;

// The system pool inspects the HEADER_SIZE bytes before a block when searching
// its owner; with equal header sizes that is this header, whose tag is never
// the system magic.
static_assert(CArenaMemoryPool::CHUNK_OVERHEAD == CSystemMemoryPool::HEADER_SIZE,
              "arena chunk headers must cover the bytes a system pool inspects");
static_assert(ARENA_CHUNK_TAG != CSystemMemoryPool::BLOCK_MAGIC, "distinct block tags");

constexpr uintptr_t ArenaAlignUp(uintptr_t value) {
    return (value + (ARENA_ALIGN - 1)) & ~uintptr_t{ARENA_ALIGN - 1};
}

inline uint32_t ArenaBinOf(uint32_t size) {
    return 31u - static_cast<uint32_t>(__builtin_clz(size));
}

}  // namespace

const uint32_t CArenaMemoryPool::MIN_ARENA_SIZE = static_cast<uint32_t>(
    (ARENA_ALIGN - 1) + ArenaAlignUp(sizeof(TArenaState)) + ARENA_MIN_CHUNK + CHUNK_OVERHEAD);

CArenaMemoryPool::CArenaMemoryPool(const char* name, void* arena, uint32_t arenaSize)
    : CMemoryPool(name),
      mBase(static_cast<char*>(arena)),
      mArenaSize(arenaSize),
      mSpace(nullptr),
      mBlockCount(0) {
    if (arena == nullptr || arenaSize < MIN_ARENA_SIZE) {
        VDL_NOTIFY(dbg::LIB_KRT, "arena pool \"%s\": arena of %u bytes is below the %u needed",
                   name ? name : "", arenaSize, MIN_ARENA_SIZE);
        return;
    }
    const uintptr_t base = reinterpret_cast<uintptr_t>(mBase);
    const uintptr_t stateAt = ArenaAlignUp(base);
    const uintptr_t firstAt = ArenaAlignUp(stateAt + sizeof(TArenaState));
    const uintptr_t endAt = (base + arenaSize - CHUNK_OVERHEAD) & ~uintptr_t{ARENA_ALIGN - 1};

    mSpace = reinterpret_cast<TArenaState*>(stateAt);
    sal::MemorySet(mSpace, 0, sizeof(TArenaState));
    mSpace->mFirst = reinterpret_cast<TChunk*>(firstAt);
    mSpace->mEnd = reinterpret_cast<TChunk*>(endAt);

    TChunk* first = mSpace->mFirst;
    first->mTag = ARENA_CHUNK_TAG;
    first->mFlags = ARENA_PREV_IN_USE;  // nothing to coalesce with below the first chunk
    first->mSize = static_cast<uint32_t>(endAt - firstAt);
    first->mPrevSize = 0;

    TChunk* end = mSpace->mEnd;
    end->mTag = ARENA_CHUNK_TAG;
    end->mFlags = ARENA_IN_USE;
    end->mSize = 0;
    end->mPrevSize = first->mSize;
    end->mNextFree = nullptr;
    end->mPrevFree = nullptr;
    LinkFree(first);
}

CArenaMemoryPool::~CArenaMemoryPool() = default;

bool CArenaMemoryPool::HasOwnership(const void* block) const {
    const char* p = static_cast<const char*>(block);
    return p >= mBase && p < mBase + mArenaSize;
}

void* CArenaMemoryPool::SetUserData(void*, void*) { return nullptr; }

void* CArenaMemoryPool::GetUserData(const void*) const { return nullptr; }

void CArenaMemoryPool::LinkFree(TChunk* chunk) {
    const uint32_t bin = ArenaBinOf(chunk->mSize);
    chunk->mPrevFree = nullptr;
    chunk->mNextFree = mSpace->mBins[bin];
    if (chunk->mNextFree != nullptr) {
        chunk->mNextFree->mPrevFree = chunk;
    }
    mSpace->mBins[bin] = chunk;
    mSpace->mBinMap |= 1u << bin;
}

void CArenaMemoryPool::UnlinkFree(TChunk* chunk) {
    const uint32_t bin = ArenaBinOf(chunk->mSize);
    if (chunk->mPrevFree != nullptr) {
        chunk->mPrevFree->mNextFree = chunk->mNextFree;
    } else {
        mSpace->mBins[bin] = chunk->mNextFree;
        if (chunk->mNextFree == nullptr) {
            mSpace->mBinMap &= ~(1u << bin);
        }
    }
    if (chunk->mNextFree != nullptr) {
        chunk->mNextFree->mPrevFree = chunk->mPrevFree;
    }
}

CArenaMemoryPool::TChunk* CArenaMemoryPool::LiveChunk(const void* block) const {
    if (mSpace == nullptr || block == nullptr) {
        return nullptr;
    }
    const uintptr_t p = reinterpret_cast<uintptr_t>(block);
    const uintptr_t lowest = reinterpret_cast<uintptr_t>(mSpace->mFirst) + CHUNK_OVERHEAD;
    if (p < lowest || p > reinterpret_cast<uintptr_t>(mSpace->mEnd) || (p & (ARENA_ALIGN - 1))) {
        return nullptr;
    }
    auto* chunk = reinterpret_cast<TChunk*>(p - CHUNK_OVERHEAD);
    if (chunk->mTag != ARENA_CHUNK_TAG || !(chunk->mFlags & ARENA_IN_USE) || chunk->mSize == 0) {
        return nullptr;
    }
    return chunk;
}

// Removes a free chunk of at least chunkSize bytes from the bins and marks it
// in use (whole; the caller splits). Null when none is large enough.
CArenaMemoryPool::TChunk* CArenaMemoryPool::TakeChunk(uint32_t chunkSize) {
    const uint32_t bin = ArenaBinOf(chunkSize);
    TChunk* found = nullptr;
    // The request's own bin holds sizes on both sides of chunkSize: first fit.
    for (TChunk* c = mSpace->mBins[bin]; c != nullptr; c = c->mNextFree) {
        if (c->mSize >= chunkSize) {
            found = c;
            break;
        }
    }
    if (found == nullptr && bin < 31) {
        // Any chunk of a higher bin is large enough.
        const uint32_t higher = mSpace->mBinMap & ~((2u << bin) - 1u);
        if (higher != 0) {
            found = mSpace->mBins[__builtin_ctz(higher)];
        }
    }
    if (found == nullptr) {
        return nullptr;
    }
    UnlinkFree(found);
    found->mFlags |= ARENA_IN_USE;
    TChunk* next = reinterpret_cast<TChunk*>(reinterpret_cast<char*>(found) + found->mSize);
    next->mFlags |= ARENA_PREV_IN_USE;
    return found;
}

// Shrinks an in-use chunk to chunkSize and releases the rest when it can hold a chunk.
void CArenaMemoryPool::SplitChunk(TChunk* chunk, uint32_t chunkSize) {
    if (chunk->mSize - chunkSize < ARENA_MIN_CHUNK) {
        return;
    }
    auto* rest = reinterpret_cast<TChunk*>(reinterpret_cast<char*>(chunk) + chunkSize);
    rest->mTag = ARENA_CHUNK_TAG;
    rest->mFlags = ARENA_IN_USE | ARENA_PREV_IN_USE;
    rest->mSize = chunk->mSize - chunkSize;
    rest->mPrevSize = 0;
    chunk->mSize = chunkSize;
    ReleaseChunk(rest);
}

// Marks an in-use chunk free, merges it with free neighbours and bins it.
void CArenaMemoryPool::ReleaseChunk(TChunk* chunk) {
    chunk->mFlags &= ~ARENA_IN_USE;
    auto* next = reinterpret_cast<TChunk*>(reinterpret_cast<char*>(chunk) + chunk->mSize);
    if (!(next->mFlags & ARENA_IN_USE)) {
        UnlinkFree(next);
        chunk->mSize += next->mSize;
        next->mTag = 0;
    }
    if (!(chunk->mFlags & ARENA_PREV_IN_USE)) {
        auto* prev = reinterpret_cast<TChunk*>(reinterpret_cast<char*>(chunk) - chunk->mPrevSize);
        UnlinkFree(prev);
        prev->mSize += chunk->mSize;
        chunk->mTag = 0;
        chunk = prev;
    }
    LinkFree(chunk);
    next = reinterpret_cast<TChunk*>(reinterpret_cast<char*>(chunk) + chunk->mSize);
    next->mPrevSize = chunk->mSize;
    next->mFlags &= ~ARENA_PREV_IN_USE;
}

namespace {

// Chunk size for a request; 0 when it cannot fit any arena (32-bit sizes).
constexpr uint32_t ArenaChunkSizeFor(uint32_t size) {
    const uint64_t payload = size == 0 ? ARENA_ALIGN : (uint64_t{size} + ARENA_ALIGN - 1) & ~uint64_t{ARENA_ALIGN - 1};
    const uint64_t chunk = payload + CArenaMemoryPool::CHUNK_OVERHEAD;
    return chunk > 0xFFFFFFF0u ? 0u : static_cast<uint32_t>(chunk);
}

}  // namespace

void* CArenaMemoryPool::Allocate(uint32_t size) {
    if (mSpace == nullptr) {
        return nullptr;
    }
    const uint32_t chunkSize = ArenaChunkSizeFor(size);
    if (chunkSize == 0 || chunkSize > mArenaSize) {
        return nullptr;
    }
    TChunk* chunk = TakeChunk(chunkSize);
    if (chunk == nullptr) {
        return nullptr;
    }
    SplitChunk(chunk, chunkSize);
    ++mBlockCount;
    return reinterpret_cast<char*>(chunk) + CHUNK_OVERHEAD;
}

uint32_t CArenaMemoryPool::GetBlockSize(const void* block) const {
    const TChunk* chunk = LiveChunk(block);
    return chunk == nullptr ? 0u : chunk->mSize;
}

void* CArenaMemoryPool::Reallocate(void* block, uint32_t size) {
    TChunk* chunk = LiveChunk(block);
    if (chunk == nullptr) {
        VDL_NOTIFY(dbg::LIB_KRT, "arena pool \"%s\": %p is not a live block", mName ? mName : "",
                   block);
        return nullptr;
    }
    const uint32_t chunkSize = ArenaChunkSizeFor(size);
    if (chunkSize == 0 || chunkSize > mArenaSize) {
        return nullptr;
    }
    if (chunkSize <= chunk->mSize) {
        SplitChunk(chunk, chunkSize);
        return block;
    }
    auto* next = reinterpret_cast<TChunk*>(reinterpret_cast<char*>(chunk) + chunk->mSize);
    if (!(next->mFlags & ARENA_IN_USE) && uint64_t{chunk->mSize} + next->mSize >= chunkSize) {
        UnlinkFree(next);
        next->mTag = 0;
        chunk->mSize += next->mSize;
        auto* after = reinterpret_cast<TChunk*>(reinterpret_cast<char*>(chunk) + chunk->mSize);
        after->mFlags |= ARENA_PREV_IN_USE;
        SplitChunk(chunk, chunkSize);
        return block;
    }
    TChunk* moved = TakeChunk(chunkSize);
    if (moved == nullptr) {
        return nullptr;
    }
    SplitChunk(moved, chunkSize);
    void* newBlock = reinterpret_cast<char*>(moved) + CHUNK_OVERHEAD;
    sal::MemoryCopy(newBlock, block, chunk->mSize - CHUNK_OVERHEAD);
    ReleaseChunk(chunk);
    return newBlock;
}

void CArenaMemoryPool::Free(void* block) {
    TChunk* chunk = LiveChunk(block);
    if (chunk == nullptr) {
        VDL_NOTIFY(dbg::LIB_KRT, "arena pool \"%s\": %p is not a live block", mName ? mName : "",
                   block);
        return;
    }
    --mBlockCount;
    ReleaseChunk(chunk);
}

}  // namespace mem
}  // namespace krt
}  // namespace vdl
