#include "krt/mem/CSystemMemoryPool.h"

#include <cstddef>

#include "krt/dbg/Notify.h"
#include "krt/mem/MemoryQueries.h"
#include "sal/libc/libc.h"

namespace vdl {
namespace krt {
namespace mem {

namespace {

using TSystemBlockHeader = CSystemMemoryPool::TBlockHeader;

static_assert(sizeof(TSystemBlockHeader) == CSystemMemoryPool::HEADER_SIZE,
              "HEADER_SIZE must match the header layout");
static_assert(CSystemMemoryPool::HEADER_SIZE % 16 == 0, "blocks keep 16-byte alignment");
static_assert(alignof(std::max_align_t) <= 16, "the C heap aligns to at most 16 bytes");

inline TSystemBlockHeader* SystemHeaderOf(const void* block) {
    return CSystemMemoryPool::HeaderOf(block);
}

inline void* SystemBlockOf(TSystemBlockHeader* header) {
    return reinterpret_cast<char*>(header) + CSystemMemoryPool::HEADER_SIZE;
}

}  // namespace

CSystemMemoryPool::~CSystemMemoryPool() = default;

void* CSystemMemoryPool::RefuseAllocation(uint32_t size) const {
    if (size > MAX_REQUEST) {
        VDL_NOTIFY(dbg::LIB_KRT, "pool \"%s\": request of %u bytes exceeds the largest block",
                   mName ? mName : "", size);
        return nullptr;
    }
    ReportFreeMemory();
    return nullptr;
}

void* CSystemMemoryPool::Reallocate(void* block, uint32_t size) {
    if (size > MAX_REQUEST) {
        VDL_NOTIFY(dbg::LIB_KRT, "pool \"%s\": request of %u bytes exceeds the largest block",
                   mName ? mName : "", size);
        return nullptr;
    }
    void* userData = GetUserData(block);
    // The heap copies the header along; on failure the old block is untouched.
    auto* header = static_cast<TSystemBlockHeader*>(
        sal::MemoryReallocate(SystemHeaderOf(block), size + HEADER_SIZE));
    if (header == nullptr) {
        ReportFreeMemory();
        return nullptr;
    }
    header->mPoolId = static_cast<uint32_t>(mId);
    header->mSize = size + HEADER_SIZE;
    void* newBlock = SystemBlockOf(header);
    SetUserData(newBlock, userData);
    return newBlock;
}


}  // namespace mem
}  // namespace krt
}  // namespace vdl
