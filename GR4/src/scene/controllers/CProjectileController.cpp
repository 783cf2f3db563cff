#include "scene/controllers/CProjectileController.h"

#include <cmath>
#include <cstdint>

#include "entity/CEntityAwareness.h"
#include "entity/CEntityIntention.h"
#include "entity/CEntityState.h"
#include "VdlExt/game/GameGlobals.h"

namespace vdl {
namespace GR4 {

void CProjectileController::SetFuse(float seconds) {
    if (seconds > 0.0f) {
        // The product in float, as the weapons' fuse seconds were always
        // turned into ticks (0.7 s gives 21). A fuse shorter than a tick
        // still burns for one; a huge one saturates.
        const float ticks = seconds * static_cast<float>(TICKS_PER_SECOND);
        const uint32_t whole = ticks >= 4294967296.0f ? UINT32_MAX : static_cast<uint32_t>(ticks);
        mExplodeOnContact = false;
        mTicksLeft = whole < 1 ? 1 : whole;
    } else {
        // Zero, negative and not-a-number fuses all mean "on contact".
        mExplodeOnContact = true;
        mTicksLeft = 5 * static_cast<uint32_t>(TICKS_PER_SECOND);
    }
    mFuseTicks = mTicksLeft;
}

void CProjectileController::UpdateIntention(CEntityAwareness& awareness, CEntityIntention& intention) {
    if (mFirstUpdate) {
        intention.AddAction(eActionSetPhysicsMode).mPayload = 1u;
        mFirstUpdate = false;
    }
    const CEntityState& state = awareness.GetState();
    const bool contact = state.HasContact();
    GVec3<float> direction(0.0f, 0.0f, 0.0f);
    if (contact) {
        mContactNormal = state.GetContactNormal();
        mTicksWithoutContact = 0;
        direction = mContactNormal;
    } else {
        if (mTicksWithoutContact < UINT32_MAX) {
            ++mTicksWithoutContact;
        }
        if (mTicksWithoutContact <= kNormalKeptTicks) {
            direction = mContactNormal;
        }
    }
    // Destroyed (shot, life exactly 0), it goes off whatever its fuse.
    bool detonate = state.GetLife() == 0.0f || (mExplodeOnContact && contact);
    if (!detonate && mTicksLeft > 0) {
        detonate = --mTicksLeft == 0;
    }
    if (!detonate) {
        return;
    }
    intention.AddAction(eActionShoot).mPayload = direction;
    intention.AddAction(eActionDestroy);
    if (IEntityLevel* level = awareness.GetLevel()) {
        level->RemoveGrenadeMarker(CEntity(state.GetEntity()));
    }
    mTicksLeft = 1;
}

}  // namespace GR4
}  // namespace vdl
