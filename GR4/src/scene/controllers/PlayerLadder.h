// The local player's ladder mode: in a ladder area the context button takes
// him onto the ladder's line facing it, the move stick climbs it through the
// movement step while its climbing animation plays, and he comes off at the
// floor with the stick pulled back, by the exit button or out of the area.
// On the ladder the weapon swap, crouch and aim controls are off; leaving
// restores the controls as they were.
#pragma once

#include <cstdint>

#include "entity/CEntityAwareness.h"
#include "entity/CEntityIntention.h"
#include "scene/CFPSCamera.h"
#include "scene/controllers/PlayerRules.h"
#include "scene/controllers/PlayerTickInput.h"

namespace vdl {
namespace GR4 {

class CPlayerLadder {
public:
    // What of the controller the mode turns: its tick's command, its camera and the
    // time of the last look (the view's re-centring waits on it).
    struct TContext {
        CPlayerTickInput& input;
        CFPSCamera& camera;
        float& lastLookTime;
        float clock;
        TPlayerRules rules;
    };

    bool IsActive() const { return mActive; }
    // The tick's awareness holds a ladder area (as of the last Process).
    bool InArea() const { return mArea >= 0; }
    // The context button's tap: onto the ladder, or off it, on the next Process.
    void RequestEnter() { mEnterRequest = true; }
    void RequestExit() { mExitRequest = true; }

    // Once a tick, unless the player aims.
    void Process(const TContext& context, CEntityAwareness& awareness, CEntityIntention& intention);
    // After the tick's move, with the areas the player stands in then: a
    // climb that took him out of the ladder's area (onto its platform) ends
    // in the same tick.
    void AfterMove(const TContext& context, CEntityAwareness& awareness, CEntityIntention& intention);

private:
    void Enter(const TContext& context, CEntityIntention& intention, const GVec3<float>& facing);
    void Exit(const TContext& context, CEntityIntention& intention);

    bool mActive = false;
    // The ladder's index among the awareness's current areas, -1 for none.
    int32_t mArea = -1;
    bool mEnterRequest = false;
    bool mExitRequest = false;
    uint16_t mSavedControls = 0;
};

}  // namespace GR4
}  // namespace vdl
