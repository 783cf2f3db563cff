/*
 * Fills the gameplay tuning fields from a dictionary and converts units on the way: seconds to
 * ticks, a percentage to a fraction, a distance to its square. Most fields are overwritten by
 * every load, with the key's value or a default. God mode that is already on, the targeting
 * distance and alertness time without their keys, and the cover probabilities without an array
 * keep what they held.
 */
#include "data/TGameParams.h"

#include <cmath>

#include "ids/GIDs.h"
#include "VdlExt/game/GameGlobals.h"
#include "VdlExt/util/ResReaders.h"
#include "res/CResLock.h"

namespace vdl {
namespace GR4 {

namespace {

// Not in the shared table: only this file reads it.
TGID gid_ShowAllCutscenes("ShowAllCutscenes");

// Truncated toward zero into 0..4294967295 (NaN gives 0).
uint32_t TruncateUnsigned(float value) {
    // The negated test catches NaN as well as zero and negatives. The limit below rounds to 2^32
    // as a float, so the cast only sees values that fit.
    if (!(value > 0.0f)) return 0;
    if (value >= 4294967295.0f) return 0xFFFFFFFFu;
    return uint32_t(value);
}

// Seconds as whole ticks, truncated toward zero and held in the 32-bit range.
int32_t SecondsToTicks(float seconds) {
    // Computed in double, which holds both 32-bit limits exactly; in float the upper one would
    // round to 2^31.
    const double ticks = double(seconds) * TICKS_PER_SECOND;
    if (std::isnan(ticks)) return 0;
    if (ticks >= 2147483647.0) return INT32_MAX;
    if (ticks <= -2147483648.0) return INT32_MIN;
    return int32_t(ticks);
}

}  // namespace

void TGameParams::Load(const res::CResLock& params) {
    auto value = [&params](const TGID& key) { return params(Key(key)); };
    auto real = [&value](const TGID& key, float def) { return ReadReal(value(key), def); };

    if (!mGodMode) mGodMode = ReadBool(value(gid_god_mode), false);
    mPlayerBackDamageFactor = real(gid_player_back_damage_factor, 1.0f);
    // The recovery values are given in ticks, so their defaults are too, unlike the objective
    // message time below, which is read in seconds.
    mPlayerTicksBeforeRecovery = TruncateUnsigned(real(gid_player_ticks_before_recovery, 2.0f * TICKS_PER_SECOND));
    mPlayerTicksPerRecovery = TruncateUnsigned(real(gid_player_ticks_per_recovery, 8.0f));
    mPlayerTicksPerRecoveryIncrement = TruncateUnsigned(real(gid_player_ticks_per_recovery_increment, 8.0f));
    mTurningScale = real(gid_turning_scale, 2.0f);
    mShowBloodFraction = real(gid_show_blood_percent, 25.0f) * 0.01f;
    mMovementStickAlpha = ReadVec3(value(gid_movement_stick_alpha), GVec3<float>(1.0f, 1.0f, 1.0f));
    // Applied after truncation, so 0.5 or a negative value, which both become 0, are raised to 1
    // as well.
    if (mPlayerTicksPerRecoveryIncrement < 1) mPlayerTicksPerRecoveryIncrement = 1;

    mObjectiveMessageTime = SecondsToTicks(real(gid_objective_message_time, 2.0f));
    mDefaultObjectiveVisibilityDistance = real(gid_objective_visibility_distance, 25.0f);
    mChangePhysicsRadius = ReadBool(value(gid_change_physics_radius), true);
    mAllyShootDistance = real(gid_ally_shoot_distance, 0.0f);
    mPlayerSpeed = real(gid_player_speed, 6.0f);
    mPlayerCrouchSpeed = real(gid_player_crouch_speed, 2.0f);

    const res::CResLock targeting = value(gid_max_targeting_dist_from_last_player_pos);
    if (targeting.IsOk()) {
        // A distance of 3 is stored as 9, ready to compare with squared lengths. The fallback 2.0
        // serves a key that is present without a usable number, and its square equals the field's
        // initial 4.0.
        const float distance = ReadReal(targeting, 2.0f);
        mMaxTargetingDistFromLastPlayerPosSq = distance * distance;
    }
    const res::CResLock alertness = value(gid_alertness_notify_on_hit);
    // A missing key keeps the initial -1, whereas a key without a usable number gives 0 ticks.
    if (alertness.IsOk()) mAlertnessNotifyOnHit = SecondsToTicks(ReadReal(alertness, 0.0f));

    mCrouchFootstepVolume = real(gid_crouch_footstep_volume, 0.5f);
    mWeaponInertia = real(gid_weapon_inertia, 0.2f);
    mTargetImpactTime = real(gid_target_impact_time, 0.05f);
    mAutotargetCapsuleScale = real(gid_autotarget_capsule_scale, 2.0f);

    const res::CResLock cover = value(gid_cover_position_prob);
    if (cover.Type() == res::eArray) {
        // Elements after the third are ignored, and a shorter array leaves the rest as they were:
        // {0.5, 0.2} sets only the first two.
        for (uint32_t i = 0; i < 3 && i < cover.Size(); ++i) mCoverPositionProb[i] = ReadReal(cover[i], 0.0f);
    }
    mShowAllCutscenes = ReadBool(value(gid_ShowAllCutscenes), false);
}

}  // namespace GR4
}  // namespace vdl
