// Definitions of the visual factories' members, shared by the visual kinds
// that instantiate them (one explicit instantiation per kind, in its source).
#pragma once

#include <new>

#include "dtl/lazyPool.h"
#include "gfx/CVisualStd.h"
#include "res/CResLock.h"
#include "res/CResRef.h"

namespace vdl {
namespace gfx {

namespace visual_factory {

constexpr uint32_t kVisualPoolPageSize = 16384;
constexpr int kVisualPoolMemory = 2;

}  // namespace visual_factory

template <class T>
CVisual* CVisualFactory<T>::visual_create(const res::CResRef& desc, const CVisual::TName& type, CManager* manager) {
    // The name's text lives as long as the factory keeps the name.
    if (mPool == nullptr) mPoolName = type;
    T* slot = dtl::LazyPoolAlloc(mPool, visual_factory::kVisualPoolPageSize, mPoolName.GetText(),
                                 visual_factory::kVisualPoolMemory);
    if (slot == nullptr) return nullptr;
    T* visual = new (slot) T();
    if (visual->Parse(res::CResLock(desc), manager)) return visual;
    visual->~T();
    dtl::LazyPoolFree(mPool, visual);
    return nullptr;
}

template <class T>
void CVisualFactory<T>::visual_delete(CVisual* visual) {
    if (mPool == nullptr) return;
    T* object = static_cast<T*>(visual);
    if (object != nullptr) object->~T();
    dtl::LazyPoolFree(mPool, object);
}

}  // namespace gfx
}  // namespace vdl
