// Group handles per node kind (create, find, release by name and by handle,
// add back), the kind conversions of frame handles, parent groups, empty
// handles, and the group's own animation slots and their update.
#include "gfx/CScnGrp.h"

#include <gtest/gtest.h>

#include <functional>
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
#include "gfx/CScnOccluder.h"
#include "gfx/CScnReflector.h"
#include "gfx/CWorld.h"
#include "gfx/gfxScnCam.h"
#include "res/CResLock.h"
#include "res/CResRef.h"
#include "res/CUnmanagedRes.h"

using namespace vdl;
using gfx::CScnFrame;
using TName = CScnFrame::TName;

namespace {

// Members are destroyed in reverse order, so the world goes before the resources its nodes were
// created from. TearDown runs after the test body's locals are gone, so a handle dropped at the
// end of a test has already returned its node, and one still held somewhere shows up as a live
// node.
class GroupKindHandles : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(0u, mWorld.GetLiveNodeCount()) << "every pooled node went back"; }
    // The lock is built on a raw pointer, so the parsed resource has to be kept in mResources for
    // the rest of the test. Growing the vector moves the unique_ptrs but not the resources, so
    // earlier locks keep pointing at valid data.
    res::CResLock Lock(const std::string& text) {
        mResources.push_back(gfxtest::ResFromText(text));
        return res::CResLock(mResources.back().get());
    }
    // The group starts with an empty child list and no parent, so it is top level, and whatever is
    // found below it later was put there by the test.
    gfxScnGrp Group(const char* name) { return gfxScnGrp(mWorld.CreateGroup(TName(name), Lock("{ .Childs { } }"), nullptr, false)); }

    std::vector<std::unique_ptr<res::CUnmanagedRes>> mResources;
    gfx::CWorld mWorld;
};

// One kind's handle operations, erased to frame handles.
struct TKindOps {
    const char* kind;
    CScnFrame::eType type;
    std::function<gfxScnFrame(gfxScnGrp&, const char*)> create;
    std::function<gfxScnFrame(const gfxScnGrp&, const char*)> find;
    // Hands back the released node, or an empty handle when the group has no node of this kind
    // under that name.
    std::function<gfxScnFrame(gfxScnGrp&, const char*)> releaseByName;
    std::function<void(gfxScnGrp&, const gfxScnFrame&)> releaseByHandle;
    // Returns false when the group refuses the handle, as it does for an empty one.
    std::function<bool(gfxScnGrp&, const gfxScnFrame&)> add;
};

// Turns an erased frame handle back into the handle of its kind. The static_cast checks nothing,
// so the frame must really be of kind TKind. A null frame stays null through the cast, which is
// how the test passes an empty handle to add.
template <class THandle, class TKind>
THandle As(const gfxScnFrame& frame) {
    return THandle(static_cast<TKind*>(frame.Get()));
}

