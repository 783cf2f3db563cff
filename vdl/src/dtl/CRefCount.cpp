#include "dtl/CRefCount.h"

#include <cstring>

#include "krt/dbg/Notify.h"
#include "krt/mem/Mem.h"

namespace vdl {
namespace dtl {

CRefCount::~CRefCount() = default;

void CRefCount::DeleteMe() { delete this; }

void CRefCount::ReleaseLast() const {
    if (mRefCount == 0) {
        VDL_NOTIFY(krt::dbg::LIB_DTL, "Release of an object that holds no reference");
        return;
    }
    if (--mRefCount == 0) const_cast<CRefCount*>(this)->DeleteMe();
}

void* CRefCount::operator new(std::size_t size) noexcept {
    if (size > UINT32_MAX) return nullptr;
    return krt::mem::Alloc(static_cast<uint32_t>(size), krt::mem::POOL_DEFAULT);
}

void CRefCount::operator delete(void* block) noexcept { krt::mem::Free(block); }

// The block holds the object at the first line boundary past one word, and
// the block's own address in the word before the object.
void* CRefCount::AllocateOnLine(std::size_t size) noexcept {
    constexpr std::size_t kSlack = kLineSize + sizeof(void*);
    if (size > UINT32_MAX - kSlack) return nullptr;
    void* block = krt::mem::Alloc(static_cast<uint32_t>(size + kSlack), krt::mem::POOL_DEFAULT);
    if (block == nullptr) return nullptr;
    const uintptr_t at = (reinterpret_cast<uintptr_t>(block) + sizeof(void*) + kLineSize - 1) & ~(kLineSize - 1);
    std::memcpy(reinterpret_cast<void*>(at - sizeof(void*)), &block, sizeof(void*));
    return reinterpret_cast<void*>(at);
}

void CRefCount::FreeOnLine(void* object) noexcept {
    if (object == nullptr) return;
    void* block;
    std::memcpy(&block, static_cast<char*>(object) - sizeof(void*), sizeof(void*));
    krt::mem::Free(block);
}

}  // namespace dtl
}  // namespace vdl
