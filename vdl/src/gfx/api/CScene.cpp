/*
 * Keeps the groups of a scene and drives their update: listeners before, visible groups, listeners
 * after, then the spatial index. The list holds counted references while each group points back
 * through mScene, and AddGroup, RemoveGroup and End keep both sides in step. Init creates the
 * index and End destroys it. The gfxScene handles forward here and turn a null scene into an empty
 * result or no action.
 */
#include "gfx/CScene.h"

#include <new>

#include "gfx/CSpatialMgr.h"
#include "gfx/CWorld.h"

namespace vdl {
namespace gfx {

CScene::CScene() : mWorld(nullptr), mSpatial(nullptr) {}

// End comes first, while the index and the lists still exist for the groups being told. Swapping
// with an empty temporary then frees the storage as well as the elements.
CScene::~CScene() {
    End();
    TListeners().swap(mPostUpdate);
    TListeners().swap(mPreUpdate);
    std::vector<dtl::CRefPtr<CScnGrp> >().swap(mGroups);
}

// Starting with End makes a repeated call drop the earlier groups and index instead of leaking the
// index.
bool CScene::Init() {
    End();
    mSpatial = new CSpatialMgr();
    mGroups.reserve(16);
    return true;
}

void CScene::End() {
    // Every group leaves the index before it is destroyed, so a group held
    // elsewhere keeps no link to this scene or its index.
    while (!mGroups.empty()) {
        // The local reference keeps the group alive through its callback. Popping before the
        // callback guarantees that the loop ends.
        dtl::CRefPtr<CScnGrp> group = mGroups.back();
        mGroups.pop_back();
        if (group && group->mScene == this) group->OnSceneEnd();
    }
    delete mSpatial;
    mSpatial = nullptr;
}

void CScene::AddGroup(const dtl::CRefPtr<CScnGrp>& group) {
    if (!group || group->mScene == this) return;
    // A group belongs to one scene at a time, so it leaves the old one before it is listed here.
    if (group->mScene != nullptr) group->RemoveFromScene();
    for (const auto& g : mGroups) {
        if (g == group) return;
    }
    mGroups.push_back(group);
    group->AddToScene(this);
}

bool CScene::RemoveGroup(const dtl::CRefPtr<CScnGrp>& group) {
    for (size_t i = 0; i < mGroups.size(); ++i) {
        if (mGroups[i] != group) continue;
        // The argument may refer to the very element erased below, so a copy is held. The index is
        // used again after the callback, which therefore must not alter mGroups.
        const dtl::CRefPtr<CScnGrp> hold = mGroups[i];
        hold->OnRemoveFromScene();
        mGroups.erase(mGroups.begin() + ptrdiff_t(i));
        return true;
    }
    return false;
}

// Moves the group to the end of the list, so it updates last: A, B, C with A sent gives B, C, A.
// No callback runs, as the group never leaves the scene.
void CScene::SendToBack(const dtl::CRefPtr<CScnGrp>& group) {
    for (size_t i = 0; i < mGroups.size(); ++i) {
        if (mGroups[i] != group) continue;
        const dtl::CRefPtr<CScnGrp> hold = mGroups[i];
        mGroups.erase(mGroups.begin() + ptrdiff_t(i));
        mGroups.push_back(hold);
        return;
    }
}

dtl::CRefPtr<CScnGrp> CScene::FindGroup(const CScnFrame::TName& name) const {
    for (const auto& g : mGroups) {
        if (g->mName == name) return g;
    }
    return dtl::CRefPtr<CScnGrp>();
}

dtl::CRefPtr<CScnGrp> CScene::GetGroup(uint32_t index) const {
    return index < mGroups.size() ? mGroups[index] : dtl::CRefPtr<CScnGrp>();
}

CScnGrp* CScene::CreateGroup(const CScnFrame::TName& name, const res::CResLock& lock, CHierarchyNode* parent,
                             bool flag, bool add) {
    if (mWorld == nullptr) return nullptr;
    CScnGrp* group = mWorld->CreateGroup(name, lock, parent, flag);
    if (group == nullptr) return nullptr;
    if (add) {
        AddGroup(dtl::CRefPtr<CScnGrp>(group));
    } else {
        // Without add the group is handed out unattached, and no reference is taken here.
        group->mScene = nullptr;
    }
    return group;
}

CScene::TListeners::iterator CScene::FindListener(TListeners& list, const TListener& listener) {
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (*it == listener) return it;
    }
    return list.end();
}

void CScene::RunListeners(TListeners& list, float seconds) {
    // By index against the live size; a listener that unregistered itself
    // is not stepped over, so the one moved into its place runs next.
    for (size_t i = 0; i < list.size();) {
        // A copy is called because the listener may erase its own entry while running. With A, B
        // where A removes itself, slot 0 holds B afterwards, so the index stays 0 and B runs next.
        const TListener listener = list[i];
        listener(gfxScene(this), seconds);
        if (i < list.size() && list[i] == listener) ++i;
    }
}

void CScene::Update(float seconds) {
    // A listener may drop the last outside reference to the scene; this one keeps it alive to the
    // end.
    const dtl::CRefPtr<CScene> hold(this);
    // Walked by index against the live size: listeners may unregister
    // themselves, groups may leave.
    RunListeners(mPreUpdate, seconds);
    for (size_t i = 0; i < mGroups.size(); ++i) {
        const dtl::CRefPtr<CScnGrp> group = mGroups[i];
        if ((group->mFlags & CScnFrame::kVisible) != 0) group->Update(seconds);
    }
    RunListeners(mPostUpdate, seconds);
    // Last, so the index sees what the groups and both listener passes moved.
    if (mSpatial != nullptr) mSpatial->Update();
}

}  // namespace gfx

gfxWorld gfxScene::GetParentWorld() const { return gfxWorld(mScene ? mScene->mWorld : nullptr); }

gfxScnGrp gfxScene::CreateGroup(const TName& name, const res::CResRef& ref, bool add) {
    if (!mScene) return gfxScnGrp();
    return gfxScnGrp(mScene->CreateGroup(name, res::CResLock(ref), nullptr, false, add));
}

void gfxScene::AddGroup(const gfxScnGrp& group) {
    if (mScene && group.Get()) mScene->AddGroup(dtl::CRefPtr<gfx::CScnGrp>(group.Get()));
}

bool gfxScene::RemoveGroup(const gfxScnGrp& group) {
    return mScene && mScene->RemoveGroup(dtl::CRefPtr<gfx::CScnGrp>(group.Get()));
}

void gfxScene::SendToBack(const gfxScnGrp& group) {
    if (mScene) mScene->SendToBack(dtl::CRefPtr<gfx::CScnGrp>(group.Get()));
}

// Removes the first match only, so a listener registered twice needs two calls.
void gfxScene::UnRegisterPreUpdate(const gfx::CScene::TListener& listener) {
    if (!mScene) return;
    const auto it = gfx::CScene::FindListener(mScene->mPreUpdate, listener);
    if (it != mScene->mPreUpdate.end()) mScene->mPreUpdate.erase(it);
}

void gfxScene::UnRegisterPostUpdate(const gfx::CScene::TListener& listener) {
    if (!mScene) return;
    const auto it = gfx::CScene::FindListener(mScene->mPostUpdate, listener);
    if (it != mScene->mPostUpdate.end()) mScene->mPostUpdate.erase(it);
}

}  // namespace vdl
