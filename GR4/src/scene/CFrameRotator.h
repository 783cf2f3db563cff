// Extra rotations of scene nodes on top of what animation and physics wrote:
// the level registers the rotator's listener as a post-update listener of its
// scene, clears the queue at every logic tick and fills it during the tick.
// Every scene update applies the whole queue again to whatever the update
// wrote into the nodes. At most one entry per node (a later one replaces the
// earlier), kept in order of first queuing. Main thread only.
#pragma once

#include <vector>

#include "gfx/CScene.h"
#include "gfx/gfxScnFrame.h"
#include "numeric/GVec3.h"
#include "numeric/TQuaternion.h"

namespace vdl {
namespace GR4 {

class CFrameRotator {
public:
    using TQuat = numeric::TQuaternion<float>;

    struct TRotation {
        gfxScnFrame mFrame;
        GVec3<float> mPivot;  // world point, used with mPivotFlag
        TQuat mRotation;
        // The node's world position turns about mPivot by mRotation as well.
        bool mPivotFlag = false;
        // mRotation replaces the node's world rotation instead of turning it.
        bool mAbsolute = false;
    };

    // Replaces the node's entry, or appends one.
    void AddRotation(const TRotation& rotation);
    void SetRotation(gfxScnFrame frame, TQuat rotation);
    void AddRotation(gfxScnFrame frame, GVec3<float> pivot, TQuat rotation);
    void AddRotation(gfxScnFrame frame, TQuat rotation);
    void SetYawRotation(gfxScnFrame frame, float yaw);
    void AddYawRotation(gfxScnFrame frame, float yaw);
    void AddYawRotation(gfxScnFrame frame, GVec3<float> pivot, float yaw);
    // Empties the queue, releasing the frame handles.
    void ClearRotations();
    // Drops the entries of `root` and of the frames under it.
    void RemoveRotationsUnder(const gfxScnFrame& root);

    // Applies every entry in order: world rotation r (absolute) or r * q
    // (relative, q the node's world rotation), then with a pivot the world
    // position pivot + r(position - pivot). The step is ignored. True.
    bool OnUpdate(gfxScene scene, float seconds);
    // OnUpdate as a scene listener; the rotator must outlive its registration.
    gfx::CScene::TListener GetPostUpdateListener() { return gfx::CScene::TListener(this, &CFrameRotator::Listen); }

private:
    friend struct CFrameRotatorProbe;

    void Listen(gfxScene scene, float seconds) { OnUpdate(scene, seconds); }

    std::vector<TRotation> mRotations;
};

}  // namespace GR4
}  // namespace vdl