std::vector<TKindOps> AllKinds() {
    // The create lambdas capture this empty reference by copy, because they are called long after
    // this function has returned.
    const res::CResRef none;
    return {
        {"camera", CScnFrame::eCamera, [](gfxScnGrp& g, const char* n) { return gfxScnFrame(g.CreateCamera(n).Get()); },
         [](const gfxScnGrp& g, const char* n) { return gfxScnFrame(g.FindCamera(n).Get()); },
         [](gfxScnGrp& g, const char* n) { return gfxScnFrame(g.ReleaseCamera(TName(n)).Get()); },
         [](gfxScnGrp& g, const gfxScnFrame& f) { g.ReleaseCamera(As<gfxScnCam, gfx::CScnCam>(f)); },
         [](gfxScnGrp& g, const gfxScnFrame& f) { return g.AddCamera(As<gfxScnCam, gfx::CScnCam>(f)); }},
        {"dummy", CScnFrame::eDummy,
         [none](gfxScnGrp& g, const char* n) { return g.CreateDummy(n, none, false).GetFrame(); },
         [](const gfxScnGrp& g, const char* n) { return g.FindDummy(n).GetFrame(); },
         [](gfxScnGrp& g, const char* n) { return g.ReleaseDummy(TName(n)).GetFrame(); },
         [](gfxScnGrp& g, const gfxScnFrame& f) { g.ReleaseDummy(As<gfxScnDummy, gfx::CScnDummy>(f)); },
         [](gfxScnGrp& g, const gfxScnFrame& f) { return g.AddDummy(As<gfxScnDummy, gfx::CScnDummy>(f)); }},
        {"light", CScnFrame::eLight,
         [none](gfxScnGrp& g, const char* n) { return g.CreateLight(n, none, false).GetFrame(); },
         [](const gfxScnGrp& g, const char* n) { return g.FindLight(n).GetFrame(); },
         [](gfxScnGrp& g, const char* n) { return g.ReleaseLight(TName(n)).GetFrame(); },
         [](gfxScnGrp& g, const gfxScnFrame& f) { g.ReleaseLight(As<gfxScnLight, gfx::CScnLight>(f)); },
         [](gfxScnGrp& g, const gfxScnFrame& f) { return g.AddLight(As<gfxScnLight, gfx::CScnLight>(f)); }},
        {"occluder", CScnFrame::eOccluder,
         [none](gfxScnGrp& g, const char* n) { return g.CreateOccluder(n, none, false).GetFrame(); },
         [](const gfxScnGrp& g, const char* n) { return g.FindOccluder(n).GetFrame(); },
         [](gfxScnGrp& g, const char* n) { return g.ReleaseOccluder(TName(n)).GetFrame(); },
         [](gfxScnGrp& g, const gfxScnFrame& f) { g.ReleaseOccluder(As<gfxScnOccluder, gfx::CScnOccluder>(f)); },
         [](gfxScnGrp& g, const gfxScnFrame& f) { return g.AddOccluder(As<gfxScnOccluder, gfx::CScnOccluder>(f)); }},
        {"reflector", CScnFrame::eReflector,
         [none](gfxScnGrp& g, const char* n) { return gfxScnFrame(g.CreateReflector(n, none, false).Get()); },
         [](const gfxScnGrp& g, const char* n) { return gfxScnFrame(g.FindReflector(n).Get()); },
         [](gfxScnGrp& g, const char* n) { return gfxScnFrame(g.ReleaseReflector(TName(n)).Get()); },
         [](gfxScnGrp& g, const gfxScnFrame& f) { g.ReleaseReflector(As<gfxScnReflector, gfx::CScnReflector>(f)); },
         [](gfxScnGrp& g, const gfxScnFrame& f) { return g.AddReflector(As<gfxScnReflector, gfx::CScnReflector>(f)); }},
    };
}

}  // namespace

