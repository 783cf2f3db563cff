/*
 * Gives a dead body a one-time setup on its first update, then counts mTicksLeft down to zero,
 * ending the game on the way if the body is a player's. The level may be null, so each step that
 * needs it checks first.
 */
#include "scene/controllers/CCorpseController.h"

#include "entity/CEntityAwareness.h"
#include "entity/CEntityIntention.h"
#include "entity/CEntityState.h"
#include "scene/CFXManager.h"
#include "scene/CVehicle.h"
#include "VdlExt/game/GameGlobals.h"
#include "scene/ISceneEntityLevel.h"

namespace vdl {
namespace GR4 {

void CCorpseController::UpdateIntention(CEntityAwareness& awareness, CEntityIntention& intention) {
    IEntityLevel* level = awareness.GetLevel();
    CEntityState& state = awareness.GetState();
    if (mFirstUpdate) {
        intention.AddAction(eActionSetPhysicsMode).mPayload = 0u;
        // Every device drops its own player's weapon for everyone.
        if (level != nullptr && level->IsMultiplayer() && awareness.GetEntityType() == eEntityPlayer) {
            level->GetMatch().DropPlayerWeapons();
        }
        const CVehicle* vehicle = SceneVehicle(state.GetVehicle());
        CFXManager* effects = level != nullptr ? SceneLevelOf(level)->GetFX() : nullptr;
        if (vehicle != nullptr && !vehicle->mDeathFx.IsEmpty() && effects != nullptr) {
            effects->AddLocalEffect(CEntity(state.GetEntity()), vehicle->mDeathFx, false);
        }
        mFirstUpdate = false;
    }
    // Tested before the decrement, so the equality holds on a single update. From 60, with 30
    // ticks per second, thirty updates bring the counter to 30 and the thirty-first ends the game.
    if (mTicksLeft == static_cast<uint32_t>(TICKS_PER_SECOND) && awareness.GetEntityType() == eEntityPlayer &&
        level != nullptr) {
        level->GameOver();
    }
    if (mTicksLeft > 0) {
        --mTicksLeft;
    }
}

}  // namespace GR4
}  // namespace vdl
