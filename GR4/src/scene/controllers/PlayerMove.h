// One tick of a player's movement as a pure function of his movement state
// and the tick's command: the local player's controller runs it for its
// player, and the match's host runs it over what it holds of a remote player
// to bound the moves that player reports. Distances are metres, one call is
// one level tick (PlayerRules.h).
#pragma once

#include "numeric/GPosQuat.h"
#include "numeric/GVec3.h"
#include "sal/display/GVec2.h"
#include "scene/controllers/PlayerRules.h"

namespace vdl {
namespace GR4 {

// What of the level the step asks; the controller passes none (its entity's
// physics collides the feet), the host passes its level, the tests a fake.
class IPlayerMoveWorld {
public:
    virtual ~IPlayerMoveWorld() = default;
    virtual bool IsLineClear(const GVec3<float>& from, const GVec3<float>& to) const = 0;
};

struct TPlayerMoveState {
    // Walking: the eyes (the feet plus the eye offset); on a ladder: the feet.
    GVec3<float> position{0.0f, 0.0f, 0.0f};
    // The stance the tick's speed is taken in (the one it started in).
    bool crouched = false;
    // The held weapon's speed factor.
    float weaponFactor = 1.0f;
    // On a ladder the feet climb in the ladder's frame (local z up, x away
    // from the wall) while its climbing animation plays; nothing walks.
    bool onLadder = false;
    bool climbing = false;
    GPosQuat<float> ladder;
};

// One tick's command, made from the player's input.
struct TPlayerCommand {
    // The move stick: x right, y back, length at most 1.
    GVec2<float> stick{0.0f, 0.0f};
    // The view direction; its horizontal part sets ahead.
    GVec3<float> view{0.0f, 1.0f, 0.0f};
    // An animation holds the player in place.
    bool held = false;
};

// How far up the ladder a tick at full stick takes the feet, and how far
// out from it going down.
constexpr float kLadderClimbPerTick = 0.05f;
constexpr float kLadderStepOut = 0.3f;

// The state after one tick. Walking moves `position` by MoveStep at the
// stance's speed; climbing moves the feet onto the ladder's line, up for a
// stick pushed ahead and down and out for one pulled back (its y clamped to
// -1..1, non-finite as none). A step the world says crosses its geometry
// is not taken.
TPlayerMoveState PlayerMove(const TPlayerRules& rules, const TPlayerMoveState& state, const TPlayerCommand& command,
                            const IPlayerMoveWorld* world);

// The farthest one walking tick takes a player with a weapon of
// `weaponFactor`, standing at full stick: the bound the host holds a
// reported move to.
float PlayerMoveReach(const TPlayerRules& rules, float weaponFactor);

}  // namespace GR4
}  // namespace vdl
