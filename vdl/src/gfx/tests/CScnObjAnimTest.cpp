// A scene object's property animation: created once, moved between objects,
// played by the object's update and held while the object is hidden.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../../anm/tests/AnmTestText.h"
#include "../../anm/tests/AnmTestWorld.h"
#include "GfxResText.h"
#include "anm/CAnimPlayer.h"
#include "anm/CFadeQueue.h"
#include "gfx/CHierarchyNode.h"
#include "gfx/CPropAnim.h"
#include "gfx/CScnAnim.h"
#include "gfx/CScnLight.h"
#include "gfx/CScnObj.h"
#include "gfx/CWorld.h"

using vdl::GVec3;
using vdl::gfx::CScnObj;

namespace {

// Members are built in this order and destroyed in reverse: the handles go first, then the
// resource both objects were made from, then the worlds. Both objects come from the same text, so
// a clip made for one finds a Lamp node in the other.
struct Objects {
    anmtest::World anm;
    vdl::gfx::CWorld world;
    std::unique_ptr<vdl::res::CUnmanagedRes> res =
        gfxtest::ResFromText("{ .Type Object .Childs { .Lamp { .Type Light } } }");
    vdl::gfxScnObj a{world.CreateObject("ObjA", vdl::res::CResLock(res.get()), nullptr, false)};
    vdl::gfxScnObj b{world.CreateObject("ObjB", vdl::res::CResLock(res.get()), nullptr, false)};
    CScnObj* A() const { return a.GetFrame().Get() != nullptr ? static_cast<CScnObj*>(a.GetFrame().Get()) : nullptr; }
    CScnObj* B() const { return static_cast<CScnObj*>(b.GetFrame().Get()); }
};

// 30 samples of the light's direction (k, 0, 1) on node "Lamp".
std::string LampClip() {
    // A sample is three floats, which is the 12 bytes given to Bin below. Sample k has x = k, so
    // the lamp's x tells directly how far the clip has played.
    std::vector<float> dir;
    for (int k = 0; k < 30; ++k) dir.insert(dir.end(), {float(k), 0.0f, 1.0f});
    return "{ " + anmtest::Props(30) + " .AnmProperties { .Direction Vec3f } .AnmHeader [ " + anmtest::Node("Lamp", 0, -1, 1, ".Direction 0") +
           " ] .AnmData { .Direction " + anmtest::Channel("RawFloatSample", anmtest::Bin(dir, 12), {0}) + " } }";
}

// Takes the first child without checking its name or kind. The cast holds because Lamp, a light,
// is the one child in the resource above.
vdl::gfx::CScnLight* LampOf(CScnObj* obj) {
    vdl::gfx::CHierarchyNode* node = obj->GetNode()->GetFirstChild();
    return node != nullptr ? static_cast<vdl::gfx::CScnLight*>(node->GetFrame()) : nullptr;
}

TEST(CScnObjAnim, PropertyAnimationPlaysWithTheObjectAndMoves) {
    Objects o;
    ASSERT_NE(o.A(), nullptr);
    vdl::gfx::CScnLight* lamp = LampOf(o.A());
    ASSERT_NE(lamp, nullptr);
    const vdl::gfxAnimation anim = o.a.GetPropAnim();
    ASSERT_FALSE(anim.IsEmpty());
    EXPECT_EQ(o.a.GetPropAnim().Get(), anim.Get()) << "created once";
    EXPECT_EQ(anim.Get()->GetRoot(), o.A()->GetNode());

    const vdl::res::CResRef clip = o.anm.Make("lamp.bin", LampClip());
    vdl::anmSourceInfo source;
    source.loop = false;
    anim.SetAnimation(clip, source);
    o.A()->Update(0.25f);
    // The average runs from 0 to 1 over 30 samples whose x goes from 0 to 29. At 0.5 the lamp's x
    // is 14.5, halfway between samples 14 and 15.
    EXPECT_NEAR(lamp->mDirection.x, anim.GetAnimState().GetAnimAverage() * 29.0f, 1e-3f);
    EXPECT_GT(lamp->mDirection.x, 0.0f);

    o.A()->mFlags &= ~vdl::gfx::CScnFrame::kVisible;
    // Time and x are both taken after the object was hidden but before its next update, so a
    // change in either would come from that update.
    const int time = anim.GetAnimState().GetAnimTime();
    const float x = lamp->mDirection.x;
    o.A()->Update(0.25f);
    EXPECT_EQ(lamp->mDirection.x, x) << "a hidden object's frames are not animated";
    EXPECT_EQ(anim.GetAnimState().GetAnimTime(), time) << "nor is its property animation advanced";

    // The move keeps the clip's time: the second object's update adds 0.1 s to the 0.25 s already
    // played, which is why its lamp ends past the x where the first one stopped.
    o.b.SetPropAnim(anim);
    EXPECT_EQ(o.B()->GetPropAnimSlot(), anim.Get());
    EXPECT_EQ(o.A()->GetPropAnimSlot(), nullptr);
    EXPECT_EQ(anim.Get()->GetRoot(), o.B()->GetNode()) << "rebound to the new object";
    o.B()->Update(0.1f);
    EXPECT_GT(LampOf(o.B())->mDirection.x, x) << "the moved animation drives the new object's lamp";
    // Made directly and not through an object's GetPropAnim, so no object's slot holds it. Passing
    // it on still removes the animation that the second object had.
    vdl::gfxAnimation loose(new vdl::gfx::CPropAnim());
    o.b.SetPropAnim(loose);
    EXPECT_EQ(o.B()->GetPropAnimSlot(), nullptr) << "an animation no object holds leaves none";
    EXPECT_TRUE(vdl::gfxScnObj().GetPropAnim().IsEmpty());
}

}  // namespace
