// Scene objects: what the resource gives, visual list edits, controllers, the
// world-volume choices, bind-matrix quantisation, skin palettes against glm,
// the draws a render target receives from Commit, and the ray test against
// brute force in double.
#include "gfx/CScnObj.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "GfxSceneFixture.h"
#include "anm/anmTypes.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/ptable/CPropRange.h"
#include "krt/ptable/CPropTypeBuilder.h"
#include "gal/CGeometryBatcher.h"
#include "gal/CRenderTargetBase.h"
#include "gfx/CHierarchyNode.h"
#include "gfx/CSpatialMgr.h"
#include "gfx/CVisualDyn.h"
#include "phy/col/FixedDir.h"
#include "vdltest/NotifyCapture.h"

using namespace vdl;
using gfx::CScnFrame;
using gfx::CScnObj;
using V3 = GVec3<float>;
using TQuat = numeric::TQuaternion<float>;
using TName = CScnFrame::TName;

namespace {

// The fixture owns the resources its objects are made from, so a test can pass plain text and keep
// just the handle it gets back.
class ScnObj : public gfxtest::GfxScene {
protected:
    // Text that doesn't parse gives an empty handle, the same answer as an object that fails to
    // build, so tests check IsEmpty for both. The resource goes into the list before a lock on it
    // is taken. The list holds pointers, so its growth doesn't move a resource that an object was
    // made from.
    gfxScnObj Create(const std::string& text, bool skip = false) {
        auto res = gfxtest::ResFromText(text);
        if (!res) return gfxScnObj();
        mResources.push_back(std::move(res));
        return gfxScnObj(World()->CreateObject("Obj", res::CResLock(mResources.back().get()), nullptr, skip));
    }
    gfxVisual Box(const V3& lo, const V3& hi) { return BoxVisual(lo, hi); }
    std::vector<std::unique_ptr<res::CUnmanagedRes>> mResources;
};

}  // namespace

TEST_F(ScnObj, ResourceCases) {
    Write("cube.qnt", R"({ .Format Float .VertexFormat 2
        .Indices [! 2 000001000200 ] .Vertices [! 12 000000000000000000000000 0000803f0000000000000000 000000000000803f00000000 ]
        .Subsets [ { .MtlID a .RangeIdx [! 4 0000000003000000 ] .RangeVtx [! 4 0000000003000000 ] } ]
        .Properties { .BV { .Min <0. 0. 0.> .Max <1. 1. 0.> .Sphere <0.5 0.5 0. 0.75> } } })")
;
    // The mesh file has to be written before an object names it. The material key a matches the
    // MtlID of the mesh's one subset, and the bounds in its Properties are the ones the mesh cases
    // expect back: a box up to (1, 1, 0) and a radius of 0.75, not a radius worked out from the
    // vertices.
    const std::string mesh = mFolder + "cube.qnt";
    const std::string visuals = ".Visuals { .body { .Mesh @\"" + mesh + "\" .Materials { .a { .ShaderType Flat } } } }";
    // Bit 8 is set in the flags of each object that gets made, whatever the resource says: Flags 0
    // gives 8, Flags 1 gives 9, and 536870945, which is 0x20000021, gives 0x20000029. Without a
    // Flags entry the result is 9. An object left with no visuals answers with a box from -1 to 1
    // and radius 1 in place of an empty volume.
    const struct {
        const char* what;
        std::string text;
        bool skip;
        bool made;
        int visuals;
        uint32_t flags;
        V3 lo, hi;
        float radius;
    } cases[] = {
        {"no visuals", "{ .Type Object }", false, true, 0, 9u, V3(-1, -1, -1), V3(1, 1, 1), 1.0f},
        {"Flags 0 reads as cullable only", "{ .Type Object .Properties { .Flags 0 } }", false, true, 0, 8u,
         V3(-1, -1, -1), V3(1, 1, 1), 1.0f},
        {"layer and other bits from the resource", "{ .Type Object .Properties { .Flags 536870945 } }", false, true,
         0, 0x20000029u, V3(-1, -1, -1), V3(1, 1, 1), 1.0f},
        {"a mesh visual", "{ .Type Object " + visuals + " }", false, true, 1, 9u, V3(0, 0, 0), V3(1, 1, 0), 0.75f},
        {"a visual type that is no identifier reads as the standard one",
         "{ .Type Object .Visuals { .body { .Type 3 .Mesh @\"" + mesh + "\" .Materials { .a { .ShaderType Flat } } } } }",
         false, true, 1, 9u, V3(0, 0, 0), V3(1, 1, 0), 0.75f},
        {"a visual of an unknown type is left out",
         "{ .Type Object .Visuals { .body { .Type Nothing .Mesh @\"" + mesh + "\" } } }", false, true, 0, 9u,
         V3(-1, -1, -1), V3(1, 1, 1), 1.0f},
        {"skipped visuals still load Flags", "{ .Type Object .Properties { .Flags 1 } " + visuals + " }", true, true,
         0, 9u, V3(-1, -1, -1), V3(1, 1, 1), 1.0f},
        {"Animatable with Light makes an object", "{ .Type Light .Animatable 1 }", false, true, 0, 9u,
         V3(-1, -1, -1), V3(1, 1, 1), 1.0f},
        {"Visuals that are not a dictionary fail", "{ .Type Object .Visuals 3 }", false, false, 0, 0u, V3(), V3(),
         0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The handle lives for one pass of the loop, so each object ends before the next is made.
        // The counts of live visuals and nodes after the loop depend on that.
        const gfxScnObj obj = Create(c.text, c.skip);
        ASSERT_EQ(c.made, !obj.IsEmpty());
        // The failing case has no object behind the handle, and the checks below read through it.
        if (!c.made) continue;
        EXPECT_EQ(CScnFrame::eObject, obj.GetFrame().GetType());
        EXPECT_EQ(c.visuals, obj.GetNumVisuals());
        if (c.visuals > 0) {
            EXPECT_EQ(0, obj.FindVisual("body")) << "a visual takes its entry's key as its name";
        }
        EXPECT_EQ(c.flags, obj.Get()->mFlags);
        // An object's pass mask has one bit per pass index: a pass at index 3 would be the value
        // 8. The mesh's Flat material draws in the opaque pass alone, so the mask must equal this
        // bit and not merely contain it.
        const uint32_t opaque = 1u << uint32_t(RenderManager().FindPass(gal::gid_DiffuseOpaque).mIndex);
        EXPECT_EQ(c.visuals > 0 ? opaque : 0u, obj.Get()->GetPasses()) << "stale objects update before answering";
        EXPECT_EQ(c.lo, obj.GetAABB()->mMin);
        EXPECT_EQ(c.hi, obj.GetAABB()->mMax);
        V3 centre;
        float radius = 0;
        ASSERT_TRUE(obj.GetBSphere(centre, radius));
        EXPECT_EQ(c.radius, radius);
    }
    EXPECT_EQ(0, LiveMeshVisuals()) << "visuals go back to their factory with their object";
    EXPECT_EQ(0u, World()->GetLiveNodeCount());

    // The capture has to exist before the failing call, since it collects the reports made while
    // it is in scope.
    vdltest::NotifyCapture notes;
    // Built without a world and given none in Init, which must then return false and report it
    // before it reaches the work that needs one.
    CScnObj orphan;
    EXPECT_FALSE(orphan.Init("o", "o", res::CResLock(), nullptr, nullptr, false));
    EXPECT_TRUE(notes.Contains("CScnObj::Init - CWorld can't be nulll here!!!"));
}

TEST_F(ScnObj, PropertiesGiveBothTransformAndFlags) {
    // One Properties entry feeds two readers, the node's transform and the object's flags. Flags 1
    // comes back as 9 because the cullable bit, 8, is added.
    const gfxScnObj obj =
        Create("{ .Type Object .Properties { .Position <1. 2. 3.> .Scale <2. 2. 2.> .Flags 1 } }", false);
    ASSERT_FALSE(obj.IsEmpty());
    EXPECT_EQ(V3(1, 2, 3), obj.Get()->mNode->mLocalPos) << "Properties place the object's node";
    EXPECT_EQ(V3(2, 2, 2), obj.Get()->mNode->mScale);
    EXPECT_EQ(9u, obj.Get()->mFlags) << "and give its flags, with the cullable bit";
}

namespace {

// A dynamic visual whose box the test sets; the test owns it.
class TVolumeDyn : public gfx::CVisualDyn {
public:
    // The reference taken here keeps the count above zero while objects add and drop theirs, and
    // DeleteMe does nothing. The unique_ptr in the test is therefore what frees the visual,
    // whatever the edits do to the count.
    explicit TVolumeDyn(gfx::CManager* manager) : CVisualDyn(manager) { AddRef(); }
    void DeleteMe() override {}
};

}  // namespace

