// The memory hooks as the online SDK supplies them. They keep no state and
// add no locking: an allocator behind the SDK group must be thread-safe.
#include "TavvySDK/tavvysock/tavvymem.h"

#include <cstdlib>

#include "QXStdC/ICoreAllocator.h"

namespace {
constexpr const char* kSdkBlockLabel = "VexorSDK TestApps";
}

void* TavvyMemAlloc(int32_t size, int32_t /*moduleTag*/, int32_t group, void* groupData) {
    if (size < 0)
        return nullptr;
    if (group == TAVVY_MEMGROUP_SDK) {
        auto* allocator = static_cast<QX::Allocator::ICoreAllocator*>(groupData);
        return allocator->Alloc(static_cast<uint32_t>(size), kSdkBlockLabel, 1);
    }
    return std::malloc(static_cast<size_t>(size));
}

void TavvyMemFree(void* block, int32_t /*moduleTag*/, int32_t group, void* groupData) {
    if (group == TAVVY_MEMGROUP_SDK) {
        static_cast<QX::Allocator::ICoreAllocator*>(groupData)->Free(block, 0);
        return;
    }
    std::free(block);
}
