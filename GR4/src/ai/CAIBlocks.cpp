/*
 * Hands out memory by advancing an offset through the newest block, and opens another block when a
 * request does not fit. Blocks and destructor records form two lists linked backwards, and each
 * record sits directly before its piece. The records live inside the blocks, so teardown must run
 * the destructors before it frees memory.
 */
#include "ai/CAIBlocks.h"

#include <algorithm>

#include "krt/mem/Mem.h"

namespace vdl {
namespace GR4 {

namespace {

constexpr size_t kAlign = alignof(std::max_align_t);

constexpr size_t RoundUp(size_t size) { return (size + kAlign - 1) / kAlign * kAlign; }

}  // namespace

struct CAIBlocks::TBlock {
    TBlock* mPrevious;
    size_t mSize;
    size_t mUsed;
};

struct CAIBlocks::TRecord {
    TRecord* mPrevious;
    TDestroy mDestroy;
    uint32_t mCount;
};

namespace {

// Both sizes count three pointer-sized members; a field added to TBlock or TRecord needs its size
// raised, or the bytes that follow would overlap it.
constexpr size_t kBlockHeader = RoundUp(sizeof(void*) * 3);
constexpr size_t kRecordBytes = RoundUp(sizeof(void*) * 3);

}  // namespace

CAIBlocks::CAIBlocks(size_t firstBlockBytes)
    : mNextBlockBytes(std::max(firstBlockBytes + kBlockHeader, kMinBlockBytes)) {}

CAIBlocks::~CAIBlocks() {
    for (TRecord* record = mLastRecord; record != nullptr; record = record->mPrevious) {
        record->mDestroy(reinterpret_cast<char*>(record) + kRecordBytes, record->mCount);
    }
    while (mBlock != nullptr) {
        TBlock* previous = mBlock->mPrevious;
        krt::mem::Free(mBlock);
        mBlock = previous;
    }
}

void* CAIBlocks::Take(size_t size, TDestroy destroy, uint32_t count) {
    const size_t need = RoundUp(size) + (destroy != nullptr ? kRecordBytes : 0);
    // Only the newest block is tried, so the space left at the end of an older one stays unused.
    if (mBlock == nullptr || mBlock->mSize - mBlock->mUsed < need) {
        const size_t bytes = std::max(mNextBlockBytes, kBlockHeader + need);
        // The allocator takes a 32-bit size; refusing here keeps the cast below from truncating,
        // and leaves the store as it was.
        if (bytes > 0xFFFFFFFFu) {
            return nullptr;
        }
        void* memory = krt::mem::Alloc(uint32_t(bytes), krt::mem::POOL_DEFAULT);
        if (memory == nullptr) {
            return nullptr;
        }
        TBlock* block = static_cast<TBlock*>(memory);
        block->mPrevious = mBlock;
        block->mSize = bytes;
        block->mUsed = kBlockHeader;
        mBlock = block;
        mNextBlockBytes = bytes * 2;
    }
    char* at = reinterpret_cast<char*>(mBlock) + mBlock->mUsed;
    mBlock->mUsed += need;
    mTaken += need;
    if (destroy != nullptr) {
        TRecord* record = reinterpret_cast<TRecord*>(at);
        record->mPrevious = mLastRecord;
        record->mDestroy = destroy;
        record->mCount = count;
        mLastRecord = record;
        at += kRecordBytes;
    }
    return at;
}

}  // namespace GR4
}  // namespace vdl