// A stale object's update keeps the volume it made when its visuals are the
// same; after any edit, box change or visual taken by another object the
// volume must be what a fresh UpdateVolume makes.
TEST_F(ScnObj, KeptVolumeMatchesAFreshOne) {
    // Declared before the objects that will list these visuals. Locals are destroyed in reverse
    // order, so the visuals outlast the objects even when an assertion leaves the test early.
    std::vector<std::unique_ptr<TVolumeDyn>> dynamic;
    for (int i = 0; i < 3; ++i) {
        dynamic.emplace_back(new TVolumeDyn(Manager()));
        dynamic.back()->_update(V3(float(i), 0, 0), V3(float(i) + 1, 1, 1), 0);
    }
    const gfxVisual fixed[2] = {Box(V3(-2, -1, 0), V3(0, 1, 3)), Box(V3(1, 1, 1), V3(4, 2, 2))};
    gfxScnObj objects[2] = {Create("{ .Type Object }"), Create("{ .Type Object }")};
    ASSERT_FALSE(objects[0].IsEmpty() || objects[1].IsEmpty());
    {
        // A visual another object took tells that object of its new box only.
        CScnObj* first = objects[0].Get();
        // Adding the visual to the second object makes that one its owner, while the first still
        // lists it. The box change then marks the second object, and the first, stale since its
        // own AddVisual, has to notice the new box during its update. Its maximum is the visual's
        // (6, 7, 8) with a margin of 0.1 on each axis.
        first->AddVisual("shared", dynamic[0].get());
        objects[1].Get()->AddVisual("shared", dynamic[0].get());
        dynamic[0]->_update(V3(5, 5, 5), V3(6, 7, 8), 0);
        first->Update(0.0f);
        EXPECT_EQ(V3(6.1f, 7.1f, 8.1f), first->mAABB.mMax) << "the stale first object reads the new box";
        // The first object starts the random steps with no visuals. The second keeps its shared
        // entry, so the two begin from different states.
        first->RemoveVisual(0);
    }
    // A fixed seed makes the run repeatable: the step number in a failure message leads to the
    // same edits each time.
    std::mt19937 random(20270101u);
    const auto pick = [&](int n) { return int(random() % unsigned(n)); };
    // Picks 0 to 2 give the dynamic visuals and 3 and 4 the fixed boxes. Nothing stops a visual
    // from being listed twice in one object or in both, so ownership keeps moving between them
    // while old entries remain.
    const auto anyVisual = [&]() -> gfx::CVisual* {
        const int k = pick(5);
        return k < 3 ? static_cast<gfx::CVisual*>(dynamic[size_t(k)].get()) : fixed[k - 3].Get();
    };
    // Quarter steps from -5 to 5, which floats hold exactly. The comparisons further down can
    // therefore ask for equal volumes without a tolerance.
    const auto coordinate = [&]() { return float(pick(41) - 20) * 0.25f; };
    int kept = 0;
    for (int step = 0; step < 4000; ++step) {
        CScnObj* obj = objects[pick(2)].Get();
        const int count = int(obj->mVisuals.size());
        // Picks 0 to 4 each make one edit, and 5 and 6 both land in the default case. About two
        // steps in seven are therefore updates, and several edits often pile up before one.
        switch (pick(7)) {
            case 0:
                // Stops at four visuals, so lists stay short and the removing and reordering cases
                // often meet lists of one or two. The step number makes the name different from
                // the earlier ones.
                if (count < 4) obj->AddVisual(TName(("v" + std::to_string(step)).c_str()), anyVisual());
                break;
            case 1:
                if (count > 0) obj->RemoveVisual(pick(count));
                break;
            case 2:
                if (count > 0) obj->SetVisual(pick(count), anyVisual());
                break;
            case 3:
                // Needs two entries, as sending the one visual of a list to the back would change
                // nothing.
                if (count > 1) obj->SendVisualToBack(pick(count));
                break;
            case 4: {
                const V3 lo(coordinate(), coordinate(), coordinate());
                // The x side is 1 plus a square, so it runs from 1 to 26 and the box is never
                // inverted. The change is made on the visual itself and not through an object, so
                // it reaches the object just by way of the visual's owner.
                dynamic[size_t(pick(3))]->_update(lo, lo + V3(1 + coordinate() * coordinate(), 1, 2), 0);
                break;
            }
            default: {
                // An object that is not stale keeps its volume whatever its
                // visuals did; a stale one ends with a fresh one.
                const bool stale = obj->mStale;
                // Counts the updates that begin stale but with a volume still marked current, the
                // case in which Update may leave the volume as it is. The check after the loop
                // demands more than 100 of them, since with none the test would pass without
                // trying that path.
                if (stale && obj->mVolumeCurrent) ++kept;
                const gfx::TAABB before = obj->mAABB;
                const gfx::TBoundingSphere<float> sphereBefore = obj->mBSphere;
                obj->Update(0.0f);
                // Copies, not references: UpdateVolume below writes its result into the same
                // members, and the comparison needs what Update left there.
                const gfx::TAABB aabb = obj->mAABB;
                const gfx::TBoundingSphere<float> sphere = obj->mBSphere;
                if (!stale) {
                    ASSERT_EQ(before.mMin, aabb.mMin) << "step " << step << ": an update without staleness";
                    ASSERT_EQ(before.mMax, aabb.mMax) << "step " << step;
                    ASSERT_EQ(sphereBefore.mCenter, sphere.mCenter) << "step " << step;
                    ASSERT_EQ(sphereBefore.mRadius, sphere.mRadius) << "step " << step;
                    // Leaves the switch and goes on to the next step. A fresh volume may rightly
                    // differ here, since an object that was not told of an edit keeps its old one.
                    break;
                }
                obj->UpdateVolume();
                ASSERT_EQ(obj->mAABB.mMin, aabb.mMin) << "step " << step << ": the box a fresh update makes";
                ASSERT_EQ(obj->mAABB.mMax, aabb.mMax) << "step " << step;
                ASSERT_EQ(obj->mBSphere.mCenter, sphere.mCenter) << "step " << step << ": the sphere likewise";
                ASSERT_EQ(obj->mBSphere.mRadius, sphere.mRadius) << "step " << step;
                break;
            }
        }
    }
    EXPECT_GT(kept, 100) << "the kept volume was used";
    // An ending object still writes to its visuals to clear their owner, so the objects are let go
    // while the dynamic visuals exist.
    for (gfxScnObj& obj : objects) obj = gfxScnObj();
}

TEST_F(ScnObj, HandleFlagsAndEmptyHandle) {
    gfxScnObj obj = Create("{ .Type Object .Childs { .Inner { .Type Object } .Spot { .Type Light } } }");
    ASSERT_FALSE(obj.IsEmpty());
    auto* inner = obj.GetFrame().FindChild("Inner", false).Get();
    auto* spot = obj.GetFrame().FindChild("Spot", false).Get();
    ASSERT_TRUE(inner && spot);
    // Sets the four bits just below the layer's. They must survive the layer change, and a layer
    // written without being cut to four bits would disturb its neighbours or get lost.
    obj.Get()->mFlags |= 0x0F000000u;
    obj.SetTransparentLayer(17, false);
    // The layer sits in the top four bits. 17 is 0x11, whose low four bits are 1, giving
    // 0x10000000. The bits set above add 0x0F000000 and the object's own flags add 9, which makes
    // 0x1F000009.
    EXPECT_EQ(0x1F000009u, obj.Get()->mFlags) << "layer 17 keeps its low four bits; other bits stay";
    // The second argument carries the change to the objects below. The light is a child as well
    // but not an object, so the walk leaves its flag alone.
    obj.SetVisible(false, true);
    EXPECT_EQ(0u, obj.Get()->mFlags & CScnFrame::kVisible);
    EXPECT_EQ(0u, inner->mFlags & CScnFrame::kVisible) << "objects below follow";
    EXPECT_NE(0u, spot->mFlags & CScnFrame::kVisible) << "other kinds keep theirs";

    const gfxScnObj empty;
    // Starts at 0 so that the FLT_MAX below must have been written by the call. An empty handle
    // still fills in the distance when it answers false, so a caller comparing distances sees no
    // near hit.
    float distance = 0;
    V3 unused(7, 7, 7);
    EXPECT_FALSE(empty.TestNearestRayCollision(V3(), V3(1, 0, 0), distance, unused));
    EXPECT_EQ(FLT_MAX, distance);
    EXPECT_EQ(1.0f, empty.GetContributionScaleFactor());
    EXPECT_EQ(-1, empty.FindVisual("x"));
    EXPECT_EQ(nullptr, empty.GetAABB());
}

TEST_F(ScnObj, VisualListEditsActOnTheFirstOfAName) {
    gfxScnObj obj = Create("{ .Type Object }");
    const gfxVisual a = Box(V3(0, 0, 0), V3(1, 1, 1)), b = Box(V3(-2, 0, 0), V3(0, 1, 1)), c = Box(V3(), V3(3, 3, 3));
    EXPECT_FALSE(obj.AddVisual("x", gfxVisual())) << "an empty visual is refused";
    // The same name may be added twice. The list is now x, y, x holding a, b, c. The minimum x of
    // -2 comes from b and the maximum of 3 from c, so the box below needs more than one visual.
    ASSERT_TRUE(obj.AddVisual("x", a) && obj.AddVisual("y", b) && obj.AddVisual("x", c));
    EXPECT_EQ(V3(-2, 0, 0), obj.GetAABB()->mMin);
    EXPECT_EQ(V3(3, 3, 3), obj.GetAABB()->mMax) << "the box is the union of the visuals'";
    EXPECT_EQ(0, obj.FindVisual("x"));
    // The list goes from a, b, c to b, c, a, keeping the order of the others. SetVisual on x then
    // puts a in the place of c, giving b, a, a, and RemoveVisual drops the nearer of the two,
    // leaving b, a.
    obj.SendVisualToBack("x");
    EXPECT_EQ(b.Get(), obj.GetVisual(0).Get());
    EXPECT_EQ(c.Get(), obj.GetVisual(1).Get());
    EXPECT_EQ(a.Get(), obj.GetVisual(2).Get()) << "the first x went to the back";
    EXPECT_TRUE(obj.SetVisual("x", a));
    EXPECT_EQ(a.Get(), obj.GetVisual(1).Get()) << "SetVisual by name replaces the first x";
    EXPECT_TRUE(obj.RemoveVisual("x"));
    EXPECT_EQ(2, obj.GetNumVisuals());
    // Made before the capture below begins, so whatever this refusal reports is not part of the
    // count of four there.
    EXPECT_FALSE(obj.RemoveVisual(-1));
    EXPECT_FALSE(obj.SetVisual("none", a));
    {
        vdltest::NotifyCapture notes;
        EXPECT_FALSE(obj.SetVisual(5, a)) << "an index past the list is refused";
        // The list has two entries, so 2 is the first index past its end, the boundary where a
        // comparison that is off by one would let the call through.
        EXPECT_FALSE(obj.RemoveVisual(2));
        EXPECT_TRUE(obj.GetVisual(9).IsEmpty());
        EXPECT_EQ(TName(), obj.GetVisualId(9));
        EXPECT_EQ(4u, notes.Count()) << "each with a notify report";
    }
    // One of the two entries for this visual was removed earlier, yet the object must still be its
    // owner through the entry that remains.
    EXPECT_EQ(obj.Get(), a.Get()->mOwner);
    obj = gfxScnObj();
    EXPECT_EQ(nullptr, a.Get()->mOwner) << "an ending object clears its visuals' owner";
}

