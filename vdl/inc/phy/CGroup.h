// Physics groups: the entities a group resource describes (a tree of named
// nodes with geom, particle-system, rigid-system and rigid-body descriptors),
// created in one world and found by name. The group keeps counted handles, so
// an entity destroyed elsewhere is skipped, never handed out or destroyed
// again. The world owns its groups and destroys them with itself. Main
// thread only.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "krt/strings/HashString.h"
#include "phy/CGeom.h"

namespace vdl {
namespace res {
class CResLock;
}
namespace phy {

class CUniverse;
class CConstrainedRigidSystem;

class CGroup {
public:
    using TName = krt::HashString<krt::CHStrMgrNS>;
    enum ELoadFlags : int { eGeoms = 1, eRigids = 2, eParticleSystems = 4, eRigidSystems = 8 };
    static constexpr const char* kInternalCRSName = "phyGroup_internal_phyCRS";
    // Largest solver iteration count a resource may ask for.
    static constexpr uint32_t kMaxIterations = 1000;

    explicit CGroup(CUniverse* world);
    ~CGroup();
    CGroup(const CGroup&) = delete;
    CGroup& operator=(const CGroup&) = delete;

    // Walks the resource's "Scene" tree; false when the lock is empty or has
    // no "Scene". Descriptors that are malformed are skipped with a notify
    // report naming the file and the node.
    bool Load(const res::CResLock& lock, int flags);
    bool TryToAddEntity(const TName& name, const res::CResLock& node);
    bool AddGeom(const TName& name, const res::CResLock& descriptor);
    bool AddCPS(const TName& name, const res::CResLock& descriptor);
    bool AddCRS(const TName& name, const res::CResLock& descriptor);
    bool AddRigid(const TName& name, const res::CResLock& descriptor);
    bool AddJoint(const TName&, const res::CResLock&) { return false; }
    // Destroys the live entities: geoms and bodies first (map order), then
    // systems (reverse map order); then empties the map.
    void DestroyEntities();

    // The live entity under `name`, or null.
    IEntity* FindEntity(const TName& name) const;
    // False when the name maps to a live entity, or the entity is not of this
    // world (a body or joint: its system is not) or is a world or nothing.
    bool AddEntity(const TName& name, IEntity* entity);
    // Entry i in map order (live or not).
    size_t GetNumEntries() const { return mEntities.size(); }

    void* mUserData = nullptr;
    CUniverse* mUniverse;
    CConstrainedRigidSystem* mCurrentCRS = nullptr;
    int mLoadFlags = 0;
    GWeakObj<CGroup>* mWeak;
    // Sorted by the interned name's identity.
    std::vector<std::pair<TName, phyEntity>> mEntities;
    size_t mCursor = 0;
    int mDrawDebugFlags = 0;
    // The resource being loaded, for reports.
    const char* mSource = nullptr;

    void Set(const TName& name, const phyEntity& entity);
};

}  // namespace phy

class phyGroup : public GPhyHandle<phy::CGroup> {
public:
    using GPhyHandle::GPhyHandle;
    using TName = phy::CGroup::TName;

    int GetNumEntities() const;
    phyEntity FindEntity(const TName& name) const;
    bool First(TName& name, phyEntity& entity) const;
    bool Next(TName& name, phyEntity& entity) const;
    bool AddEntity(const TName& name, phyEntity& entity) const;
    phyUniverse GetUniverse() const;
    void SetUserData(void* data) const;
    void* GetUserData() const;
    void SetDrawDebugFlags(int flags) const;
    void DrawDebug() const {}
    void DrawDebug(int flags) const { SetDrawDebugFlags(flags); }
    // Removes the group from its world, releases this handle, destroys the
    // group's live entities and the group. False for an empty or dead handle.
    bool Destroy();
};

}  // namespace vdl
