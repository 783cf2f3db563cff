// Pool over the C heap. Every block is preceded by a header of HEADER_SIZE
// bytes (magic, owning pool id, full block size, user word), a multiple of 16
// so blocks keep the heap's 16-byte alignment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "krt/mem/CMemoryPool.h"
#include "sal/libc/libc.h"

namespace vdl {
namespace krt {
namespace mem {

class CSystemMemoryPool final : public CMemoryPool {
public:
    // Precedes every block. mSize is the full block size (request + header).
    struct alignas(16) TBlockHeader {
        uint32_t mMagic;
        uint32_t mPoolId;
        uint32_t mSize;
        uint32_t mReserved;
        void* mUserData;
    };
    static_assert(offsetof(TBlockHeader, mPoolId) == 4 && offsetof(TBlockHeader, mReserved) == 12,
                  "the field pairs (magic, pool id) and (size, reserved) are 8-byte words");

    static constexpr uint32_t BLOCK_MAGIC = 0xFF1234FFu;
    // Four 32-bit words and one pointer, rounded up to 16.
    static constexpr uint32_t HEADER_SIZE =
        static_cast<uint32_t>((4 * sizeof(uint32_t) + sizeof(void*) + 15) & ~std::size_t{15});
    // Largest request: the block size (request + header) must fit 32 bits.
    static constexpr uint32_t MAX_REQUEST = 0xFFFFFFFFu - HEADER_SIZE;

    explicit CSystemMemoryPool(const char* name) : CMemoryPool(name) {}
    ~CSystemMemoryPool() override;

