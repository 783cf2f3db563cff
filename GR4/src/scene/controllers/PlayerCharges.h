// The local player's charges mode: in a C4 area with charges carried, the
// context button plants one (the player stands at the area's front facing
// it, the charges in hand, until the area reports it planted or 100 ticks
// pass); in a detonator area whose charges are all planted, out of their
// range, the button takes the detonator out and readies them (a single
// charge drawing the view to it once), until the detonator fires or 100
// ticks pass. While planting, the weapon swap, crouch and aim controls are
// off and the player does not walk.
#pragma once

#include <cstdint>

#include "entity/CEntityAwareness.h"
#include "entity/CEntityIntention.h"
#include "entity/EntityTypes.h"
#include "scene/CFPSCamera.h"
#include "scene/controllers/PlayerModes.h"
#include "scene/controllers/PlayerTickInput.h"

namespace vdl {
namespace GR4 {

class IPlayerHud;
struct TArea;

class CPlayerCharges {
public:
    // What of the controller the mode reads and turns.
    struct TContext {
        // The tick's command and what the mode drops of it.
        CPlayerTickInput& input;
        CFPSCamera& camera;
        IPlayerHud& hud;
        float& lastLookTime;
        float clock;
        IPlayerModeOwner& owner;
    };

    // Once a tick on foot: the tick's areas, and the planting or the
    // detonation under way.
    void Process(const TContext& context, CEntityAwareness& awareness, CEntityIntention& intention);
    // The context button, once a tick on foot: true when the detonator would
    // be offered but the charges are too near (the controller dims it).
    bool OfferButton(const TContext& context, CEntityAwareness& awareness, CEntityIntention& intention);

    // Planting a charge, and readying them with the detonator out.
    bool mC4Mode = false;
    bool mExplodeMode = false;

private:
    void EnterPlanting(const TContext& context, CEntityAwareness& awareness, CEntityIntention& intention,
                       const TArea* area);
    void EnterDetonation(const TContext& context, CEntityAwareness& awareness, CEntityIntention& intention,
                         const TArea* area);
    void ExitPlanting(const TContext& context, CEntityIntention& intention);

    bool mInC4Area = false;
    TEntityName mC4AreaName;
    uint32_t mC4Ticks = 0;
    bool mInDetonatorArea = false;
    TEntityName mDetonatorAreaName;
    uint32_t mExplodeTicks = 0;
    uint16_t mSavedControls = 0;
};

}  // namespace GR4
}  // namespace vdl
