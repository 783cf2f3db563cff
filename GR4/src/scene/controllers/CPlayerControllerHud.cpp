// The player controller's HUD feed: the crosshair's target, the player's
// values the HUD draws, the highlights of its controls and the debug labels.
#include "scene/controllers/CPlayerController.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "entity/CEntityImpl.h"
#include "entity/IEntityFinds.h"
#include "entity/CEntityState.h"
#include "entity/IAnimator.h"
#include "entity/LogicMapTypes.h"
#include "entity/ILevelRays.h"
#include "entity/TraceRay.h"
#include "scene/CVehicle.h"
#include "scene/CWeapon.h"
#include "utils/GameMath.h"
#include "numeric/GVec4.h"

namespace vdl {
namespace GR4 {

// ---------------------------------------------------------------- HUD feed

namespace {

// The weapons' pictures and counts: each primary's ammunition icon, the rounds
// of the last primary used, its underslung weapon's icon and rounds, and the
// hand grenades (a weapon the player does not carry leaves its counts).
void ShowWeaponCounts(TPlayerHudState& shown, const CEntityState& state) {
    // An empty primary slot gets -1, so the HUD stops showing the icon of a weapon that is no
    // longer carried.
    for (int32_t slot = 0; slot < 2; ++slot) {
        const dtl::CRefPtr<CWeapon> weapon = SceneWeapon(state.GetWeapon(slot));
        shown.mWeaponIcons[slot] = weapon ? weapon->mAmmoIconSprite : -1;
    }
    // Whatever the state reports other than slot 1 falls back to 0, so the value is a usable
    // primary index. The slot is published even when it holds no weapon; the round counts below
    // then stay as they were.
    const int32_t primary = state.GetLastPrimarySlot() == 1 ? 1 : 0;
    shown.mSyncedSlot = primary;
    if (const dtl::CRefPtr<CWeapon> weapon = SceneWeapon(state.GetWeapon(primary))) {
        shown.mClipRounds = weapon->mLoadedBullets;
        shown.mSpareRounds = weapon->mSpareBullets;
        shown.mClipSize = weapon->mCartridgeCapacity;
    }
    // The underslung weapon follows the primary chosen above: slot 0 pairs with
    // eWeaponUnderslung0, slot 1 with eWeaponUnderslung1.
    const dtl::CRefPtr<CWeapon> special =
        SceneWeapon(state.GetWeapon(primary == 0 ? eWeaponUnderslung0 : eWeaponUnderslung1));
    shown.mSpecialWeaponIcon = special ? special->mAmmoIconSprite : -1;
    if (special) {
        shown.mSpecialAmmo = special->mLoadedBullets + special->mSpareBullets;
    }
    // Loaded and spare grenades are shown as one number: 1 loaded and 3 spare give 4.
    if (const dtl::CRefPtr<CWeapon> grenades = SceneWeapon(state.GetWeapon(eWeaponHandGrenade))) {
        shown.mGrenades = grenades->mLoadedBullets + grenades->mSpareBullets;
    }
}

}  // namespace

uint32_t CPlayerController::HealthNumber(float life) {
    // The comparison is negated so that NaN, which fails every ordering test, returns 0 together
    // with zero and negative lives.
    if (!(life > 0.0f)) return 0;
    // 4294967040 is the largest float below 2^32. Converting a float of 2^32 or more to uint32_t
    // is undefined, so the value saturates before the cast. Below it the cast drops the fraction:
    // 99.9 shows 99.
    if (life >= 4294967040.0f) return UINT32_MAX;
    return static_cast<uint32_t>(life);
}

// Traces from the eye along the look direction. The outputs are written selectively, so callers
// must preset them: `target` only when an entity is returned, `distance` only with target
// assistance and nothing returned, `aim` on each path that has a weapon. Without a weapon nothing
// is written and the contact entity is left alone.
CEntity CPlayerController::EnemyOnTarget(CEntityAwareness& awareness, GVec3<float>& target, float& distance,
                                         GVec3<float>& aim) {
    CEntityState& state = awareness.GetState();
    const CWeapon* weapon = SceneWeapon(state.GetCurrentWeapon());
    if (weapon == nullptr) return CEntity();
    const GVec3<float> eye = state.GetEye();
    const GVec3<float> look = state.GetLookAt(false);
    // The ray is 500 times the step from eye to look point. Reading `fraction * 500` as a distance
    // further down relies on that step being one unit long.
    const GVec3<float> v = (look - eye) * 500.0f;
    TTraceRayParameters ray;
    // The start is pushed 0.1 ahead of the eye, and the player's own entity is ignored, so the
    // trace does not end on the player.
    ray.origin = eye + Normalize(v) * 0.1f;
    ray.ray = v;
    ray.ignoredEntity = state.GetEntity();
    TTraceRayResults hit;
    IEntityLevel* level = awareness.GetLevel();
    if (level != nullptr) level->GetRays().TraceEntityRay(ray, hit);
    // Contact is decided afresh by each trace; without this an entity that has moved away would
    // stay in contact.
    awareness.ClearContactEntity();
    CEntity found;
    float l = 500.0f;
    if (hit.hit) {
        // The 2 units added here count against the weapon's range below: a hit at fraction 0.1
        // gives 52, so a weapon with a range of 50 does not find it.
        l = hit.fraction * 500.0f + 2.0f;
        const CEntity e = hit.entity;
        const EEntityType type = e ? e.GetType() : eEntityNone;
        if ((type == eEntityAlly || type == eEntityEnemy || type == eEntityNetworkPlayer) &&
            e.GetState().GetLife() > 0.0f) {
            const GVec3<float> d = e.GetState().GetPhyPosQuat().mPos - state.GetPhyPosQuat().mPos;
            // Contact means less than 3 units (9 is 3 squared) between the two entities'
            // positions, not to the hit point, and it does not depend on the weapon's range.
            if (Dot(d, d) < 9.0f) awareness.SetInContactEntity(e);
            if (l <= weapon->mMaxDistancePlayer) {
                found = e;
                target = hit.point;
            }
        }
        // Taken from whatever was hit, including scenery, dead characters and targets out of
        // range.
        aim = hit.point;
    } else {
        aim = eye + Normalize(look - eye) * 1000.0f;
    }
    if (mTargetAssist && !found) distance = l;
    return found;
}

// Publishes what is under the crosshair in two places: the target and assist point go to the
// entity, the colour and offset to the HUD state. It starts from "no target" and upgrades from
// there, so an early miss leaves a white, centred crosshair.
void CPlayerController::CrosshairTargeting(CEntityAwareness& awareness) {
    // A knife strike from behind keeps its victim as the target.
    if (mBackAttackVictim) {
        awareness.SetTarget(mBackAttackVictim);
        return;
    }
    CEntityState& state = awareness.GetState();
    TPlayerHudState& hudState = mHudState;
    // Only the flag is switched off; the old point is handed back unchanged. The flag comes on
    // again below when every assist condition holds.
    state.SetAimAssistPoint(false, state.GetAimAssistPoint());
    awareness.SetTarget(CEntity());
    hudState.mFriendUnderCrosshair = false;
    float distance = 500.0f;
    GVec3<float> target;
    GVec3<float> aim;
    const CEntity enemy = EnemyOnTarget(awareness, target, distance, aim);
    mCrosshairPoint = aim;
    GVec4<float> colour(1.0f, 1.0f, 1.0f, 1.0f);
    GVec2<int> offset(0, 0);
    if (enemy) {
        // A friend colours the crosshair blue but is not made the target, which stays empty from
        // the reset above.
        if (IsFriendlyFire(awareness, enemy)) {
            hudState.mFriendUnderCrosshair = true;
            colour = GVec4<float>(0.0f, 0.7f, 1.0f, 1.0f);
        } else {
            awareness.SetTarget(enemy);
            colour = GVec4<float>(1.0f, 0.0f, 0.0f, 1.0f);
            const GVec3<float> head = enemy.GetState().GetHeadPosition();
            const GVec3<float> d = head - state.GetPhyPosQuat().mPos;
            const CWeapon* weapon = SceneWeapon(state.GetCurrentWeapon());
            const CVehicle* vehicle =
                SceneVehicle(enemy.GetState().IsInVehicle() ? enemy.GetState().GetVehicle() : nullptr);
            GVec3<float> projected;
            // The assist point lies on the vertical line through the head but at the height the
            // ray struck. A head at (10, 4, 1.7) and a hit at height 1.1 give (10, 4, 1.1), so the
            // aim is centred sideways without jumping to the head.
            const GVec3<float> q(head.x, head.y, target.z);
            // Assistance needs more than 4 units to the head (16 is 4 squared), a successful
            // projection, since `projected` is read below, and a weapon that allows it. An enemy
            // riding in a vehicle also needs the vehicle to allow it.
            if (Dot(d, d) > 16.0f && mServices.mHost != nullptr && mServices.mHost->Project(q, projected) &&
                mTargetAssist && weapon != nullptr && weapon->mAutoTarget &&
                (vehicle == nullptr || vehicle->mAutoTarget)) {
                state.SetAimAssistPoint(true, q);
                mCrosshairPoint = q;
                offset = CrosshairOffset(projected);
            }
        }
    }
    hudState.mCrosshairColor = colour;
    hudState.mCrosshairOffsetTarget = GVec2<float>(static_cast<float>(offset.x), static_cast<float>(offset.y));
}

// Copies the entity's values into the shared HUD state and pushes the rest through the HUD
// interface. Several fields are refreshed only under a condition and otherwise keep their last
// value, so a new field needs a decision about what it shows when its branch is skipped.
void CPlayerController::UpdateHUD(CEntityAwareness& awareness) {
    CEntityState& state = awareness.GetState();
    IPlayerHud& hud = Hud();
    TPlayerHudState& hudState = mHudState;
    hudState.mCrosshairVisible = mShowCrosshair;
    const float life = state.GetLife();
    hud.SetHealthNumber(HealthNumber(life));
    const float maxLife = state.GetMaxLife();
    // A life of 75 out of 100 gives 0.25. With no maximum life the division is avoided: a living
    // player counts as unhurt, a dead one as fully damaged.
    const float loss = maxLife > 0.0f ? 1.0f - life / maxLife : (life > 0.0f ? 0.0f : 1.0f);
    // The clamp covers a life above the maximum, which would give a negative loss; a loss that is
    // not finite shows as full damage.
    hudState.mPlayerDamage = std::isfinite(loss) ? std::min(1.0f, std::max(0.0f, loss)) : 1.0f;
    const TDamageReceived& damage = state.GetDamageReceived();
    if (damage.mValid && damage.mDamage > 0.0f) hud.AddCrosshairNoise(damage.mDamage * 0.25f);
    CVehicle* vehicle = SceneVehicle(state.IsInVehicle() ? state.GetVehicle() : nullptr);
    // Hidden on foot, and also in a vehicle that heals by itself.
    if (vehicle == nullptr || vehicle->mPlayerAutoheal) {
        hud.HideIcon(CHUDIcons::eIconVehicleHealth);
    } else {
        hud.ShowIcon(CHUDIcons::eIconVehicleHealth);
    }
    // The state shows its damage on the HUD from now on; the marks, the
    // objectives' distances and the grenades follow the player.
    state.SetHud(&hud.EntityHud());
    hud.UpdateMarkers(state.GetPhyPosQuat().mPos);
    if (mServices.mHost != nullptr) mServices.mHost->UpdateGrenadeMarkers(hud.EntityHud(), CEntity(state.GetEntity()));
    IEntityLevel* level = awareness.GetLevel();
    // With no ally in the level the HUD's ally life is not touched.
    if (const CEntity ally = level != nullptr ? level->GetAlly() : CEntity()) {
        const CEntityState& allyState = ally.GetState();
        const float share = allyState.GetMaxLife() > 0.0f ? allyState.GetLife() / allyState.GetMaxLife() : 0.0f;
        hud.SetAllyLife(std::isfinite(share) ? std::min(1.0f, std::max(0.0f, share)) : 0.0f);
    }
    if (vehicle != nullptr) {
        // A vehicle that cannot be steered (on rails, led by its animation
        // or fixed in place) has no driving direction to show.
        if (vehicle->mStatic || vehicle->mOnRails || vehicle->mFollowsAnimation) {
            hud.HideIcon(CHUDIcons::eIconTankPosition);
        } else {
            hud.ShowIcon(CHUDIcons::eIconTankPosition);
            hudState.mTankBodyAngle = vehicle->mHeadingYaw;
            hudState.mTankCannonAngle = vehicle->GetWeaponYaw(true);
        }
        if (vehicle->mPlayerCanLeave) hud.ShowIcon(CHUDIcons::eIconLeaveVehicle);
        // The crosshair dims while the turret still turns towards the view.
        hudState.mCrosshairFade = vehicle->mTurretOnTarget ? 1.0f : 0.25f;
        hud.HideIcon(CHUDIcons::eIconStandUp);
        const IAnimator* animator =
            vehicle->mAnimator != nullptr ? vehicle->mAnimator->GetAnimatorInterface() : nullptr;
        // Without an animator or a frame sprite the overlay keeps its value; ClearVehicleView
        // resets it to -1.
        if (animator != nullptr && vehicle->mFrameSpriteId != -1) {
            hudState.mAimOverlaySprite = animator->IsModeSet(TEntityName("mode_aim")) ? vehicle->mFrameSpriteId : -1;
        }
    } else {
        hud.HideIcon(CHUDIcons::eIconTankPosition);
        hud.HideIcon(CHUDIcons::eIconLeaveVehicle);
    }
    hudState.mSwapArrows = static_cast<bool>(state.GetWeapon(eWeaponPrimary1)) &&
                      !awareness.GetCurrentAnimationHasMark(TEntityName("invalidate_swap_weapon"));
    const CWeapon* weapon = SceneWeapon(state.GetCurrentWeapon());
    // While the secondary slot is in hand this whole block is skipped, so the crosshair,
    // ammunition and scope values of the weapon shown before remain.
    if (weapon != nullptr && state.GetCurrentSlot() != eWeaponSecondary) {
        hudState.mAimVisible = weapon->mCanAim;
        const bool aimed = weapon->mCanAim && mInput.mCommand.aim;
        const uint32_t crosshair = aimed ? weapon->mAimCrosshairKind : weapon->mCrosshairKind;
        hudState.mCrosshairKind = static_cast<int32_t>(crosshair);
        // The reticle widens with the shot's spread.
        const CEntityImpl* self = state.GetEntity();
        // The scale is current spread over base spread: a base of 1.5 and a current 3 give 2. A
        // weapon with no base spread keeps 1, which also avoids dividing by zero.
        hudState.mCrosshairScaleTarget = weapon->mDispersion > 0.0f && self != nullptr && level != nullptr
                                        ? weapon->GetDispersion(*self, *level) / weapon->mDispersion
                                        : 1.0f;
        // The display kind is the ammunition type ("no_ammo" draws none);
        // the charge display fills as the shot interval runs out.
        hudState.mAmmoDisplayKind = weapon->mAmmoType;
        hudState.mChargeTotal = weapon->mFireInterval;
        // With an interval of 30 and 10 ticks since the shot, 20 remain; from 30 ticks on the
        // result is 0 and the subtraction is not made.
        hudState.mChargeRemaining =
            weapon->mTicksSinceShot < weapon->mFireInterval ? weapon->mFireInterval - weapon->mTicksSinceShot : 0;
        ShowWeaponCounts(hudState, state);
        // Must follow ShowWeaponCounts, which sets mSyncedSlot.
        hud.ShowPrimarySlot(hudState.mSyncedSlot);
        if (hudState.mAmmoDisplayKind == 2) {
            hudState.mHeat = weapon->mHeatLimit > 0 ? static_cast<float>(weapon->mHeat) / weapon->mHeatLimit : 0.0f;
            hudState.mOverheated = weapon->mOverheated;
        }
        const CWeapon::TScope& scope = weapon->mScope;
        hud.SetScopeFrame(scope.mSprite, scope.mSize, scope.mBorders, scope.mTimeIn, scope.mTimeOut);
    }
    // The trace runs on every third call; in between, the target, colour and offset of the last
    // run stay in force. It sits outside the weapon block, so it also runs with the secondary in
    // hand.
    if (++mHudTargetCounter >= 3) {
        mHudTargetCounter = 0;
        CrosshairTargeting(awareness);
    }
}

int32_t CPlayerController::HighlightControl(CPlayerInput::EControls control, int32_t mode, uint32_t period, float a,
                                            float b, const GVec3<float>& colour) {
    IPlayerHud& hud = Hud();
    const CHUDIcons::EHighlightMode m = static_cast<CHUDIcons::EHighlightMode>(mode);
    // Filled by the input's area getters in the switch; `area` captures them by reference, so it
    // must be called after the getter.
    GVec2<int> min, max;
    const auto area = [&]() {
        // The input gives two corners, the HUD takes a corner and a size: (20, 200) to (100, 280)
        // becomes (20, 200) with size (80, 80). Areas ignore `colour`; only icons use it.
        return hud.HighlightArea(GVec2<float>(static_cast<float>(min.x), static_cast<float>(min.y)),
                                 GVec2<float>(static_cast<float>(max.x - min.x), static_cast<float>(max.y - min.y)),
                                 m, period, a, b);
    };
    const auto icon = [&](CHUDIcons::EIcon i, bool animate) {
        const int32_t id = hud.HighlightIcon(i, m, period, a, b, colour);
        if (animate) hud.AnimateIcon(i);
        return id;
    };
    switch (control) {
        case CPlayerInput::eControlLookAt:
            mInput.GetLookAtArea(min, max);
            return area();
        case CPlayerInput::eControlMove:
            mInput.GetMoveArea(min, max);
            return area();
        case CPlayerInput::eControlFire:
            mInput.GetFireArea(min, max);
            return area();
        // Swapping and reloading share the ammunition icon, so both highlight the same place.
        case CPlayerInput::eControlWeaponSwap:
        case CPlayerInput::eControlReload:
            return icon(CHUDIcons::eIconAmmo, true);
        case CPlayerInput::eControlAim:
            return icon(CHUDIcons::eIconAim, true);
        case CPlayerInput::eControlCrouch:
            return icon(CHUDIcons::eIconCrouch, true);
        case CPlayerInput::eControlPickup:
            return icon(CHUDIcons::eIconPickupItem, false);
        case CPlayerInput::eControlFireSpecialWeapon:
            return icon(CHUDIcons::eIconSpecialWeaponAmmo, false);
        case CPlayerInput::eControlHandGrenade:
            return icon(CHUDIcons::eIconHandGrenadeAmmo, false);
        default:
            return -1;
    }
}

void CPlayerController::StopHighlight(int32_t id) { Hud().StopHighlight(id); }

void CPlayerController::UpdateDebugMode(CEntity entity) {
    if (!entity || mInput.mMode != CPlayerInput::eInputDebug) return;
    const std::string name = entity.GetName().GetText();
    const CEntityState& state = entity.GetState();
    const GVec3<float> p = state.GetPhyPosQuat().mPos;
    GVec3<float> at;
    // The test of z comes first, so a point behind the camera is rejected before the divisions.
    // Inside the screen, both ratios lie strictly between -1 and 1.
    const auto onScreen = [](const GVec3<float>& q) {
        return q.z > 0.0f && std::fabs(q.x / q.z) < 1.0f && std::fabs(q.y / q.z) < 1.0f;
    };
    if (mServices.mHost == nullptr || !mServices.mHost->Project(p, at) || !onScreen(at)) {
        mInput.RemoveDebugDetector(name);
        return;
    }
    // The position is treated as the middle of the body: the same height is taken below it for the
    // feet and above it for the top.
    const float h = state.GetPhy2Floor();
    GVec3<float> floor, top;
    mServices.mHost->Project(p - GVec3<float>(0.0f, 0.0f, h), floor);
    mServices.mHost->Project(p + GVec3<float>(0.0f, 0.0f, h), top);
    const auto screen = [](const GVec3<float>& q) {
        const float x = q.z != 0.0f ? q.x / q.z : 0.0f;
        const float y = q.z != 0.0f ? q.y / q.z : 0.0f;
        const auto toInt = [](float v) {
            if (!std::isfinite(v)) return 0;
            // The limit keeps the cast within int, and the difference of two such values, at most
            // 2e9, still fits a 32-bit int below.
            return static_cast<int>(std::min(1e9f, std::max(-1e9f, v)));
        };
        // Maps -1..1 to the 480 x 320 screen with y turned downwards: (0.5, 0.5) becomes (360,
        // 80). A point with z of 0 lands in the centre, (240, 160).
        return GVec2<int>(toInt(x * 240.0f + 240.0f), toInt(y * -160.0f + 160.0f));
    };
    const GVec2<int> f = screen(floor);
    const GVec2<int> t = screen(top);
    // Half the label's width, from a full width of 40 percent of its height: feet at y 200 and top
    // at y 100 give 40, so 20 to each side.
    const int b = static_cast<int>(static_cast<float>(f.y - t.y) * 0.4f) / 2;
    mInput.AddDebugDetector(GVec2<int>(t.x - b, t.y), GVec2<int>(f.x + b, f.y), name);
}

void CPlayerController::DebugSelection(CEntityAwareness& awareness) {
    if (mInput.mMode != CPlayerInput::eInputDebug || !mTick.Command().debugTapped) return;
    IEntityLevel* level = awareness.GetLevel();
    if (level == nullptr) return;
    // The previous choice is switched off before the new one is switched on; when the same entity
    // is tapped again, the action with 1 is therefore added last. The entity is looked up by name
    // each time, so one that has left the level is simply not found.
    if (!mDebugEntityName.IsEmpty()) {
        if (const CEntity previous = level->GetEntities().Find(mDebugEntityName)) {
            previous.GetIntention().AddAction(eActionShowAIDebug).mPayload = 0.0f;
        }
    }
    if (!mInput.mDebugLabel.empty()) {
        const TEntityName tapped(mInput.mDebugLabel.c_str());
        if (const CEntity chosen = level->GetEntities().Find(tapped)) {
            mDebugEntityName = tapped;
            chosen.GetIntention().AddAction(eActionShowAIDebug).mPayload = 1.0f;
        } else {
            // A label that matches no entity clears the remembered name, so the next tap has
            // nothing to switch off.
            mDebugEntityName = TEntityName();
        }
    }
    // Reached whether or not an entity was found, so one tap ends the selection.
    mTick.LeaveDebugMode();
}

}  // namespace GR4
}  // namespace vdl
