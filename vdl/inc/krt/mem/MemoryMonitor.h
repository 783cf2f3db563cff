// Memory monitor: blocks allocated through the registering calls get a
// bookkeeping record (caller texts, a number, a library category) from pool 0,
// chained onto the block's user word and kept on a global list, oldest first,
// so that live allocations can be listed one by one or in groups. Main thread
// only; the list is unguarded.
#pragma once

#include <cstdint>

namespace vdl {
namespace krt {
namespace mem {

struct TMemoryBlock;

struct MemoryBlockInfo {
    enum EBlockType : uintptr_t { BLOCK_TYPE_REGISTERED = 0 };
    uintptr_t mType;
    TMemoryBlock* mBlock;
    MemoryBlockInfo* mNext;  // the block's previous user word
};

struct TMemoryBlock {
    uint32_t mId;
    uint32_t mCategory;
    void* mBlock;
    uint32_t mSize;
    uint32_t mCount;
    int32_t mPool;
    int32_t mRequestedPool;
    const char* mFirstText;
    const char* mSecondText;
    int32_t mNumber;
    const char* mThirdText;
    TMemoryBlock* mOlder;
    TMemoryBlock* mNewer;
    bool mVisited;
};

struct TMemoryBlocksGroup {
    uintptr_t mCategory;
    intptr_t mPool;
    const char* mSecondText;
    intptr_t mNumber;
    uintptr_t mCount;
    uintptr_t mTotalSize;
    const char* mThirdText;
};

using BlockCallback = void (*)(const TMemoryBlock& block, void* context);
using GroupCallback = void (*)(const TMemoryBlocksGroup& group, void* context);

extern uint32_t BreakAtBlockID;

// Texts are kept by pointer, not copied. Null when the block cannot be had.
void* RegisteredAlloc(uint32_t size, const char* firstText, const char* secondText, int number,
                      int pool, uint32_t category, const char* thirdText);
void* RegisteredAllocArray(uint32_t size, uint32_t count, const char* firstText,
                           const char* secondText, int number, int pool, uint32_t category,
                           const char* thirdText);
void* RegisteredRealloc(void* block, uint32_t size, const char* secondText, int number, int pool,
                        const char* thirdText);
void RegisteredFree(void* block);
void RegisteredFreeArray(void* block);

void AddBlockInfo(void* block, MemoryBlockInfo* info);
MemoryBlockInfo* FindBlockInfo(void* block, uintptr_t type);
MemoryBlockInfo* RemoveBlockInfo(void* block, uintptr_t type);

// Every registered block, oldest first.
void GetMemoryInfo(BlockCallback callback, void* context);
// One call per group of blocks with equal category, pool, number and texts.
void GetMemoryInfo(GroupCallback callback, void* context);

// Fifteen characters: the library's name, or the code in hexadecimal (the
// latter in one static buffer that the next such call overwrites).
const char* GetCategoryName(uint32_t code);

// The report of the live registered blocks; writes nothing in this build.
void LogMemoryData(unsigned minimumSize);

}  // namespace mem
}  // namespace krt
}  // namespace vdl
