// Base of every node placed in the scene graph: a named, counted frame that
// owns one hierarchy node. Kinds derive from it and set their frame type.
//
// Ownership: a frame owns its node while the node is unlinked; a linked node
// holds one reference on its frame (never on plain frames, type 3, which are
// made on demand for bare nodes and live while somebody holds them).
#pragma once

#include <cstdint>

#include "dtl/CRefCount.h"
#include "krt/strings/HashString.h"
#include "phy/col/VolTree.h"

namespace vdl {
class CPropRange;
namespace res {
class CResLock;
}
namespace gfx {

class CHierarchyNode;
class CScnGrp;
class CScnObj;
class CWorld;
class CFrameDbgInfo;
class CFrameDbgInspector;
using CSpatialNode = phy::col::VolTree::Item;

class CScnFrame : public dtl::CRefCount {
public:
    using TName = krt::HashString<krt::CHStrMgrNS>;

    enum eType : int32_t {
        eObject = 0,
        eCamera = 1,
        eGroup = 2,
        eFrame = 3,  // plain frame: no kind
        eDummy = 4,
        eLight = 5,
        eOccluder = 6,
        eReflector = 7,
    };

    // Frame flag word bits.
    static constexpr uint32_t kVisible = 0x1u;
    static constexpr uint32_t kShadowCaster = 0x2u;
    static constexpr uint32_t kShadowReceiver = 0x4u;
    static constexpr uint32_t kCullable = 0x8u;
    static constexpr uint32_t kCameraFacing = 0x20u;
    static constexpr uint32_t kAlignBones = 0x40u;
    static constexpr uint32_t kUprightFacing = 0x80u;
    static constexpr uint32_t kLayerMask = 0xF0000000u;

    // Resources nest at most this deep below a frame; deeper children are
    // left out with a notify report (resources may come from user files).
    static constexpr unsigned kMaxResourceDepth = 64;
    // One creation from a resource makes at most this many nodes (shared
    // descriptions reached through references multiply); the rest is left
    // out with a notify report.
    static constexpr uint32_t kMaxResourceNodes = 65536;

    CScnFrame() : CScnFrame(0, eFrame) {}
    CScnFrame(uint32_t flags, eType type)
        : mFlags(flags), mNode(nullptr), mSpatialItem(nullptr), mType(type), mWorld(nullptr), mDbgInspector(nullptr),
          mDbgInfo(nullptr) {}
    ~CScnFrame() override;

    // With a world, the world takes the frame back to its pool; without,
    // destruction and free.
    void DeleteMe() override;

    // Takes the name, node and world, places the node from the resource's
    // transform and creates the resource's children below it. Always true.
    bool Init(const TName& name, const res::CResLock& lock, CHierarchyNode* node, CWorld* world, bool flag);
    // The same with `lock`'s "Properties" entry already found (`lock(Id(gid_Properties))`),
    // for a kind that reads more of it.
    bool Init(const TName& name, const res::CResLock& lock, const res::CResLock& properties, CHierarchyNode* node,
              CWorld* world, bool flag);
    // Destroys the current node, stores name and node; true when node is set.
    bool Init(const TName& name, CHierarchyNode* node);
    void CreateChilds(const res::CResLock& lock, CHierarchyNode* parent, bool flag);
    // Re-reads transforms from the resource; creates and removes nothing.
    void ResetFromRes(const res::CResLock& lock);
    void ResetChilds(const res::CResLock& lock, CHierarchyNode* firstChild);

    // Moves `child` below this frame (unlinking it first).
    void Link(CScnFrame* child);
    // Drops the parent node's reference: may destroy this frame.
    void UnLink();

    // The first group met walking up from this frame's node (itself included).
    CScnFrame* GetParentGroup() const;
    CScnFrame* GetParent() const;
    CScnFrame* GetChild() const;
    CScnFrame* GetNextSibling() const;
    // The node's frame; a bare node gets a plain frame (not counted here).
    static CScnFrame* GetFrameFromHierarchyNode(CHierarchyNode* node);
    CScnFrame* FindChild(const TName& name, bool recursive) const;
    CScnFrame* FindChild(const CScnFrame* frame, bool recursive) const;
    // flags = (flags & ~mask) | value on every frame of the subtree whose
    // type t has bit (1 << t) in typeMask.
    void SetFlagsRec(uint32_t mask, uint32_t value, uint32_t typeMask);
    void SetAnimable(bool value, bool recursive);
    bool GetAnimable() const;

    // Debug hooks of the inspectors: the record (one reference held) and the
    // tree view (owned) are made on demand and dropped with the frame.
    CFrameDbgInfo* CreateDbgInfo();
    void DestroyDbgInfo();
    CFrameDbgInspector* CreateDbgInspector();
    void DestroyDbgInspector();
    CFrameDbgInfo* GetDbgInfo() const { return mDbgInfo; }
    CFrameDbgInspector* GetDbgInspector() const { return mDbgInspector; }

    eType GetType() const { return mType; }
    uint32_t GetFlags() const { return mFlags; }
    CHierarchyNode* GetNode() const { return mNode; }
    CSpatialNode* GetSpatialItem() const { return mSpatialItem; }
    const TName& GetName() const { return mName; }

    // Casts to the kind the type names; null for another type.
    CScnObj* AsObj();
    const CScnObj* AsObj() const;
    CScnGrp* AsGrp();
    const CScnGrp* AsGrp() const;
    CScnFrame* AsDummy() { return mType == eDummy ? this : nullptr; }
    CScnFrame* AsLight() { return mType == eLight ? this : nullptr; }
    CScnFrame* AsCamFrame() { return mType == eCamera ? this : nullptr; }
    CScnFrame* AsOccluder() { return mType == eOccluder ? this : nullptr; }
    CScnFrame* AsReflector() { return mType == eReflector ? this : nullptr; }

    // A property animation collects the frame's animatable properties at the
    // range's end, and hands the same range back after writing new values.
    // The base has none.
    virtual void AddAnimProps(CPropRange& range);
    virtual void OnAnimUpdate(CPropRange& range);
    // Advances the frame by a time step; the base does nothing.
    virtual void Update(float seconds);
    // Writes the nine world ranges of the frame's spatial entry; the base
    // writes nothing (cameras, dummies and groups keep empty ranges).
    virtual void UpdateSpatial(bool force);

    uint32_t mFlags;
    CHierarchyNode* mNode;
    CSpatialNode* mSpatialItem;  // owned by the spatial index
    TName mName;
    eType mType;
    CWorld* mWorld;
    CFrameDbgInspector* mDbgInspector;
    CFrameDbgInfo* mDbgInfo;  // counted

private:
    void ResetChildsAt(const res::CResLock& lock, CHierarchyNode* firstChild, unsigned depth);
};

// A named transform point with nothing else.
class CScnDummy : public CScnFrame {
public:
    CScnDummy() : CScnFrame(0, eDummy) {}
    // Makes the dummy's node (no root), links it below `parent` when given,
    // then the frame's Init.
    bool Init(const TName& name, const res::CResLock& lock, CHierarchyNode* parent, CWorld* world, bool flag);
};

}  // namespace gfx
}  // namespace vdl
