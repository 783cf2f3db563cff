// Pool over one fixed arena given at construction. The allocator's state lives
// at the start of the arena; the arena never grows, so an allocation that does
// not fit fails. Blocks are 16-byte aligned and carry no user word. The pool
// neither owns nor releases the arena.
#pragma once

#include <cstddef>
#include <cstdint>

#include "krt/mem/CMemoryPool.h"

namespace vdl {
namespace krt {
namespace mem {

class CArenaMemoryPool final : public CMemoryPool {
public:
    // Per-block header: tag, flags, chunk size, previous chunk size, two free-list links.
    static constexpr uint32_t CHUNK_OVERHEAD =
        static_cast<uint32_t>((4 * sizeof(uint32_t) + 2 * sizeof(void*) + 15) & ~std::size_t{15});
    // Smallest arena that holds the allocator state, the end marker and one block.
    static const uint32_t MIN_ARENA_SIZE;

    // An arena smaller than MIN_ARENA_SIZE is reported and gives a pool whose
    // allocations all fail.
    CArenaMemoryPool(const char* name, void* arena, uint32_t arenaSize);
    ~CArenaMemoryPool() override;

    // True for addresses in [arena, arena + arenaSize).
    bool HasOwnership(const void* block) const override;
    // Blocks carry no user word: stores nothing, returns null.
    void* SetUserData(void* block, void* data) override;
    void* GetUserData(const void* block) const override;
    void* Allocate(uint32_t size) override;
    // Chunk size (usable bytes + CHUNK_OVERHEAD); 0 for null, addresses that
    // are not a block start of this arena, and blocks not in use.
    uint32_t GetBlockSize(const void* block) const override;
    // Grows in place when the next chunk is free, else moves within the arena.
    // Null when the arena has no room; the old block then stays valid.
    void* Reallocate(void* block, uint32_t size) override;
    // A block that is not live in this arena is reported and ignored.
    void Free(void* block) override;
    uint32_t GetAvailableMemory() const override { return 0; }
    uint32_t GetUsedMemory() const override { return 0; }
    uint32_t GetAllocatedBlockCount() const override { return mBlockCount; }
    uint32_t GetBlockOverhead() const override { return CHUNK_OVERHEAD; }

    void* GetBase() const { return mBase; }
    uint32_t GetArenaSize() const { return mArenaSize; }

private:
    struct TChunk;
    struct TArenaState;
    TChunk* LiveChunk(const void* block) const;
    TChunk* TakeChunk(uint32_t chunkSize);
    void ReleaseChunk(TChunk* chunk);
    void SplitChunk(TChunk* chunk, uint32_t chunkSize);
    void LinkFree(TChunk* chunk);
    void UnlinkFree(TChunk* chunk);

    char* mBase;
    uint32_t mArenaSize;
    TArenaState* mSpace;  // null when the arena is too small
    uint32_t mBlockCount;
};

}  // namespace mem
}  // namespace krt
}  // namespace vdl