TEST_F(ScnObj, EndingObjectDeletesTheVisualsOnlyItHeld) {
    // A baseline taken first, so the later counts measure what this test adds and don't depend on
    // visuals that exist already.
    const int before = LiveMeshVisuals();
    gfxScnObj obj = Create("{ .Type Object }");
    // This handle outlives the object, unlike the two in the inner scope, so its visual must
    // survive when the object ends.
    const gfxVisual kept = Box(V3(0, 0, 0), V3(1, 1, 1));
    {
        // Three entries: the list has left its inline room for a heap block.
        const gfxVisual onlyObject = Box(V3(-1, 0, 0), V3(0, 1, 1)), alsoOnlyObject = Box(V3(), V3(2, 2, 2));
        ASSERT_TRUE(obj.AddVisual("a", onlyObject) && obj.AddVisual("b", kept) && obj.AddVisual("c", alsoOnlyObject));
        for (int i = 0; i < 3; ++i) EXPECT_EQ(obj.Get(), obj.GetVisual(i).Get()->mOwner);
    }
    // The inner handles are gone, so two of the three visuals now have the object's list as their
    // one holder. They must still be alive, which shows that the list takes references.
    EXPECT_EQ(before + 3, LiveMeshVisuals());
    obj = gfxScnObj();
    EXPECT_EQ(before + 1, LiveMeshVisuals()) << "the two visuals only the object held go with it";
    EXPECT_EQ(nullptr, kept.Get()->mOwner) << "the surviving visual has no owner";
    EXPECT_EQ(1, kept.GetNumMaterials()) << "its materials stay";
}

namespace {

// Records what the object tells it: RegisterObj receives the object on attaching and null on
// detaching, and Update stores the time it was given. A last time of -1 means that no update has
// arrived.
class TController : public gfx::IObjController {
public:
    void RegisterObj(CScnObj* object) override {
        mObj = object;
        ++mRegistrations;
    }
    void Update(int ms) override { mLastMs = ms; }
    dtl::TTypeId GetType() const override { return dtl::TypeId<TController>(); }
    CScnObj* GetObj() const override { return mObj; }
    CScnObj* mObj = nullptr;
    int mRegistrations = 0;
    int mLastMs = -1;
};

}  // namespace

TEST_F(ScnObj, ControllersMoveBetweenObjects) {
    gfxScnObj a = Create("{ .Type Object }"), b = Create("{ .Type Object }");
    // This reference is the test's own. The counts below are this one plus one for the object that
    // holds the controller, so 2 while attached and 1 after the last object has ended.
    dtl::CRefPtr<TController> controller(new TController());
    a.SetController(controller.Get());
    EXPECT_EQ(a.Get(), controller->GetObj());
    // Setting the controller again must not run as a detach after the attach, which would leave
    // the object null, and must not take a second reference, which would make the count 3.
    a.SetController(controller.Get());
    EXPECT_EQ(a.Get(), controller->GetObj()) << "setting the same controller keeps it attached";
    EXPECT_EQ(2u, controller->GetRefCount());
    // 0.0259 s is 25.9 ms. Truncation gives 25, where rounding would give 26.
    a.Get()->Update(0.0259f);
    EXPECT_EQ(25, controller->mLastMs) << "milliseconds truncated";
    // No call on the first object comes before this: attaching to the second has to clear the slot
    // of the object that held the controller. The count stays at 2 because the one reference goes
    // as the other comes.
    b.SetController(controller.Get());
    EXPECT_EQ(b.Get(), controller->GetObj());
    EXPECT_EQ(nullptr, a.GetController()) << "the other object lost it";
    EXPECT_EQ(2u, controller->GetRefCount());
    b = gfxScnObj();
    EXPECT_EQ(nullptr, controller->GetObj()) << "an ending object detaches its controller";
    EXPECT_EQ(1u, controller->GetRefCount());
}

// A scene's update passes over objects with nothing to update; one that is
// given a controller, a live visual or a stale state afterwards is updated
// again.
TEST_F(ScnObj, SceneUpdateReachesObjectsThatStopBeingQuiet) {
    auto empty = gfxtest::ResFromText("{ .Childs { } }");
    auto object = gfxtest::ResFromText("{ .Type Object }");
    ASSERT_TRUE(empty && object);
    gfxScene scene(World()->CreateScene());
    gfxScnGrp group(World()->CreateGroup("Crowd", res::CResLock(empty.get()), nullptr, false));
    scene.AddGroup(group);
    CScnObj* still = group.Get()->CreateObject("still", res::CResLock(object.get()), false);
    CScnObj* driven = group.Get()->CreateObject("driven", res::CResLock(object.get()), false);
    ASSERT_TRUE(still != nullptr && driven != nullptr);
    // Adding a visual makes an object stale, so both need the scene update below before they can
    // count as quiet.
    still->AddVisual("v", Box(V3(-1, -1, -1), V3(1, 1, 1)).Get());
    driven->AddVisual("v", Box(V3(-1, -1, -1), V3(1, 1, 1)).Get());
    scene.Update(0.0f);
    EXPECT_TRUE(still->IsQuiet()) << "a plain object has nothing left to update after its first update";
    EXPECT_TRUE(driven->IsQuiet());

    dtl::CRefPtr<TController> controller(new TController());
    // A short-lived handle around the raw pointer, needed just to reach SetController. The object
    // stays in its group when the handle goes.
    gfxScnObj(driven).SetController(controller.Get());
    EXPECT_FALSE(driven->IsQuiet()) << "a controller is updated every frame";
    scene.Update(0.0259f);
    EXPECT_EQ(25, controller->mLastMs) << "the controller of an object that was quiet is stepped";

    // The controller alone would keep the object from being quiet, so it is removed first. What
    // follows then depends on the stale state by itself.
    gfxScnObj(driven).SetController(nullptr);
    driven->MarkStale();
    // Zeroed by hand so that the update must fill it in again. The object was already up to date,
    // and without this a skipped recomputation would leave the old mask and go unnoticed.
    driven->mPasses = 0;
    EXPECT_FALSE(driven->IsQuiet()) << "a stale object updates";
    scene.Update(0.0f);
    EXPECT_FALSE(driven->mStale) << "the scene's update refreshed the stale object";
    EXPECT_NE(0u, driven->mPasses) << "its pass mask was recomputed";
    EXPECT_TRUE(driven->IsQuiet());
    scene.RemoveGroup(group);
}

namespace {

// The object's eight transformed corners, in double.
std::vector<glm::dvec3> Corners(const CScnObj& obj) {
    // Follows the order the object's transform uses: the local corner is scaled, then turned, then
    // moved. Bits 2, 1 and 0 of k choose the high side in x, y and z, so k = 5 is (hi.x, lo.y,
    // hi.z). The sums are done in double, which keeps their own rounding far below the 1e-4
    // allowed when they are compared.
    const auto w = obj.mNode->GetGlobal();
    std::vector<glm::dvec3> out;
    for (unsigned k = 0; k < 8; ++k) {
        const V3& lo = obj.mAABB.mMin;
        const V3& hi = obj.mAABB.mMax;
        const glm::dvec3 p((k & 4) ? hi.x : lo.x, (k & 2) ? hi.y : lo.y, (k & 1) ? hi.z : lo.z);
        const glm::dvec3 s = glm::dvec3(p.x * obj.mNode->mScale.x, p.y * obj.mNode->mScale.y, p.z * obj.mNode->mScale.z);
        glm::dvec3 q;
        for (int r = 0; r < 3; ++r) {
            q[r] = double(w.mat(r, 0)) * s.x + double(w.mat(r, 1)) * s.y + double(w.mat(r, 2)) * s.z + double(w.pos[r]);
        }
        out.push_back(q);
    }
    return out;
}

}  // namespace

