// Base of reference-counted engine objects. Objects are created with `new`,
// which takes their memory from krt::mem (pool id 2); when the last counted
// reference goes, DeleteMe disposes of the object. Pooled kinds override
// DeleteMe to return the object to their pool (placement new stays available).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vdl {
namespace dtl {

class CRefCount {
public:
    CRefCount() : mRefCount(0) {}
    // A copy is a new object: it starts with no references.
    CRefCount(const CRefCount&) : mRefCount(0) {}
    CRefCount& operator=(const CRefCount&) { return *this; }
    virtual ~CRefCount();

    // Default: runs the destructor and frees the memory with krt::mem::Free.
    virtual void DeleteMe();

    void AddRef() const { ++mRefCount; }
    // Drops one reference; DeleteMe runs when none is left. Releasing an object
    // with no reference is reported and ignored. Inline for the common case of
    // references left: handles are copied and dropped on every hot path.
    void Release() const {
        if (mRefCount > 1) {
            --mRefCount;
            return;
        }
        ReleaseLast();
    }
    uint32_t GetRefCount() const { return mRefCount; }

    // Null (and no construction) when no memory could be had.
    static void* operator new(std::size_t size) noexcept;
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void* block) noexcept;
    static void operator delete(void*, void*) noexcept {}

    // For kinds whose objects many owners read on every tick: the object
    // starts a cache line, so what its layout puts first shares one line
    // with the vtable pointer. A kind opts in with its own operator new and
    // delete calling these. Null when no memory could be had; null is ignored.
    static constexpr std::size_t kLineSize = 64;
    static void* AllocateOnLine(std::size_t size) noexcept;
    static void FreeOnLine(void* object) noexcept;

protected:
    mutable uint32_t mRefCount;

private:
    // The last reference (or none, which is reported).
    void ReleaseLast() const;
};

}  // namespace dtl
}  // namespace vdl
