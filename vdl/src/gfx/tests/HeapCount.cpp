/*
 * Replaces the global operator new and delete with malloc and free versions that bump one atomic
 * counter, and adds the engine's own counts when asked. Frees are not counted, so the counter
 * tells how many allocations were made, not how many are live.
 */
#include "HeapCount.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "krt/mem/Mem.h"

namespace {

// Constant-initialized, so it is ready for allocations made by other static initializers.
std::atomic<long> gHeapAllocations{0};

}  // namespace

namespace gfxtest {

long HeapAllocations() {
    const vdl::krt::mem::TMemoryStatistics& engine = vdl::krt::mem::GetMemoryStatistics(vdl::krt::mem::GLOBAL_STATS);
    return gHeapAllocations.load() + long(engine.mAllocCount) + long(engine.mReallocCount);
}

}  // namespace gfxtest

// Counts every heap allocation of the process.
void* operator new(std::size_t size) {
    ++gHeapAllocations;
    // malloc(0) may return null, which would look like exhaustion, so one byte is requested.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    ++gHeapAllocations;
    return std::malloc(size == 0 ? 1 : size);
}
// Forwards to the scalar form, which does the counting, so an array counts once.
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return ::operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
