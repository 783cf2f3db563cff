/*
 * Decides which scenery objects are drawn by combining three sources: level-of-detail sets chosen
 * by eye distance, occlusion groups switched by trigger boxes, and objects or occluders hidden on
 * request. The sources share the objects' visibility flags, so the code that shows something first
 * checks a set's hidden flag or the mHiddenObjects list. Triggers refer to groups by index, so
 * groups must be added before the triggers that name them. UpdateLODs and UpdateOcclusionGroups do
 * nothing until SetSceneVisible(true), which must therefore come before ShowScene.
 */
#include "level/CLevelVisibility.h"

#include <algorithm>
#include <cmath>

namespace vdl {
namespace GR4 {

namespace {

// Two handles count as the same object when they hold the same pointer; names and contents play no
// part.
bool SameObject(const gfxScnObj& a, const gfxScnObj& b) { return a.Get() == b.Get(); }

bool Contains(const std::vector<gfxScnObj>& list, const gfxScnObj& object) {
    return std::any_of(list.begin(), list.end(), [&](const gfxScnObj& o) { return SameObject(o, object); });
}

void RemoveAll(std::vector<gfxScnObj>& list, const gfxScnObj& object) {
    list.erase(std::remove_if(list.begin(), list.end(), [&](const gfxScnObj& o) { return SameObject(o, object); }),
               list.end());
}

// Shows only the object at min(index, count - 1); a hidden set hides all.
void ShowLODLevel(TLOD& lod, int32_t index) {
    const int32_t count = int32_t(lod.objects.size());
    if (count == 0) {
        return;
    }
    const int32_t shown = lod.hidden ? -1 : std::min(index, count - 1);
    for (int32_t j = 0; j < count; ++j) {
        lod.objects[size_t(j)].SetVisible(j == shown, false);
    }
}

bool InsideBox(const GVec3<float>& point, const GPosQuat<float>& pose, const GVec3<float>& half) {
    // The conjugate undoes the box's rotation, so the test can run along the box's own axes. With
    // half sizes (2, 1, 1) and a quarter turn about z, an offset of (0, 1.5, 0) becomes (1.5, 0,
    // 0) and lies inside. Points exactly on a face count as inside.
    const GVec3<float> local = pose.mQuat.Conjugate().Rotate(point - pose.mPos);
    return std::fabs(local.x) <= half.x && std::fabs(local.y) <= half.y && std::fabs(local.z) <= half.z;
}

}  // namespace

void CLevelVisibility::AddLODObject(const TLevelStr& name, const GVec3<float>& position,
                                    const std::vector<gfxScnObj>& objects, const std::vector<float>& distances) {
    if (objects.empty()) {
        return;
    }
    TLOD lod;
    lod.name = name;
    lod.position = position;
    lod.objects = objects;
    lod.distances = distances;
    lod.current = -1;
    // Read once, at this moment: a caller that means to hide the objects itself must add the set
    // first, or UpdateLODs will skip it.
    lod.hidden = !objects.back().IsVisible();
    mLODs.push_back(lod);
}

void CLevelVisibility::OverrideLODDistance(const TLevelStr& name, float distance) {
    for (TLOD& lod : mLODs) {
        if (lod.name == name) {
            if (!lod.distances.empty()) {
                lod.distances[0] = distance * distance;
            }
            return;
        }
    }
}

void CLevelVisibility::UpdateLODs(const GVec3<float>& eye) {
    if (!mSceneVisible) {
        return;
    }
    for (TLOD& lod : mLODs) {
        int32_t selected = 0;
        if (!lod.distances.empty()) {
            const GVec3<float> d = lod.position - eye;
            const float d2 = Dot(d, d);
            for (size_t k = 0; k < lod.distances.size(); ++k) {
                // Both sides are squared, which saves a square root. With distances {256}, an eye
                // 10 away gives 100 and selects object 1; an eye 20 away gives 400 and leaves
                // object 0.
                if (d2 < lod.distances[k]) {
                    selected = int32_t(k) + 1;
                    break;
                }
            }
        }
        if (lod.hidden) {
            continue;
        }
        for (size_t j = 0; j < lod.objects.size(); ++j) {
            lod.objects[j].SetVisible(int32_t(j) == selected, false);
        }
        lod.current = selected;
    }
}

void CLevelVisibility::ResetLOD(int32_t index) {
    for (TLOD& lod : mLODs) {
        ShowLODLevel(lod, index);
    }
}

int32_t CLevelVisibility::AddOcclusionGroup(const TLevelStr& name) {
    TOcclusionGroup group;
    group.name = name;
    mOcclusionGroups.push_back(group);
    return int32_t(mOcclusionGroups.size()) - 1;
}

void CLevelVisibility::AddOcclusionGroupObject(int32_t index, const gfxScnObj& object) {
    if (index < 0 || size_t(index) >= mOcclusionGroups.size()) {
        return;
    }
    mOcclusionGroups[size_t(index)].objects.push_back(object);
}

void CLevelVisibility::AddOcclusionTrigger(const GPosQuat<float>& pose, const GVec3<float>& halfSize,
                                     const std::vector<TLevelStr>& groups) {
    TOcclusionTrigger trigger;
    trigger.pose = pose;
    trigger.halfSize = halfSize;
    for (const TLevelStr& name : groups) {
        for (size_t i = 0; i < mOcclusionGroups.size(); ++i) {
            if (mOcclusionGroups[i].name == name) {
                // The index stays valid because groups are only appended until Clear, which
                // empties triggers and groups together. The first group of that name wins.
                trigger.groups.push_back(uint32_t(i));
                break;
            }
        }
    }
    mOcclusionTriggers.push_back(trigger);
}

void CLevelVisibility::UpdateOcclusionGroups(const GVec3<float>* player) {
    // Without a player there is no position to test: nothing changes.
    if (!mSceneVisible || player == nullptr) {
        return;
    }
    const GVec3<float> position = *player;
    for (TOcclusionGroup& group : mOcclusionGroups) {
        // Counts are rebuilt from zero on each update, so a group held by two overlapping boxes
        // stays hidden until the player has left both.
        group.count = 0;
    }
    for (const TOcclusionTrigger& trigger : mOcclusionTriggers) {
        if (InsideBox(position, trigger.pose, trigger.halfSize)) {
            for (uint32_t index : trigger.groups) {
                ++mOcclusionGroups[index].count;
            }
        }
    }
    for (TOcclusionGroup& group : mOcclusionGroups) {
        // Objects are touched only when the group changes state; while it stays hidden or shown,
        // nothing is set again.
        if (group.count > 0 && !group.hidden) {
            for (gfxScnObj& object : group.objects) {
                object.SetVisible(false, false);
            }
            group.hidden = true;
        } else if (group.count == 0 && group.hidden) {
            for (gfxScnObj& object : group.objects) {
                // An object hidden on request stays hidden when its group comes back.
                if (!Contains(mHiddenObjects, object)) {
                    object.SetVisible(true, false);
                }
            }
            group.hidden = false;
        }
    }
}

void CLevelVisibility::SetObjectVisibility(const gfxScnObj& object, bool visible) {
    for (TLOD& lod : mLODs) {
        if (!Contains(lod.objects, object)) {
            continue;
        }
        lod.hidden = !visible;
        // Showing a set turns on all its members for the moment; the next UpdateLODs picks one by
        // distance.
        for (gfxScnObj& member : lod.objects) {
            member.SetVisible(visible, false);
            if (visible) {
                RemoveAll(mHiddenObjects, member);
            } else {
                mHiddenObjects.push_back(member);
            }
        }
        return;
    }
    gfxScnObj target = object;
    target.SetVisible(visible, false);
    if (visible) {
        // Hiding the same object twice lists it twice, so showing it must remove each entry, not
        // just one.
        RemoveAll(mHiddenObjects, object);
    } else {
        mHiddenObjects.push_back(object);
    }
}

void CLevelVisibility::UpdateHiddenObjects() {
    for (gfxScnObj& object : mHiddenObjects) {
        object.SetVisible(false, false);
    }
    for (gfxScnOccluder& occluder : mHiddenOccluders) {
        occluder.SetVisible(false);
    }
}

void CLevelVisibility::SetOccluderVisibility(const gfxScnOccluder& occluder, bool visible) {
    gfxScnOccluder target = occluder;
    target.SetVisible(visible);
    if (visible) {
        mHiddenOccluders.erase(std::remove_if(mHiddenOccluders.begin(), mHiddenOccluders.end(),
                                              [&](const gfxScnOccluder& o) { return o.Get() == occluder.Get(); }),
                               mHiddenOccluders.end());
    } else {
        mHiddenOccluders.push_back(occluder);
    }
}

void CLevelVisibility::ShowScene(const GVec3<float>* player) {
    UpdateHiddenObjects();
    ResetLOD(1);
    for (TOcclusionGroup& group : mOcclusionGroups) {
        // Clearing the flag makes UpdateOcclusionGroups treat groups around the player as newly
        // entered and hide them again. With the flag still set, it would take them as already
        // hidden and leave their objects alone.
        group.hidden = false;
    }
    UpdateOcclusionGroups(player);
}

void CLevelVisibility::Clear() {
    mLODs.clear();
    mHiddenObjects.clear();
    mHiddenOccluders.clear();
    mOcclusionTriggers.clear();
    mOcclusionGroups.clear();
}

}  // namespace GR4
}  // namespace vdl
