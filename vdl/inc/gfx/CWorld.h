// The factory of scene nodes: one page pool per node kind, node descriptions
// of hierarchy resources turned into frames of the right kind, dead frames
// returned to their pools. Main thread only.
//
// Hierarchy resources may come from user-writable folders: descriptions nest
// at most CScnFrame::kMaxResourceDepth levels (deeper ones are reported and
// left out), which also stops reference cycles.
#pragma once

#include <array>
#include <cstdint>

#include "dtl/CRefCount.h"
#include "dtl/objectPool.h"
#include "gfx/CScnCam.h"
#include "gfx/CScnFrame.h"
#include "gfx/CScnGrp.h"
#include "gfx/CScnLight.h"
#include "gfx/CScnObj.h"
#include "gfx/CScnOccluder.h"
#include "gfx/CScnReflector.h"
#include "krt/ptable/CPropTable.h"
#include "res/CResLock.h"
#include "res/CResRef.h"

namespace vdl {
namespace gfx {

class CAPI;
class CHierarchyNode;
class CScnCam;
class CScene;

class CWorld : public dtl::CRefCount {
public:
    using TName = CScnFrame::TName;

    CWorld();
    ~CWorld() override;

    // Stores the library root; a null one is reported. True when not null.
    bool Init(CAPI* api);
    void End();
    CAPI* GetAPI() const { return mAPI; }

    // The frame of the kind the description names ("Animatable" makes an
    // object), or null for no kind. The caller (or the parent node's link)
    // takes the first reference.
    CScnFrame* CreateEntity(const TName& name, const res::CResLock& lock, CHierarchyNode* parent, bool flag);
    // The description is found with FindNodeDesc; `flag` leaves the visuals out.
    CScnObj* CreateObject(const TName& name, const res::CResLock& lock, CHierarchyNode* parent, bool flag);
    // The given lock when it holds "Childs", else its "Scene" entry.
    CScnGrp* CreateGroup(const TName& name, const res::CResLock& lock, CHierarchyNode* parent, bool flag);
    // A scene whose parent world is this one; null when it cannot start.
    CScene* CreateScene();
    CScnFrame* CreateDummy(const TName& name, const res::CResLock& lock, CHierarchyNode* parent, bool flag);
    // The description is found with FindNodeDesc; an empty lock gives a
    // camera with the identity projection.
    CScnCam* CreateCamera(const TName& name, const res::CResLock& lock, CHierarchyNode* parent, bool flag);
    CScnLight* CreateLight(const TName& name, const res::CResLock& lock, CHierarchyNode* parent, bool flag);
    // Made only by name (never from "Type"); the level gives it its shape.
    CScnOccluder* CreateOccluder(const TName& name, const res::CResLock& lock, CHierarchyNode* parent, bool flag);
    CScnReflector* CreateReflector(const TName& name, const res::CResLock& lock, CHierarchyNode* parent, bool flag);

    // Destroys a frame whose last reference went and returns its block.
    void Delete(CScnFrame* frame);

    // The node description for `name` in a description or a whole hierarchy;
    // `outName` gets the description's name.
    res::CResLock FindNodeDesc(const res::CResLock& lock, const TName& name, TName& outName) const;
    // Depth-first search of a dictionary of named descriptions and their
    // "Childs"; an empty reference when not found.
    res::CResRef FindChildDesc(const TName& name, const res::CResLock& lock) const;

    // Whether an animation fits a hierarchy resource: an animation resource
    // with a header, a character animation exactly for a skeletal hierarchy.
    // Hierarchies nesting past CScnFrame::kMaxResourceDepth fail (reported).
    bool CheckAnimation(const res::CResRef& hierarchy, const res::CResRef& animation) const;
    // Sample by sample, the same transforms.
    bool CompareAnimations(const res::CResRef& a, const res::CResRef& b) const;
    // Same ids in order; positions and rotations compared exactly.
    bool CompareAnimTables(const CPropTableConst& a, const CPropTableConst& b) const;

    // Nodes allocated from the kinds' pools and not yet returned.
    uint32_t GetLiveNodeCount() const { return mLiveNodes; }
    // Frees the pool pages no node uses; End and UnloadResources of the
    // manager call it.
    void ReleaseSparePages();
    // Pool pages held, the spare ones included. For tests.
    uint32_t GetPoolPageCount() const;

private:
    // An object from its own description `desc` (FindNodeDesc's result).
    CScnObj* CreateObjectFrom(const TName& name, const TName& nodeName, const res::CResLock& desc,
                              CHierarchyNode* parent, bool flag);
    // Kinds built from a found description and a resource reference.
    template <class T>
    T* CreateKind(dtl::objectPool<T>& pool, const TName& name, const res::CResLock& lock, CHierarchyNode* parent,
                  bool flag);
    // Destroys a frame whose Init failed, unlinking it first when linked.
    void Discard(CScnFrame* frame);
    template <class T>
    void Destroy(dtl::objectPool<T>& pool, CScnFrame* frame);
    // `budget` bounds the dictionaries visited: descriptions shared through
    // references would otherwise be searched once per path.
    std::array<dtl::rawPool*, 7> Pools();
    res::CResRef FindChildDescAt(const TName& name, const res::CResLock& lock, unsigned depth, uint32_t& budget) const;

    CAPI* mAPI;
    dtl::objectPool<CScnObj> mObjectPool;
    dtl::objectPool<CScnGrp> mGroupPool;
    dtl::objectPool<CScnCam> mCameraPool;
    dtl::objectPool<CScnDummy> mDummyPool;
    dtl::objectPool<CScnLight> mLightPool;
    dtl::objectPool<CScnOccluder> mOccluderPool;
    dtl::objectPool<CScnReflector> mReflectorPool;
    uint32_t mLiveNodes;
};

}  // namespace gfx

class gfxScene;

// Counted handle of the world; empty results on an empty handle. Each
// operation locks the resource and creates with no parent node.
class gfxWorld {
public:
    using TName = gfx::CScnFrame::TName;
    gfxWorld() = default;
    explicit gfxWorld(gfx::CWorld* world) : mWorld(world) {}
    gfx::CWorld* Get() const { return mWorld.Get(); }
    bool IsEmpty() const { return mWorld.Get() == nullptr; }

    gfxScnFrame CreateEntity(const TName& name, const res::CResRef& ref, bool flag);
    gfxScnObj CreateObject(const TName& name, const res::CResRef& ref, bool flag);
    gfxScnGrp CreateGroup(const TName& name, const res::CResRef& ref);
    gfxScnFrame CreateCamera(const TName& name);
    gfxScene CreateScene();
    res::CResRef FindChildDesc(const TName& name, const res::CResRef& ref) const;
    bool CheckAnimation(const res::CResRef& hierarchy, const res::CResRef& animation) const;
    bool CompareAnimations(const res::CResRef& a, const res::CResRef& b) const;

private:
    dtl::CRefPtr<gfx::CWorld> mWorld;
};

}  // namespace vdl