    // True when the header holds the magic and this pool's id. Reads the
    // HEADER_SIZE bytes before `block`, which must be readable.
    bool HasOwnership(const void* block) const override {
        if (block == nullptr) {
            return false;
        }
        const TBlockHeader* header = HeaderOf(block);
        return header->mMagic == BLOCK_MAGIC && header->mPoolId == static_cast<uint32_t>(mId);
    }
    // Returns `data`.
    void* SetUserData(void* block, void* data) override {
        HeaderOf(block)->mUserData = data;
        return data;
    }
    void* GetUserData(const void* block) const override { return HeaderOf(block)->mUserData; }
    // Null (with a report) for requests above MAX_REQUEST; null when the heap refuses.
    void* Allocate(uint32_t size) override {
        void* block = TryAllocate(size);
        return block != nullptr ? block : RefuseAllocation(size);
    }
    // Allocate without the report: null for requests above MAX_REQUEST or
    // when the heap refuses.
    void* TryAllocate(uint32_t size) {
        void* block = TryAllocateBooked(size);
        if (block != nullptr) {
            ++mBlockCount;
        }
        return block;
    }
    // Allocate for the keeper of the linked count, which books the block
    // there itself: this pool's own count is left alone.
    void* AllocateBooked(uint32_t size) {
        void* block = TryAllocateBooked(size);
        return block != nullptr ? block : RefuseAllocation(size);
    }
    void* TryAllocateBooked(uint32_t size) {
        void* raw = size <= MAX_REQUEST ? sal::MemoryAllocate(size + HEADER_SIZE) : nullptr;
        return raw != nullptr ? WriteHeader(raw, size + HEADER_SIZE, TagWord()) : nullptr;
    }
    // Makes `raw`, blockSize bytes (request + HEADER_SIZE) from the system
    // allocator, a block of this pool: counts it and writes its header.
    void* Adopt(void* raw, uint32_t blockSize) {
        ++mBlockCount;
        return WriteHeader(raw, blockSize, TagWord());
    }
    // Writes the header of a block of the system pool whose TagWord is
    // `tagWord` into `raw` (blockSize bytes, request + HEADER_SIZE) and
    // returns the block; counts nothing.
    // The header goes out as 8-byte words, one store each: the C heap reads
    // the word at offset 8 whole when the block is freed, and a read that
    // spans two smaller stores (or part of a wider one) waits for them to
    // reach the cache instead of being forwarded.
    static void* WriteHeader(void* raw, uint32_t blockSize, uint64_t tagWord) {
        auto* header = static_cast<TBlockHeader*>(raw);
        const uint64_t sizeWord = PairWord(blockSize, 0);
        std::memcpy(&header->mSize, &sizeWord, sizeof sizeWord);
        header->mUserData = nullptr;
        KeepStoresApart(header);
        std::memcpy(&header->mMagic, &tagWord, sizeof tagWord);
        return reinterpret_cast<char*>(header) + HEADER_SIZE;
    }
    // Stops the compiler from merging the header's word stores on either side
    // into one wider store.
    static void KeepStoresApart(TBlockHeader*& header) {
#if defined(__GNUC__)
        __asm__("" : "+r"(header));
#else
        (void)header;
#endif
    }
    // The header's first word: the magic and this pool's id.
    uint64_t TagWord() const { return PairWord(BLOCK_MAGIC, static_cast<uint32_t>(mId)); }
    // The two 32-bit fields `first`, `second` as they lie in one 8-byte word.
    static constexpr uint64_t PairWord(uint32_t first, uint32_t second) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        return (uint64_t{first} << 32) | second;
#else
        return (uint64_t{second} << 32) | first;
#endif
    }
    // The fields of a word made by PairWord.
    static constexpr uint32_t FirstOf(uint64_t word) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        return static_cast<uint32_t>(word >> 32);
#else
        return static_cast<uint32_t>(word);
#endif
    }
    static constexpr uint32_t SecondOf(uint64_t word) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        return static_cast<uint32_t>(word);
#else
        return static_cast<uint32_t>(word >> 32);
#endif
    }
    // Requested size + HEADER_SIZE.
    uint32_t GetBlockSize(const void* block) const override { return HeaderOf(block)->mSize; }
    // On failure the old block is unchanged, user word included.
    void* Reallocate(void* block, uint32_t size) override;
    void Free(void* block) override {
        --mBlockCount;
        Release(block);
    }
    // Free for the keeper of the linked count, which books the free there
    // itself; the block may belong to any system pool.
    static void Release(void* block) { sal::MemoryFree(HeaderOf(block)); }
    uint32_t GetAvailableMemory() const override { return 0; }
    uint32_t GetUsedMemory() const override { return 0; }
    // The blocks counted by this pool's own calls, plus what the linked count
    // moved while it was linked (modulo 2^32).
    uint32_t GetAllocatedBlockCount() const override {
        return mBlockCount + (mLinkedCount != nullptr ? *mLinkedCount - mLinkedBase : 0u);
    }
    // Links a block count that its keeper moves for this pool's blocks
    // (allocated through AllocateBooked, freed through Release): from now on
    // its moves are this pool's, so the keeper counts each block once.
    // `count` must outlive the link.
    void LinkBlockCount(const uint32_t* count) {
        UnlinkBlockCount();
        mLinkedCount = count;
        mLinkedBase = *count;
    }
    // Takes over what the linked count moved and ends the link.
    void UnlinkBlockCount() {
        if (mLinkedCount != nullptr) {
            mBlockCount += *mLinkedCount - mLinkedBase;
            mLinkedCount = nullptr;
        }
    }
    uint32_t GetBlockOverhead() const override { return HEADER_SIZE; }

    // The header before a block of any system pool; the HEADER_SIZE bytes
    // before `block` must be readable.
    static TBlockHeader* HeaderOf(const void* block) {
        return reinterpret_cast<TBlockHeader*>(const_cast<char*>(static_cast<const char*>(block)) -
                                               HEADER_SIZE);
    }

private:
    // The failure path of Allocate: reports an oversized request, or tells the
    // platform that the heap refused; returns null.
    void* RefuseAllocation(uint32_t size) const;

    uint32_t mBlockCount = 0;
    uint32_t mLinkedBase = 0;
    const uint32_t* mLinkedCount = nullptr;
};

}  // namespace mem
}  // namespace krt
}  // namespace vdl
