// What of the scenery a level shows: its level-of-detail sets, its
// occlusion groups with the trigger boxes that hide them, and the objects and
// occluders hidden on request (scripts, cutscenes), which stay hidden
// whatever the other two decide. Filled by the level file's parser, emptied
// by Clear when the level ends. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "gfx/CScnObj.h"
#include "gfx/CScnOccluder.h"
#include "level/LevelTypes.h"
#include "numeric/GPosQuat.h"
#include "numeric/GVec3.h"
#include "scene/ISceneryVisibility.h"

namespace vdl {
namespace GR4 {

class CLevelVisibility final : public ISceneryVisibility {
public:
    // A set of one object per level of detail, nearest last; an empty set
    // is left out. It starts hidden when its nearest object is.
    void AddLODObject(const TLevelStr& name, const GVec3<float>& position, const std::vector<gfxScnObj>& objects,
                      const std::vector<float>& distances);
    // The first switch distance of the set of that name becomes `distance`
    // (squared); an unknown name does nothing.
    void OverrideLODDistance(const TLevelStr& name, float distance);
    // Each set not hidden shows the object of the eye's distance; nothing
    // while the scene is hidden.
    void UpdateLODs(const GVec3<float>& eye);
    // Each set shows only its object at min(index, count - 1).
    void ResetLOD(int32_t index);

    // The group's index; objects for an index out of range are ignored.
    int32_t AddOcclusionGroup(const TLevelStr& name);
    void AddOcclusionGroupObject(int32_t index, const gfxScnObj& object);
    // A box hiding the named groups while the player stands in it; names of
    // no group are dropped.
    void AddOcclusionTrigger(const GPosQuat<float>& pose, const GVec3<float>& halfSize,
                             const std::vector<TLevelStr>& groups);
    // Hides the groups of the triggers holding the player and shows the
    // others again (but for objects hidden on request); nothing while the
    // scene is hidden or without a player (null).
    void UpdateOcclusionGroups(const GVec3<float>* player);

    // Hiding an object of a level-of-detail set hides the whole set.
    void SetObjectVisibility(const gfxScnObj& object, bool visible) override;
    void SetOccluderVisibility(const gfxScnOccluder& occluder, bool visible) override;

    // Only records the flag; ShowScene redecides what a shown scene shows.
    void SetSceneVisible(bool visible) { mSceneVisible = visible; }
    bool IsSceneVisible() const { return mSceneVisible; }
    // The scene shown again: what was hidden on request is hidden again,
    // every set shows level 1 and the groups are decided afresh at the
    // player (null: none).
    void ShowScene(const GVec3<float>* player);

    void Clear();

private:
    friend struct CLevelVisibilityProbe;
    void UpdateHiddenObjects();

    bool mSceneVisible = false;
    std::vector<TLOD> mLODs;
    std::vector<gfxScnObj> mHiddenObjects;
    std::vector<gfxScnOccluder> mHiddenOccluders;
    std::vector<TOcclusionGroup> mOcclusionGroups;
    std::vector<TOcclusionTrigger> mOcclusionTriggers;
};

}  // namespace GR4
}  // namespace vdl
