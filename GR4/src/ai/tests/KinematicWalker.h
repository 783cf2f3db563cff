// The AI tests' walker: a test double of the character puppeteer that moves
// exactly as the AI asks, so the golden traces show the AI alone. It walks at
// the speed of eActionSetSpeed (default 0.1 per tick) towards the point of
// eActionMoveTo (the feet's, keeping their height), which it marks done on
// arrival; eActionTeleport places it at once; eActionLookAt turns it at once
// to face the point. It moves the body, or without one the state's physics
// pose; the character's visual pose follows.
#pragma once

#include <cmath>

#include "entity/CEntityImpl.h"
#include "utils/GameMath.h"
#include "phy/CGeom.h"

namespace gr4test {

class KinematicWalker : public vdl::GR4::IEntityPuppeteer {
public:
    float mSpeedFactor = 1.0f;

    void UpdatePhysics(vdl::GR4::CEntityIntention& intention, vdl::GR4::CEntityState& state) override {
        using namespace vdl::GR4;
        using vdl::GVec3;
        if (const float* speed = intention.GetAction(eActionSetSpeed).Get<float>()) {
            if (std::isfinite(*speed) && *speed >= 0.0f) {
                mSpeed = *speed;
            }
        }
        vdl::GPosQuat<float> pose = FeetPose(state);
        bool moved = false;
        if (const GVec3<float>* to = intention.GetAction(eActionTeleport).Get<GVec3<float>>()) {
            pose.mPos = *to;
            intention.Done(eActionTeleport);
            moved = true;
        } else if (const GVec3<float>* target = intention.GetAction(eActionMoveTo).Get<GVec3<float>>()) {
            const GVec3<float> way(target->x - pose.mPos.x, target->y - pose.mPos.y, 0.0f);
            const float distance = Length(way);
            if (!std::isfinite(distance)) {
                intention.Done(eActionMoveTo);
            } else if (distance <= mSpeed) {
                pose.mPos += way;
                intention.Done(eActionMoveTo);
            } else {
                pose.mPos += way * (mSpeed / distance);
            }
            moved = true;
        }
        if (const GVec3<float>* look = intention.GetAction(eActionLookAt).Get<GVec3<float>>()) {
            const GVec3<float> way(look->x - pose.mPos.x, look->y - pose.mPos.y, 0.0f);
            if (std::isfinite(way.x) && std::isfinite(way.y) && Dot(way, way) > 1e-8f) {
                pose.mQuat = Direction2Quat(Normalize(way));
                moved = true;
            }
            intention.Done(eActionLookAt);
        }
        if (moved) {
            if (vdl::phy::CGeom* geom = state.GetPhyGeom()) {
                const GVec3<float> lift(0.0f, 0.0f, state.GetPhy2Floor());
                vdl::phyGeom(geom->mWeak).SetPQ(vdl::GPosQuat<float>(pose.mPos + lift, pose.mQuat));
            } else {
                state.SetPhyPosQuat(pose);
            }
            state.SetVisualPosQuat(eMeshCharacter, pose);
        }
    }
    vdl::GR4::EPuppeteerType GetType() const override { return vdl::GR4::ePuppeteerCharacter; }

private:
    static vdl::GPosQuat<float> FeetPose(const vdl::GR4::CEntityState& state) {
        vdl::GPosQuat<float> pose = state.GetPhyPosQuat();
        if (const vdl::phy::CGeom* geom = state.GetPhyGeom()) {
            pose.mPos = geom->mPose.mPos - vdl::GVec3<float>(0.0f, 0.0f, state.GetPhy2Floor());
            pose.mQuat = geom->mPose.mQuat;
        }
        return pose;
    }

    float mSpeed = 0.1f;
};

}  // namespace gr4test