TEST_F(ScnObj, WorldVolumeChoices) {
    using phy::col::FixedDir;
    const TQuat turned = TQuat::FromAxisAngle(V3(0, 0, 1), 0.7f);
    const TQuat tiny = TQuat::FromAxisAngle(V3(0, 0, 1), 0.00004f);
    // Each row fixes two choices. The render matrix stays null when position, rotation and scale
    // are all within small tolerances of the identity: 0.001 still counts as none, 0.002 does not.
    // The spatial volume is a sphere for camera-facing and skeletal objects, and for rotated ones
    // when exact is false; otherwise it is the range of the eight corners in each direction.
    // Camera-facing objects have a matrix even at the identity.
    const struct {
        const char* what;
        V3 pos;
        TQuat rot;
        V3 scale;
        uint32_t flags;
        bool skeletal;
        bool exact;
        bool nullMatrix;
        bool sphere;  // else the eight corners
    } cases[] = {
        {"identity", V3(), TQuat::Identity(), V3(1, 1, 1), 0, false, true, true, false},
        {"within the tolerances", V3(0.001f, 0, -0.001f), tiny, V3(1.0009f, 1, 1), 0, false, true, true, false},
        {"translation 0.002", V3(0.002f, 0, 0), TQuat::Identity(), V3(1, 1, 1), 0, false, true, false, false},
        {"scaled and moved", V3(3, 4, 5), TQuat::Identity(), V3(2, 1, 3), 0, false, true, false, false},
        {"rotated, exact", V3(3, -1, 2), turned, V3(1, 2, 1), 0, false, true, false, false},
        {"rotated, not exact", V3(3, -1, 2), turned, V3(1, 1, 1), 0, false, false, false, true},
        {"camera-facing", V3(), TQuat::Identity(), V3(1, 1, 1), CScnFrame::kCameraFacing, false, true, false, true},
        {"skeletal", V3(1, 2, 3), turned, V3(1, 1, 1), 0, true, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A child node named Skeleton makes the object skeletal. Its height of 7 appears again in
        // the expected sphere centre.
        gfxScnObj obj = Create(c.skeletal ? "{ .Type Object .Childs { .Skeleton { .Properties { .Position <0. 0. 7.> } } } }"
                                          : "{ .Type Object }");
        // The box is off centre in x and z, with its middle at (1, 0, 5), so a volume built around
        // the origin by mistake would fail the checks.
        obj.AddVisual("v", Box(V3(-1, -2, 4), V3(3, 2, 6)));
        obj.Get()->mFlags |= c.flags;
        obj.GetFrame().SetPosRot(c.pos, c.rot);
        obj.GetFrame().SetScale(c.scale);
        gfx::CSpatialMgr index;
        index.RegisterFrame(obj.Get());
        // Called directly and not through the index's update, because the exact argument is what
        // some of the rows vary.
        obj.Get()->UpdateSpatial(c.exact);
        const auto& ranges = obj.Get()->mSpatialItem->mVol.mRanges;
        EXPECT_EQ(c.nullMatrix, obj.Get()->mRenderMatrix == nullptr);
        if (c.sphere) {
            const float extent = ranges[0].max - ranges[0].min;
            // A sphere projects onto each unit direction with a length of twice its radius, so
            // equal extents show that the sphere was taken. Corner ranges would differ, as the box
            // is 4 by 4 by 2.
            for (unsigned d = 1; d < FixedDir::kNumDirs; ++d) {
                EXPECT_NEAR(extent, ranges[d].max - ranges[d].min, 1e-4f) << "a sphere spans every direction alike";
            }
            EXPECT_NEAR(2.0f * obj.Get()->mBSphere.mRadius, extent, 1e-4f);
            if (c.skeletal) {
                // Local centre (1, 0, 5) with its third coordinate dropped, under the Skeleton node's transform.
                const V3 expected = obj.Get()->mNode->GetGlobal().TransformPoint(V3(1, 0, 7));
                // A sphere's range is symmetric about its centre, so the middle of the range must
                // equal the projection of that centre.
                EXPECT_NEAR(Dot(FixedDir::kDirs[2], expected), (ranges[2].min + ranges[2].max) * 0.5f, 1e-4f);
                EXPECT_NEAR(Dot(FixedDir::kDirs[0], expected), (ranges[0].min + ranges[0].max) * 0.5f, 1e-4f);
            }
        } else {
            const std::vector<glm::dvec3> corners = Corners(*obj.Get());
            for (unsigned d = 0; d < FixedDir::kNumDirs; ++d) {
                const glm::dvec3 dir(FixedDir::kDirs[d].x, FixedDir::kDirs[d].y, FixedDir::kDirs[d].z);
                double lo = DBL_MAX, hi = -DBL_MAX;
                for (const glm::dvec3& p : corners) {
                    lo = std::min(lo, glm::dot(dir, p));
                    hi = std::max(hi, glm::dot(dir, p));
                }
                // With a null matrix the ranges leave out a small transform that the corners
                // include. In the second row the corner x = 3 becomes 3 * 1.0009 + 0.001 = 3.0037,
                // so the corners may lie a few thousandths away, and 0.01 covers that.
                const double slack = c.nullMatrix ? 0.01 : 1e-4;  // untransformed within the tolerances
                EXPECT_LE(ranges[d].min, lo + slack) << "direction " << d;
                EXPECT_GE(ranges[d].max, hi - slack) << "direction " << d;
                // The two checks before this would accept a range that is far too wide. This one
                // ties the low end to the corners.
                EXPECT_NEAR(lo, ranges[d].min, slack) << "tight, direction " << d;
            }
        }
        // The index belongs to this pass of the loop, so the object is taken out of it before both
        // end.
        index.UnregisterFrame(obj.Get());
    }
}

// An unrotated object's ranges, bit for bit, are those of its eight corners
// (moved and scaled, unless the object stands untransformed) folded one after
// the other into each direction's range, as floats: boxes with signed zeros,
// infinities, NaNs, huge values, sums that round a term away and inverted
// sides; scales with zeros and negatives.
TEST_F(ScnObj, UnrotatedRangesAreTheEightCornersFolded) {
    using phy::col::FixedDir;
    gfxScnObj obj = Create("{ .Type Object }");
    // Gives the object something to draw. Its box is overwritten in each step, so these numbers
    // don't reach the comparison.
    obj.AddVisual("v", Box(V3(-1, -2, 4), V3(3, 2, 6)));
    gfx::CSpatialMgr index;
    index.RegisterFrame(obj.Get());
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float specials[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, inf, -inf, nan, 3e38f, -3e38f, 1e-40f, 2.5f,
                              1e8f, -1e8f, 3e-8f, 16777215.0f, -16777216.0f};
    std::mt19937 rng(31);
    std::uniform_real_distribution<float> any(-100.0f, 100.0f);
    // About one value in three is a special one, so a box usually mixes ordinary and extreme
    // sides.
    const auto value = [&] { return rng() % 3 == 0 ? specials[rng() % std::size(specials)] : any(rng); };
    // Signed zeros and opposite units: corner sums that cancel to a zero.
    const float cancelling[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.70710677f, -0.70710677f};
    const auto small = [&] { return cancelling[rng() % std::size(cancelling)]; };
    // Not near zero: a translation under 0.001 is left out on purpose.
    const auto unit = [&] { return cancelling[2 + rng() % 4]; };
    for (int step = 0; step < 4000; ++step) {
        // The last 1000 steps draw from the small table, where sums such as 1 + -1 give a zero
        // whose sign depends on how the terms were added.
        const bool cancel = step >= 3000;
        const V3 lo = cancel ? V3(small(), small(), small()) : V3(value(), value(), value());
        const V3 hi = cancel ? V3(small(), small(), small()) : V3(value(), value(), value());
        // One step in four keeps the zero position and unit scale set below, the case in which the
        // object stands untransformed.
        const bool untransformed = step % 4 == 0;
        V3 pos, scale(1, 1, 1);
        if (!untransformed) {
            pos = cancel ? V3(unit(), unit(), unit()) : V3(any(rng), any(rng), any(rng));
            if (rng() % 2 == 0) scale = cancel ? V3(1, 1, 1) : V3(value(), value(), value());
            // One quarter of the moved steps use a position with two zero parts, so that a zero is
            // added to corner values that may be signed zeros.
            if (rng() % 4 == 0) pos = V3(0.5f, 0, 0);
        }
        obj.GetFrame().SetPosRot(pos, TQuat::Identity());
        obj.GetFrame().SetScale(scale);
        // Written straight into the object, past its visual, so that boxes with NaNs or swapped
        // sides reach UpdateSpatial as they are.
        obj.Get()->mAABB.Init(lo, hi);
        obj.Get()->UpdateSpatial(true);
        const auto w = obj.Get()->mNode->GetGlobal();
        const V3 s = obj.Get()->mNode->mScale;
        phy::col::Range<float> expected[FixedDir::kNumDirs];
        // Starts inverted, so the first ordinary value sets both ends. A direction in which
        // nothing compares as smaller or larger keeps these start values, and the object's ranges
        // must then show the same.
        for (auto& range : expected) {
            range.min = gfx::kBigFloat;
            range.max = -gfx::kBigFloat;
        }
        for (unsigned k = 0; k < 8; ++k) {
            const V3 p((k & 4) ? hi.x : lo.x, (k & 2) ? hi.y : lo.y, (k & 1) ? hi.z : lo.z);
            // The untransformed corner is used as it is, not as 1 * p + 0. Adding +0 to -0 gives
            // +0, so running the formula would change a bit that the comparison sees.
            const V3 q = untransformed ? p : V3(s.x * p.x, s.y * p.y, s.z * p.z) + w.pos;
            for (unsigned d = 0; d < FixedDir::kNumDirs; ++d) {
                const float u = Dot(FixedDir::kDirs[d], q);
                // The running value has to be the first argument. std::min and std::max return the
                // first one when neither compares as smaller, so a NaN projection is dropped and,
                // between -0 and +0, the one that came first stays. With the arguments swapped a
                // NaN would replace the range.
                expected[d].min = std::min(expected[d].min, u);
                expected[d].max = std::max(expected[d].max, u);
            }
        }
        const auto& ranges = obj.Get()->mSpatialItem->mVol.mRanges;
        for (unsigned d = 0; d < FixedDir::kNumDirs; ++d) {
            // Compares bytes because a float comparison would not do here: it takes -0 and +0 as
            // equal and a NaN as different from itself.
            EXPECT_EQ(0, std::memcmp(&expected[d], &ranges[d], sizeof expected[d]))
                << "step " << step << ", direction " << d << ": " << ranges[d].min << " " << ranges[d].max
                << " for " << expected[d].min << " " << expected[d].max;
        }
    }
    index.UnregisterFrame(obj.Get());
}

namespace {

// glm stores columns, so bind[c][r] is row r, column c, while the pose stores three rows of four.
// The y translation, bind[3][1], lands at index 4 * 1 + 3 = 7. The fourth row is left out.
gal::CGeometry::TSkinPose Pose(const char* name, const glm::mat4& bind) {
    gal::CGeometry::TSkinPose pose;
    pose.mName = gal::TResName(name);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) pose.mTransform[4 * r + c] = bind[c][r];
    }
    return pose;
}

