// The storage of one behaviour's pieces (its states, their links, the links'
// conditions and the destination evaluators): a few large blocks taken in
// turn instead of a small block each, so that a soldier's AI costs the heap
// one or two blocks. Pieces are never freed on their own: the store runs
// their destructors, the newest first, and frees its blocks when it goes.
// Blocks come from the default memory pool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

namespace vdl {
namespace GR4 {

class CAIBlocks {
public:
    // The first block has room for `firstBlockBytes` of pieces (it is at least
    // kMinBlockBytes); each further one twice the one before, or the piece
    // when it is larger.
    explicit CAIBlocks(size_t firstBlockBytes = 0);
    ~CAIBlocks();
    CAIBlocks(const CAIBlocks&) = delete;
    CAIBlocks& operator=(const CAIBlocks&) = delete;

    static constexpr size_t kMinBlockBytes = 512;

    // A T made in the store; null when no memory could be had.
    template <class T, class... A>
    T* Make(A&&... args) {
        static_assert(alignof(T) <= alignof(std::max_align_t), "the store aligns pieces for the standard types only");
        void* at = Take(sizeof(T), std::is_trivially_destructible<T>::value ? nullptr : &DestroyAll<T>, 1);
        return at != nullptr ? new (at) T(std::forward<A>(args)...) : nullptr;
    }
    // `count` value-initialised Ts side by side; null when no memory could be
    // had or for no count.
    template <class T>
    T* MakeArray(uint32_t count) {
        static_assert(alignof(T) <= alignof(std::max_align_t), "the store aligns pieces for the standard types only");
        if (count == 0) {
            return nullptr;
        }
        void* at = Take(sizeof(T) * count, std::is_trivially_destructible<T>::value ? nullptr : &DestroyAll<T>, count);
        if (at == nullptr) {
            return nullptr;
        }
        T* first = static_cast<T*>(at);
        for (uint32_t i = 0; i < count; ++i) {
            new (first + i) T();
        }
        return first;
    }

    // Bytes of pieces taken, their records and alignment included.
    size_t GetTakenBytes() const { return mTaken; }

private:
    using TDestroy = void (*)(void* first, uint32_t count);
    template <class T>
    static void DestroyAll(void* first, uint32_t count) {
        for (uint32_t i = count; i > 0; --i) {
            static_cast<T*>(first)[i - 1].~T();
        }
    }
    // Room for `size` bytes aligned for any type, with a record that runs
    // `destroy` when the store goes unless it is null.
    void* Take(size_t size, TDestroy destroy, uint32_t count);

    struct TBlock;
    struct TRecord;
    TBlock* mBlock = nullptr;
    TRecord* mLastRecord = nullptr;
    size_t mNextBlockBytes;
    size_t mTaken = 0;
};

// A list of at most a fixed count of values, held in a behaviour's store.
template <class T>
class TAIList {
public:
    // Room for `capacity` values; false when the store has no memory.
    bool Reserve(CAIBlocks& blocks, uint32_t capacity) {
        mData = blocks.MakeArray<T>(capacity);
        mCapacity = mData != nullptr ? capacity : 0;
        mSize = 0;
        return mData != nullptr || capacity == 0;
    }
    // The next value (value-initialised); the caller keeps within the room.
    T& Add() { return mData[mSize++]; }
    bool Full() const { return mSize == mCapacity; }

    T* begin() const { return mData; }
    T* end() const { return mData + mSize; }
    size_t size() const { return mSize; }
    bool empty() const { return mSize == 0; }
    T& operator[](size_t i) const { return mData[i]; }

private:
    T* mData = nullptr;
    uint32_t mSize = 0;
    uint32_t mCapacity = 0;
};

}  // namespace GR4
}  // namespace vdl
