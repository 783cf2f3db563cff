// Bullet traces on the null GL table: refusal by probability and by full
// slots, the streak's head and tail along its flight, ending, removal by id,
// linked origins and the object's visibility.
#include "VdlExt/game/CBulletTrace.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "EffectFixture.h"
#include "gfx/CScnFrame.h"

using namespace vdl;
using namespace vdl::GR4;

namespace {

class BulletTrace : public efftest::EffectScene {
protected:
    // Goes through the real parser, so keys left out of the text take the defaults of
    // ParseDescriptor.
    TBulletTraceDesc Desc(const std::string& text) {
        guitest::TextRes res(text);
        TBulletTraceDesc desc;
        CBulletTrace::ParseDescriptor(res.Root(), desc);
        return desc;
    }
};

}  // namespace

TEST_F(BulletTrace, VisibilityDecidesHowManyShotsAreShown) {
    // A fixed seed makes the sequence of rand repeatable from run to run.
    std::srand(3);
    CBulletTrace half, always;
    ASSERT_TRUE(half.Init(Desc("{ .visible 0.5 .max_traces 10 }"), mGroup, Manager()));
    ASSERT_TRUE(always.Init(Desc("{ .visible 1.0 .max_traces 10 }"), mGroup, Manager()));
    int refused = 0;
    for (int i = 0; i < 1000; ++i) {
        const int32_t slot = half.AddTrace({0, 0, 0}, {10, 0, 0}, i);
        if (slot < 0) ++refused;
        // Each shot is removed and the slot freed by the update before the next one. Otherwise the
        // 10 slots would fill up and refusals for lack of a slot would be counted as well. A
        // refused shot passes a negative slot, which has to be ignored.
        half.RemoveTrace(slot, i);
        half.Update(0.01f, {0, 5, 0});
    }
    // 500 refusals are expected with a standard deviation of about 16, so the limits lie some five
    // deviations away.
    EXPECT_GT(refused, 420) << "about half of the shots are not shown";
    EXPECT_LT(refused, 580);
    // No update runs between these shots, so slots are handed out in order from 0 and none comes
    // free.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(always.AddTrace({0, 0, 0}, {10, 0, 0}, i), i);
    EXPECT_EQ(always.AddTrace({0, 0, 0}, {10, 0, 0}, 10), -1) << "the eleventh live trace finds no slot";
    half.End();
    always.End();
}

TEST_F(BulletTrace, HeadAndTailAlongTheFlight) {
    CBulletTrace trace;
    // Full visibility takes chance out of the test, and a life of 5 s outlasts the flight of 2 s
    // (10 units at speed 5).
    ASSERT_TRUE(trace.Init(Desc("{ .visible 1.0 .speed 5.0 .length 0.5 .offset [ 0 0 ] .life_time 5000 .width 0.2 }"),
                           mGroup, Manager()));
    EXPECT_FALSE(trace.GetObject().IsVisible());
    const int32_t slot = trace.AddTrace({0, 0, 0}, {10, 0, 0}, 7);
    ASSERT_EQ(slot, 0);
    const GVec3<float> viewer(10, 0, 5);  // side = x × (0, 0, 5) → -y
    trace.Update(0.05f, viewer);
    ASSERT_EQ(trace.GetDrawnQuads(), 1u);
    EXPECT_TRUE(trace.GetObject().IsVisible());
    // Three floats per corner: q[0] is the x of the head, q[3] that of the tail.
    std::vector<float> q = efftest::QuadPositions(trace.GetVisual(), 1);
    // v0 = H - S, v1 = T - S, v2 = H + S, v3 = T + S with S = 0.2 (0, -1, 0).
    const std::vector<float> early = {0.25f, 0.2f, 0, 0, 0.2f, 0, 0.25f, -0.2f, 0, 0, -0.2f, 0};
    for (size_t i = 0; i < early.size(); ++i) EXPECT_NEAR(q[i], early[i], 1e-5f) << "after 0.05 s, value " << i;
    for (int i = 0; i < 19; ++i) trace.Update(0.05f, viewer);
    q = efftest::QuadPositions(trace.GetVisual(), 1);
    EXPECT_NEAR(q[0], 5.0f, 1e-4f) << "after 1 s the head is at x = 5";
    EXPECT_NEAR(q[3], 4.5f, 1e-4f) << "and the tail a length behind";
    // 41 updates in all, or 2.05 s, put the head at 10.25, past the destination at 10. The extra
    // update keeps rounding from leaving it just short.
    for (int i = 0; i < 21; ++i) trace.Update(0.05f, viewer);
    EXPECT_EQ(trace.GetActiveCount(), 0) << "passing the destination frees the slot";
    EXPECT_EQ(trace.GetDrawnQuads(), 0u);
    trace.Update(0.05f, viewer);
    EXPECT_FALSE(trace.GetObject().IsVisible()) << "an update without traces hides the object";
    trace.End();
}