// Starting from the identity supplies the fourth row (0, 0, 0, 1) that the three-row matrix does
// not store, so that products of the results are proper affine products.
glm::mat4 ToGlm(const GMat3x4<float>& m) {
    glm::mat4 g(1.0f);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) g[c][r] = m(r, c);
    }
    return g;
}

}  // namespace

TEST_F(ScnObj, SkinTablesAndPalettes) {
    const std::vector<uint16_t> indices = {0, 1, 2};
    const std::vector<V3> positions = {V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0)};
    // The last argument asks for vertices with bone indices and weights, without which the visual
    // would not count as skinned.
    gfxVisual skin = GeometryVisual(positions, indices, {{0, 3}}, V3(), V3(1, 1, 1), true);
    ASSERT_FALSE(skin.IsEmpty());
    ASSERT_TRUE(skin.Get()->IsSkinned()) << "bone indices and weights";
    auto* mesh = const_cast<gal::CGeometry*>(skin.Get()->GetGeometry());
    glm::mat4 rootBind(1.0f);
    // Values picked to tell truncation from rounding. 0.99999 * 16384 is about 16383.84 and must
    // become 16383, not 16384. -0.0001 * 4096 is about -0.41 and must become 0, where rounding
    // down would give -1. 0.3 * 4096 is 1228.8 and must become 1228.
    rootBind[0][0] = 0.99999f;
    rootBind[3][0] = -0.0001f;
    rootBind[3][1] = 0.3f;
    const glm::mat4 tipBind = glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, -2)) *
                              glm::mat4_cast(glm::angleAxis(0.3f, glm::vec3(1, 0, 0)));
    // The poses must be in the mesh before AddVisual, which matches their names to the object's
    // nodes and stores the shortened bind matrices. Lost has no node, so its entry ends up with a
    // null bone.
    mesh->mSkinPoses = {Pose("Hip", rootBind), Pose("Tip", tipBind), Pose("Lost", glm::mat4(1.0f))};

    gfxScnObj obj = Create(R"({ .Type Object .Childs { .Hip { .Properties { .Position <0. 0. 1.> }
        .Childs { .Tip { .Properties { .Position <0. 0. 2.> .Rotation <0. 0. 0.38268343 0.9238795> } } } } } })");
    skin.Get()->mMaterials.emplace_back(TName("m"), Material(mesh, {0}));
    ASSERT_TRUE(obj.AddVisual("skin", skin));
    EXPECT_TRUE(obj.HasSkining());
    // A reference into the object's first visual entry, good for as long as the visual list is not
    // edited. No edit follows in this test.
    const auto& skins = obj.Get()->mVisuals[0].mSkins;
    ASSERT_EQ(3u, skins.size());
    EXPECT_EQ(16383.0f / 16384.0f, skins[0].mBindMatrix(0, 0)) << "rotation: 14 fraction bits, truncated";
    EXPECT_EQ(0.0f, skins[0].mBindMatrix(0, 3)) << "translation: 12 fraction bits, toward zero";
    EXPECT_EQ(std::trunc(0.3 * 4096) / 4096, double(skins[0].mBindMatrix(1, 3)));
    EXPECT_EQ(nullptr, skins[2].mBone) << "a name the hierarchy lacks";

    const galPass opaque = RenderManager().FindPass(gal::gid_DiffuseOpaque);
    CScnObj* list[] = {obj.Get()};
    // Commit needs an open render and an open block for the pass. The assertions inside leave just
    // this lambda when they fail, not the test.
    auto commit = [&] {
        ASSERT_TRUE(Target().BeginRender());
        ASSERT_TRUE(Target().BeginBlock(opaque));
        CScnObj::Commit(list, list + 1, opaque, &Target(), CScnObj::TBatchIdSource());
        Target().EndBlock();
        Target().EndRender(nullptr);
    };
    commit();
    auto& palette = obj.Get()->mVisuals[0].mPalette;
    ASSERT_EQ(3u, palette.size());
    // Works out each palette entry independently as the bone's transform times its stored bind
    // matrix, in that order, so a vertex goes to bone space first. It uses the shortened matrix
    // and not the one put into the mesh. An entry without a bone expects the identity.
    auto expectPalette = [&](const char* when) {
        const CScnObj& o = *obj.Get();
        for (size_t i = 0; i < 3; ++i) {
            glm::mat4 expected(1.0f);
            if (o.mVisuals[0].mSkins[i].mBone != nullptr) {
                const auto* node = o.mVisuals[0].mSkins[i].mBone;
                // mGlobal is read directly below, so the node must bring it up to date first;
                // after a move it would otherwise still hold the old transform.
                node->ClearGlobalDirty();
                const auto g = node->mGlobal;  // relative to the object's root
                GMat3x4<float> bone;
                for (int r = 0; r < 3; ++r) {
                    for (int c = 0; c < 3; ++c) bone(r, c) = g.mat(r, c);
                }
                bone.SetTranslation(g.pos);
                expected = ToGlm(bone) * ToGlm(o.mVisuals[0].mSkins[i].mBindMatrix);
            }
            const glm::mat4 got = ToGlm(palette[i]);
            for (int c = 0; c < 4; ++c) {
                for (int r = 0; r < 3; ++r) EXPECT_NEAR(expected[c][r], got[c][r], 1e-5f) << when << " bone " << i;
            }
        }
    };
    expectPalette("first commit");
    // Palettes are relative to the object's root, so moving the whole object changes none of their
    // values. The commit after it takes in the move, so that nothing has moved when the marker is
    // written.
    obj.GetFrame().SetPos(V3(5, 0, 0));
    commit();
    // The third entry belongs to the missing bone, whose matrix is the identity, so a rebuild puts
    // 1 back here and the marker shows whether one took place.
    palette[2](0, 0) = 42.0f;  // a marker that only a rebuild removes
    commit();
    EXPECT_EQ(42.0f, palette[2](0, 0)) << "a second commit with nothing moved rebuilds nothing";
    // Tip lies under Hip and not directly under the object, so the search has to go below the
    // first level.
    obj.GetFrame().FindChild("Tip", true).SetLocalPos(V3(0, 1, 2));
    commit();
    EXPECT_EQ(1.0f, palette[2](0, 0)) << "a moved bone rebuilds every palette";
    expectPalette("after the bone moved");
}

TEST_F(ScnObj, CommitDrawsByPassAndMaterial) {
    // Nine indices, which the ranges below split into three subsets of one triangle each. Draw ids
    // 0 to 2 exist and 7 does not.
    const std::vector<uint16_t> indices = {0, 1, 2, 0, 2, 1, 1, 2, 0};
    const std::vector<V3> positions = {V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0)};
    const gfxVisual visual = GeometryVisual(positions, indices, {{0, 3}, {3, 6}, {6, 9}}, V3(), V3(1, 1, 1));
    ASSERT_FALSE(visual.IsEmpty());
    const gal::CGeometry* mesh = visual.Get()->GetGeometry();
    gfxScnObj obj = Create("{ .Type Object }");
    // Two materials divide the mesh. The records come out material by material in draw list order,
    // so {0, 2, 7} and {1} give the subsets 0, 2, 1 and not 0, 1, 2.
    visual.Get()->mMaterials.emplace_back(TName("a"), Material(mesh, {0, 2, 7}));
    visual.Get()->mMaterials.emplace_back(TName("b"), Material(mesh, {1}));
    obj.AddVisual("v", visual);
    const gfxVisual none = Box(V3(), V3(1, 1, 1));
    none.Get()->mMaterials.clear();  // a visual with no material draws nothing
    obj.AddVisual("none", none);
    gfx::CSpatialMgr index;
    index.RegisterFrame(obj.Get());
    index.Update();
    ASSERT_EQ(nullptr, obj.Get()->mRenderMatrix) << "at the identity";

    const galPass opaque = RenderManager().FindPass(gal::gid_DiffuseOpaque);
    struct Draw {
        uint32_t subset;
        const GMat3x4<float>* world;
        std::string name;
    };
    // Takes the pass to commit and the block to open separately. This lets the test commit with an
    // invalid pass while the target stands in a block it accepts.
    auto run = [&](const galPass& pass, const galPass& block, unsigned batch) {
        std::vector<Draw> draws;
        CScnObj* list[] = {obj.Get()};
        unsigned asked = 0;
        struct Source {
            unsigned value;
            unsigned* asked;
            // Counts how often an id is asked for. The object lists two visuals, and one has two
            // materials, yet the count must be one per commit.
            unsigned Get(const CScnObj*) {
                ++*asked;
                return value;
            }
        } source{batch, &asked};
        EXPECT_TRUE(Target().BeginRender());
        EXPECT_TRUE(Target().BeginBlock(block));
        CScnObj::Commit(list, list + 1, pass, &Target(), CScnObj::TBatchIdSource(&source, &Source::Get));
        for (const auto& record : Target().GetBatcher()->Records()) {
            draws.push_back({record.mPrimitive.mSubset, record.mPrimitive.mWorld, record.mPrimitive.mData});
            EXPECT_EQ(batch, record.mSortKey) << "the batch id goes with every draw";
        }
        Target().EndBlock();
        Target().EndRender(nullptr);
        EXPECT_EQ(1u, asked) << "one batch id per object";
        return draws;
    };
    const auto draws = run(opaque, opaque, 5);
    ASSERT_EQ(3u, draws.size()) << "draw id 7 lies past the mesh's subsets";
    EXPECT_EQ(0u, draws[0].subset);
    EXPECT_EQ(2u, draws[1].subset);
    EXPECT_EQ(1u, draws[2].subset);
    EXPECT_EQ(nullptr, draws[0].world) << "the identity goes as null";
    EXPECT_EQ("v", draws[0].name);
    // Passes are tested against a 32-bit mask with one bit per index, so 31 is the last index that
    // can have a bit and 32 the first that can't.
    EXPECT_TRUE(run(galPass(opaque.mName, 32), opaque, 0).empty()) << "pass id 32 draws nothing";
    const galPass blend = RenderManager().FindPass(gal::gid_DiffuseBlend);
    if (blend.IsValid()) {
        EXPECT_TRUE(run(blend, blend, 0).empty()) << "Flat without blending has no blend pass";
    }

    // Just past the 0.001 that still counts as the identity, so the object must now carry a
    // matrix. The index update after the move is what refreshes it.
    obj.GetFrame().SetPos(V3(0.002f, 0, 0));
    index.Update();
    const auto moved = run(opaque, opaque, 0);
    ASSERT_FALSE(moved.empty());
    ASSERT_NE(nullptr, moved[0].world);
    EXPECT_EQ(0.002f, (*moved[0].world)(0, 3));
    // Back at the origin with no rotation the object would draw with a null matrix again. The flag
    // alone makes the difference here.
    obj.Get()->mFlags |= CScnFrame::kCameraFacing;
    obj.GetFrame().SetPos(V3());
    index.Update();
    GMat3x4<float> view = GMat3x4<float>::Identity();
    view.SetTranslation(V3(0, 0, -10));  // a camera at (0, 0, 10) looking down -z
    Target().SetWorld2Cam(view);
    const auto facing = run(opaque, opaque, 0);
    ASSERT_FALSE(facing.empty());
    ASSERT_NE(nullptr, facing[0].world) << "camera-facing objects always build their matrix";
    // Row 2, column 1 is the z part of the matrix's second axis. With the camera straight above on
    // z, that axis is (0, 0, 1).
    EXPECT_NEAR(1.0f, (*facing[0].world)(2, 1), 1e-6f) << "the second axis points at the camera";
    index.UnregisterFrame(obj.Get());
}

