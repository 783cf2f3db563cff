/*
 * Checks the timed curves and the table binding that a GUI property is built from, first each
 * alone and then joined in one CGuiProperty. Time is a plain millisecond number passed to Update,
 * so no clock is involved and the expected values can be worked out by hand. An animation is
 * updated once to fix its starting time, then given a target through Value, then updated again and
 * read. The binding test also needs the property registry to be started before it builds a table.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "gui/CGuiProperty.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/ptable/CPropTable.h"
#include "krt/ptable/CPropTypeBuilder.h"

using vdl::gui::CGuiProperty;
using vdl::gui::CURVE_BEZIER;
using vdl::gui::CURVE_LINEAR;
using vdl::gui::impl::CGuiPropAnimation;
using vdl::gui::impl::CGuiPropDataBinding;

namespace {

// The curve of a fresh motion from rest, in double: the quadratic form of the
// four points.
double CurveAt(double start, double c1, double c2, double target, double t) {
    // When c1 + c2 equals start + target, the sum collapses to (1 - t) * start + t * target, a
    // straight line. That is why the linear cases can be checked against both forms.
    return (1 - t) * (1 - t) * start + t * (1 - t) * (c1 + c2) + t * t * target;
}

}  // namespace

TEST(GuiPropAnimation, CurvesFollowTheirFormulas) {
    struct Case {
        vdl::gui::ECurveType curve;
        float from, to;
        int duration;
        const char* what;
    } cases[] = {
        {CURVE_LINEAR, 0.0f, 100.0f, 1000, "linear up"},
        {CURVE_LINEAR, 20.0f, -480.0f, 350, "linear down"},
        {CURVE_BEZIER, 0.0f, 100.0f, 500, "bezier from rest"},
        {CURVE_BEZIER, 1.0f, 0.25f, 350, "bezier alpha"},
    };
    for (const Case& c : cases) {
        CGuiPropAnimation animation(c.from, c.curve, c.duration);
        EXPECT_FALSE(animation.Update(1000)) << c.what << ": the first update sees no time pass";
        // The target is set after the first update, so the motion counts from 1000 and its
        // fraction is elapsed / duration.
        animation.Value(c.to, false);
        double c1, c2;
        if (c.curve == CURVE_LINEAR) {
            c1 = 0.75 * c.from + 0.25 * c.to;
            c2 = 0.25 * c.from + 0.75 * c.to;
        } else {
            // From 0 to 100 these points are 70 and 100, so a quarter of the time already shows
            // 0.1875 * 170 + 0.0625 * 100 = 38.125.
            c1 = 0.3 * c.from + 0.7 * c.to;
            c2 = c.to;
        }
        // Stops short of the duration (at 336 of 350 ms, for example), because the landing has its
        // own exact check below.
        for (int elapsed = 16; elapsed < c.duration; elapsed += 16) {
            ASSERT_TRUE(animation.Update(1000 + elapsed)) << c.what;
            const double t = double(elapsed) / c.duration;
            const double expected = CurveAt(c.from, c1, c2, c.to, t);
            EXPECT_NEAR(animation.Value(), expected, 1e-4 * (1 + std::fabs(c.to - c.from)))
                << c.what << " at " << elapsed << " ms";
            if (c.curve == CURVE_LINEAR) {
                EXPECT_NEAR(animation.Value(), c.from + t * (c.to - c.from), 1e-4 * (1 + std::fabs(c.to - c.from)))
                    << c.what << ": the linear curve is linear in time";
            }
        }
        EXPECT_TRUE(animation.Update(1000 + c.duration));
        EXPECT_EQ(animation.Value(), c.to) << c.what << ": lands exactly on the target";
        EXPECT_TRUE(animation.IsFinished());
        EXPECT_FALSE(animation.Update(2000 + c.duration)) << c.what << ": at rest afterwards";
    }
}

TEST(GuiPropAnimation, BezierLeavesFasterThanLinearAndBendsThroughTheOldTarget) {
    CGuiPropAnimation bezier(0.0f, CURVE_BEZIER, 1000);
    bezier.Update(0);
    bezier.Value(100.0f, false);
    bezier.Update(10);
    // At 10 of 1000 ms t is 0.01, which gives 0.0099 * 170 + 0.0001 * 100 = 1.693.
    EXPECT_NEAR(bezier.Value(), 1.7f * 1.0f, 0.05f) << "initial slope 1.7 times the linear one";

    // Retargeted half way: the new motion starts at the shown value and heads
    // first toward the old target.
    bezier.Update(500);
    const float shown = bezier.Value();
    bezier.Value(0.0f, false);
    bezier.Update(510);
    // The shown value is 67.5, so about 67.15 is expected. The control points of a motion from
    // rest would give about 66.36, far outside the tolerance.
    EXPECT_NEAR(bezier.Value(), CurveAt(shown, 100.0, 0.0, 0.0, 0.01), 1e-3)
        << "the new motion's first control point is the old target";
    bezier.Update(1510);
    EXPECT_EQ(bezier.Value(), 0.0f);
}

TEST(GuiPropAnimation, RetargetingAndJumps) {
    CGuiPropAnimation animation(0.0f, CURVE_LINEAR, 100);
    animation.Update(0);
    animation.Value(10.0f, false);
    animation.Update(50);
    const float half = animation.Value();
    animation.Value(10.0f, false);
    EXPECT_EQ(animation.GetRemaining(), 50) << "setting the current target again neither restarts nor reverses";
    animation.Update(60);
    EXPECT_GT(animation.Value(), half);

    animation.Value(-5.0f, true);
    EXPECT_EQ(animation.Value(), -5.0f) << "an immediate change shows at once";
    EXPECT_TRUE(animation.Update(70)) << "reported once";
    EXPECT_FALSE(animation.Update(80)) << "and only once";

    CGuiPropAnimation zero(1.0f, CURVE_BEZIER, 0);
    zero.Update(5);
    zero.Value(3.0f, false);
    EXPECT_TRUE(zero.Update(6));
    EXPECT_EQ(zero.Value(), 3.0f) << "duration 0 reaches the target on the next update";

    // Retargeted every frame to a moving value: follows it, never finishes.
    CGuiPropAnimation follower(0.0f, CURVE_LINEAR, 100);
    follower.Update(0);
    float previous = 0.0f;
    for (int frame = 1; frame <= 20; ++frame) {
        // Each new target restarts the 100 ms, of which one frame covers 16, so the follower stays
        // behind the value it chases.
        follower.Value(float(frame * 10), false);
        follower.Update(frame * 16);
        EXPECT_GT(follower.Value(), previous) << "frame " << frame;
        EXPECT_FALSE(follower.IsFinished()) << "frame " << frame;
        previous = follower.Value();
    }

    CGuiPropAnimation copy(follower);
    EXPECT_EQ(copy.Value(), follower.Value());
    EXPECT_EQ(copy.GetRemaining(), 0) << "a copy is at rest in time";
}

TEST(GuiPropDataBinding, ReadsWritesAndReportsAFloatEntry) {
    ASSERT_TRUE(vdl::krt::PropRegistryInit());
    using TStr = vdl::krt::HashString<vdl::krt::CHStrMgrNS>;
    vdl::CPropTable empty;
    CGuiPropDataBinding unbound(&empty, TStr("speed"));
    EXPECT_EQ(unbound.Value(), 0.0f) << "a table without entries reads 0";
    EXPECT_FALSE(unbound.HasChanged());
    unbound.Value(3.0f);
    EXPECT_EQ(unbound.Value(), 0.0f) << "writes to nothing are ignored";

    vdl::CPropTable table;
    // The int entry gets index 0 and the float entry index 1, the index that the table calls below
    // use.
    table.Add(vdl::PropDefOf<int>(TStr("speed")), 7);
    table.Add(vdl::PropDefOf<float>(TStr("speed")), 2.5f);
    // Starts from an unmodified table, so that a change seen by the binding comes from a later
    // write.
    table.ClearAllModified();
    CGuiPropDataBinding binding(&table, TStr("SPEED"));
    EXPECT_EQ(binding.Value(), 2.5f) << "the float entry, not the int one of the same name";
    EXPECT_FALSE(binding.HasChanged());

    vdl::gui::impl::CGuiPropAnimation animation(2.5f, CURVE_LINEAR, 100);
    // The property gets pointers to two locals, declared before it so that they outlive it.
    CGuiProperty property(2.5f, &animation, &binding);
    property.SetValue(4.0f);
    EXPECT_TRUE(binding.HasChanged()) << "a set goes through the binding";
    EXPECT_EQ(table.GetValue<float>(1), 4.0f);
    EXPECT_EQ(property.GetValue(), 4.0f);
    EXPECT_EQ(property.GetVisibleValue(), 2.5f) << "the animation has not moved yet";

    table.SetValue<float>(1, 8.0f);
    // The first update picks up the 8 and fixes the starting time; the second comes a full
    // duration later, so the animation lands exactly.
    property.Update(0);
    property.Update(100);
    EXPECT_EQ(property.GetValue(), 8.0f) << "a changed entry becomes the logical value";
    EXPECT_EQ(property.GetVisibleValue(), 8.0f) << "and the animation was retargeted to it";
}
