/*
 * Turns the materials table into a list of records whose index is the material id, and finds ids
 * by name, floor name, collision node or physics material. Load appends the records and files
 * their names in vectors kept sorted, which the binary searches rely on. CreatePhysicsMaterials
 * has to follow Load, since it walks the loaded records; it fills the map that FindPhysicsMaterial
 * reads. Records are appended and never removed, so an id stays valid across loads.
 */
#include "scene/CMaterialLibrary.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "phy/phyAPI.h"
#include "res/CResLock.h"

namespace vdl {
namespace GR4 {

namespace {

using TName = CMaterialLibrary::TName;

// An identifier cell's identifier; anything else is empty.
TName Identifier(const res::CResLock& cell) { return cell.Type() == res::eId ? cell.AsStrId(TName()) : TName(); }

}  // namespace

// Inserts at the place the search finds, which keeps the map sorted with one entry a name. A
// repeated name takes the newer id: "Wood" read as material 3 and again as 7 ends up as 7.
void CMaterialLibrary::MapName(TNameMap& map, const TName& name, int32_t id) {
    const auto at = std::lower_bound(map.begin(), map.end(), name,
                                     [](const std::pair<TName, int32_t>& entry, const TName& key) { return entry.first < key; });
    if (at != map.end() && at->first == name) {
        at->second = id;
        return;
    }
    map.insert(at, std::make_pair(name, id));
}

int32_t CMaterialLibrary::FindName(const TNameMap& map, const TName& name) {
    const auto at = std::lower_bound(map.begin(), map.end(), name,
                                     [](const std::pair<TName, int32_t>& entry, const TName& key) { return entry.first < key; });
    // The search gives the first entry not less than the name, which may be another name or the
    // end, hence both tests.
    return at != map.end() && at->first == name ? at->second : -1;
}

void CMaterialLibrary::Load(const res::CResLock& table) {
    if (table.Type() != res::eDict) {
        return;
    }
    static const char* const kImpactKeys[4] = {"bulletImpactMax", "bulletImpactHigh", "bulletImpact",
                                               "bulletImpactLow"};
    // The limit counts earlier loads too: with 250 materials held, a table of 10 adds 6.
    for (uint32_t i = 0; i < table.Size() && mMaterials.size() < kMaxMaterials; ++i) {
        const res::CResLock key = table.DictKey(i);
        const res::CResLock value = table.DictVal(i);
        TMaterialInfo material;
        // Entries whose key is no identifier share this name, so in mNames the last of them wins.
        material.mName = key.Type() == res::eId ? key.AsStrId(TName()) : TName("Invalid name");
        material.mBoxName = Identifier(value(TName("boxName")));
        for (int level = 0; level < 4; ++level) {
            material.mImpacts[level] = Identifier(value(TName(kImpactKeys[level])));
        }
        material.mFootsteps = Identifier(value(TName("footsteps")));
        material.mFloorWalk = Identifier(value(TName("floorWalk")));
        material.mFloorWall = Identifier(value(TName("floorWall")));
        // Taken before the push_back below, so it is the index the record is about to get.
        const int32_t id = int32_t(mMaterials.size());
        // Empty names stay out of the map, so looking up an empty floor name gives -1.
        if (!material.mFloorWalk.IsEmpty()) {
            MapName(mFloors, material.mFloorWalk, id);
        }
        if (!material.mFloorWall.IsEmpty()) {
            MapName(mFloors, material.mFloorWall, id);
        }
        mMaterials.push_back(material);
        MapName(mNames, material.mName, id);
    }
}

int32_t CMaterialLibrary::GetMaterialID(const TName& name) const { return FindName(mNames, name); }

int32_t CMaterialLibrary::GetFloorMaterialID(const TName& floor) const { return FindName(mFloors, floor); }

int32_t CMaterialLibrary::GetBoxMaterialID(const char* node) const {
    if (node == nullptr || node[0] == '\0') {
        return -1;
    }
    // Materials form the outer loop, so table order outranks the place in the node name: for
    // "Wood_Metal", a "Metal" material listed before "Wood" wins.
    for (size_t m = 0; m < mMaterials.size(); ++m) {
        const TName& box = mMaterials[m].mBoxName;
        for (const char* part = node; part != nullptr;) {
            if (strncasecmp(part, box.GetText(), box.GetLength()) == 0) {
                return int32_t(m);
            }
            part = std::strchr(part, '_');
            // The part after a separator starts at the separator itself, so
            // "Wall__Wood" also tries "_Wood" and then "Wood".
            part = part != nullptr ? part + 1 : nullptr;
        }
    }
    return -1;
}

TName CMaterialLibrary::GetMaterialName(int32_t id) const {
    const TMaterialInfo* material = GetMaterial(id);
    return material != nullptr ? material->mName : TName("NO_MATERIAL");
}

// The pointer leads into mMaterials, so a later Load that grows the vector can leave it dangling;
// keep the id instead.
const CMaterialLibrary::TMaterialInfo* CMaterialLibrary::GetMaterial(int32_t id) const {
    return id >= 0 && size_t(id) < mMaterials.size() ? &mMaterials[size_t(id)] : nullptr;
}

void CMaterialLibrary::SetPhysicsMaterial(int32_t physicsMaterial, int32_t material) {
    // INT32_MIN makes this the smallest pair with that first value, so the search lands on the
    // entry whatever material it holds. Searching for (4, 9) would pass an existing (4, 2) and
    // insert a second entry for 4.
    const auto at = std::lower_bound(mPhysicsMaterials.begin(), mPhysicsMaterials.end(),
                                     std::make_pair(physicsMaterial, INT32_MIN));
    if (at != mPhysicsMaterials.end() && at->first == physicsMaterial) {
        at->second = material;
        return;
    }
    mPhysicsMaterials.insert(at, std::make_pair(physicsMaterial, material));
}

void CMaterialLibrary::CreatePhysicsMaterials(const phyMaterialManager& physics) {
    if (physics.IsNull()) {
        return;
    }
    const GVec4<float> floor(0.0f, 1.0f, 0.0f, 1.0f), wall(1.0f, 0.0f, 0.0f, 1.0f);
    for (const TMaterialInfo& material : mMaterials) {
        for (const TName* name : {&material.mFloorWalk, &material.mFloorWall}) {
            // The holder is the last material that listed the name, not necessarily the one being
            // walked. A name that is floorWalk in material 2 and floorWall in material 5 belongs
            // to 5 and is set up as a wall on both visits.
            const int32_t holder = name->IsEmpty() ? -1 : GetFloorMaterialID(*name);
            if (holder < 0) {
                continue;
            }
            const int created = physics.CreateMaterial(*name);
            // Stops altogether; the physics materials made so far stay recorded.
            if (created < 0) {
                return;
            }
            SetPhysicsMaterial(created, holder);
            phyMaterial record = physics.GetMaterial(created);
            if (mMaterials[size_t(holder)].mFloorWalk == *name) {
                // Sets the lowest bit and keeps the others, while a wall name loses all its flags.
                record.SetFlags(record.GetFlags() | 1);
                record.SetDebugColor(floor);
            } else {
                record.SetFlags(0);
                record.SetDebugColor(wall);
            }
        }
    }
}

// Searches with the same smallest pair as SetPhysicsMaterial, so the stored material doesn't
// affect the match.
int32_t CMaterialLibrary::FindPhysicsMaterial(int32_t physicsMaterial) const {
    const auto at = std::lower_bound(mPhysicsMaterials.begin(), mPhysicsMaterials.end(),
                                     std::make_pair(physicsMaterial, INT32_MIN));
    return at != mPhysicsMaterials.end() && at->first == physicsMaterial ? at->second : -1;
}

}  // namespace GR4
}  // namespace vdl
