// The mode animator keeps the modes it is asked for and takes every
// pending mode action.
#include "scene/puppeteers/CModeAnimator.h"

#include <gtest/gtest.h>

#include "entity/CEntityImpl.h"
#include "TestProbes.h"

namespace {

using namespace vdl::GR4;
using vdl::GVec3;

// All three mode actions are queued before one UpdatePhysics, so the test also covers several
// pending actions of one type being taken in a single step, in the order they were added.
TEST(ModeAnimator, KeepsTheModesSwitchedOn) {
    CEntity e = CEntity::New();
    vdl::dtl::CRefPtr<CModeAnimator> animator(new CModeAnimator());
    e.AddPuppeteer(animator.Get());
    EXPECT_EQ(e.GetAnimator(), animator.Get());
    CEntityIntention& intention = e.GetIntention();
    intention.AddAction(eActionSetAnimationMode).mPayload = TAnimationMode{"crouch", true, false};
    intention.AddAction(eActionSetAnimationMode).mPayload = TAnimationMode{"aim", true, false};
    // The name differs from the first action only in case, yet it must switch "crouch" off again.
    // Names are therefore matched without regard to case, and the later action wins.
    intention.AddAction(eActionSetAnimationMode).mPayload = TAnimationMode{"CROUCH", false, false};
    e.GetImpl()->UpdatePhysics();
    EXPECT_FALSE(animator->IsModeSet("crouch"));
    EXPECT_TRUE(animator->IsModeSet("Aim"));
    EXPECT_FALSE(intention.HasAction(eActionSetAnimationMode));
    CModeAnimatorProbe::SetMarks(*animator, {"step_left", "step_right"});
    EXPECT_EQ(CModeAnimatorProbe(*animator).GetMarks().size(), 2u);
    e.Delete();
}

}  // namespace
