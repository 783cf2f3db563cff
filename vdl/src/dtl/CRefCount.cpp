#include "dtl/CRefCount.h"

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

}  // namespace dtl
}  // namespace vdl
