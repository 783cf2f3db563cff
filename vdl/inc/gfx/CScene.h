// What the game advances once per frame: an ordered list of groups, the
// pre- and post-update listeners around them, and the spatial index in which
// the groups' frames are registered. Lists are walked by index against their
// live size, so a listener may unregister itself during the update.
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "dtl/CRefCount.h"
#include "dtl/CRefPtr.h"
#include "dtl/delegate.h"
#include "gfx/CScnGrp.h"
#include "res/CResLock.h"
#include "res/CResRef.h"

namespace vdl {

class gfxScene;
class gfxWorld;

namespace gfx {

class CSpatialMgr;
class CWorld;

class CScene : public dtl::CRefCount {
public:
    using TListener = dtl::delegate<void(gfxScene, float)>;
    using TListeners = std::vector<TListener>;

    CScene();
    ~CScene() override;

    // Ends the scene, then makes its spatial index. True.
    bool Init();
    // Detaches every group (each leaves the index and its scene link is
    // cleared), releases them and destroys the spatial index.
    void End();

    void AddGroup(const dtl::CRefPtr<CScnGrp>& group);
    bool RemoveGroup(const dtl::CRefPtr<CScnGrp>& group);
    void SendToBack(const dtl::CRefPtr<CScnGrp>& group);
    dtl::CRefPtr<CScnGrp> FindGroup(const CScnFrame::TName& name) const;
    dtl::CRefPtr<CScnGrp> GetGroup(uint32_t index) const;
    uint32_t GetGroupCount() const { return uint32_t(mGroups.size()); }
    // Made by the parent world; added when `add` is set, else returned
    // unattached (the caller takes the first reference).
    CScnGrp* CreateGroup(const CScnFrame::TName& name, const res::CResLock& lock, CHierarchyNode* parent, bool flag,
                         bool add);
    static TListeners::iterator FindListener(TListeners& list, const TListener& listener);

    void Update(float seconds);

    CSpatialMgr* GetSpatialMgr() const { return mSpatial; }
    CWorld* GetWorld() const { return mWorld; }

    void RunListeners(TListeners& list, float seconds);

    CWorld* mWorld;  // not counted
    CSpatialMgr* mSpatial;  // owned
    std::vector<dtl::CRefPtr<CScnGrp> > mGroups;
    TListeners mPreUpdate;
    TListeners mPostUpdate;
};

}  // namespace gfx

// Counted handle of a scene; every operation on an empty handle does nothing
// and yields an empty handle, 0 or false.
class gfxScene {
public:
    using TName = gfx::CScnFrame::TName;
    gfxScene() = default;
    explicit gfxScene(gfx::CScene* scene) : mScene(scene) {}
    gfx::CScene* Get() const { return mScene.Get(); }
    bool IsEmpty() const { return mScene.Get() == nullptr; }

    unsigned int GetGroupCount() const { return mScene ? mScene->GetGroupCount() : 0u; }
    gfxWorld GetParentWorld() const;
    gfxScnGrp CreateGroup(const TName& name, const res::CResRef& ref, bool add);
    void AddGroup(const gfxScnGrp& group);
    bool RemoveGroup(const gfxScnGrp& group);
    gfxScnGrp FindGroup(const TName& name) const { return gfxScnGrp(mScene ? mScene->FindGroup(name).Get() : nullptr); }
    gfxScnGrp GetGroup(unsigned int index) const { return gfxScnGrp(mScene ? mScene->GetGroup(index).Get() : nullptr); }
    void SendToBack(const gfxScnGrp& group);
    void RegisterPreUpdate(const gfx::CScene::TListener& listener) { if (mScene) mScene->mPreUpdate.push_back(listener); }
    void RegisterPostUpdate(const gfx::CScene::TListener& listener) { if (mScene) mScene->mPostUpdate.push_back(listener); }
    void UnRegisterPreUpdate(const gfx::CScene::TListener& listener);
    void UnRegisterPostUpdate(const gfx::CScene::TListener& listener);
    void Update(float seconds) { if (mScene) mScene->Update(seconds); }

private:
    dtl::CRefPtr<gfx::CScene> mScene;
};

}  // namespace vdl
