/*
 * Queues rotations for scene nodes and writes them into the nodes at each update. The convenience
 * forms differ only in the pivot and the two flags they fill in, and all end in the AddRotation
 * that takes a TRotation. OnUpdate leaves the queue as it is, so entries last until they are
 * replaced, removed or cleared.
 */
#include "scene/CFrameRotator.h"

#include "utils/GameMath.h"

namespace vdl {
namespace GR4 {

void CFrameRotator::AddRotation(const TRotation& rotation) {
    for (TRotation& entry : mRotations) {
        if (entry.mFrame.Get() == rotation.mFrame.Get()) {
            entry = rotation;
            return;
        }
    }
    mRotations.push_back(rotation);
}

void CFrameRotator::SetRotation(gfxScnFrame frame, TQuat rotation) {
    AddRotation(TRotation{frame, GVec3<float>(), rotation, false, true});
}

void CFrameRotator::AddRotation(gfxScnFrame frame, GVec3<float> pivot, TQuat rotation) {
    AddRotation(TRotation{frame, pivot, rotation, true, false});
}

void CFrameRotator::AddRotation(gfxScnFrame frame, TQuat rotation) {
    AddRotation(TRotation{frame, GVec3<float>(), rotation, false, false});
}

void CFrameRotator::SetYawRotation(gfxScnFrame frame, float yaw) { SetRotation(frame, Yaw2Quat(yaw)); }

void CFrameRotator::AddYawRotation(gfxScnFrame frame, float yaw) { AddRotation(frame, Yaw2Quat(yaw)); }

void CFrameRotator::AddYawRotation(gfxScnFrame frame, GVec3<float> pivot, float yaw) {
    AddRotation(frame, pivot, Yaw2Quat(yaw));
}

void CFrameRotator::ClearRotations() { mRotations.clear(); }

void CFrameRotator::RemoveRotationsUnder(const gfxScnFrame& root) {
    if (root.IsEmpty()) return;
    size_t kept = 0;
    for (size_t i = 0; i < mRotations.size(); ++i) {
        bool under = false;
        // The walk starts at the entry's own node, so an entry for the root itself is dropped too.
        for (gfxScnFrame frame = mRotations[i].mFrame; !frame.IsEmpty() && !under; frame = frame.GetParent()) {
            under = frame.Get() == root.Get();
        }
        if (!under) {
            if (kept != i) mRotations[kept] = mRotations[i];
            ++kept;
        }
    }
    mRotations.resize(kept);
}

bool CFrameRotator::OnUpdate(gfxScene scene, float seconds) {
    (void)scene;
    (void)seconds;
    for (TRotation& entry : mRotations) {
        const TQuat current = entry.mFrame.GetRot();
        entry.mFrame.SetRot(entry.mAbsolute ? entry.mRotation : entry.mRotation * current);
        if (entry.mPivotFlag) {
            // For a pivot at x = 1 and a node at x = 3, a half turn about the vertical makes the
            // offset of 2 into -2 and puts the node at x = -1.
            const GVec3<float> offset = entry.mFrame.GetPos() - entry.mPivot;
            entry.mFrame.SetPos(entry.mPivot + entry.mRotation.Rotate(offset));
        }
    }
    return true;
}

}  // namespace GR4
}  // namespace vdl
