/*
 * Hands out raw bytes by advancing a fill mark through a list of chunks, with no way to give back
 * a single allocation. A request walks the list from the newest chunk and opens a new one when
 * none takes it. clear() resets the marks and keeps the chunks for reuse, while free_mem(), which
 * the destructor also runs, releases them; both end the use of everything handed out before.
 */
#include "dtl/rawHeap.h"

#include <new>

#include "krt/dbg/Notify.h"
#include "krt/mem/Mem.h"

namespace vdl {
namespace dtl {

// A size of 0 becomes 1, since alloc() doubles this value and doubling 0 would never reach the
// request.
rawHeap::rawHeap(uint32_t chunkSize) : mChunkSize(chunkSize ? chunkSize : 1) {}

rawHeap::~rawHeap() { free_mem(); }

rawHeap::TChunk* rawHeap::ChunkOf(dlNode* node) {
    // mLink is TChunk's first member, so the two addresses coincide.
    return reinterpret_cast<TChunk*>(node);
}

void* rawHeap::alloc(uint32_t bytes) {
    for (dlNode* node = mChunks.mNext; node != &mChunks; node = node->mNext) {
        TChunk* chunk = ChunkOf(node);
        if (uint64_t(chunk->mUsed) + bytes < chunk->mCapacity) {
            void* result = chunk->mData + chunk->mUsed;
            chunk->mUsed += bytes;
            return result;
        }
    }
    // With mChunkSize 1000, a request of 3000 bytes tries 1000, 2000 and then 4000.
    uint64_t size = mChunkSize;
    while (size < bytes) size *= 2;  // at most 32 doublings
    if (size + sizeof(TChunk) > UINT32_MAX) {
        VDL_NOTIFY(krt::dbg::LIB_DTL, "rawHeap: a chunk for %u bytes would exceed 4 GiB", bytes);
        return nullptr;
    }
    void* block = krt::mem::Alloc(static_cast<uint32_t>(size + sizeof(TChunk)),
                                  krt::mem::POOL_DEFAULT);
    if (block == nullptr) return nullptr;
    TChunk* chunk = new (block) TChunk;
    chunk->mUsed = bytes;
    chunk->mCapacity = static_cast<uint32_t>(size);
    chunk->mData = reinterpret_cast<uint8_t*>(chunk + 1);
    chunk->mLink.link_after(&mChunks);
    return chunk->mData;
}

void rawHeap::clear() {
    for (dlNode* node = mChunks.mNext; node != &mChunks; node = node->mNext) {
        ChunkOf(node)->mUsed = 0;
    }
}

void rawHeap::free_mem() {
    while (mChunks.is_linked()) {
        TChunk* chunk = ChunkOf(mChunks.mNext);
        // The link lies inside the chunk, so it must leave the list before the memory goes.
        chunk->mLink.unlink();
        krt::mem::Free(chunk);
    }
}

const rawHeap::TChunk* rawHeap::FirstChunk() const {
    return mChunks.mNext == &mChunks ? nullptr : ChunkOf(mChunks.mNext);
}

const rawHeap::TChunk* rawHeap::NextChunk(const TChunk* chunk) const {
    return chunk->mLink.mNext == &mChunks ? nullptr : ChunkOf(chunk->mLink.mNext);
}

}  // namespace dtl
}  // namespace vdl
