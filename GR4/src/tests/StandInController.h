// A test double for an entity's controller, header-only for the tests.
#pragma once

#include <cmath>

#include "data/TGameParams.h"
#include "entity/CEntityImpl.h"
#include "entity/IEntityController.h"
#include "scene/controllers/CCorpseController.h"

namespace vdl {
namespace GR4 {

// Posts nothing, except that a local player's controller keeps the view
// angles (action 10: level, along the facing) and the eye 1.4 above the feet
// (action 11) pending for the game camera, and hands a dead body (life 0 or
// less, without god mode) a corpse controller (action 22) once.
class CStandInController : public IEntityController {
public:
    explicit CStandInController(EControllerType type) : mType(type) {}
    void UpdateIntention(CEntityAwareness& awareness, CEntityIntention& intention) override {
        if (mType == eControllerPlayer && !mCorpseGiven) {
            const GVec3<float> forward = awareness.GetState().GetForward();
            const float yaw = float(std::atan2(double(forward.x), double(forward.y)));
            intention.AddAction(eActionSetViewAngles).mPayload = GVec3<float>(0.0f, yaw, 0.0f);
            intention.AddAction(eActionSetCameraOffset).mPayload = GVec3<float>(0.0f, 0.0f, 1.4f);
        }
        if (mType != eControllerPlayer || mCorpseGiven || awareness.GetState().GetLife() > 0.0f) {
            return;
        }
        const IEntityLevel* level = awareness.GetLevel();
        if (level != nullptr && level->GetGameParams().mGodMode) {
            return;
        }
        intention.RequestController(new CCorpseController());
        mCorpseGiven = true;
    }
    EControllerType GetType() const override { return mType; }

    void ResetYaw() override { mResetYaw = true; }

    // Set by ResetYaw: a checkpoint restore asked the view to take the new
    // heading.
    bool mResetYaw = false;

private:
    EControllerType mType;
    bool mCorpseGiven = false;
};

}  // namespace GR4
}  // namespace vdl
