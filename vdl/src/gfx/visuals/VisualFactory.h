// Definitions of the visual factories' members, shared by the visual kinds
// that instantiate them (one explicit instantiation per kind, in its source).
#pragma once

#include <new>

#include "dtl/objectPool.h"
#include "gfx/CVisualStd.h"
#include "krt/mem/Mem.h"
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
    if (mPool == nullptr) {
        void* block = krt::mem::Alloc(sizeof(dtl::objectPool<T>), visual_factory::kVisualPoolMemory);
        if (block == nullptr) return nullptr;
        mPool = new (block) dtl::objectPool<T>();
        // The name's text lives as long as the factory keeps the name.
        mPoolName = type;
        if (!mPool->Init(visual_factory::kVisualPoolPageSize, mPoolName.GetText(), 0)) {
            EndPoolIfEmpty();
            return nullptr;
        }
    }
    T* slot = mPool->Alloc();
    if (slot == nullptr) {
        EndPoolIfEmpty();
        return nullptr;
    }
    T* visual = new (slot) T();
    if (visual->Parse(res::CResLock(desc), manager)) return visual;
    visual->~T();
    mPool->Free(visual);
    EndPoolIfEmpty();
    return nullptr;
}

template <class T>
void CVisualFactory<T>::visual_delete(CVisual* visual) {
    if (mPool == nullptr) return;
    if (visual != nullptr) {
        T* object = static_cast<T*>(visual);
        object->~T();
        mPool->Free(object);
    }
    EndPoolIfEmpty();
}

template <class T>
void CVisualFactory<T>::EndPoolIfEmpty() {
    if (mPool == nullptr || mPool->GetLiveCount() != 0) return;
    mPool->End();
    mPool->~objectPool<T>();
    krt::mem::Free(mPool);
    mPool = nullptr;
}

}  // namespace gfx
}  // namespace vdl
