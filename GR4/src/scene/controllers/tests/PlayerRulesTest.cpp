// The players' rules as pure functions: a table of state and input to the
// next value, the same that the player's own controller and the match's
// host run.
#include "scene/controllers/PlayerRules.h"

#include <gtest/gtest.h>

#include "data/TGameParams.h"

namespace {

using namespace vdl::GR4;
using vdl::GVec2;
using vdl::GVec3;

TEST(PlayerRules, TheGameParametersSetTheRulesAndMissingOnesKeepTheDefaults) {
    const TPlayerRules defaults = PlayerRulesFrom(nullptr);
    EXPECT_EQ(defaults.runSpeed, 6.0f);
    EXPECT_EQ(defaults.crouchSpeed, 2.0f);
    EXPECT_EQ(defaults.ticksBeforeRecovery, 60u);
    TGameParams params;
    params.mPlayerSpeed = 7.5f;
    params.mPlayerCrouchSpeed = 0.0f;  // not positive: the default
    params.mPlayerTicksBeforeRecovery = 90;
    const TPlayerRules rules = PlayerRulesFrom(&params);
    EXPECT_EQ(rules.runSpeed, 7.5f);
    EXPECT_EQ(rules.crouchSpeed, 2.0f);
    EXPECT_EQ(rules.ticksBeforeRecovery, 90u);
    EXPECT_EQ(rules.ticksPerRecovery, 8u);
    EXPECT_EQ(MoveSpeed(rules, false, 0.5f), 3.75f) << "the run speed times the weapon's factor";
    EXPECT_EQ(MoveSpeed(rules, true, 1.0f), 2.0f);
}

// A tick's step: the stick's y back along the view's horizontal part, its x
// to the right, at a thirtieth of the speed.
TEST(PlayerRules, AStepFollowsTheViewAcrossTheFloor) {
    const struct {
        GVec3<float> view;
        GVec2<float> stick;
        float speed;
        GVec3<float> step;
        const char* what;
    } cases[] = {
        {{1, 0, 0}, {0, -1}, 6.0f, {0.2f, 0, 0}, "ahead at full deflection"},
        {{1, 0, 0}, {0, 1}, 6.0f, {-0.2f, 0, 0}, "back"},
        {{1, 0, 0}, {1, 0}, 6.0f, {0, -0.2f, 0}, "to the right of +x"},
        {{3, 4, 5}, {0, -0.5f}, 6.0f, {0.06f, 0.08f, 0}, "a view up keeps to the floor, half the stick half the step"},
        {{0, 0, 1}, {0, -1}, 6.0f, {0, 0, 0}, "straight up: no step"},
    };
    for (const auto& c : cases) {
        const GVec3<float> step = MoveStep(c.view, c.stick, c.speed);
        EXPECT_NEAR(step.x, c.step.x, 1e-6f) << c.what;
        EXPECT_NEAR(step.y, c.step.y, 1e-6f) << c.what;
        EXPECT_EQ(step.z, 0.0f) << c.what;
    }
}

// Recovery: nothing up to the wait, then every eighth tick a point per
// eight ticks of stillness past the wait (1 at least), never past the
// most; a dead or full life stays.
TEST(PlayerRules, ALifeRecoversAfterItsWaitEveryFewTicks) {
    const TPlayerRules rules;
    const struct {
        float life, maxLife;
        uint32_t still;
        float next;
    } cases[] = {
        {50, 100, 60, 50},     // the wait
        {50, 100, 61, 50},     // not on the eighth tick
        {50, 100, 68, 51},     // the first point
        {50, 100, 124, 58},    // 64 ticks past the wait: 8 points
        {99.5f, 100, 68, 100}, // never past the most
        {0, 100, 68, 0},       // the dead stay dead
        {100, 100, 68, 100},   // full
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RecoveredLife(rules, c.life, c.maxLife, c.still), c.next)
            << c.life << " of " << c.maxLife << " after " << c.still << " still ticks";
    }
}

}  // namespace
