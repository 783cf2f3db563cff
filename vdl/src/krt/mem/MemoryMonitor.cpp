#include "krt/mem/MemoryMonitor.h"

#include "krt/mem/Mem.h"
#include "sal/libc/libc.h"

namespace vdl {
namespace krt {
namespace mem {

uint32_t BreakAtBlockID = 0;

namespace {

struct TMonitorRecord {
    MemoryBlockInfo mInfo;
    TMemoryBlock mBlock;
};

uint32_t sBlockID = 1;
TMemoryBlock* sFirstDebugBlock = nullptr;  // newest
TMemoryBlock* sLastDebugBlock = nullptr;   // oldest

void LinkNewest(TMemoryBlock* block) {
    block->mOlder = sFirstDebugBlock;
    block->mNewer = nullptr;
    if (sFirstDebugBlock != nullptr) {
        sFirstDebugBlock->mNewer = block;
    } else {
        sLastDebugBlock = block;
    }
    sFirstDebugBlock = block;
}

void Unlink(TMemoryBlock* block) {
    if (block->mOlder != nullptr) {
        block->mOlder->mNewer = block->mNewer;
    } else {
        sLastDebugBlock = block->mNewer;
    }
    if (block->mNewer != nullptr) {
        block->mNewer->mOlder = block->mOlder;
    } else {
        sFirstDebugBlock = block->mOlder;
    }
    block->mOlder = block->mNewer = nullptr;
}

TMemoryBlock* SearchList(void* block) {
    for (TMemoryBlock* entry = sFirstDebugBlock; entry != nullptr; entry = entry->mOlder) {
        if (entry->mBlock == block) {
            return entry;
        }
    }
    return nullptr;
}

bool TextsEqual(const char* a, const char* b) {
    if (a == b) {
        return true;
    }
    if (a == nullptr || b == nullptr) {
        return false;
    }
    return sal::StrCompare(a, b, -1) == 0;
}

void* Register(uint32_t size, uint32_t count, bool recordSize, const char* firstText,
               const char* secondText, int number, int pool, uint32_t category,
               const char* thirdText) {
    auto* record = static_cast<TMonitorRecord*>(Alloc(sizeof(TMonitorRecord), POOL_DEBUG));
    if (record == nullptr) {
        return nullptr;
    }
    void* block = Alloc(size, pool);
    if (block == nullptr) {
        Free(record);
        return nullptr;
    }
    sal::MemorySet(record, 0, sizeof(TMonitorRecord));
    record->mInfo.mType = MemoryBlockInfo::BLOCK_TYPE_REGISTERED;
    record->mInfo.mBlock = &record->mBlock;
    AddBlockInfo(block, &record->mInfo);
    TMemoryBlock& entry = record->mBlock;
    entry.mId = sBlockID++;
    entry.mCategory = category;
    entry.mBlock = block;
    entry.mSize = recordSize ? size : 0;
    entry.mCount = count;
    entry.mPool = GetPoolIDFromPtr(block);
    entry.mRequestedPool = pool;
    entry.mFirstText = firstText;
    entry.mSecondText = secondText;
    entry.mNumber = number;
    entry.mThirdText = thirdText;
    LinkNewest(&entry);
    return block;
}

}  // namespace

void AddBlockInfo(void* block, MemoryBlockInfo* info) {
    info->mNext = static_cast<MemoryBlockInfo*>(GetUserData(block));
    SetUserData(block, info);
}

MemoryBlockInfo* FindBlockInfo(void* block, uintptr_t type) {
    for (auto* info = static_cast<MemoryBlockInfo*>(GetUserData(block)); info != nullptr;
         info = info->mNext) {
        if (info->mType == type) {
            return info;
        }
    }
    return nullptr;
}

MemoryBlockInfo* RemoveBlockInfo(void* block, uintptr_t type) {
    MemoryBlockInfo* previous = nullptr;
    for (auto* info = static_cast<MemoryBlockInfo*>(GetUserData(block)); info != nullptr;
         previous = info, info = info->mNext) {
        if (info->mType != type) {
            continue;
        }
        if (previous == nullptr) {
            SetUserData(block, info->mNext);
        } else {
            previous->mNext = info->mNext;
        }
        info->mNext = nullptr;
        return info;
    }
    return nullptr;
}

void* RegisteredAlloc(uint32_t size, const char* firstText, const char* secondText, int number,
                      int pool, uint32_t category, const char* thirdText) {
    return Register(size, 0, true, firstText, secondText, number, pool, category, thirdText);
}

void* RegisteredAllocArray(uint32_t size, uint32_t count, const char* firstText,
                           const char* secondText, int number, int pool, uint32_t category,
                           const char* thirdText) {
    return Register(size, count, count != 0, firstText, secondText, number, pool, category,
                    thirdText);
}

void* RegisteredRealloc(void* block, uint32_t size, const char* secondText, int number, int pool,
                        const char* thirdText) {
    if (block == nullptr) {
        return RegisteredAlloc(size, "", secondText, number, pool, 0, thirdText);
    }
    MemoryBlockInfo* info = FindBlockInfo(block, MemoryBlockInfo::BLOCK_TYPE_REGISTERED);
    TMemoryBlock* entry = info ? info->mBlock : SearchList(block);
    if (entry == nullptr) {
        return Realloc(block, size, pool);
    }
    void* moved = Realloc(block, size, pool);
    if (moved == nullptr) {
        return nullptr;  // the old block and its record stay as they were
    }
    entry->mBlock = moved;
    entry->mPool = GetPoolIDFromPtr(moved);
    entry->mRequestedPool = pool;
    entry->mSize = size;
    entry->mThirdText = thirdText;
    (void)secondText;
    (void)number;
    return moved;
}

void RegisteredFree(void* block) {
    if (block == nullptr) {
        return;
    }
    MemoryBlockInfo* info = RemoveBlockInfo(block, MemoryBlockInfo::BLOCK_TYPE_REGISTERED);
    if (info != nullptr) {
        Unlink(info->mBlock);
        // The info is the head of its monitor record.
        Free(reinterpret_cast<TMonitorRecord*>(info));
    } else if (TMemoryBlock* entry = SearchList(block)) {
        Unlink(entry);
    }
    Free(block);
}

void RegisteredFreeArray(void* block) { RegisteredFree(block); }

void GetMemoryInfo(BlockCallback callback, void* context) {
    if (callback == nullptr) {
        return;
    }
    for (TMemoryBlock* entry = sLastDebugBlock; entry != nullptr; entry = entry->mNewer) {
        callback(*entry, context);
    }
}

void GetMemoryInfo(GroupCallback callback, void* context) {
    for (TMemoryBlock* entry = sLastDebugBlock; entry != nullptr; entry = entry->mNewer) {
        entry->mVisited = false;
    }
    for (TMemoryBlock* entry = sLastDebugBlock; entry != nullptr; entry = entry->mNewer) {
        if (entry->mVisited) {
            continue;
        }
        TMemoryBlocksGroup group = {};
        group.mCategory = entry->mCategory;
        group.mPool = entry->mPool;
        group.mSecondText = entry->mSecondText;
        group.mNumber = entry->mNumber;
        group.mThirdText = entry->mThirdText;
        for (TMemoryBlock* other = entry; other != nullptr; other = other->mNewer) {
            if (other->mVisited || other->mCategory != entry->mCategory ||
                other->mPool != entry->mPool || other->mNumber != entry->mNumber ||
                !TextsEqual(other->mSecondText, entry->mSecondText) ||
                !TextsEqual(other->mThirdText, entry->mThirdText)) {
                continue;
            }
            other->mVisited = true;
            ++group.mCount;
            group.mTotalSize += other->mSize;
        }
        if (callback != nullptr) {
            callback(group, context);
        }
    }
}

const char* GetCategoryName(uint32_t code) {
    static const char* const kNames[] = {
        "    VDL_LIB_KRT", "    VDL_LIB_SAL", "    VDL_LIB_DTL", "    VDL_LIB_GLA",
        "VDL_LIB_NUMERIC", "    VDL_LIB_PHY", "    VDL_LIB_GAL", "    VDL_LIB_GFX",
        "    VDL_LIB_ANM", "    VDL_LIB_RES"};
    if (code >= 257 && code <= 266) {
        return kNames[code - 257];
    }
    static char sBuffer[64];
    sal::SPrintf(sBuffer, sizeof sBuffer, "       %8X", code);
    return sBuffer;
}

void LogMemoryData(unsigned) {}

}  // namespace mem
}  // namespace krt
}  // namespace vdl