// Runs one life cycle per kind: create, find, release by name, add back, release by handle. A
// sixth kind is covered by adding a row to AllKinds.
TEST_F(GroupKindHandles, EveryKindCreatesFindsReleasesAndAddsBack) {
    const std::vector<TKindOps> kinds = AllKinds();
    for (const TKindOps& k : kinds) {
        SCOPED_TRACE(k.kind);
        gfxScnGrp group = Group("G");
        // Taken after the group exists, so the baseline includes the group itself and the closing
        // comparison sees just the node under test.
        const uint32_t live = mWorld.GetLiveNodeCount();
        gfxScnFrame made = k.create(group, "n");
        ASSERT_FALSE(made.IsEmpty()) << "created through the world";
        EXPECT_EQ(k.type, made.GetType());
        EXPECT_EQ(group.Get(), made.Get()->GetParentGroup()) << "linked below the group";
        EXPECT_EQ(made.Get(), k.find(group, "n").Get());
        EXPECT_TRUE(k.find(group, "other").IsEmpty());

        // Every other kind's find and release by name leave it alone.
        for (const TKindOps& other : kinds) {
            // The kind's own operations are skipped, since they would find the node and its
            // release would unlink it too early.
            if (other.type == k.type) continue;
            EXPECT_TRUE(other.find(group, "n").IsEmpty()) << other.kind << " does not find it";
            EXPECT_TRUE(other.releaseByName(group, "n").IsEmpty()) << other.kind << " does not release it";
        }
        // None of the five kinds in the table is an object, so the object lookup has to miss
        // whichever row is running.
        EXPECT_TRUE(group.FindObject("n").IsEmpty());
        EXPECT_EQ(made.Get(), k.find(group, "n").Get()) << "still linked";

        // The raw pointer serves for identity checks while no handle of the test holds the node.
        gfx::CScnFrame* raw = made.Get();
        // With the test's own handle dropped, the group is what keeps the node alive. The release
        // that follows therefore has to pass that hold on to the returned handle, or the node
        // would go back to its pool at that moment.
        made = gfxScnFrame();
        gfxScnFrame released = k.releaseByName(group, "n");
        EXPECT_EQ(raw, released.Get()) << "handed over, alive while held";
        EXPECT_TRUE(k.find(group, "n").IsEmpty()) << "unlinked";
        EXPECT_EQ(nullptr, released.Get()->GetParentGroup());

        EXPECT_TRUE(k.add(group, released)) << "linked again";
        EXPECT_EQ(raw, k.find(group, "n").Get());
        k.releaseByHandle(group, released);
        EXPECT_TRUE(k.find(group, "n").IsEmpty()) << "released by handle";
        k.releaseByHandle(group, released);  // no longer below: nothing happens
        EXPECT_FALSE(k.add(group, gfxScnFrame())) << "an empty handle is refused";

        // The node was unlinked by the release by handle, so this handle is the last hold on it
        // and clearing it must bring the count back to the baseline.
        released = gfxScnFrame();
        EXPECT_EQ(live, mWorld.GetLiveNodeCount()) << "the last handle returned it to its pool";

        // A handle without a group must answer these calls with empty results instead of reaching
        // for a node.
        gfxScnGrp empty;
        EXPECT_TRUE(k.create(empty, "n").IsEmpty());
        EXPECT_TRUE(k.find(empty, "n").IsEmpty());
        EXPECT_TRUE(k.releaseByName(empty, "n").IsEmpty());
    }
}

// AsCam and AsLight must give a handle for their own kind and an empty one for anything else, an
// empty frame included. The second half reads and writes node state through the typed handles.
TEST_F(GroupKindHandles, ConversionsAndParentGroups) {
    gfxScnGrp group = Group("G");
    gfxScnLight light = group.CreateLight("lamp", res::CResRef(), false);
    gfxScnOccluder wall = group.CreateOccluder("wall", res::CResRef(), false);
    gfxScnDummy dummy = group.CreateDummy("spot", res::CResRef(), false);
    gfxScnCam cam = group.CreateCamera("eye");
    const struct {
        const char* what;
        gfxScnFrame frame;
        bool cam, light;
    } cases[] = {
        {"camera", gfxScnFrame(cam.Get()), true, false},
        {"light", light.GetFrame(), false, true},
        {"dummy", dummy.GetFrame(), false, false},
        {"group", group.GetFrame(), false, false},
        {"empty", gfxScnFrame(), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.cam, !c.frame.AsCam().IsEmpty());
        EXPECT_EQ(c.light, !c.frame.AsLight().IsEmpty());
    }
    EXPECT_EQ(group.Get(), light.GetParentGroup().Get());
    EXPECT_EQ(group.Get(), wall.GetParentGroup().Get());
    EXPECT_EQ(group.Get(), dummy.GetParentGroup().Get());
    EXPECT_EQ(TName("lamp"), light.GetName());
    EXPECT_EQ(TName("wall"), wall.GetName());

    light.SetShadowCast(true);
    EXPECT_TRUE(light.IsShadowCast());
    // Compares the whole flag word, so it also shows that the new light had no flag but kVisible
    // before the call.
    EXPECT_EQ(gfx::CScnFrame::kVisible | gfx::CScnFrame::kShadowCaster, light.Get()->mFlags) << "only bit 1 set";
    light.SetRangeMax(7.5f);
    EXPECT_EQ(7.5f, light.GetRangeMax());
    wall.SetVisible(false);
    EXPECT_EQ(0u, wall.Get()->mFlags & gfx::CScnFrame::kVisible);
    const GVec3<float> footprint[] = {GVec3<float>(0, 0, 0), GVec3<float>(1, 0, 0), GVec3<float>(1, 1, 0)};
    EXPECT_TRUE(wall.SetUp(footprint, 3, 2.0f));

    // Getters on empty handles fall back to zero, false or an empty handle, and SetUp reports
    // failure.
    const gfxScnLight noLight;
    EXPECT_EQ(0.0f, noLight.GetRangeMax());
    EXPECT_FALSE(noLight.IsShadowCast());
    EXPECT_TRUE(noLight.GetParentGroup().IsEmpty());
    EXPECT_FALSE(gfxScnOccluder().SetUp(footprint, 3, 2.0f));
    EXPECT_TRUE(gfxScnDummy().GetParentGroup().IsEmpty());
}