// Batch ids given as a list, one per position, make the same draws as the
// same ids asked of a delegate: random lists of objects with one to three
// materials and random draw lists, objects without visuals and null entries,
// placed at random.
TEST_F(ScnObj, ListedBatchIdsMatchTheDelegate) {
    const std::vector<uint16_t> indices = {0, 1, 2, 0, 2, 1, 1, 2, 0};
    const galPass opaque = RenderManager().FindPass(gal::gid_DiffuseOpaque);
    std::mt19937 random(71);
    std::uniform_real_distribution<float> coordinate(-20.0f, 20.0f);
    std::vector<gfxScnObj> pool;
    std::vector<gfxVisual> visuals;
    for (int i = 0; i < 24; ++i) {
        gfxScnObj obj = Create("{ .Type Object }");
        // Indices 5, 11, 17 and 23 stay without visuals, so four of the 24 objects produce no
        // draws but still take up a place and an id in the lists.
        if (i % 6 != 5) {
            const gfxVisual own = GeometryVisual({V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0)}, indices,
                                                 {{0, 3}, {3, 6}, {6, 9}}, V3(), V3(1, 1, 1));
            ASSERT_FALSE(own.IsEmpty());
            const int materials = 1 + int(random() % 3);
            for (int m = 0; m < materials; ++m) {
                std::vector<uint32_t> ids;
                // Zero to three ids, each from 0 to 3. Some draw lists are empty, and id 3 lies
                // past the three subsets and must be skipped.
                for (int d = int(random() % 4); d > 0; --d) ids.push_back(random() % 4);
                own.Get()->mMaterials.emplace_back(TName("m"), Material(own.Get()->GetGeometry(), ids));
            }
            obj.AddVisual("v", own);
            visuals.push_back(own);
        }
        pool.push_back(obj);
    }
    // Compares addresses and not contents: both ways of committing must hand on the same matrix,
    // name text, mesh and parameter table, not equal copies.
    struct TDraw {
        uint32_t key, subset;
        const GMat3x4<float>* world;
        const char* data;
        const gal::CGeometry* mesh;
        const void* params;
        bool operator==(const TDraw& o) const {
            return key == o.key && subset == o.subset && world == o.world && data == o.data && mesh == o.mesh &&
                   params == o.params;
        }
    };
    auto commit = [&](const std::vector<CScnObj*>& list, const auto& commitList) {
        std::vector<TDraw> draws;
        EXPECT_TRUE(Target().BeginRender());
        EXPECT_TRUE(Target().BeginBlock(opaque));
        commitList(list.data(), list.data() + list.size());
        for (const auto& r : Target().GetBatcher()->Records()) {
            draws.push_back({r.mSortKey, r.mPrimitive.mSubset, r.mPrimitive.mWorld, r.mPrimitive.mData,
                             r.mPrimitive.mMesh, r.mPrimitive.mParams});
        }
        Target().EndBlock();
        Target().EndRender(nullptr);
        return draws;
    };
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        std::vector<CScnObj*> list;
        std::vector<unsigned> ids;
        for (int n = int(random() % 20); n > 0; --n) {
            // About one entry in eight is null, and an object may appear more than once in a list,
            // each time with an id of its own.
            CScnObj* obj = random() % 8 == 0 ? nullptr : pool[random() % pool.size()].Get();
            if (obj != nullptr && random() % 2 == 0) {
                gfxScnFrame(obj).SetPos(V3(coordinate(random), coordinate(random), coordinate(random)));
            }
            list.push_back(obj);
            ids.push_back(unsigned(random()));
        }
        struct TSource {
            const std::vector<CScnObj*>* list;
            const std::vector<unsigned>* ids;
            // Position in the list, not a count of calls. Null entries have ids too, so they must
            // be stepped over: for the list A, null, B with ids 7, 8, 9, the second call has to
            // return 9.
            size_t next = 0;
            // The objects are asked in list order, null entries skipped.
            unsigned Get(const CScnObj* obj) {
                while (next < list->size() && (*list)[next] == nullptr) ++next;
                // Checks the order in which objects are asked for. Without it, ids handed to the
                // wrong objects would show up later as unequal draws and hide the cause.
                EXPECT_EQ((*list)[next], obj);
                return (*ids)[next++];
            }
        } source{&list, &ids};
        const std::vector<TDraw> asked = commit(list, [&](CScnObj* const* first, CScnObj* const* end) {
            CScnObj::Commit(first, end, opaque, &Target(), CScnObj::TBatchIdSource(&source, &TSource::Get));
        });
        // Runs on the same list right after the first commit with nothing moved in between, so
        // even the matrix addresses must agree.
        const std::vector<TDraw> listed = commit(list, [&](CScnObj* const* first, CScnObj* const* end) {
            CScnObj::Commit(first, end, opaque, &Target(), ids.data());
        });
        EXPECT_TRUE(asked == listed) << asked.size() << " draws asked, " << listed.size() << " listed";
        // Short lists and long ones (past the fetch-ahead distance) alike:
        // a record per draw id the mesh has, in list, visual, material and
        // draw list order, each object's matrix as its commit left it.
        std::vector<TDraw> expected;
        for (size_t at = 0; at < list.size(); ++at) {
            const CScnObj* obj = list[at];
            if (obj == nullptr) continue;
            for (const CScnObj::TVisualInfo& entry : obj->mVisuals) {
                for (const auto& material : entry.mVisual->mMaterials) {
                    const gal::CShaderInstance* instance = material.second->GetInstance();
                    // Same test as the commit's own: a material draws in a pass when its instance
                    // has a variation for that pass.
                    if (instance == nullptr || instance->GetVariation(opaque.mIndex) == nullptr) continue;
                    const gal::CGeometry* mesh = entry.mVisual->GetGeometry();
                    for (uint32_t id : material.second->mDrawList) {
                        // Draw ids count from the mesh's first subset, so the limit is the number
                        // of subsets. With three of them, ids 0 to 2 pass.
                        if (id >= mesh->mEndSubset - mesh->mFirstSubset) continue;
                        expected.push_back({ids[at], id, obj->mRenderMatrix, entry.mName.GetText(), mesh,
                                            &instance->GetTable()});
                    }
                }
            }
        }
        EXPECT_TRUE(listed == expected) << listed.size() << " draws listed, " << expected.size() << " expected";
    }
}

// The matrix a committed draw carries is, bit for bit, the node's global
// transform with its columns scaled by the node's scale: random poses and
// scales on an object alone and on one linked under another object.
namespace {

// The node's global transform with its columns scaled, as a commit must
// hand it on.
GMat3x4<float> ScaledWorld(const CScnObj& obj) {
    // Scaling the columns is the product of the transform with a diagonal scale matrix, so the
    // scale acts before the rotation and the translation stays as it is. A turn entry of 0.5 in
    // the second column with s.y = 3 becomes 1.5. The one multiplication per entry matters, as
    // callers compare the result bit for bit.
    const gfx::CHierarchyNode::TAffine global = obj.mNode->GetGlobal();
    GMat3x4<float> expected;
    for (unsigned row = 0; row < 3; ++row) {
        for (unsigned col = 0; col < 3; ++col) expected(row, col) = global.mat(row, col);
    }
    expected.SetTranslation(global.pos);
    const V3 s = obj.mNode->mScale;
    for (unsigned row = 0; row < 3; ++row) {
        expected(row, 0) *= s.x;
        expected(row, 1) *= s.y;
        expected(row, 2) *= s.z;
    }
    return expected;
}

}  // namespace

