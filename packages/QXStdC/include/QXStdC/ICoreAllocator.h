// Allocator interface of the publisher libraries. Implementations own the
// blocks they hand out; Free may be given the block's size or 0.
#pragma once

#include <cstdint>

namespace QX {
namespace Allocator {

class ICoreAllocator {
public:
    // Labels a debug allocation; pointers are borrowed for the call only.
    struct DebugParams {
        const char* mName;
        const char* mFile;
        int32_t mLine;
    };

    // Bit 0 of the flags is the only one with a meaning: a lasting (non-temporary) block.
    enum : uint32_t { MEM_TEMP = 0, MEM_PERM = 1 };

    virtual ~ICoreAllocator() = default;

    // Returns at least `size` bytes, or null.
    virtual void* Alloc(uint32_t size, const char* name, uint32_t flags) = 0;
    // As above, with (address + alignmentOffset) a multiple of `align`.
    virtual void* Alloc(uint32_t size, const char* name, uint32_t flags, uint32_t align,
                        uint32_t alignmentOffset = 0) = 0;
    // Releases a block from this allocator; size may be 0; null is ignored.
    virtual void Free(void* block, uint32_t size = 0) = 0;

    virtual void* AllocDebug(uint32_t size, const DebugParams debugParams, uint32_t flags) {
        return Alloc(size, debugParams.mName, flags);
    }
    virtual void* AllocDebug(uint32_t size, const DebugParams debugParams, uint32_t flags,
                             uint32_t align, uint32_t alignmentOffset = 0) {
        return Alloc(size, debugParams.mName, flags, align, alignmentOffset);
    }
};

}  // namespace Allocator
}  // namespace QX