TEST_F(BulletTrace, StaticTraceLivesItsLifeTime) {
    CBulletTrace trace;
    ASSERT_TRUE(trace.Init(Desc("{ .visible 1.0 .speed 0.0 .life_time 300 }"), mGroup, Manager()));
    EXPECT_FLOAT_EQ(trace.GetDesc().life_time, 0.3f);
    ASSERT_EQ(trace.AddTrace({0, 0, 0}, {0, 4, 0}, 1), 0);
    int updates = 0;
    // The cap of 100 turns a trace that never ends into a failed test instead of an endless loop.
    while (trace.GetActiveCount() > 0 && updates < 100) {
        trace.Update(0.05f, {5, 2, 0});
        ++updates;
    }
    // Six updates use up the 0.3 s, and the trace is still expected to be active after them.
    EXPECT_EQ(updates, 7) << "0.3 s of 0.05 s updates: the seventh takes life below 0";
    trace.End();
}

TEST_F(BulletTrace, RemoveOnlyTheSameShot) {
    CBulletTrace trace;
    // Without speed and with a long life the trace cannot end by itself, so a drop in the count
    // comes from RemoveTrace.
    ASSERT_TRUE(trace.Init(Desc("{ .visible 1.0 .speed 0.0 .life_time 5000 }"), mGroup, Manager()));
    ASSERT_EQ(trace.AddTrace({0, 0, 0}, {1, 0, 0}, 11), 0);
    // First the right slot with a wrong id, then the right id with slots below and above the
    // range. The update follows because the count is checked after a removal has been processed.
    trace.RemoveTrace(0, 12);
    trace.RemoveTrace(-1, 11);
    trace.RemoveTrace(99, 11);
    trace.Update(0.01f, {0, 0, 5});
    EXPECT_EQ(trace.GetActiveCount(), 1) << "another shot's id, or a slot out of range, removes nothing";
    trace.RemoveTrace(0, 11);
    trace.Update(0.01f, {0, 0, 5});
    EXPECT_EQ(trace.GetActiveCount(), 0);
    trace.End();
}

TEST_F(BulletTrace, OriginFollowsALinkedFrameForItsUpdates) {
    CBulletTrace trace;
    ASSERT_TRUE(trace.Init(Desc("{ .visible 1.0 .speed 0.0 .life_time 5000 }"), mGroup, Manager()));
    ASSERT_EQ(trace.AddTrace({0, 0, 0}, {10, 0, 0}, 1), 0);
    gfxScnFrame muzzle = mGroup.GetFrame().FindChild(gfxScnFrame::TName("none"), false);
    gfxScnObj gun = mGroup.CreateObject("Gun", res::CResRef(), false);
    ASSERT_FALSE(gun.IsEmpty());
    // The 3 is the number of origin updates the link lasts.
    trace.LinkOriginTo(0, gun.GetFrame(), 3);
    for (int update = 1; update <= 5; ++update) {
        gun.GetFrame().SetPos(GVec3<float>(0, float(update), 0));
        trace.UpdateTraceOrigin();
        trace.Update(0.01f, {5, 0, 5});
        // The gun moves on to 4 and 5, but the origin must stay at 3, where the link ended. These
        // small whole numbers are exact in float, so EXPECT_EQ is enough.
        const float expected = update <= 3 ? float(update) : 3.0f;
        EXPECT_EQ(trace.GetTrace(0)->origin.y, expected) << "update " << update;
    }
    EXPECT_TRUE(trace.GetTrace(0)->originFrame.IsEmpty()) << "the link is dropped after its updates";
    mGroup.ReleaseObject(gun);
    trace.End();
}