TEST_F(ScnObj, CommittedMatrixIsTheScaledWorldMatrix) {
    const std::vector<uint16_t> indices = {0, 1, 2};
    const gfxVisual visual = GeometryVisual({V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0)}, indices, {{0, 3}}, V3(),
                                            V3(1, 1, 1));
    ASSERT_FALSE(visual.IsEmpty());
    visual.Get()->mMaterials.emplace_back(TName("a"), Material(visual.Get()->GetGeometry(), {0}));
    gfxScnObj parent = Create("{ .Type Object }"), child = Create("{ .Type Object }");
    // One visual is listed by both objects. The child becomes its owner, but the parent must still
    // draw it with its own matrix.
    parent.AddVisual("v", visual);
    child.AddVisual("v", visual);
    parent.GetFrame().Link(child.GetFrame());
    ASSERT_EQ(parent.Get(), child.Get()->GetParent()) << "the child's node lies under the parent's";
    gfx::CSpatialMgr index;
    index.RegisterFrame(parent.Get());
    index.RegisterFrame(child.Get());
    const galPass opaque = RenderManager().FindPass(gal::gid_DiffuseOpaque);
    std::mt19937 random(17);
    std::uniform_real_distribution<float> coordinate(-20.0f, 20.0f), angle(-3.0f, 3.0f), factor(-4.0f, 4.0f);
    auto axis = [&] {
        const V3 v(coordinate(random), coordinate(random), coordinate(random) + 0.5f);
        // Scaled to length one, since the axis goes into FromAxisAngle, which takes a unit axis.
        return v * (1.0f / std::sqrt(Dot(v, v)));
    };
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        for (gfxScnObj* obj : {&parent, &child}) {
            obj->GetFrame().SetPosRot(V3(coordinate(random), coordinate(random), coordinate(random)),
                                      TQuat::FromAxisAngle(axis(), angle(random)));
            // Every fourth round keeps the scale at one, so the comparison also covers matrices
            // that the scaling leaves unchanged.
            const bool unit = round % 4 == 0;
            obj->GetFrame().SetScale(unit ? V3(1, 1, 1) : V3(factor(random), factor(random), factor(random)));
        }
        index.Update();
        CScnObj* list[] = {parent.Get(), child.Get()};
        ASSERT_TRUE(Target().BeginRender());
        ASSERT_TRUE(Target().BeginBlock(opaque));
        CScnObj::Commit(list, list + 2, opaque, &Target(), CScnObj::TBatchIdSource());
        // Copies the records but not the matrices: mWorld still points to the object's own matrix.
        // The comparison therefore has to come before the next round moves the objects.
        const std::vector<gal::CGeometryBatcher::TRecord> records = Target().GetBatcher()->Records();
        Target().EndBlock();
        Target().EndRender(nullptr);
        ASSERT_EQ(2u, records.size());
        for (size_t i = 0; i < 2; ++i) {
            const CScnObj* obj = list[i];
            ASSERT_NE(nullptr, records[i].mPrimitive.mWorld) << "moved objects carry a matrix";
            const GMat3x4<float> expected = ScaledWorld(*obj);
            EXPECT_EQ(0, std::memcmp(expected.m, records[i].mPrimitive.mWorld->m, sizeof expected.m))
                << (i == 0 ? "parent" : "child") << ": the world matrix scaled, bit for bit";
        }
    }
    index.UnregisterFrame(child.Get());
    index.UnregisterFrame(parent.Get());
}

// A node left stale by a move (its own or its parent's) reaches the commit
// before any spatial update: the matrix still follows the move.
TEST_F(ScnObj, RenderMatrixOfAStaleNodeFollowsTheMove) {
    gfxScnObj parent = Create("{ .Type Object }"), child = Create("{ .Type Object }");
    parent.AddVisual("v", Box(V3(-1, -1, -1), V3(1, 1, 1)));
    child.AddVisual("v", Box(V3(-1, -1, -1), V3(1, 1, 1)));
    parent.GetFrame().Link(child.GetFrame());
    // Three different factors, so a scale applied to rows in place of columns, or in the wrong
    // order, would change the result.
    child.GetFrame().SetScale(V3(2, 3, 0.5f));
    // The cases build on one another, as each move starts from where the earlier ones left both
    // nodes. Moving the parent twice checks that the child follows again after it has been read.
    const struct {
        const char* what;
        gfxScnObj* moved;
        V3 pos;
    } cases[] = {
        {"the child moved", &child, V3(1, 2, 3)},
        {"the parent moved", &parent, V3(-4, 0, 6)},
        {"the parent moved again", &parent, V3(5, -2, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both read once, so that only the move makes them stale.
        parent.Get()->mNode->GetGlobal();
        child.Get()->mNode->GetGlobal();
        c.moved->GetFrame().SetPosRot(c.pos, TQuat::FromAxisAngle(V3(0, 0, 1), 0.3f));
        ASSERT_TRUE(child.Get()->mNode->IsStale()) << "a move leaves the child's global stale";
        // Called directly, with no spatial update or commit before it, so the call itself has to
        // notice the stale node and bring it up to date.
        child.Get()->_BuildTmpRenderMatrix(nullptr);
        ASSERT_NE(nullptr, child.Get()->mRenderMatrix);
        // Must come after the build. ScaledWorld reads the node's global transform, which
        // refreshes it, and done earlier it would leave no stale node to test.
        const GMat3x4<float> expected = ScaledWorld(*child.Get());
        EXPECT_EQ(0, std::memcmp(expected.m, child.Get()->mRenderMatrix->m, sizeof expected.m))
            << "the moved world matrix scaled, bit for bit";
    }
}

TEST_F(ScnObj, RayTestMatchesBruteForce) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<V3> positions;
    for (int i = 0; i < 30; ++i) positions.push_back(V3(u(rng), u(rng), u(rng)));
    std::vector<uint16_t> indices;
    // Corners are drawn freely from the 30 points, so a triangle may repeat a point and have no
    // area. The determinant test below drops those from the brute force.
    for (int i = 0; i < 40 * 3; ++i) indices.push_back(uint16_t(rng() % positions.size()));
    indices.push_back(0);  // a trailing partial triangle: never tested
    indices.push_back(1);
    // The first range is 20 triangles. The second has 62 indices, so 20 triangles with two indices
    // left over. The third is empty. The ray test has to cope with both odd ranges.
    const gfxVisual visual =
        GeometryVisual(positions, indices, {{0, 60}, {60, 122}, {30, 30}}, V3(-1, -1, -1), V3(1, 1, 1));
    ASSERT_FALSE(visual.IsEmpty());
    const gal::CGeometry* mesh = visual.Get()->GetGeometry();
    gfxScnObj obj = Create("{ .Type Object }");
    // Out of order, and with id 9 past the three subsets, so the result must not depend on the
    // draw list's order and the extra id must be passed over.
    visual.Get()->mMaterials.emplace_back(TName("m"), Material(mesh, {1, 2, 0, 9}));
    obj.AddVisual("v", visual);
    const TQuat rot = TQuat::FromAxisAngle(Normalize(V3(1, 2, 3)), 0.9f);
    obj.GetFrame().SetPosRot(V3(2, -3, 1), rot);

    // glm's constructor takes w first, unlike the x, y, z, w order in which the scene texts write
    // a rotation.
    const glm::dquat q(rot.w, rot.x, rot.y, rot.z);
    int hits = 0;
    for (int trial = 0; trial < 300; ++trial) {
        const V3 origin = V3(2, -3, 1) + V3(u(rng), u(rng), u(rng)) * 4.0f;
        // Aims at a point within 0.8 of the object's centre on each axis, so that many rays hit.
        // The direction has length one, so the ray parameter t is also the distance that the
        // object returns.
        const V3 dir = Normalize(V3(2, -3, 1) + V3(u(rng), u(rng), u(rng)) * 0.8f - origin);
        // Brute force: every whole triangle of the drawn subsets, in world space, in double.
        double best = DBL_MAX;
        // Stops at 120 of the 122 indices. That covers the 40 whole triangles and leaves out the
        // last two indices.
        for (int k = 0; k + 3 <= 120; k += 3) {
            glm::dvec3 v[3];
            for (int j = 0; j < 3; ++j) {
                const V3& p = positions[indices[size_t(k + j)]];
                v[j] = q * glm::dvec3(p.x, p.y, p.z) + glm::dvec3(2, -3, 1);
            }
            const glm::dvec3 o(origin.x, origin.y, origin.z), d(dir.x, dir.y, dir.z);
            const glm::dvec3 e1 = v[1] - v[0], e2 = v[2] - v[0], p = glm::cross(d, e2);
            const double det = glm::dot(e1, p);
            // The determinant is negative for a triangle seen from behind and near zero for one
            // edge-on or without area, so one comparison drops all three kinds. It also keeps the
            // divisions below away from zero.
            if (det < 1e-4) continue;  // front faces only
            const glm::dvec3 t0 = o - v[0];
            const double a = glm::dot(t0, p) / det;
            const glm::dvec3 qv = glm::cross(t0, e1);
            const double b = glm::dot(d, qv) / det;
            const double t = glm::dot(e2, qv) / det;
            // a and b are the hit's weights for the second and third corner. The point lies in the
            // triangle when neither is negative and their sum is at most 1. A negative t is a hit
            // behind the origin.
            if (a < 0 || b < 0 || a + b > 1 || t < 0) continue;
            best = std::min(best, t);
        }
        float distance = 0;
        V3 unused;
        const bool hit = obj.TestNearestRayCollision(origin, dir, distance, unused);
        if (best == DBL_MAX) {
            // A true answer is accepted here as long as the distance is huge, since a caller that
            // compares distances would not take it for a hit.
            EXPECT_FALSE(hit && distance < 1e30f) << "trial " << trial;
            continue;
        }
        ++hits;
        ASSERT_TRUE(hit) << "trial " << trial << " at " << best;
        EXPECT_NEAR(best, distance, 1e-3) << "trial " << trial;
    }
    EXPECT_GT(hits, 30) << "the rays must hit often enough to test something";

    // Without a spatial entry the local sphere under the world transform bounds the test.
    float distance = FLT_MAX;
    // The ray starts at (50, 50, 50) and runs along +x, away from an object at (2, -3, 1), so the
    // sphere test has to turn it down. The object was not registered with an index in this test.
    EXPECT_FALSE(obj.Get()->TestNearestRayCollision(V3(50, 50, 50), V3(1, 0, 0), distance));
}

TEST_F(ScnObj, AnimationPropertiesNestObjectVisualMaterial) {
    const std::vector<uint16_t> indices = {0, 1, 2};
    const std::vector<V3> positions = {V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0)};
    const gfxVisual skin = GeometryVisual(positions, indices, {{0, 3}}, V3(), V3(1, 1, 1));
    ASSERT_FALSE(skin.IsEmpty());
    const gal::CGeometry* mesh = skin.Get()->GetGeometry();
    gfxScnObj obj = Create("{ .Type Object }");
    gfx::CVisual* visual = skin.Get();
    for (const char* name : {"first", "second"}) {
        // Both materials use the same shader and so have the same number of animatable parameters,
        // which lets the layout below be worked out from the first one.
        const gfxMaterial made = Manager()->CreateMaterial(RenderManager().GetShader("Texture"), res::CResRef(), mesh);
        ASSERT_FALSE(made.IsEmpty());
        visual->mMaterials.emplace_back(TName(name), dtl::CRefPtr<gfx::CMaterial>(made.Get()));
    }
    ASSERT_TRUE(obj.AddVisual("skin", skin));
    CPropTable table;
    CPropRange range(table, 0);
    obj.Get()->AddAnimProps(range);
    ASSERT_GT(table.GetSize(), 3u);
    auto name = [&](uint32_t i) { return CPropDef::mHolder->GetName(table.GetDef(i).GetId()); };
    // A group's entry stores how many entries after it belong to it, so the next group starts at
    // its own index plus that count plus one.
    auto count = [&](uint32_t i) { return table.GetValue<anmPropsGroup>(i).count; };
    EXPECT_EQ(TName("skin"), name(0));
    EXPECT_EQ(table.GetSize() - 1, count(0)) << "the visual's group holds everything after it";
    EXPECT_EQ(TName("first"), name(1));
    const uint32_t perMaterial = count(1);
    EXPECT_GT(perMaterial, 0u) << "the texture shader's colour and scale are animatable";
    // Entry 0 is the visual, 1 the first material, then its p parameters, so the second material
    // is at 2 + p. With p = 2 that is entry 4, the table has 2 * 2 + 3 = 7 entries and the
    // visual's count is 6.
    EXPECT_EQ(TName("second"), name(2 + perMaterial));
    EXPECT_EQ(perMaterial, count(2 + perMaterial));
    EXPECT_EQ(2 * perMaterial + 3, table.GetSize());

    // Read just before the call, so the check measures what this one update adds, whatever
    // creating the materials counted.
    const uint32_t updates = visual->mMaterials[0].second->GetInstance()->mUpdateCount;
    obj.Get()->OnAnimUpdate(range);
    EXPECT_EQ(updates + 1, visual->mMaterials[0].second->GetInstance()->mUpdateCount)
        << "each instance refreshed after the animation wrote";

    // Other comes first in the list, so taking the first child would find a and not b. The match
    // is by the name Obj, which the fixture gives its objects.
    auto anim = gfxtest::ResFromText("{ .Scene { .Childs { .Other { .a 1 } .Obj { .b 2 } } } }");
    const res::CResLock lock(anim.get());
    EXPECT_TRUE(obj.Get()->FindNodeAnim(lock)(TName("b")).IsOk()) << "the entry named like the object's node";
    auto flat = gfxtest::ResFromText("{ .c 3 }");
    EXPECT_TRUE(obj.Get()->FindNodeAnim(res::CResLock(flat.get()))(TName("c")).IsOk()) << "no Scene: all of it";
}

