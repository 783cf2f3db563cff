/*
 * Prints the local player's state, his projectiles and his vehicle once every 30 ticks, and his
 * last damage on request. It changes nothing in the game, and reads the player through a
 * reference, so a player set or cleared later is followed. Other tools read these lines, so their
 * wording, number formats and order are part of the contract.
 */
#include "level/CLevelPlayerLog.h"

#include <cstdio>

#include "entity/CEntityImpl.h"
#include "level/CEntityRegistry.h"
#include "scene/CVehicle.h"
#include "scene/CWeapon.h"
#include "entity/ILocalPlayerPhases.h"
#include "entity/IPlayerView.h"

namespace vdl {
namespace GR4 {

void CLevelPlayerLog::EachSecond() const {
    const uint32_t tick = mTicks;
    // Tick 0 counts too, and tick 90 prints as second 3. On other ticks the controller is not even
    // looked up.
    const ILocalPlayerPhases* controller = tick % 30 == 0 ? LocalPlayerPhasesOf(mPlayer) : nullptr;
    // The player is dereferenced only behind a non-null controller.
    const IPlayerView* view = controller != nullptr ? mPlayer->mController->GetPlayerView() : nullptr;
    if (view == nullptr) {
        return;
    }
    const CEntityState& state = mPlayer->mState;
    const GVec3<float> at = state.GetPhyPosQuat().mPos;
    const CWeapon* weapon = SceneWeapon(state.GetCurrentWeapon());
    const ILocalPlayerPhases::EStance held = controller->GetStance();
    const char* stance = held == ILocalPlayerPhases::EStance::Ladder     ? "ladder"
                         : held == ILocalPlayerPhases::EStance::Crouched ? "crouched"
                                                                         : "standing";
    // y holds the yaw and x the pitch, which is why the print below takes y first.
    const GVec3<float> angles = view->GetViewAngles();
    // Loaded and spare grenades are printed as one sum: 1 loaded and 2 spare give 3, and no
    // grenade weapon gives 0.
    const dtl::CRefPtr<CWeapon> grenades = SceneWeapon(state.GetWeapon(eWeaponHandGrenade));
    std::printf("player at second %u: position (%.2f, %.2f, %.2f) yaw %.3f pitch %.3f life %.0f %s%s ammo %u+%u"
                " grenades %u\n",
                tick / 30, at.x, at.y, at.z, angles.y, angles.x, state.GetLife(), stance,
                view->IsAiming() ? " aiming" : "",
                weapon != nullptr ? weapon->mLoadedBullets : 0u, weapon != nullptr ? weapon->mSpareBullets : 0u,
                grenades ? grenades->mLoadedBullets + grenades->mSpareBullets : 0u);
    // The player's projectiles in flight or at rest, where they are.
    for (const CEntityImpl* entity = mEntities.First(); entity != nullptr; entity = entity->mNext) {
        // Chosen by entity type alone, in the registry's order.
        if (entity->mType == eEntityPlayerProjectile) {
            const GVec3<float> p = entity->mState.GetPhyPosQuat().mPos;
            std::printf("projectile %s at second %u: (%.2f, %.2f, %.2f)\n", entity->mName.GetText(),
                        tick / 30, p.x, p.y, p.z);
        }
    }
    // The vehicle he rides, after his own line, with its hull's body.
    if (const CVehicle* vehicle = SceneVehicle(state.IsInVehicle() ? state.GetVehicle() : nullptr)) {
        // Left without a line end so that the hull can follow on the same line; the last printf
        // closes it with or without a hull.
        std::printf("vehicle %s at second %u: position (%.2f, %.2f, %.2f) heading %.3f speed %.3f",
                    vehicle->mName.GetText(), tick / 30, vehicle->mPosition.x, vehicle->mPosition.y,
                    vehicle->mPosition.z, vehicle->mHeadingYaw, vehicle->mCurrentSpeed);
        if (vehicle->mPhyGeom != nullptr) {
            const GVec3<float>& hull = vehicle->mPhyGeom->mPose.mPos;
            std::printf(" hull (%.2f, %.2f, %.2f)", hull.x, hull.y, hull.z);
        }
        std::printf("\n");
    }
}

void CLevelPlayerLog::Hit() const {
    if (LocalPlayerPhasesOf(mPlayer) == nullptr) {
        return;
    }
    const CEntityState& state = mPlayer->mState;
    const TDamageReceived& hit = state.GetDamageReceived();
    // Written as a negation so that a not-a-number damage is dropped along with zero and negative
    // ones.
    if (!hit.mValid || !(hit.mDamage > 0.0f)) {
        return;
    }
    // A hit without a weapon, or whose weapon no longer resolves, is logged as "nothing".
    const CWeapon* weapon = SceneWeapon(hit.mWeapon.Get());
    std::printf("player hit for %.2f by %s from (%.2f, %.2f) at tick %u, life %.2f\n", hit.mDamage,
                weapon != nullptr ? weapon->mName.GetText() : "nothing", hit.mSource.x, hit.mSource.y, mTicks,
                state.GetLife());
}

}  // namespace GR4
}  // namespace vdl
