// What the HUD shows of the player: one plain value that the player's
// controller owns and fills each tick from the entity's state, its weapon,
// its vehicle and its input (the player input and the vehicle's exit add
// their parts), publishes to its HUD, and that the HUD only reads when it
// draws.
// Screen units are reference pixels; sprites are ids of the HUD's registry
// (-1 for none). ResetShown puts the fields marked "reset" back to their
// defaults (a level's start, a respawn); the others keep their last value
// across levels.
#pragma once

#include <cstdint>

#include "numeric/GVec4.h"
#include "sal/display/GVec2.h"

namespace vdl {
namespace GR4 {

struct TPlayerHudState {
    void ResetShown() {
        const TPlayerHudState defaults;
        mCrosshairVisible = defaults.mCrosshairVisible;
        mCrosshairKind = defaults.mCrosshairKind;
        mCrosshairColor = defaults.mCrosshairColor;
        mCrosshairFade = defaults.mCrosshairFade;
        mCrosshairOffsetTarget = defaults.mCrosshairOffsetTarget;
        mCrosshairScaleTarget = defaults.mCrosshairScaleTarget;
        mPlayerDamage = defaults.mPlayerDamage;
        mDeathZoneValue = defaults.mDeathZoneValue;
        mAimOverlaySprite = defaults.mAimOverlaySprite;
        mStickOffset = defaults.mStickOffset;
        mAimVisible = defaults.mAimVisible;
        mAmmoDisplayKind = defaults.mAmmoDisplayKind;
        mChargeRemaining = defaults.mChargeRemaining;
        mChargeTotal = defaults.mChargeTotal;
        mHeat = defaults.mHeat;
        mOverheated = defaults.mOverheated;
        mSyncedSlot = defaults.mSyncedSlot;
        mWeaponIcons[0] = defaults.mWeaponIcons[0];
        mWeaponIcons[1] = defaults.mWeaponIcons[1];
        mSpecialWeaponIcon = defaults.mSpecialWeaponIcon;
        mClipRounds = defaults.mClipRounds;
        mSpareRounds = defaults.mSpareRounds;
        mSpecialAmmo = defaults.mSpecialAmmo;
        mGrenades = defaults.mGrenades;
        mClipSize = defaults.mClipSize;
    }

    // The crosshair (reset): shown, its kind (1 the dispersion circle, 2 the
    // wide cross, 3 and 4 the sights' dots; other kinds draw nothing), its
    // colour, the dimming while a vehicle's turret turns, the offset it
    // slides to and the scale it grows to.
    bool mCrosshairVisible = true;
    int32_t mCrosshairKind = 1;
    GVec4<float> mCrosshairColor{1.0f, 1.0f, 1.0f, 1.0f};
    float mCrosshairFade = 1.0f;
    GVec2<float> mCrosshairOffsetTarget{0.0f, 0.0f};
    float mCrosshairScaleTarget = 1.0f;
    // The crosshair shows the hit marker instead.
    bool mTargetHit = false;
    // A friend stands under the crosshair.
    bool mFriendUnderCrosshair = false;

    // The body (reset): the share of life lost (0..1), the death zone's
    // value (-1 outside one, below 0.4 in danger) and a vehicle's or
    // weapon's full-screen sight.
    float mPlayerDamage = 0.0f;
    float mDeathZoneValue = -1.0f;
    int32_t mAimOverlaySprite = -1;

    // The touch controls: the move stick's knob (reset; -1..1 each way), the
    // fire button's value (0 released, 2 tapped, 10000000 held), whether
    // moving is allowed, the look-drag indicator, the pick-up button's
    // sprite, the aim button (reset) and the weapon-swap arrows.
    GVec2<float> mStickOffset{0.0f, 0.0f};
    int32_t mFireButtonValue = 0;
    bool mMoveAllowed = true;
    bool mLookDragIndicator = false;
    int32_t mPickupSprite = -1;
    bool mAimVisible = false;
    bool mSwapArrows = false;

    // The weapon (reset): the ammunition panel (0 rounds, 1 charge, 2 heat),
    // the charge's ticks left of its total, the heat (0..1) and overheating.
    int32_t mAmmoDisplayKind = 1;
    uint32_t mChargeRemaining = 0;
    uint32_t mChargeTotal = 1;
    float mHeat = 0.0f;
    bool mOverheated = false;
    // The designator's progress to a lock (0..1); kept across levels.
    float mAirStrikeProgress = 0.0f;
    // The weapons' counts (reset): the primary slot shown (0 or 1), the two
    // primaries' and the underslung weapon's ammunition icons, the rounds in
    // the clip and spare, the underslung's rounds, the hand grenades and the
    // clip's size.
    int32_t mSyncedSlot = 0;
    int32_t mWeaponIcons[2] = {-1, -1};
    int32_t mSpecialWeaponIcon = -1;
    uint32_t mClipRounds = 0;
    uint32_t mSpareRounds = 999;
    uint32_t mSpecialAmmo = 0;
    uint32_t mGrenades = 0;
    uint32_t mClipSize = 50;
    // A tank's hull and turret yaw in radians.
    float mTankBodyAngle = 0.0f;
    float mTankCannonAngle = 0.0f;
};

}  // namespace GR4
}  // namespace vdl
