#include "gfx/CWorld.h"

#include <array>
#include <cstdint>
#include <new>

#include "gal/CGeometry.h"
#include "gal/CShader.h"
#include "gal/CTextureBase.h"
#include "gfx/CHierarchyNode.h"
#include "gfx/CScene.h"
#include "gfx/gfxGID.h"
#include "krt/dbg/Notify.h"

namespace vdl {
namespace gfx {

namespace {

constexpr uint32_t kPoolPageSize = 4096;

const char* SourceName(const res::CResLock& lock) {
    return lock.GetRes() != nullptr ? lock.GetRes()->GetSourceInfo() : "";
}

}  // namespace

CWorld::CWorld() : mAPI(nullptr), mLiveNodes(0) {
    mObjectPool.Init(kPoolPageSize, "ObjectPool", 0);
    mGroupPool.Init(kPoolPageSize, "GroupPool", 0);
    mCameraPool.Init(kPoolPageSize, "CameraPool", 0);
    mDummyPool.Init(kPoolPageSize, "DummyPool", 0);
    mLightPool.Init(kPoolPageSize, "LightPool", 0);
    mOccluderPool.Init(kPoolPageSize, "OccluderPool", 0);
    mReflectorPool.Init(kPoolPageSize, "ReflectorPool", 0);
    // Pages a level's end empties serve the next level: a pool never holds
    // more pages than its fullest moment needed, and ReleaseSparePages frees them.
    for (dtl::rawPool* pool : Pools()) pool->SetSparePages(UINT32_MAX);
}

CWorld::~CWorld() {
    mAPI = nullptr;
    mReflectorPool.End();
    mOccluderPool.End();
    mLightPool.End();
    mDummyPool.End();
    mCameraPool.End();
    mGroupPool.End();
    mObjectPool.End();
}

bool CWorld::Init(CAPI* api) {
    VDL_ASSERT_MSG(krt::dbg::LIB_GFX, api != nullptr, "CWorld::Init - CAPI can't be null here!!");
    mAPI = api;
    return api != nullptr;
}

void CWorld::End() {
    mAPI = nullptr;
    ReleaseSparePages();
}

void CWorld::ReleaseSparePages() {
    for (dtl::rawPool* pool : Pools()) pool->ReleaseEmptyPages();
}

uint32_t CWorld::GetPoolPageCount() const {
    return mObjectPool.GetPageCount() + mGroupPool.GetPageCount() + mCameraPool.GetPageCount() +
           mDummyPool.GetPageCount() + mLightPool.GetPageCount() + mOccluderPool.GetPageCount() +
           mReflectorPool.GetPageCount();
}

std::array<dtl::rawPool*, 7> CWorld::Pools() {
    return {&mObjectPool, &mGroupPool, &mCameraPool, &mDummyPool, &mLightPool, &mOccluderPool, &mReflectorPool};
}

CScnFrame* CWorld::CreateEntity(const TName& name, const res::CResLock& lock, CHierarchyNode* parent, bool flag) {
    // An animatable description is an object whatever its type; the type is
    // read first as most objects say so, which spares the longer search. The
    // lock holds a type or an animatable entry, so it is its own description.
    const res::CResLock type = lock(Id(gid_Type));
    const TName* peeked = type.PeekStrId();
    if (peeked != nullptr && *peeked == gid_Object) return CreateObjectFrom(name, name, lock, parent, flag);
    if (lock(Id(gid_Animatable)).IsOk()) return CreateObjectFrom(name, name, lock, parent, flag);
    if (peeked == nullptr) return nullptr;
    const TName& kind = *peeked;
    if (kind == gid_Group) return CreateGroup(name, lock, parent, flag);
    if (kind == gid_Primitive) return CreateDummy(name, lock, parent, flag);
    if (kind == gid_Camera) return CreateCamera(name, lock, parent, flag);
    if (kind == gid_Light) return CreateLight(name, lock, parent, flag);
    if (kind == gid_Reflector) return CreateReflector(name, lock, parent, flag);
    return nullptr;
}

template <class T>
T* CWorld::CreateKind(dtl::objectPool<T>& pool, const TName& name, const res::CResLock& lock, CHierarchyNode* parent,
                      bool flag) {
    void* block = pool.Alloc();
    if (block == nullptr) return nullptr;
    T* node = new (block) T();
    ++mLiveNodes;
    TName nodeName;
    const res::CResLock desc = FindNodeDesc(lock, name, nodeName);
    res::CResRef ref;
    if (desc.IsOk()) {
        res::CRes* resource = const_cast<res::CRes*>(desc.GetRes());
        ref = res::CResRef(resource, resource->GetOffset(desc.GetCell()));
    }
    if (!node->Init(name, nodeName, ref, parent, this, flag)) {
        Discard(node);
        return nullptr;
    }
    return node;
}

template <class T>
void CWorld::Destroy(dtl::objectPool<T>& pool, CScnFrame* frame) {
    T* node = static_cast<T*>(frame);
    node->~T();
    pool.FreeAllocated(node);
    --mLiveNodes;
}

CScnObj* CWorld::CreateObject(const TName& name, const res::CResLock& lock, CHierarchyNode* parent, bool flag) {
    TName nodeName;
    const res::CResLock desc = FindNodeDesc(lock, name, nodeName);
    return CreateObjectFrom(name, nodeName, desc, parent, flag);
}

CScnObj* CWorld::CreateObjectFrom(const TName& name, const TName& nodeName, const res::CResLock& desc,
                                  CHierarchyNode* parent, bool flag) {
    void* block = mObjectPool.Alloc();
    if (block == nullptr) return nullptr;
    auto* object = new (block) CScnObj();
    ++mLiveNodes;
    if (!object->Init(name, nodeName, desc, parent, this, flag)) {
        Discard(object);
        return nullptr;
    }
    return object;
}

CScnGrp* CWorld::CreateGroup(const TName& name, const res::CResLock& lock, CHierarchyNode* parent, bool flag) {
    void* block = mGroupPool.Alloc();
    if (block == nullptr) return nullptr;
    auto* group = new (block) CScnGrp();
    ++mLiveNodes;
    const res::CResLock desc = lock(Id(gid_Childs)).IsOk() ? lock : lock(Id(gid_Scene));
    if (!group->Init(name, desc, parent, this, flag)) {
        Discard(group);
        return nullptr;
    }
    return group;
}

CScene* CWorld::CreateScene() {
    auto* scene = new CScene();
    if (scene == nullptr) return nullptr;
    if (!scene->Init()) {
        delete scene;
        return nullptr;
    }
    scene->mWorld = this;
    return scene;
}

CScnCam* CWorld::CreateCamera(const TName& name, const res::CResLock& lock, CHierarchyNode* parent, bool flag) {
    return CreateKind(mCameraPool, name, lock, parent, flag);
}

CScnLight* CWorld::CreateLight(const TName& name, const res::CResLock& lock, CHierarchyNode* parent, bool flag) {
    return CreateKind(mLightPool, name, lock, parent, flag);
}

CScnOccluder* CWorld::CreateOccluder(const TName& name, const res::CResLock& lock, CHierarchyNode* parent,
                                     bool flag) {
    void* block = mOccluderPool.Alloc();
    if (block == nullptr) return nullptr;
    auto* occluder = new (block) CScnOccluder();
    ++mLiveNodes;
    if (!occluder->Init(name, lock, parent, this, flag)) {
        Delete(occluder);
        return nullptr;
    }
    return occluder;
}

CScnReflector* CWorld::CreateReflector(const TName& name, const res::CResLock& lock, CHierarchyNode* parent,
                                       bool flag) {
    return CreateKind(mReflectorPool, name, lock, parent, flag);
}

CScnFrame* CWorld::CreateDummy(const TName& name, const res::CResLock& lock, CHierarchyNode* parent, bool flag) {
    void* block = mDummyPool.Alloc();
    if (block == nullptr) return nullptr;
    auto* dummy = new (block) CScnDummy();
    ++mLiveNodes;
    if (!dummy->Init(name, lock, parent, this, flag)) {
        Delete(dummy);
        return nullptr;
    }
    return dummy;
}

void CWorld::Discard(CScnFrame* frame) {
    // A node already linked below its parent holds the frame's one reference:
    // unlinking drops it, which hands the frame back here through DeleteMe.
    if (frame->mNode != nullptr && frame->mNode->mParent != nullptr) {
        frame->AddRef();
        frame->mNode->UnLink();
        frame->Release();
        return;
    }
    Delete(frame);
}

void CWorld::Delete(CScnFrame* frame) {
    if (frame == nullptr) return;
    switch (frame->mType) {
        case CScnFrame::eObject:
            Destroy(mObjectPool, frame);
            return;
        case CScnFrame::eGroup:
            Destroy(mGroupPool, frame);
            return;
        case CScnFrame::eDummy:
            Destroy(mDummyPool, frame);
            return;
        case CScnFrame::eCamera:
            Destroy(mCameraPool, frame);
            return;
        case CScnFrame::eLight:
            Destroy(mLightPool, frame);
            return;
        case CScnFrame::eOccluder:
            Destroy(mOccluderPool, frame);
            return;
        case CScnFrame::eReflector:
            Destroy(mReflectorPool, frame);
            return;
        default:
            frame->mWorld = nullptr;
            frame->dtl::CRefCount::DeleteMe();
            return;
    }
}

res::CResLock CWorld::FindNodeDesc(const res::CResLock& lock, const TName& name, TName& outName) const {
    outName = name;
    if (lock(Id(gid_Type)).IsOk() || lock(Id(gid_Animatable)).IsOk()) return lock;
    const res::CResLock childs = lock(Id(gid_Scene))(Id(gid_Childs));
    if (!childs.IsOk()) return lock;
    res::CResLock found = childs(name);
    if (!found.IsOk() && childs.Size() > 0) {
        found = childs.DictVal(0);
        const res::CResLock key = childs.DictKey(0);
        outName = key.Type() == res::eId ? key.AsStrId(TName()) : TName();
    }
    return found.IsOk() ? found : lock;
}

res::CResRef CWorld::FindChildDesc(const TName& name, const res::CResLock& lock) const {
    uint32_t budget = 65536;
    return FindChildDescAt(name, lock, 0, budget);
}

res::CResRef CWorld::FindChildDescAt(const TName& name, const res::CResLock& lock, unsigned depth,
                                     uint32_t& budget) const {
    if (lock.Type() != res::eDict || budget == 0) return res::CResRef();
    --budget;
    if (depth >= CScnFrame::kMaxResourceDepth) {
        VDL_ASSERT_MSG(krt::dbg::LIB_GFX, depth < CScnFrame::kMaxResourceDepth,
                       "CWorld::FindChildDesc: \"%s\" nests deeper than %u levels; the rest is not searched",
                       SourceName(lock), CScnFrame::kMaxResourceDepth);
        return res::CResRef();
    }
    const uint32_t count = lock.Size();
    for (uint32_t i = 0; i < count; ++i) {
        const res::CResLock value = lock.DictVal(i);
        if (lock.DictKey(i).AsStrId(TName()) == name && value.IsOk()) {
            res::CRes* resource = const_cast<res::CRes*>(value.GetRes());
            return res::CResRef(resource, resource->GetOffset(value.GetCell()));
        }
        const res::CResRef inner = FindChildDescAt(name, value(Id(gid_Childs)), depth + 1, budget);
        if (!inner.IsNull()) return inner;
    }
    return res::CResRef();
}

}  // namespace gfx

gfxScnFrame gfxWorld::CreateEntity(const TName& name, const res::CResRef& ref, bool flag) {
    return gfxScnFrame(mWorld ? mWorld->CreateEntity(name, res::CResLock(ref), nullptr, flag) : nullptr);
}

gfxScnObj gfxWorld::CreateObject(const TName& name, const res::CResRef& ref, bool flag) {
    return gfxScnObj(mWorld ? mWorld->CreateObject(name, res::CResLock(ref), nullptr, flag) : nullptr);
}

gfxScnGrp gfxWorld::CreateGroup(const TName& name, const res::CResRef& ref) {
    return gfxScnGrp(mWorld ? mWorld->CreateGroup(name, res::CResLock(ref), nullptr, false) : nullptr);
}

gfxScnFrame gfxWorld::CreateCamera(const TName& name) {
    return gfxScnFrame(mWorld ? mWorld->CreateCamera(name, res::CResLock(), nullptr, false) : nullptr);
}

gfxScene gfxWorld::CreateScene() { return gfxScene(mWorld ? mWorld->CreateScene() : nullptr); }

res::CResRef gfxWorld::FindChildDesc(const TName& name, const res::CResRef& ref) const {
    return mWorld ? mWorld->FindChildDesc(name, res::CResLock(ref)) : res::CResRef();
}

}  // namespace vdl
