// Drives the general heap with operation sequences decoded from the input:
// each operation is 4 bytes (op, slot, size low, size high). Blocks are filled
// with their slot number and checked before they are released; the heap is
// validated in full every 16 operations and at the end.
#include "Heapster/GeneralAllocator.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {
constexpr size_t kFuzzSlots = 32;
constexpr size_t kFuzzMaxOps = 4096;

struct FuzzSlot {
    unsigned char* p;
    size_t size;
};

void FuzzCheck(const FuzzSlot& s, unsigned char v) {
    for (size_t i = 0; i < s.size; ++i)
        if (s.p[i] != v) abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QX::Allocator::GeneralAllocator heap;
    heap.SetOption(QX::Allocator::GeneralAllocator::kOptionCoreSize, 256 * 1024);
    FuzzSlot slots[kFuzzSlots] = {};
    size_t ops = 0;
    for (size_t i = 0; i + 4 <= size && ops < kFuzzMaxOps; i += 4, ++ops) {
        const uint8_t op = data[i];
        const size_t k = data[i + 1] % kFuzzSlots;
        size_t n = static_cast<size_t>(data[i + 2]) | (static_cast<size_t>(data[i + 3]) << 8);
        if (op & 0x80) n <<= 3;  // up to 512 KiB: memory-mapped blocks
        FuzzSlot& s = slots[k];
        const int flags = (op & 0x40) ? QX::Allocator::GeneralAllocator::kAllocFlagHigh : 0;
        const unsigned char fill = static_cast<unsigned char>(k + 1);
        switch (op % 5) {
            case 0:
            case 1: {
                if (s.p) {
                    FuzzCheck(s, fill);
                    heap.Free(s.p);
                }
                void* p = (op % 5 == 0) ? heap.Malloc(n, flags)
                                        : heap.MallocAligned(n, size_t(16) << (op % 8), 16 * (op % 3), flags);
                s = {static_cast<unsigned char*>(p), p ? n : 0};
                break;
            }
            case 2:
                if (s.p) {
                    FuzzCheck(s, fill);
                    void* p = heap.Realloc(s.p, n, flags);
                    if (p) {
                        s.p = static_cast<unsigned char*>(p);
                        if (n < s.size) s.size = n;
                        FuzzCheck(s, fill);
                        s.size = n;
                    }
                }
                break;
            case 3:
                if (s.p) {
                    FuzzCheck(s, fill);
                    heap.Free(s.p);
                    s = {};
                }
                break;
            default: {
                if (s.p) heap.Free(s.p);
                void* p = heap.Calloc(n % 64, n / 64 + 1, flags);
                s = {static_cast<unsigned char*>(p), p ? (n % 64) * (n / 64 + 1) : 0};
                for (size_t j = 0; j < s.size; ++j)
                    if (s.p[j] != 0) abort();
                break;
            }
        }
        if (s.p) memset(s.p, fill, s.size);
        if ((ops & 15) == 0 && !heap.ValidateHeap(QX::Allocator::GeneralAllocator::kValidateFull)) abort();
    }
    if (!heap.ValidateHeap(QX::Allocator::GeneralAllocator::kValidateFull)) abort();
    for (FuzzSlot& s : slots)
        if (s.p) heap.Free(s.p);
    if (!heap.ValidateHeap(QX::Allocator::GeneralAllocator::kValidateFull)) abort();
    return 0;
}
