// Network data blocks: a counted block of items of one type with an item
// size and an item count, carried by every engine message. Items lie back to
// back; on the wire their bytes travel unchanged (int 4 bytes, bool 1 byte,
// unsigned char 1 byte, krtNetInt64 8 bytes, little-endian). The block's type
// id tells item types apart within the process and is never sent.
#pragma once

#include <cstdint>

#include "dtl/CRefCount.h"
#include "dtl/CRefPtr.h"
#include "dtl/any_ptr.h"

namespace vdl {

class krtNetData;

namespace krt {

class CNetData : public dtl::CRefCount {
public:
    enum EState : int32_t { eNew = 0, eError = 1, eWriting = 2, eComplete = 3 };

    CNetData(dtl::TTypeId typeId, uint16_t itemSize);
    ~CNetData() override;
    // The data area may lie inside the block.
    CNetData(const CNetData&) = delete;
    CNetData& operator=(const CNetData&) = delete;

    // Prepares itemCount × item size bytes: a data area of exactly that size is
    // kept, any other is replaced; written 0, state eWriting.
    bool BeginWriting(int itemCount);
    // Ensures at least n bytes: false for n ≤ 0; the old bytes are kept only
    // when no new area is needed. State and written count unchanged.
    bool Alloc(int n);
    // Appends n bytes at the written position when they fit; false otherwise.
    bool WriteRaw(const void* bytes, int n);
    void FreeMem();

    // Data areas up to this size lie in the block itself: every received
    // message makes a block, and most carry a few items.
    static constexpr int kInlineBytes = 64;

    int32_t mState;
    dtl::TTypeId mTypeId;
    uint16_t mItemSize;
    int32_t mWritten;
    int32_t mCapacity;
    // mInline, or pool 2; 16-byte aligned either way so that items can be
    // read in place.
    uint8_t* mData;

private:
    alignas(16) uint8_t mInline[kInlineBytes];
};

}  // namespace krt

// Reader/writer of a block against a message buffer.
struct krtNetDataRW {
    // Block → buffer: copies the block's whole capacity to buffer + position
    // and advances the position; state eError when it does not fit before end.
    using TRead = int32_t (*)(const krtNetData& data, uint8_t* buffer, int& position, int end);
    // Buffer → block: only in state eWriting, copies itemCount × item size
    // bytes (when they lie before end and fit the block) and advances the
    // position; eComplete once the block is full. Returns the state.
    using TWrite = int32_t (*)(krtNetData& data, int itemCount, const uint8_t* buffer, int& position, int end);
    TRead mRead;
    TWrite mWrite;
};

// The only reader/writer: raw copies.
extern const krtNetDataRW krtNetDataRW_Raw;

class krtNetData {
public:
    krtNetData() = default;
    krtNetData(krt::CNetData* data) : mData(data) {}
    // A new block: state 0, nothing written, capacity 0, no data area.
    krtNetData(dtl::TTypeId typeId, uint16_t itemSize);

    bool IsOk() const { return static_cast<bool>(mData); }
    // eError (1) for an empty handle.
    int32_t State() const { return mData ? mData->mState : int32_t(krt::CNetData::eError); }
    dtl::TTypeId TypeId() const { return mData ? mData->mTypeId : nullptr; }
    uint16_t TypeSize() const { return mData ? mData->mItemSize : 0; }
    int32_t DataSize() const { return mData ? mData->mCapacity : 0; }
    int32_t ItemsCount() const {
        return mData && mData->mItemSize != 0 ? mData->mCapacity / int32_t(mData->mItemSize) : 0;
    }
    uint8_t* DataPtr() { return mData ? mData->mData : nullptr; }
    const uint8_t* DataPtr() const { return mData ? mData->mData : nullptr; }

    bool BeginWriting(int itemCount) { return mData && mData->BeginWriting(itemCount); }
    bool Alloc(int n) { return mData && mData->Alloc(n); }
    bool WriteRaw(const void* bytes, int n) { return mData && mData->WriteRaw(bytes, n); }

    // Whether the block holds items of type T (its type id is T's).
    template <class T>
    bool Holds() const {
        return mData && mData->mTypeId == dtl::TypeId<T>() && mData->mItemSize == sizeof(T);
    }

    krt::CNetData* Get() const { return mData.Get(); }
    bool operator==(const krtNetData& other) const { return mData == other.mData; }
    bool operator!=(const krtNetData& other) const { return mData != other.mData; }

private:
    dtl::CRefPtr<krt::CNetData> mData;
};

// The empty handle that senders pass for messages without data.
extern const krtNetData krtNetDataEmpty;

// A block of `count` items of type T copied from `items` (null leaves them zero).
template <class T>
krtNetData krtNetMakeData(const T* items, int count) {
    krtNetData data(dtl::TypeId<T>(), static_cast<uint16_t>(sizeof(T)));
    if (data.BeginWriting(count) && items != nullptr && count > 0) {
        data.WriteRaw(items, count * int(sizeof(T)));
    }
    return data;
}

}  // namespace vdl
