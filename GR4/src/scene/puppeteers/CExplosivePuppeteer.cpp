/*
 * Keeps an explosive alert and runs its destruction from the visual step. While life is above zero
 * that step just keeps the object visible; afterwards the kind of damage received decides between
 * firing at once and counting down mChainDelay. The shot ends by setting mExploded, which stops
 * every later visual step.
 */
#include "scene/puppeteers/CExplosivePuppeteer.h"

#include <cmath>

#include "entity/CEntityImpl.h"
#include "scene/CWeapon.h"
#include "VdlExt/game/GameUtils.h"

namespace vdl {
namespace GR4 {

int32_t CExplosivePuppeteer::ChainDelay(float amount, float random) {
    const double damage = std::isfinite(amount) ? static_cast<double>(amount) : 0.0;
    const double draw = std::isfinite(random) ? static_cast<double>(random) : 0.0;
    // Both parts are cut toward zero separately: damage 40 and draw -3.7 give 25 - 13 - 3 = 9
    // ticks.
    const double delay = kChainDelayTicks - std::trunc(damage * (1.0 / 3.0)) + std::trunc(draw);
    // Damage 100 gives 25 - 33 = -8 before the draw. The countdown fires on reaching exactly 0, so
    // it must start at 1 or more.
    if (!(delay >= 1.0)) {
        return 1;
    }
    return delay >= 2147483647.0 ? INT32_MAX : static_cast<int32_t>(delay);
}

void CExplosivePuppeteer::UpdateAwareness(CEntityState& state, CEntityAwareness&) {
    if (state.GetAlertness() != eAlertnessAlerted) {
        state.SetAlertness(eAlertnessAlerted, eAlertCauseExplosiveCreated, -1);
    }
}

void CExplosivePuppeteer::UpdateVisuals(CEntityIntention& intention, CEntityState& state) {
    if (mExploded) {
        return;
    }
    if (state.GetLife() > 0.0f) {
        if (!state.IsVisible()) {
            state.SetVisible(true);
        }
        return;
    }
    const TDamageReceived& damage = state.GetDamageReceived();
    if (damage.mWeaponClass == eWeaponClassExplosion) {
        if (mChainDelay < 0) {
            mChainDelay = ChainDelay(damage.mDamage, RandomReal(LogicRandom(state.GetLevel()), -10.0f, 10.0f));
            return;
        }
        if (--mChainDelay != 0) {
            return;
        }
    } else {
        mChainDelay = 0;
    }
    if (const dtl::CRefPtr<CWeapon> charge = SceneWeapon(state.GetWeapon(eWeaponPrimary0))) {
        state.SetShootOrigin(eShootOriginPoint, state.GetPhyPosQuat().mPos);
        charge->Shoot();
    }
    if (state.GetGfxScnObj(eMeshDestroyed).IsEmpty()) {
        intention.AddAction(eActionSetPhysicsMode).mPayload = 0u;
        state.SetVisible(false);
    } else {
        state.ShowDestroyedMesh();
        state.SetDamageMultiplier(0.0f);
        state.SetLife(1.0f);
        intention.AddAction(eActionSetPhysicsMode).mPayload = 0u;
    }
    // A hidden object's life stays at zero, so this flag is what keeps it from firing again.
    mExploded = true;
}

}  // namespace GR4
}  // namespace vdl
