// The walking and climbing step as a pure function: a table of (state,
// command) to the next state, with the level's geometry given by a fake.
#include "scene/controllers/PlayerMove.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "numeric/TQuaternion.h"

namespace {

using namespace vdl::GR4;
using vdl::GPosQuat;
using vdl::GVec2;
using vdl::GVec3;

// A wall across x = mX; it counts the queries.
class CWall : public IPlayerMoveWorld {
public:
    explicit CWall(float x) : mX(x) {}
    bool IsLineClear(const GVec3<float>& from, const GVec3<float>& to) const override {
        ++mQueries;
        // The product of the two signed distances is positive only when both ends lie on the same
        // side. With mX = 5, a step from 0 to 0.2 gives (-5)(-4.8) = 24, clear; from 4.9 to 5.1 it
        // gives about -0.01, blocked. An end exactly on the wall gives 0 and counts as blocked.
        return (from.x - mX) * (to.x - mX) > 0.0f;
    }
    float mX;
    // Mutable because IsLineClear is const and the tests hold their walls as const objects.
    mutable int mQueries = 0;
};

// Goes in as a stick value: ordered comparisons with it are false, so a clamp built on them alone
// need not stop it.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The position is the eye point, not the feet; the ladder fields keep their defaults.
TPlayerMoveState Walking(const GVec3<float>& eyes, bool crouched = false, float factor = 1.0f) {
    TPlayerMoveState state;
    state.position = eyes;
    state.crouched = crouched;
    state.weaponFactor = factor;
    return state;
}

// A ladder at (10, 0, 0) turned a quarter about z: its local x runs along
// the world's y.
TPlayerMoveState OnLadder(const GVec3<float>& feet, bool climbing = true) {
    TPlayerMoveState state;
    state.position = feet;
    state.onLadder = true;
    state.climbing = climbing;
    // The quarter turn takes local (1, 0, 0) to world (0, 1, 0), so distance out along the ladder
    // shows up in y and distance off its line in x.
    state.ladder = GPosQuat<float>(GVec3<float>(10.0f, 0.0f, 0.0f),
                                   vdl::numeric::TQuaternion<float>::FromAxisAngle(GVec3<float>(0, 0, 1), float(M_PI / 2)));
    return state;
}

// A negative stick y means ahead, or up on a ladder.
TPlayerCommand Command(GVec2<float> stick, GVec3<float> view = GVec3<float>(1, 0, 0), bool held = false) {
    TPlayerCommand command;
    command.stick = stick;
    command.view = view;
    command.held = held;
    return command;
}

TEST(PlayerMove, ATickOfWalkingOrClimbingFromStateAndCommand) {
    const CWall wall(5.0f);
    const GVec3<float> eyes(0.0f, 0.0f, 1.6f);
    // Every climbing row pulls x from 10.2 to 10.0. A full stick up adds 0.05 to z and 0.3 to y;
    // going down takes 0.05 off z and leaves y at 1.0.
    const GVec3<float> feet(10.2f, 1.0f, 0.5f);  // off the ladder's line, 1 m out along it
    const struct {
        const char* what;
        TPlayerMoveState state;
        TPlayerCommand command;
        // With a null world the step is taken without asking.
        const IPlayerMoveWorld* world;
        // The expected position. For the view (3, 4, 12) the horizontal part (3, 4) is scaled to
        // length 1, (0.6, 0.8), and times 0.2 gives (0.12, 0.16).
        GVec3<float> next;
    } cases[] = {
        {"the run speed ahead: 6 m/s is 0.2 m a tick", Walking(eyes), Command({0, -1}), nullptr, {0.2f, 0, 1.6f}},
        {"back", Walking(eyes), Command({0, 1}), nullptr, {-0.2f, 0, 1.6f}},
        {"to the right of a view along +y", Walking(eyes), Command({1, 0}, {0, 1, 0}), nullptr, {0.2f, 0, 1.6f}},
        {"crouched: 2 m/s", Walking(eyes, true), Command({0, -1}), nullptr, {2.0f / 30.0f, 0, 1.6f}},
        {"the weapon's factor", Walking(eyes, false, 0.5f), Command({0, -1}), nullptr, {0.1f, 0, 1.6f}},
        {"a view up walks the floor", Walking(eyes), Command({0, -1}, {3, 4, 12}), nullptr, {0.12f, 0.16f, 1.6f}},
        {"a view straight up: no step", Walking(eyes), Command({0, -1}, {0, 0, 1}), nullptr, eyes},
        {"held by an animation", Walking(eyes), Command({0, -1}, {1, 0, 0}, true), nullptr, eyes},
        {"clear of the wall", Walking(eyes), Command({0, -1}), &wall, {0.2f, 0, 1.6f}},
        {"into the wall: not taken", Walking({4.9f, 0, 1.6f}), Command({0, -1}), &wall, {4.9f, 0, 1.6f}},
        {"away from the wall", Walking({4.9f, 0, 1.6f}), Command({0, 1}), &wall, {4.7f, 0, 1.6f}},
        {"up the ladder and out along it", OnLadder(feet), Command({0, -1}), nullptr, {10.0f, 1.3f, 0.55f}},
        {"half the stick, half the climb", OnLadder(feet), Command({0, -0.5f}), nullptr, {10.0f, 1.15f, 0.525f}},
        {"down the ladder", OnLadder(feet), Command({0, 1}), nullptr, {10.0f, 1.0f, 0.45f}},
        {"a stick past 1 climbs as 1", OnLadder(feet), Command({0, 3}), nullptr, {10.0f, 1.0f, 0.45f}},
        {"a stick not a number: onto the line only", OnLadder(feet), Command({0, kNaN}), nullptr, {10.0f, 1.0f, 0.5f}},
        {"the ladder's stick ignores its x", OnLadder(feet), Command({1, 1}), nullptr, {10.0f, 1.0f, 0.45f}},
        {"on the ladder, not climbing: still", OnLadder(feet, false), Command({0, -1}), nullptr, feet},
        {"on the ladder nothing walks, whatever the view", OnLadder(feet, false), Command({1, 0}, {0, 1, 0}), nullptr,
         feet},
    };
    for (const auto& c : cases) {
        const TPlayerMoveState next = PlayerMove(TPlayerRules(), c.state, c.command, c.world);
        // A NaN that reached the position would fail here too, since its difference is never
        // within the tolerance.
        EXPECT_NEAR(next.position.x, c.next.x, 1e-5f) << c.what;
        EXPECT_NEAR(next.position.y, c.next.y, 1e-5f) << c.what;
        EXPECT_NEAR(next.position.z, c.next.z, 1e-5f) << c.what;
        // The stance and the ladder flag must pass through the step unchanged.
        EXPECT_EQ(next.crouched, c.state.crouched) << c.what;
        EXPECT_EQ(next.onLadder, c.state.onLadder) << c.what;
    }
}

TEST(PlayerMove, TheWorldIsAskedOnlyForAStepTaken) {
    const CWall wall(5.0f);
    // The wall counts across all three calls, so the zero check has to come before the step that
    // is really taken.
    PlayerMove(TPlayerRules(), Walking({0, 0, 1.6f}), Command({0, 0}), &wall);
    PlayerMove(TPlayerRules(), Walking({0, 0, 1.6f}), Command({0, -1}, {1, 0, 0}, true), &wall);
    EXPECT_EQ(wall.mQueries, 0) << "a still stick and a held player cross nothing";
    PlayerMove(TPlayerRules(), Walking({0, 0, 1.6f}), Command({0, -1}), &wall);
    EXPECT_EQ(wall.mQueries, 1);
}

// The host's bound is the step the owner takes: any full-stick step of the
// walking function is within it, to the bit, and a slower one is shorter.
TEST(PlayerMove, TheReachBoundsEveryStepTheOwnerCanTake) {
    TPlayerRules rules;
    // Differs from the default 6, so a reach that ignored the rules would give 0.24 instead of
    // 0.3.
    rules.runSpeed = 7.5f;
    const float reach = PlayerMoveReach(rules, 1.2f);
    EXPECT_NEAR(reach, 7.5f * 1.2f / 30.0f, 1e-6f);
    // Lengths and slopes vary, so that scaling the view to the floor rounds differently from one
    // to the next.
    const std::vector<GVec3<float>> views = {{1, 0, 0}, {0, -1, 0}, {3, 4, 0}, {-0.6f, 0.8f, 0.3f}};
    for (const GVec3<float>& view : views) {
        // Starting at the origin makes the returned position the step itself.
        const GVec3<float> to = PlayerMove(rules, Walking({0, 0, 0}, false, 1.2f), Command({0, -1}, view), nullptr).position;
        // The small relative slack covers the rounding of the square root taken here.
        EXPECT_LE(std::sqrt(to.x * to.x + to.y * to.y + to.z * to.z), reach * (1.0f + 1e-6f)) << view.x << " " << view.y;
    }
    // A factor of 1.0 gives 0.25 against 0.3.
    EXPECT_LT(PlayerMoveReach(rules, 1.0f), reach);
}

}  // namespace
