// The rules a player's own controller plays by, as pure functions of a
// player's values: the owner's controller runs them for its player, and the
// match's host runs the same ones over what it holds of a remote player to
// check that player's records (how far he can have moved, how his life
// recovers). Times are level ticks (30 a second), distances metres.
#pragma once

#include <cstdint>

#include "sal/display/GVec2.h"
#include "numeric/GVec3.h"

namespace vdl {
namespace GR4 {

struct TGameParams;

constexpr uint32_t kPlayerTicksPerSecond = 30;

struct TPlayerRules {
    float runSpeed = 6.0f;     // metres a second, standing, with a weapon of factor 1
    float crouchSpeed = 2.0f;  // crouched
    // Life recovery: once the life has not changed for `ticksBeforeRecovery`
    // ticks, every `ticksPerRecovery` ticks it gains 1 point per
    // `recoveryIncrement` ticks of stillness past the wait, 1 at least.
    uint32_t ticksBeforeRecovery = 60;
    uint32_t ticksPerRecovery = 8;
    uint32_t recoveryIncrement = 8;
};

// The rules the game parameters set (each default where a value is missing
// or not positive); the defaults without parameters.
TPlayerRules PlayerRulesFrom(const TGameParams* params);

// The walking speed, metres a second: the run or crouch speed times the held
// weapon's factor.
float MoveSpeed(const TPlayerRules& rules, bool crouched, float weaponFactor);

// One tick's step on the floor for a stick deflection (length at most 1:
// x right, y back) and a view direction (its horizontal part sets ahead) at
// `speed` metres a second. Zero for a vertical view.
GVec3<float> MoveStep(const GVec3<float>& view, const GVec2<float>& stick, float speed);

// The life after one tick in which it had not changed for `stillTicks` ticks
// (this one counted), recovering as the rules say up to `maxLife`; a dead or
// full life stays.
float RecoveredLife(const TPlayerRules& rules, float life, float maxLife, uint32_t stillTicks);

}  // namespace GR4
}  // namespace vdl
