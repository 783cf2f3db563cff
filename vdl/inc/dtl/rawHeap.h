// Chunked bump allocator for scratch memory: blocks are carved from chunks of
// krt::mem memory (pool id 2) and released all at once by clear or free_mem.
// Requests are not rounded: callers keep their own alignment. Not thread-safe.
#pragma once

#include <cstdint>

#include "dtl/dlList.h"

namespace vdl {
namespace dtl {

class rawHeap {
public:
    // Header in front of every chunk's bytes.
    struct TChunk {
        dlNode mLink;        // link in mChunks (mNext, mPrev), newest first
        uint32_t mUsed;      // bytes handed out
        uint32_t mCapacity;  // bytes behind the header
        uint8_t* mData;      // first byte behind the header
    };

    // chunkSize: the default size of a new chunk in bytes (0 is taken as 1).
    explicit rawHeap(uint32_t chunkSize = 65536);
    rawHeap(const rawHeap&) = delete;
    rawHeap& operator=(const rawHeap&) = delete;
    virtual ~rawHeap();

    // `bytes` from the newest chunk that has strictly more room than asked,
    // else from a new chunk of mChunkSize doubled until it holds `bytes`. Null
    // (with a report) when the chunk would exceed 4 GiB or memory runs out.
    void* alloc(uint32_t bytes);
    // Marks every chunk unused; keeps the chunks.
    void clear();
    // Frees every chunk.
    void free_mem();

    uint32_t GetChunkSize() const { return mChunkSize; }
    // Newest chunk first; null when there is none / at the end.
    const TChunk* FirstChunk() const;
    const TChunk* NextChunk(const TChunk* chunk) const;

private:
    static TChunk* ChunkOf(dlNode* node);

    mutable dlNode mChunks;
    uint32_t mChunkSize;
};

}  // namespace dtl
}  // namespace vdl
