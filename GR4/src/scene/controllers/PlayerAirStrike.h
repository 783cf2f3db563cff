// The local player's air-strike mode: in an air-strike area with the
// designator carried, the context button takes the designator out (which
// ends that tick); held on a vehicle that the designator can hurt for the
// lock time, the lock offers the fire button, whose tap calls the strike;
// the cancel button, or the strike, ends the mode. While it lasts the aim
// and crouch controls are off and the crosshair is hidden.
#pragma once

#include <cstdint>

#include "entity/CEntityAwareness.h"
#include "entity/CEntityIntention.h"
#include "entity/EntityTypes.h"
#include "scene/controllers/PlayerModes.h"
#include "scene/controllers/PlayerTickInput.h"

namespace vdl {
namespace GR4 {

class IPlayerHud;
struct TPlayerHudState;

class CPlayerAirStrike {
public:
    // What of the controller the mode reads and turns.
    struct TContext {
        // The tick's command and what the mode drops of it.
        CPlayerTickInput& input;
        IPlayerHud& hud;
        // The state the controller publishes to the HUD.
        TPlayerHudState& hudState;
        // The context button shows a pick-up (the designator's, here).
        bool& pickupIconInUse;
        bool& showCrosshair;
        // The tick's fire check is skipped.
        bool& skipFireCheck;
        // A grenade is being thrown back: no designation meanwhile.
        bool returningGrenade;
    };

    // Ticks a designator locks in: int(30 x lock time), not below 0.
    static int32_t LockTicks(float lockSeconds);

    bool IsActive() const { return mActive; }
    // Once a tick: whether the tick's areas hold an air-strike area.
    void SetInArea(bool inArea) { mInArea = inArea; }
    bool IsInArea() const { return mInArea; }

    // True ends the tick.
    bool Update(const TContext& context, CEntityAwareness& awareness, CEntityIntention& intention);

private:
    friend struct CPlayerAirStrikeProbe;
    bool mInArea = false;
    bool mActive = false;
    TEntityName mTargetName;
    uint32_t mLockTicks = 0;
    bool mCancelShown = false;
};

}  // namespace GR4
}  // namespace vdl
