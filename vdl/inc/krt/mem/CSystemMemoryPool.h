// Pool over the C heap. Every block is preceded by a header of HEADER_SIZE
// bytes (magic, owning pool id, full block size, user word), a multiple of 16
// so blocks keep the heap's 16-byte alignment.
#pragma once

#include <cstddef>
#include <cstdint>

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

    static constexpr uint32_t BLOCK_MAGIC = 0xFF1234FFu;
    // Four 32-bit words and one pointer, rounded up to 16.
    static constexpr uint32_t HEADER_SIZE =
        static_cast<uint32_t>((4 * sizeof(uint32_t) + sizeof(void*) + 15) & ~std::size_t{15});
    // Largest request: the block size (request + header) must fit 32 bits.
    static constexpr uint32_t MAX_REQUEST = 0xFFFFFFFFu - HEADER_SIZE;

    explicit CSystemMemoryPool(const char* name) : CMemoryPool(name), mBlockCount(0) {}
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
        TBlockHeader* header = size <= MAX_REQUEST
                                   ? static_cast<TBlockHeader*>(sal::MemoryAllocate(size + HEADER_SIZE))
                                   : nullptr;
        if (header == nullptr) {
            return nullptr;
        }
        ++mBlockCount;
        header->mMagic = BLOCK_MAGIC;
        header->mPoolId = static_cast<uint32_t>(mId);
        header->mSize = size + HEADER_SIZE;
        header->mReserved = 0;
        header->mUserData = nullptr;
        return reinterpret_cast<char*>(header) + HEADER_SIZE;
    }
    // Requested size + HEADER_SIZE.
    uint32_t GetBlockSize(const void* block) const override { return HeaderOf(block)->mSize; }
    // On failure the old block is unchanged, user word included.
    void* Reallocate(void* block, uint32_t size) override;
    void Free(void* block) override {
        TBlockHeader* header = HeaderOf(block);
        header->mUserData = nullptr;
        --mBlockCount;
        sal::MemoryFree(header);
    }
    uint32_t GetAvailableMemory() const override { return 0; }
    uint32_t GetUsedMemory() const override { return 0; }
    uint32_t GetAllocatedBlockCount() const override { return mBlockCount; }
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

    uint32_t mBlockCount;
};

}  // namespace mem
}  // namespace krt
}  // namespace vdl
