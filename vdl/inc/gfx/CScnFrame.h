// Base of every node placed in the scene graph: a named, counted frame that
// owns one hierarchy node. Kinds derive from it and set their frame type.
#pragma once

#include <cstdint>

#include "dtl/CRefCount.h"
#include "krt/strings/HashString.h"
#include "phy/col/VolTree.h"

namespace vdl {
namespace gfx {

class CHierarchyNode;
class CWorld;
using CSpatialNode = phy::col::VolTree::Item;

class CScnFrame : public dtl::CRefCount {
public:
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

    CScnFrame() : mFlags(0), mNode(nullptr), mSpatialItem(nullptr), mType(eFrame), mWorld(nullptr) {}
    CScnFrame(uint32_t flags, eType type)
        : mFlags(flags), mNode(nullptr), mSpatialItem(nullptr), mType(type), mWorld(nullptr) {}
    ~CScnFrame() override;

    eType GetType() const { return mType; }
    uint32_t GetFlags() const { return mFlags; }
    CHierarchyNode* GetNode() const { return mNode; }
    CSpatialNode* GetSpatialItem() const { return mSpatialItem; }
    const krt::HashString<krt::CHStrMgrNS>& GetName() const { return mName; }

    // Writes the nine world ranges of the frame's spatial entry; the base
    // writes nothing (cameras, dummies and groups keep empty ranges).
    virtual void UpdateSpatial(bool force);

    uint32_t mFlags;
    CHierarchyNode* mNode;
    CSpatialNode* mSpatialItem;  // owned by the spatial index
    krt::HashString<krt::CHStrMgrNS> mName;
    eType mType;
    CWorld* mWorld;
};

}  // namespace gfx
}  // namespace vdl
