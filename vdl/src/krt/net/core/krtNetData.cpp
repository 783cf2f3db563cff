/*
 * Supplies network ids and the typed data blocks that messages carry. A block gets its exact size
 * from BeginWriting, is filled by the raw writer or WriteRaw, and is copied out whole by the raw
 * reader. mState records the progress, and the raw writer calls a block complete when mWritten
 * reaches mCapacity. Ids come either from a counter seeded by the clock or from the system's
 * random source, and both skip the invalid value.
 */
#include "krt/net/krtNetData.h"

#include <sys/random.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "krt/mem/Mem.h"
#include "krt/net/krtNetInt64.h"
#include "krt/time/Clock.h"

namespace vdl {

const krtNetInt64 krtNetUnicIdInvalid;
const krtNetInt64 krtNetConnectionIdInvalid;
const krtNetInt64 krtNetServiceIdInvalid;
const krtNetInt64 krtNetTimeOutIdInvalid;
const krtNetData krtNetDataEmpty;

// The value is printed as unsigned, so -1 gives 0xffffffffffffffff: 18 characters, or 19 bytes
// with the terminator. A smaller buffer gets a cut but terminated text.
char* krtNetInt64::ToStr(char* buffer, int size) const {
    if (buffer != nullptr && size > 0) {
        std::snprintf(buffer, static_cast<size_t>(size), "0x%llx",
                      static_cast<unsigned long long>(static_cast<uint64_t>(Get())));
    }
    return buffer;
}

// Seeding from the clock makes a restarted process begin at a different point instead of repeating
// its first ids. The values are consecutive and so predictable; use krtNetCreateRandomId where
// that matters.
krtNetInt64 krtNetCreateUnicId() {
    static bool sSeeded = false;
    static krtNetInt64 sCounter;
    if (!sSeeded) {
        sCounter.Set(krt::time::GetUnivelsalTime());
        sSeeded = true;
    }
    ++sCounter;
    if (sCounter == krtNetUnicIdInvalid) {
        ++sCounter;
    }
    return sCounter;
}

krtNetInt64 krtNetCreateRandomId() {
    for (;;) {
        uint64_t value = 0;
        uint8_t* bytes = reinterpret_cast<uint8_t*>(&value);
        size_t filled = 0;
        while (filled < sizeof value) {
            // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the
            // loop continues from what is already filled.
            const ssize_t count = getrandom(bytes + filled, sizeof value - filled, 0);
            if (count > 0) {
                filled += static_cast<size_t>(count);
            } else if (count < 0 && errno != EINTR) {
                // No generator: the id stays unguessable only as far as the
                // clock is; never reached on the kernels the engine runs on.
                value ^= krt::time::GetCurrentTick() * 0x9E3779B97F4A7C15ull;
                filled = sizeof value;
            }
        }
        const krtNetInt64 id(static_cast<int64_t>(value));
        if (id != krtNetUnicIdInvalid) return id;
    }
}

// Two functions: the first copies a block into a message buffer, the second fills a block from
// one. Bytes are copied as they lie in memory, without any change of byte order. Both move
// position only after a successful copy.
const krtNetDataRW krtNetDataRW_Raw = {
    [](const krtNetData& data, uint8_t* buffer, int& position, int end) -> int32_t {
        krt::CNetData* block = data.Get();
        if (block == nullptr) {
            return krt::CNetData::eError;
        }
        if (position < 0 || int64_t(position) + block->mCapacity > end) {
            block->mState = krt::CNetData::eError;
            return block->mState;
        }
        if (block->mCapacity > 0) {
            std::memcpy(buffer + position, block->mData, static_cast<size_t>(block->mCapacity));
        }
        position += block->mCapacity;
        block->mState = krt::CNetData::eComplete;
        return block->mState;
    },
    [](krtNetData& data, int itemCount, const uint8_t* buffer, int& position, int end) -> int32_t {
        krt::CNetData* block = data.Get();
        if (block == nullptr) {
            return krt::CNetData::eError;
        }
        // Only a block prepared by BeginWriting takes data; a complete or new one reports its
        // state unchanged.
        if (block->mState != krt::CNetData::eWriting) {
            return block->mState;
        }
        // Three items of 4 bytes need 12 bytes both in the source and in the block's remaining
        // room. If either is short, nothing is copied and the state stays eWriting, which callers
        // waiting for eComplete treat as failure.
        const int64_t bytes = int64_t(itemCount) * block->mItemSize;
        if (itemCount < 0 || position < 0 || int64_t(position) + bytes > end ||
            int64_t(block->mWritten) + bytes > block->mCapacity) {
            return block->mState;
        }
        if (bytes > 0) {
            std::memcpy(block->mData + block->mWritten, buffer + position, static_cast<size_t>(bytes));
        }
        position += static_cast<int>(bytes);
        block->mWritten += static_cast<int32_t>(bytes);
        block->mState = block->mWritten == block->mCapacity ? krt::CNetData::eComplete : krt::CNetData::eWriting;
        return block->mState;
    }};

krtNetData::krtNetData(dtl::TTypeId typeId, uint16_t itemSize) : mData(new krt::CNetData(typeId, itemSize)) {}

namespace krt {

CNetData::CNetData(dtl::TTypeId typeId, uint16_t itemSize)
    : mState(eNew), mTypeId(typeId), mItemSize(itemSize), mWritten(0), mCapacity(0), mData(nullptr) {}

CNetData::~CNetData() { FreeMem(); }

void CNetData::FreeMem() {
    // mInline is part of the object itself and must not reach the allocator.
    if (mData != mInline) mem::Free(mData);
    mData = nullptr;
    mCapacity = 0;
}

// Sets the capacity to exactly the bytes announced, since completion is judged by equality. Memory
// of the same size is reused. Zero items give a block with no memory and still succeed.
bool CNetData::BeginWriting(int itemCount) {
    const int64_t bytes = int64_t(itemCount) * mItemSize;
    if (itemCount < 0 || bytes > INT32_MAX) {
        return false;
    }
    if (mData == nullptr || mCapacity != bytes) {
        FreeMem();
        if (bytes > 0 && bytes <= kInlineBytes) {
            mData = mInline;
        } else if (bytes > 0) {
            mData = static_cast<uint8_t*>(mem::Alloc(static_cast<uint32_t>(bytes), mem::POOL_DEFAULT));
            if (mData == nullptr) {
                mState = eError;
                return false;
            }
        }
        mCapacity = static_cast<int32_t>(bytes);
    }
    mWritten = 0;
    mState = eWriting;
    return true;
}

// Grows the block to at least n bytes without carrying the old contents over. The new memory is
// obtained before the old is freed, so a failure leaves the block as it was.
bool CNetData::Alloc(int n) {
    if (n <= 0) {
        return false;
    }
    if (mCapacity >= n) {
        return true;
    }
    uint8_t* block = static_cast<uint8_t*>(mem::Alloc(static_cast<uint32_t>(n), mem::POOL_DEFAULT));
    if (block == nullptr) {
        return false;
    }
    FreeMem();
    mData = block;
    mCapacity = n;
    return true;
}

// Appends at mWritten and refuses what would pass the capacity, leaving the block untouched. It
// doesn't move mState.
bool CNetData::WriteRaw(const void* bytes, int n) {
    if (n < 0 || int64_t(mWritten) + n > mCapacity || (n > 0 && bytes == nullptr)) {
        return false;
    }
    if (n > 0) {
        std::memcpy(mData + mWritten, bytes, static_cast<size_t>(n));
    }
    mWritten += n;
    return true;
}

}  // namespace krt
}  // namespace vdl