namespace {

// A 30-frame clip of one float on the group's root.
std::string GroupClip() {
    std::vector<float> values(30, 1.0f);
    return "{ " + anmtest::Props(30) + " .AnmHeader [ " + anmtest::Node("Root", 0, -1, 1, ".fov 0") +
           " ] .AnmData { .fov " + anmtest::Channel("RawFloatSample", anmtest::Bin(values), {0}) + " } }";
}

}  // namespace

// Follows one property animation from group A to group B, then checks that the slots advance while
// B is top level and stand still once it has a parent.
TEST_F(GroupKindHandles, AnimationSlotsMoveAndRunOnlyOnTopLevelGroups) {
    // Declared before the groups and handles, so it is destroyed after them and the clip's world
    // outlasts whatever plays the clip.
    anmtest::World anims;
    gfxScnGrp a = Group("A"), b = Group("B");
    const gfxAnimation prop = a.GetPropAnim();
    ASSERT_FALSE(prop.IsEmpty());
    EXPECT_EQ(prop.Get(), a.GetPropAnim().Get()) << "made once";
    EXPECT_EQ(static_cast<gfx::CHierarchyNode*>(prop.Get()->GetRoot()), a.Get()->GetNode()) << "bound to the group's root";
    EXPECT_NE(nullptr, dynamic_cast<gfx::CHierarchyAnim*>(a.GetHierarchyAnim().Get()));

    b.SetPropAnim(prop);
    // Reads the slot directly, because GetPropAnim makes an animation when the slot is empty and
    // would hide whether the move happened.
    EXPECT_EQ(prop.Get(), b.Get()->GetPropAnimSlot()) << "taken over";
    EXPECT_EQ(nullptr, a.Get()->GetPropAnimSlot()) << "the other group lets it go";
    EXPECT_EQ(static_cast<gfx::CHierarchyNode*>(prop.Get()->GetRoot()), b.Get()->GetNode());
    // A's slot was emptied by the move, so this call makes a fresh property animation. B must
    // refuse it for the hierarchy slot.
    b.SetHierarchyAnim(a.GetPropAnim());
    EXPECT_EQ(nullptr, b.Get()->GetHierarchyAnimSlot()) << "only between the same slots";

    const res::CResRef clip = anims.Make("groupclip.bin", GroupClip());
    anmSourceInfo source;
    source.loop = false;
    const gfxAnimation hierarchy = b.GetHierarchyAnim();
    hierarchy.SetAnimation(clip, source);
    prop.SetAnimation(clip, source);
    // 0.0166 s is 16.6 ms, and the fraction is cut off, so both animations stand at 16.
    b.Get()->Update(0.0166f);
    EXPECT_EQ(16, hierarchy.GetAnimState().GetAnimTime()) << "seconds to whole milliseconds";
    EXPECT_EQ(16, prop.GetAnimState().GetAnimTime());

    // Puts B below A. The next update passes 0.1 s, which would move the times on by 100 ms if B
    // still ran its animations, yet they stay at 16.
    a.GetFrame().Link(b.GetFrame());
    b.Get()->Update(0.1f);
    EXPECT_EQ(16, hierarchy.GetAnimState().GetAnimTime()) << "a nested group's animations do not run";
    EXPECT_EQ(16, prop.GetAnimState().GetAnimTime());

    EXPECT_TRUE(gfxScnGrp().GetPropAnim().IsEmpty());
}
