/*
 * Turns the game parameters into a rules value and works out from it the walking speed, one tick's
 * floor step and the recovering life. Nothing here keeps state between calls, so a caller has to
 * bring the view, the life and the count of still ticks itself.
 */
#include "scene/controllers/PlayerRules.h"

#include <algorithm>
#include <cmath>

#include "data/TGameParams.h"
#include "utils/GameMath.h"

namespace vdl {
namespace GR4 {

// Each field is tested on its own, so one bad parameter leaves its default and spoils no other. A
// NaN speed fails the comparison and keeps the default too.
TPlayerRules PlayerRulesFrom(const TGameParams* params) {
    TPlayerRules rules;
    if (params == nullptr) return rules;
    if (params->mPlayerSpeed > 0.0f) rules.runSpeed = params->mPlayerSpeed;
    if (params->mPlayerCrouchSpeed > 0.0f) rules.crouchSpeed = params->mPlayerCrouchSpeed;
    if (params->mPlayerTicksBeforeRecovery > 0) rules.ticksBeforeRecovery = params->mPlayerTicksBeforeRecovery;
    if (params->mPlayerTicksPerRecovery > 0) rules.ticksPerRecovery = params->mPlayerTicksPerRecovery;
    if (params->mPlayerTicksPerRecoveryIncrement > 0) rules.recoveryIncrement = params->mPlayerTicksPerRecoveryIncrement;
    return rules;
}

float MoveSpeed(const TPlayerRules& rules, bool crouched, float weaponFactor) {
    return (crouched ? rules.crouchSpeed : rules.runSpeed) * weaponFactor;
}

// The view is flattened before it is normalized, so looking up or down does not slow the walk.
// Facing (0, 1, 0) at speed 6, a stick of (0, -1) gives (0, 0.2, 0) and a stick of (1, 0) gives
// (0.2, 0, 0).
GVec3<float> MoveStep(const GVec3<float>& view, const GVec2<float>& stick, float speed) {
    if (view.x == 0.0f && view.y == 0.0f) return GVec3<float>(0.0f, 0.0f, 0.0f);
    const GVec3<float> ahead = Normalize(GVec3<float>(view.x, view.y, 0.0f));
    // Multiplied in this order: the player's steps, and the goldens recorded
    // from them, depend on it to the bit.
    const float tick = 1.0f / float(kPlayerTicksPerSecond);
    return ahead * (-stick.y * speed * tick) + GVec3<float>(ahead.y, -ahead.x, 0.0f) * (stick.x * speed * tick);
}

float RecoveredLife(const TPlayerRules& rules, float life, float maxLife, uint32_t stillTicks) {
    const uint32_t before = rules.ticksBeforeRecovery;
    // A rules value filled in by hand may hold 0 here; at least 1 keeps the remainder and the
    // division below defined.
    const uint32_t per = std::max(1u, rules.ticksPerRecovery);
    const uint32_t increment = std::max(1u, rules.recoveryIncrement);
    // The wait is compared before it is subtracted, as the unsigned difference would wrap. With
    // the defaults, tick 68 gains 8 / 8 = 1 point, tick 76 gains 16 / 8 = 2, and the ticks between
    // gain nothing.
    if (!(life > 0.0f) || life == maxLife || stillTicks <= before || (stillTicks - before) % per != 0) return life;
    return std::min(life + float(std::max(1u, (stillTicks - before) / increment)), maxLife);
}

}  // namespace GR4
}  // namespace vdl
