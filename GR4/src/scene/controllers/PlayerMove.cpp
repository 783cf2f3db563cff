#include "scene/controllers/PlayerMove.h"

#include <algorithm>
#include <cmath>

namespace vdl {
namespace GR4 {

namespace {

GVec3<float> ClimbStep(const GPosQuat<float>& ladder, const GVec3<float>& feet, float stick) {
    // The operations in the order the climb was first recorded in: the
    // driver's position logs depend on it to the bit.
    GVec3<float> local = ladder.mQuat.Conjugate().Rotate(feet - ladder.mPos);
    local.y = 0.0f;
    local.z += stick * -kLadderClimbPerTick;
    if (stick < 0.0f) local.x += -stick * kLadderStepOut;
    return ladder.mQuat.Rotate(local) + ladder.mPos;
}

}  // namespace

TPlayerMoveState PlayerMove(const TPlayerRules& rules, const TPlayerMoveState& state, const TPlayerCommand& command,
                            const IPlayerMoveWorld* world) {
    TPlayerMoveState next = state;
    if (command.held) return next;
    GVec3<float> to = state.position;
    if (state.onLadder) {
        if (!state.climbing) return next;
        const float y = std::isfinite(command.stick.y) ? command.stick.y : 0.0f;
        to = ClimbStep(state.ladder, state.position, std::min(1.0f, std::max(-1.0f, y)));
    } else {
        if (command.view.x == 0.0f && command.view.y == 0.0f) return next;
        to = state.position + MoveStep(command.view, command.stick, MoveSpeed(rules, state.crouched, state.weaponFactor));
    }
    if (world != nullptr && !(to == state.position) && !world->IsLineClear(state.position, to)) return next;
    next.position = to;
    return next;
}

float PlayerMoveReach(const TPlayerRules& rules, float weaponFactor) {
    TPlayerMoveState state;
    state.weaponFactor = weaponFactor;
    TPlayerCommand command;
    command.stick = GVec2<float>(0.0f, -1.0f);
    command.view = GVec3<float>(1.0f, 0.0f, 0.0f);
    const GVec3<float> step = PlayerMove(rules, state, command, nullptr).position;
    return std::sqrt(step.x * step.x + step.y * step.y + step.z * step.z);
}

}  // namespace GR4
}  // namespace vdl
