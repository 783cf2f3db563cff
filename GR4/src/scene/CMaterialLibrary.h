// The surface materials of "data/materials_table.bin": per material the
// effects a bullet impact shows at each of the four impact levels and the
// effect a footstep plays, with the names that pick it: floor names (walkable
// "floorWalk" and not walkable "floorWall") and the collision-box name
// fragment "boxName". A material id is the material's place in the table;
// -1 is none. A game singleton; main thread only.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "krt/strings/HashString.h"

namespace vdl {
class phyMaterialManager;
namespace res {
class CResLock;
}
namespace GR4 {

class CMaterialLibrary {
public:
    static constexpr const char* kSingletonName = "CMaterialLibrary";
    using TName = krt::HashString<krt::CHStrMgrNS>;
    // Materials read from one table at most; later entries are dropped.
    static constexpr uint32_t kMaxMaterials = 256;

    struct TMaterialInfo {
        TName mName;
        TName mFloorWalk;
        TName mFloorWall;
        TName mBoxName;
        // By impact level: 0 "bulletImpactMax", 1 "bulletImpactHigh",
        // 2 "bulletImpact", 3 "bulletImpactLow".
        TName mImpacts[4];
        TName mFootsteps;
    };

    // Reads the table (root dictionary: material name to its dictionary);
    // a root that is no dictionary loads nothing. Materials of an earlier
    // load stay.
    void Load(const res::CResLock& table);

    int32_t GetMaterialID(const TName& name) const;
    int32_t GetFloorMaterialID(const TName& floor) const;
    // The first material, in table order, whose box name begins one of the
    // parts of `node` (a part starts at the beginning and after each '_'),
    // ignoring case over the box name's length; -1 when none or for an empty
    // node name.
    int32_t GetBoxMaterialID(const char* node) const;
    // "NO_MATERIAL" for an id outside the table.
    TName GetMaterialName(int32_t id) const;
    // The record of an id, null outside the table.
    const TMaterialInfo* GetMaterial(int32_t id) const;
    uint32_t GetMaterialCount() const { return uint32_t(mMaterials.size()); }

    // The physics-material map the level fills when it starts.
    void SetPhysicsMaterial(int32_t physicsMaterial, int32_t material);
    // The material a physics material stands for, -1 when none.
    int32_t FindPhysicsMaterial(int32_t physicsMaterial) const;
    // What a level does when it starts: one physics material a floor name
    // (made when missing), walkable for a "floorWalk" name and with its flags
    // cleared for a "floorWall" one, each recorded in the physics-material
    // map with the material that holds the name. A full physics table leaves
    // the rest out.
    void CreatePhysicsMaterials(const phyMaterialManager& physics);

private:
    using TNameMap = std::vector<std::pair<TName, int32_t>>;
    static void MapName(TNameMap& map, const TName& name, int32_t id);
    static int32_t FindName(const TNameMap& map, const TName& name);

    std::vector<TMaterialInfo> mMaterials;
    // Sorted by name handle (HashString order).
    TNameMap mNames;
    TNameMap mFloors;
    // Sorted by physics material.
    std::vector<std::pair<int32_t, int32_t>> mPhysicsMaterials;
};

}  // namespace GR4
}  // namespace vdl