TEST_F(ScnObj, DebugExportAndSyncFollowTheParameterOrder) {
    const std::vector<uint16_t> indices = {0, 1, 2};
    const std::vector<V3> positions = {V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0)};
    gal::CGeometry* mesh = Mesh(indices, positions, {{0, 3}});
    auto make = [&] { return Manager()->CreateMaterial(RenderManager().GetShader("Texture"), res::CResRef(), mesh); };
    // Two materials made the same way, so they begin on one shared instance. The second one is
    // there to show whether a write to the first leaks through.
    const gfxMaterial shown = make(), twin = make();
    ASSERT_TRUE(shown.Get()->IsShared() && shown.Get()->GetInstance() == twin.Get()->GetInstance())
        << "equal values share one instance";
    gfxVisual visual = GeometryVisual({V3(), V3(1, 0, 0), V3(0, 1, 0)}, {0, 1, 2}, {{0, 3}}, V3(), V3(1, 1, 1));
    ASSERT_FALSE(visual.IsEmpty());
    visual.Get()->mMaterials.emplace_back(TName("m"), dtl::CRefPtr<gfx::CMaterial>(shown.Get()));
    int changes = 0;
    struct Counter {
        int* n;
        void Hit() { ++*n; }
    } counter{&changes};
    // Bound to a local counter that is destroyed before the materials are, which is why the
    // callback is taken off again at the end of the test.
    shown.Get()->mCallback = gfx::CMaterial::TCallback(&counter, &Counter::Hit);

    CPropTable table;
    visual.Get()->ExportDbgInfo(table);
    const uint32_t params = shown.Get()->GetInstance()->mParams.GetSize();
    ASSERT_EQ(params, table.GetSize()) << "one entry per shader parameter";
    const uint32_t colour = table.Find("Color", CPropTypeBuilder<gal::TColor>::Type());
    ASSERT_NE(CPropTable::INVALID_PROPERTY, colour);
    // One parameter is changed and the rest are left alone, so the table has a modified entry next
    // to unmodified ones for the sync to tell apart.
    ASSERT_TRUE(table.SetValue<gal::TColor>(colour, gal::TColor(0.25f, 0.5f, 0.75f, 1.0f)));  // marks it modified

    visual.Get()->SyncDbgInfo(table);
    EXPECT_FALSE(shown.Get()->IsShared()) << "the material took a private copy before the write";
    // The count matches the number of parameters although just one was modified, so the callback
    // says that a parameter was visited, not that its value changed.
    EXPECT_EQ(int(params), changes) << "the change callback runs once per parameter";
    // Looked up after the sync and through the material, because the write gave it a new instance;
    // a pointer taken earlier would lead into the shared one.
    const auto* written = shown.GetColor(shown.Find(PropDefOf<gal::TColor>("Color")));
    ASSERT_NE(nullptr, written);
    EXPECT_EQ(0.5f, written->g) << "the modified entry went into the material";
    EXPECT_FALSE(table.IsModified(colour)) << "and lost its mark";
    EXPECT_EQ(1.0f, twin.GetColor(twin.Find(PropDefOf<gal::TColor>("Color")))->g) << "the twin keeps its value";
    shown.Get()->mCallback = gfx::CMaterial::TCallback();
}

// The aligned rotation is the facing basis times the object's rotation as
// GMat3x3's product makes it: the basis read back from an alignment of the
// identity rotation, random positions, rotations and views, upright or not.
TEST(ScnObjAlign, AlignedRotationIsTheBasisTimesTheRotation) {
    std::mt19937 random(29);
    std::uniform_real_distribution<float> coordinate(-8.0f, 8.0f);
    std::uniform_real_distribution<float> angle(-3.0f, 3.0f);
    auto randomRotation = [&] {
        V3 axis(coordinate(random), coordinate(random), coordinate(random));
        const float length = Length(axis);
        // A vector too short to divide by its length is replaced by the z axis, so the rotation is
        // built from a unit axis in each case.
        axis = length > 1e-3f ? axis / length : V3(0, 0, 1);
        return TQuat::FromAxisAngle(axis, angle(random));
    };
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        const V3 position(coordinate(random), coordinate(random), coordinate(random));
        const GMat3x3<float> cameraTurn = randomRotation().ToMat3x3();
        // The view is a random turn in the first three columns and a random translation in the
        // fourth, so the camera's direction and position vary independently.
        GMat3x4<float> view;
        for (unsigned row = 0; row < 3; ++row) {
            for (unsigned col = 0; col < 3; ++col) view(row, col) = cameraTurn(row, col);
        }
        view.SetTranslation(V3(coordinate(random), coordinate(random), coordinate(random)));
        const TQuat rotation = randomRotation();
        // Odd rounds ask for the upright form and even ones for the free form, 100 rounds each.
        const bool upright = round % 2 == 1;
        GMat3x4<float> basisOnly, aligned;
        // With the identity as rotation the product changes nothing, so the output's first three
        // columns are the facing basis itself. The other arguments must match the second call, or
        // the two would use different bases.
        gfx::Align2Camera(position, TQuat::Identity(), view, basisOnly, upright, true);
        gfx::Align2Camera(position, rotation, view, aligned, upright, true);
        GMat3x3<float> basis;
        for (unsigned row = 0; row < 3; ++row) {
            for (unsigned col = 0; col < 3; ++col) basis(row, col) = basisOnly(row, col);
        }
        const GMat3x3<float> expected = basis * rotation.ToMat3x3();
        for (unsigned row = 0; row < 3; ++row) {
            // An exact comparison, so it is not enough for the rotation to be mathematically
            // right: the sums must be formed as GMat3x3's product forms them, or the last bits may
            // differ.
            for (unsigned col = 0; col < 3; ++col) EXPECT_EQ(expected(row, col), aligned(row, col)) << row << col;
        }
        // The fourth column is the object's position as given. Turning towards the camera must not
        // move the object, so these are compared without a tolerance too.
        EXPECT_EQ(position.x, aligned(0, 3));
        EXPECT_EQ(position.y, aligned(1, 3));
        EXPECT_EQ(position.z, aligned(2, 3));
    }
}
