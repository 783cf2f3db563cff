// Physics bindings: the content description's crate falling under gravity
// drives its frame, a frame moved by the object's controller drives a geom,
// a rope whose second bone has no frame poses the other bones as the
// particle system's own deformer does, the flag cases of Bind, and what dies
// with the object (the bindings, their group, the world only when owned).
#include "gfx/CPhysicsBindings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "GfxResText.h"
#include "TestPaths.h"
#include "gfx/CHierarchyNode.h"
#include "gfx/CScnObj.h"
#include "gfx/CWorld.h"
#include "phy/phyAPI.h"
#include "res/CResLock.h"
#include "res/CResRef.h"
#include "res/CUnmanagedRes.h"

using namespace vdl;
using gfx::CPhysicsBindings;
using gfx::CScnFrame;
using V3 = GVec3<float>;
using TQuat = numeric::TQuaternion<float>;
using TName = CScnFrame::TName;

namespace {

// A file that can't be opened gives an empty string, not an error, so a wrong path shows up only
// in what is later made from the text.
std::string ReadContentText(const std::string& path) {
    std::ifstream in(std::string(VDL_CONTENT_SOURCE_DIR) + "/" + path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Rope bones below "holder": rope_b0, and below it rope_b2 .. rope_b11 side by
// side (one level, so the deformer's slightly unnormalised rotations do not
// compound through a chain); "rope_b1" has no frame.
std::string RopeHierarchy() {
    // The bones hang from z = -0.5 for rope_b2 to z = -2.75 for rope_b11, measured from rope_b0.
    std::string bones;
    for (int i = 2; i < 12; ++i) {
        bones += " .rope_b" + std::to_string(i) + " { .Properties { .Position [ 0. 0. " +
                 std::to_string(-0.25 * i) + " ] } }";
    }
    // The holder is turned 45 degrees about z (0.3826834 is the sine of 22.5 degrees), so
    // rope_b0's offset of 0.5 along the holder's x becomes about (0.354, 0.354, 0) in the world. A
    // binding that left out the holder's rotation would place the root visibly wrong.
    return "{ .Type Object .Properties { .Position [ 1. 2. 0. ] } .Childs { .holder { .Properties { .Position "
           "[ 0. 0. 5. ] .Rotation [ 0. 0. 0.3826834 0.9238795 ] } .Childs { .rope_b0 { .Properties { .Position "
           "[ 0.5 0. 0. ] } .Childs {" + bones + " } } } } } }";
}

// Compares the node's global pose, not its local one. The assertion on a null frame leaves only
// this helper; the calling test runs on.
void ExpectPoseNear(const GPosQuat<float>& expected, const CScnFrame* frame, const char* what) {
    ASSERT_NE(frame, nullptr) << what;
    const gfx::CHierarchyNode* node = frame->mNode;
    const V3 pos = node->GetGlobal().pos;
    const TQuat rot = node->GetGlobalRot();
    EXPECT_NEAR(pos.x, expected.mPos.x, 1e-4f) << what;
    EXPECT_NEAR(pos.y, expected.mPos.y, 1e-4f) << what;
    EXPECT_NEAR(pos.z, expected.mPos.z, 1e-4f) << what;
    // A quaternion and its negative are the same rotation, so the size of the dot product is
    // compared and its sign ignored. For unit quaternions the dot is the cosine of half the angle
    // between them, so the tolerance of 1e-4 lets through about 0.028 radians.
    const float dot = rot.x * expected.mQuat.x + rot.y * expected.mQuat.y + rot.z * expected.mQuat.z +
                      rot.w * expected.mQuat.w;
    EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-4f) << what << ": the same rotation";
}

// Moves the object's "sensor" frame a centimetre along x per millisecond.
class TSensorMover : public gfx::IObjController {
public:
    // Keeps a plain pointer and adds no reference. Update uses it unchecked, so registration has
    // to come before the first update.
    void RegisterObj(gfx::CScnObj* object) override { mObj = object; }
    // The pose is worked out from the total elapsed time and not added to the previous pose, so
    // whatever else writes the frame between updates can't build up an error here.
    void Update(int ms) override {
        mElapsed += ms;
        const dtl::CRefPtr<CScnFrame> sensor(mObj->FindChild(TName("sensor"), true));
        // The quaternion is of unit length (0.36 + 0.64 = 1) and not the identity, and y is 1, so
        // a geom that took only the x position would be noticed.
        sensor->mNode->SetLocal(V3(0.01f * float(mElapsed), 1.0f, 0.0f), TQuat(0.0f, 0.0f, 0.6f, 0.8f));
    }
    dtl::TTypeId GetType() const override { return dtl::TypeId<TSensorMover>(); }
    gfx::CScnObj* GetObj() const override { return mObj; }
    gfx::CScnObj* mObj = nullptr;
    int mElapsed = 0;
};

// Gives each test its own world and universe, and owns whatever the raw pointers handed out by its
// helpers point to.
class PhysicsBindings : public ::testing::Test {
protected:
    void SetUp() override {
        // Another test in the same process may have initialised the API already. Only a fixture
        // that initialised it shuts it down again.
        mOwnsPhyAPI = !phyAPI::IsOk();
        if (mOwnsPhyAPI) {
            ASSERT_TRUE(phyAPI::Init(nullptr));
        }
        phyUniverse::TParams params;
        params.broadPhaseType = 0;
        mUniverse = phyAPI::CreateUniverse(params);
        ASSERT_TRUE(mUniverse.IsOk());
        // Parsed once and kept for the whole test, because a test may load several objects from
        // it. A fatal failure in SetUp keeps the test body from running, so the tests use the
        // pointer without a check.
        mDescription = Keep(ReadContentText("iphone/phy/bindings.txt"));
        ASSERT_NE(mDescription, nullptr);
    }
    // The test body's own handles are gone by now, but mHeld still has its frames. The count is
    // expected to be zero all the same, so holding a frame must not hold a pooled node.
    void TearDown() override {
        EXPECT_EQ(0u, mWorld.GetLiveNodeCount()) << "no pooled node outlives its test";
        // The universe goes before the API that made it is shut down.
        mUniverse.Destroy();
        if (mOwnsPhyAPI) phyAPI::Shutdown();
    }
    // The returned pointer stays good until the fixture ends: the vector may move its elements,
    // but each resource stays where it was allocated. Text that gives no resource yields null.
    res::CUnmanagedRes* Keep(const std::string& text) {
        auto res = gfxtest::ResFromText(text);
        if (!res) return nullptr;
        mResources.push_back(std::move(res));
        return mResources.back().get();
    }
    // A text that gives no resource yields an empty handle, so a test that depends on the object
    // can check IsEmpty first.
    gfxScnObj Create(const std::string& text) {
        res::CUnmanagedRes* res = Keep(text);
        if (res == nullptr) return gfxScnObj();
        return gfxScnObj(mWorld.CreateObject(TName("Obj"), res::CResLock(res), nullptr, false));
    }
    // The object's bindings in `mUniverse`, loaded from the content description.
    gfxPhysics Loaded(const gfxScnObj& obj, bool own = false) {
        // The universe is handed over before loading, as the group's entities are to live in it.
        gfxPhysics physics = obj.GetPhysics();
        physics.SetUniverse(mUniverse, own);
        // The count is four even for an object without a rope frame: loading makes what the
        // description lists, and matching names to frames waits for Bind.
        EXPECT_EQ(4, physics.Load(res::CResLock(mDescription), 15))
            << "crate, sensor, rope and the group's own system for loose bodies";
        return physics;
    }
    // The reference stored in mHeld keeps the returned pointer usable until the end of the test,
    // also after the object's own handle is dropped.
    CScnFrame* Frame(const gfxScnObj& obj, const char* name) {
        mHeld.push_back(dtl::CRefPtr<CScnFrame>(obj.Get()->FindChild(TName(name), true)));
        return mHeld.back().Get();
    }

    bool mOwnsPhyAPI = false;
    // Declared before the world, so it is destroyed after it and the texts outlive the objects
    // created from them.
    std::vector<std::unique_ptr<res::CUnmanagedRes>> mResources;
    gfx::CWorld mWorld;
    phyUniverse mUniverse;
    // Borrowed from mResources, not owned.
    res::CUnmanagedRes* mDescription = nullptr;
    std::vector<dtl::CRefPtr<CScnFrame>> mHeld;  // released before the world
};

// The object stands at x = 10 so that local and world positions differ. The children have no pose
// of their own, so what a test finds in them was put there by a binding or a controller.
const char* const kCrateAndSensor =
    "{ .Type Object .Properties { .Position [ 10. 0. 0. ] } .Childs { .crate { } .sensor { } } }";

}  // namespace

TEST_F(PhysicsBindings, FallingBodyDrivesItsFrame) {
    gfxScnObj obj = Create(kCrateAndSensor);
    ASSERT_FALSE(obj.IsEmpty());
    EXPECT_FALSE(obj.HasPhysics());
    gfxPhysics physics = Loaded(obj);
    EXPECT_TRUE(obj.HasPhysics());
    // The result is the number of bindings made. The sensor is a geom and stays out when only
    // rigids are asked for.
    ASSERT_EQ(1, physics.Bind(CPhysicsBindings::kBindRigids | CPhysicsBindings::kPhysicsToGraphics));
    physics.SetAutoUpdatePhysics(true);
    const phyRigid crate = physics.GetPhyGroup().FindEntity(TName("crate")).get<phyRigid>();
    ASSERT_TRUE(crate.IsOk());
    CScnFrame* frame = Frame(obj, "crate");
    // 1/32 is exact in binary, so the steps add up to exactly one second. Falling 2 m in that time
    // takes a pull of more than 4 m/s², as half of it times one squared is the distance.
    for (int i = 0; i < 32; ++i) {
        obj.Get()->Update(1.0f / 32.0f);
        ExpectPoseNear(crate.GetPQ(), frame, "the frame follows the body in the same update");
    }
    EXPECT_LT(crate.GetPos().z, 0.0f) << "a second of free fall from 2 m";
    // The body falls at world x = 0, and 0 - 10 gives the local x of -10.
    EXPECT_NEAR(frame->mNode->mLocalPos.x, -10.0f, 1e-4f) << "world pose written below an object at x = 10";

    // Not running: neither the step nor the copy.
    physics.SetRunning(false);
    const V3 before = crate.GetPos();
    // The local pose is cleared by hand so that a copy would show: the body's height is below zero
    // by now and would replace this zero.
    frame->mNode->SetLocal(V3(), TQuat::Identity());
    // The same step is given once stopped and once running, so only the running flag can account
    // for the different outcomes.
    obj.Get()->Update(-0.25f);
    EXPECT_EQ(before.z, crate.GetPos().z) << "a stopped set does not step the world";
    EXPECT_EQ(0.0f, frame->mNode->mLocalPos.z) << "nor copy poses";
    physics.SetRunning(true);
    obj.Get()->Update(-0.25f);
    EXPECT_LT(crate.GetPos().z, before.z) << "a negative step runs forward by its size";
}

TEST_F(PhysicsBindings, ControllerMovedFrameDrivesGeom) {
    gfxScnObj obj = Create(kCrateAndSensor);
    gfxPhysics physics = Loaded(obj);
    ASSERT_EQ(1, physics.Bind(CPhysicsBindings::kBindGeoms | CPhysicsBindings::kGraphicsToPhysics))
        << "only the geom is selected";
    // The test holds a reference of its own for as long as the controller is registered.
    dtl::CRefPtr<TSensorMover> mover(new TSensorMover());
    obj.SetController(mover.Get());
    const phyGeom sensor = physics.GetPhyGroup().FindEntity(TName("sensor")).get<phyGeom>();
    ASSERT_TRUE(sensor.IsOk());
    CScnFrame* frame = Frame(obj, "sensor");
    for (int i = 0; i < 5; ++i) {
        // 0.1 s reaches the controller as 100 ms, which moves the frame by 1 m. If the geom were
        // updated before the controller ran, it would lag by that metre and the comparison would
        // fail.
        obj.Get()->Update(0.1f);
        ExpectPoseNear(sensor.GetPQ(), frame, "the geom takes the pose the controller set in the same update");
    }
    // Five updates make 500 ms, so the frame is at local x = 5 and the geom at world x = 15.
    EXPECT_NEAR(sensor.GetPQ().mPos.x, 10.0f + 0.01f * 500.0f, 1e-3f) << "object offset plus the moved distance";
    // Detached by hand, because mover is declared after obj and so gives up its reference first.
    obj.SetController(nullptr);
}

TEST_F(PhysicsBindings, BindSelectsKindsAndLists) {
    const struct {
        const char* what;
        const char* object;
        // The low bits choose the kinds (1 geoms, 2 rigids, 4 particle systems) and the high bits
        // the lists (0x10000 physics to graphics, 0x20000 graphics to physics). So 0x30003 makes
        // two bindings and enters each of them in both lists.
        unsigned flags;
        int made;
        size_t toGraphics, toPhysics;
    } cases[] = {
        {"geom only, physics to graphics", kCrateAndSensor, 0x1u | 0x10000u, 1, 1, 0},
        {"both kinds, both lists", kCrateAndSensor, 0x3u | 0x30000u, 2, 2, 2},
        {"both kinds, no list", kCrateAndSensor, 0x3u, 2, 0, 0},
        {"particle systems only: none named", kCrateAndSensor, 0x4u | 0x10000u, 0, 0, 0},
        {"no frame for the sensor", "{ .Type Object .Childs { .crate { } } }", 0x3u | 0x10000u, 1, 1, 0},
        {"no frame for the crate", "{ .Type Object .Childs { .sensor { } } }", 0x3u | 0x10000u, 1, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gfxScnObj obj = Create(c.object);
        gfxPhysics physics = Loaded(obj);
        EXPECT_EQ(c.made, physics.Bind(c.flags));
        CPhysicsBindings* set = physics.Get();
        // The bindings are counted apart from the lists: with no list bit they are still made and
        // kept, but neither list has them.
        EXPECT_EQ(size_t(c.made), set->mBindings.size());
        EXPECT_EQ(c.toGraphics, set->mPhysicsToGraphics.size());
        EXPECT_EQ(c.toPhysics, set->mGraphicsToPhysics.size());
        // Nothing is checked afterwards; the update only has to come back for each combination,
        // also for bindings that are in no list.
        obj.Get()->Update(0.0f);
    }
    // A key naming the object binds the object's own frame.
    gfxScnObj crate = gfxScnObj(mWorld.CreateObject(TName("crate"), res::CResLock(Keep("{ .Type Object }")), nullptr, false));
    gfxPhysics physics = Loaded(crate);
    ASSERT_EQ(1, physics.Bind(0x2u | 0x10000u));
    EXPECT_EQ(static_cast<CScnFrame*>(crate.Get()), physics.Get()->mBindings[0]->mFrame.Get());

    gfxScnObj empty = Create("{ .Type Object }");
    gfxPhysics unloaded = empty.GetPhysics();
    EXPECT_EQ(0, unloaded.Load(res::CResLock(Keep("{ .Other 1 }")), 15)) << "no Scene, no group";
    EXPECT_EQ(0, unloaded.Bind(0x7u));
    EXPECT_EQ(0, gfxPhysics().Bind(0x7u)) << "an empty handle binds nothing";
}

TEST_F(PhysicsBindings, RopeMissingSecondBoneFramePosesTheOthers) {
    gfxScnObj obj = Create(RopeHierarchy());
    ASSERT_FALSE(obj.IsEmpty());
    gfxPhysics physics = Loaded(obj);
    phyEntity entity = physics.GetPhyGroup().FindEntity(TName("rope"));
    ASSERT_TRUE(entity.is<phyCPS>());
    const phyCPS rope = entity.get<phyCPS>();
    ASSERT_EQ(12, rope.GetNumBones());
    gfxScnFrame holder(Frame(obj, "holder"));
    // BindExt pairs the entity and the frame it is given, so their names need not match. The bone
    // frames are looked for below the holder.
    ASSERT_TRUE(physics.BindExt(entity, holder, CPhysicsBindings::kBindCPS | 0x30000u));
    auto* binding = static_cast<gfx::TBindCPS2Frame*>(physics.Get()->mBindings.at(0));
    ASSERT_EQ(12u, binding->mBonePoses.size()) << "one pose per bone";
    ASSERT_EQ(12u, binding->mBoneFrames.size()) << "one slot per bone";
    // The slot stays empty and is not closed up. If the frames found were packed together, rope_b2
    // would sit in slot 1 and take the pose of bone 1.
    EXPECT_EQ(nullptr, binding->mBoneFrames[1].Get()) << "rope_b1 has no frame";
    EXPECT_EQ(V3(0.5f, 0.0f, 0.0f), binding->mRootPos) << "rope_b0's local position at bind time";

    physics.Sync();  // the rope at rest below rope_b0's place
    physics.SetAutoUpdatePhysics(true);
    for (int i = 0; i < 20; ++i) {
        // The holder swings sideways: the anchor moves and the rope lags.
        holder.SetLocalPos(V3(0.05f * float(i), 0.0f, 5.0f));
        obj.Get()->Update(1.0f / 60.0f);
    }
    // The deformer's own poses for the same root, as the oracle.
    GPosQuat<float> expected[12];
    const gfx::CHierarchyNode* holderNode = holder.Get()->mNode;
    const TQuat holderRot = holderNode->GetGlobalRot();
    // The root is worked out from the holder, since rope_b0's frame is itself under test. After
    // the last step the holder is at (1.95, 2, 5), and the turned offset puts the root at about
    // (2.304, 2.354, 5).
    expected[0] = GPosQuat<float>(holderNode->GetGlobal().pos + holderRot.Rotate(V3(0.5f, 0.0f, 0.0f)), holderRot);
    // Only entry 0 is set beforehand; UpdateGD takes it as the root and fills in the others, so
    // the order of these two lines matters.
    rope.UpdateGD(expected);
    for (int k = 0; k < 12; ++k) {
        if (k == 1) continue;
        const std::string name = "rope_b" + std::to_string(k);
        SCOPED_TRACE(name);
        ExpectPoseNear(expected[k], Frame(obj, name.c_str()), "bone k takes pose k");
    }
    const V3 gap = expected[2].mPos - expected[1].mPos;
    EXPECT_GT(std::sqrt(gap.x * gap.x + gap.y * gap.y + gap.z * gap.z), 0.1f)
        << "poses 1 and 2 differ, so pairing by found frame would show";

    // Bound where no bone has a frame: identity root, and the four operations
    // leave the frame and the rope alone.
    gfxScnObj boneless = Create("{ .Type Object .Childs { .x { } } }");
    gfxScnFrame sensorless = boneless.GetFrame().FindChild(TName("x"), true);
    ASSERT_TRUE(physics.BindExt(entity, sensorless, CPhysicsBindings::kBindCPS | 0x30000u));
    // The first binding of the rope stays in place, so the new one is at index 1.
    auto* bare = static_cast<gfx::TBindCPS2Frame*>(physics.Get()->mBindings.at(1));
    EXPECT_EQ(-1, bare->mFirstBoneFrame);
    EXPECT_EQ(V3(), bare->mRootPos);
    EXPECT_EQ(TQuat::Identity(), bare->mRootRot) << "no bone frame stores the identity";
    // The last bone is the one to watch, and it is compared exactly: a reset or a step of the rope
    // would move it.
    const V3 tip = rope.GetPos(11);
    bare->SyncG2P();
    bare->UpdateG2P();
    bare->UpdateP2G();
    EXPECT_EQ(tip, rope.GetPos(11)) << "no bone frame: the rope is not reset";
}

TEST_F(PhysicsBindings, DroppingTheObjectFreesBindingsGroupAndOwnedWorld) {
    for (bool own : {false, true}) {
        SCOPED_TRACE(own ? "owned world" : "shared world");
        // The owned case gets a universe of its own, because the set destroys it and the fixture
        // still needs mUniverse in TearDown.
        phyUniverse universe = own ? phyAPI::CreateUniverse(phyUniverse::TParams()) : mUniverse;
        // Both handles are declared outside the block so that they can be asked after the object
        // is gone. They don't keep what they name alive.
        phyGroup group;
        phyRigid crate;
        {
            gfxScnObj obj = Create(RopeHierarchy());
            gfxPhysics physics = obj.GetPhysics();
            physics.SetUniverse(universe, own);
            ASSERT_EQ(4, physics.Load(res::CResLock(mDescription), 15));
            group = physics.GetPhyGroup();
            crate = group.FindEntity(TName("crate")).get<phyRigid>();
            // Bound to the object's own frame: the binding must not keep it alive.
            phyEntity entity = group.FindEntity(TName("rope"));
            gfxScnFrame self = obj.GetFrame();
            ASSERT_TRUE(physics.BindExt(entity, self, 0x4u | 0x30000u));
            entity = crate;
            ASSERT_TRUE(physics.BindExt(entity, self, 0x2u | 0x10000u));
            obj.Get()->Update(0.0f);
        }
        EXPECT_FALSE(group.IsOk()) << "the group went with the bindings";
        EXPECT_FALSE(crate.IsOk()) << "and its entities";
        EXPECT_EQ(!own, universe.IsOk()) << "the world only when owned";
        EXPECT_EQ(0u, mWorld.GetLiveNodeCount()) << "the object went back to its pool";
    }

    // A handle outliving the object keeps the set, which binds nothing more.
    gfxPhysics kept;
    phyGroup group;
    {
        gfxScnObj obj = Create(kCrateAndSensor);
        kept = Loaded(obj);
        group = kept.GetPhyGroup();
        EXPECT_EQ(2, kept.Bind(0x3u | 0x30000u));
    }
    EXPECT_EQ(0u, mWorld.GetLiveNodeCount()) << "the handle does not hold the object";
    EXPECT_TRUE(group.IsOk()) << "the handle holds the set";
    EXPECT_EQ(nullptr, kept.Get()->GetOwner());
    EXPECT_EQ(0, kept.Bind(0x3u)) << "no owner, no frames to bind";
    kept.Sync();
    kept = gfxPhysics();
    EXPECT_FALSE(group.IsOk());

    // DestroyPhysics lets the set go at once.
    gfxScnObj obj = Create(kCrateAndSensor);
    // The returned handle is a temporary that ends with this statement, leaving the object as the
    // set's holder. With a handle still kept, the group would survive DestroyPhysics, as it
    // survived the object above.
    Loaded(obj);
    group = obj.GetPhysics().GetPhyGroup();
    obj.DestroyPhysics();
    EXPECT_FALSE(obj.HasPhysics());
    EXPECT_FALSE(group.IsOk());
}
