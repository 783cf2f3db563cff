// Interface of a memory pool of the engine memory system. Pools are created by
// AddPool, live for the rest of the process and are used from the main thread.
#pragma once

#include <cstdint>

namespace vdl {
namespace krt {
namespace mem {

class CMemoryPool {
public:
    // `name` is not copied and must outlive the pool.
    explicit CMemoryPool(const char* name) : mName(name), mId(-1) {}
    virtual ~CMemoryPool();
    CMemoryPool(const CMemoryPool&) = delete;
    CMemoryPool& operator=(const CMemoryPool&) = delete;

    // Whether the block was handed out by this pool.
    virtual bool HasOwnership(const void* block) const = 0;
    // Stores the block's user word; what is returned depends on the pool.
    virtual void* SetUserData(void* block, void* data) = 0;
    virtual void* GetUserData(const void* block) const = 0;
    // Null on failure.
    virtual void* Allocate(uint32_t size) = 0;
    // The block's footprint as the pool counts it (usable bytes + GetBlockOverhead()).
    virtual uint32_t GetBlockSize(const void* block) const = 0;
    // Null on failure; the old block then stays valid.
    virtual void* Reallocate(void* block, uint32_t size) = 0;
    virtual void Free(void* block) = 0;
    virtual uint32_t GetAvailableMemory() const = 0;
    virtual uint32_t GetUsedMemory() const = 0;
    virtual uint32_t GetAllocatedBlockCount() const = 0;
    // Bytes of every GetBlockSize that the caller cannot use.
    virtual uint32_t GetBlockOverhead() const = 0;

    const char* GetName() const { return mName; }
    int32_t GetId() const { return mId; }
    // Written by AddPool after construction.
    void SetId(int32_t id) { mId = id; }

protected:
    const char* mName;
    int32_t mId;
};

}  // namespace mem
}  // namespace krt
}  // namespace vdl
