// Drives the general heap with operation sequences decoded from the input:
// each operation is 4 bytes (op, slot, size low, size high). Blocks are filled
// with their slot number (only the bytes an operation adds) and checked before
// they are released; at most 8 memory-mapped sizes per input. The heap's
// lists are checked every 16 operations; the chunk-by-chunk walk runs every
// 256 operations and at the end, so that an input costs little and the
// bounded CI run covers thousands.
#include "Heapster/GeneralAllocator.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {
constexpr size_t kFuzzSlots = 32;
constexpr size_t kFuzzMaxOps = 4096;
constexpr size_t kFuzzPatternSize = 4096;
constexpr size_t kFuzzMaxLarge = 8;

struct FuzzSlot {
    unsigned char* p;
    size_t size;
};

// True when the `size` bytes at `p` all equal `v`; compared a page at a time
// against a filled pattern rather than byte by byte.
bool FuzzAllEqual(const unsigned char* p, size_t size, unsigned char v) {
    static unsigned char pattern[kFuzzPatternSize];
    static int patternValue = -1;
    if (patternValue != v) {
        memset(pattern, v, sizeof pattern);
        patternValue = v;
    }
    for (size_t done = 0; done < size; done += kFuzzPatternSize) {
        const size_t n = size - done < kFuzzPatternSize ? size - done : kFuzzPatternSize;
        if (memcmp(p + done, pattern, n) != 0) return false;
    }
    return true;
}

void FuzzCheck(const FuzzSlot& s, unsigned char v) {
    if (!FuzzAllEqual(s.p, s.size, v)) abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first core is a static block whose pages stay mapped between
    // inputs; growth beyond it takes system core as usual.
    alignas(64) static unsigned char firstCore[128 * 1024];
    QX::Allocator::GeneralAllocator heap(firstCore, sizeof firstCore, false);
    // Sizes, core and mapping threshold a quarter of the defaults: the same
    // paths (bins, core growth, mapped blocks) for a quarter of the bytes.
    heap.SetOption(QX::Allocator::GeneralAllocator::kOptionCoreSize, 64 * 1024);
    heap.SetOption(QX::Allocator::GeneralAllocator::kOptionMapThreshold, 32 * 1024);
    FuzzSlot slots[kFuzzSlots] = {};
    size_t ops = 0;
    // Memory-mapped blocks cost page faults on every byte written: a few per
    // input cover their paths.
    size_t largeLeft = kFuzzMaxLarge;
    for (size_t i = 0; i + 4 <= size && ops < kFuzzMaxOps; i += 4, ++ops) {
        const uint8_t op = data[i];
        const size_t k = data[i + 1] % kFuzzSlots;
        size_t n = static_cast<size_t>(data[i + 2]) | (static_cast<size_t>(data[i + 3]) << 8);
        if ((op & 0x80) && largeLeft > 0) {
            n <<= 1;  // up to 128 KiB: memory-mapped blocks
            --largeLeft;
        } else {
            n >>= 2;  // up to 16 KiB
        }
        FuzzSlot& s = slots[k];
        const int flags = (op & 0x40) ? QX::Allocator::GeneralAllocator::kAllocFlagHigh : 0;
        const unsigned char fill = static_cast<unsigned char>(k + 1);
        // Bytes of s from here on that hold no fill yet.
        size_t fillFrom = 0;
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
                    // The bytes a shrink drops are checked here, the kept ones after the move.
                    if (n < s.size && !FuzzAllEqual(s.p + n, s.size - n, fill)) abort();
                    void* p = heap.Realloc(s.p, n, flags);
                    if (p) {
                        s.p = static_cast<unsigned char*>(p);
                        const size_t kept = n < s.size ? n : s.size;
                        if (!FuzzAllEqual(s.p, kept, fill)) abort();
                        s.size = n;
                        fillFrom = kept;
                    } else {
                        fillFrom = s.size;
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
                if (s.p) {
                    FuzzCheck(s, fill);
                    heap.Free(s.p);
                }
                void* p = heap.Calloc(n % 64, n / 64 + 1, flags);
                s = {static_cast<unsigned char*>(p), p ? (n % 64) * (n / 64 + 1) : 0};
                if (s.p && !FuzzAllEqual(s.p, s.size, 0)) abort();
                break;
            }
        }
        if (s.p && fillFrom < s.size) memset(s.p + fillFrom, fill, s.size - fillFrom);
        if ((ops & 15) == 0) {
            const auto level = (ops & 255) == 0 ? QX::Allocator::GeneralAllocator::kValidateFull
                                                : QX::Allocator::GeneralAllocator::kValidateDetail;
            if (!heap.ValidateHeap(level)) abort();
        }
    }
    if (!heap.ValidateHeap(QX::Allocator::GeneralAllocator::kValidateFull)) abort();
    for (FuzzSlot& s : slots) {
        if (s.p) {
            FuzzCheck(s, static_cast<unsigned char>(&s - slots + 1));
            heap.Free(s.p);
        }
    }
    if (!heap.ValidateHeap(QX::Allocator::GeneralAllocator::kValidateFull)) abort();
    return 0;
}
