/*
 * Builds and tears down the one anm::CAPI object that the rest of the animation code reaches
 * through sInstance. anmAPI::Create allocates it and its constructor sets sInstance; Destroy runs
 * the destructor and frees the memory. Repeated calls of either do nothing.
 */
#include "anm/CAPI.h"
#include "anm/CMemPoolManager.h"

#include <new>

#include "anm/CAnimMixer.h"
#include "anm/CAnimPlayer.h"
#include "anm/CFadeQueue.h"
#include "anm/CHeadManager.h"
#include "anm/CManager.h"
#include "anm/CPropRegistry.h"
#include "anm/CRootPlayer.h"
#include "krt/mem/Mem.h"

namespace vdl {
namespace anm {

CAPI* CAPI::sInstance = nullptr;

namespace {
template <class T, class... A>
T* NewInPool2(A&&... args) {
    // Null when memory runs out, so a CAPI may exist with null members; anmAPI::IsOk does not
    // tell.
    void* memory = krt::mem::Alloc(uint32_t(sizeof(T)), krt::mem::POOL_DEFAULT);
    return memory != nullptr ? new (memory) T(static_cast<A&&>(args)...) : nullptr;
}
template <class T>
void DeleteInPool2(T*& object) {
    if (object == nullptr) return;
    object->~T();
    krt::mem::Free(object);
    object = nullptr;
}
}  // namespace

CMemPoolManager::CMemPoolManager() {
    mAnimPlayers.Init(8 * sizeof(CAnimPlayer), "Pool for Anim Players", 0);
    mFadePlayers.Init(8 * sizeof(CFadePlayer), "Pool for Fade Players", 1);
    mRootPlayers.Init(8 * sizeof(CRootPlayer), "Pool for Root Players", 2);
    mRootBasePlayers.Init(8 * sizeof(CRootPlayer), "Pool for Root Base Players", 3);
    mMixers.Init(8 * sizeof(CAnimMixer), "Pool for Mixers ", 4);
    mStates.Init(8 * sizeof(CAnimState), "Pool for Queues", 6);
}

CMemPoolManager::~CMemPoolManager() {
    // Ends the pools in the reverse order of their Init.
    mStates.End();
    mMixers.End();
    mRootBasePlayers.End();
    mRootPlayers.End();
    mFadePlayers.End();
    mAnimPlayers.End();
}

CAPI::CAPI(res::CResManager* resManager) {
    // Set before the members are built, so their constructors can already reach the pools and
    // registry made ahead of them.
    sInstance = this;
    mPools = NewInPool2<CMemPoolManager>();
    mPropRegistry = NewInPool2<CPropRegistry>();
    mManager = NewInPool2<CManager>(resManager);
    mHeadManager = NewInPool2<CHeadManager>();
}

CAPI::~CAPI() {
    // Cleared first: objects dying during or after the teardown see null and leave the pools
    // alone, as CAnimPlayer::DeleteMe does.
    sInstance = nullptr;
    DeleteInPool2(mPools);
    DeleteInPool2(mPropRegistry);
    DeleteInPool2(mHeadManager);
    DeleteInPool2(mManager);
}

}  // namespace anm

void anmAPI::Create(res::CResManager* resManager) {
    if (anm::CAPI::sInstance != nullptr) return;
    void* memory = krt::mem::Alloc(uint32_t(sizeof(anm::CAPI)), krt::mem::POOL_DEFAULT);
    if (memory != nullptr) new (memory) anm::CAPI(resManager);
}

void anmAPI::Destroy() {
    // The local copy is needed for Free, because the destructor clears sInstance.
    anm::CAPI* instance = anm::CAPI::sInstance;
    if (instance == nullptr) return;
    instance->~CAPI();
    krt::mem::Free(instance);
}

bool anmAPI::IsOk() { return anm::CAPI::sInstance != nullptr; }

}  // namespace vdl
