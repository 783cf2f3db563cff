// The rotator on a scene hierarchy: a turned parent with a child, so world and
// local transforms differ; the scene's own update is stood in for by a
// pre-update listener that rewrites the child as animation would.
#include <gtest/gtest.h>

#include <memory>

#include "scene/CFrameRotator.h"
#include "utils/GameMath.h"
#include "GfxResText.h"
#include "gfx/CScene.h"
#include "gfx/CWorld.h"
#include "TestProbes.h"

using vdl::GVec3;
using vdl::gfxScene;
using vdl::gfxScnFrame;
using vdl::GR4::CFrameRotator;
using vdl::GR4::CFrameRotatorProbe;
using Quat = CFrameRotator::TQuat;

namespace {

// Body is turned by 45 degrees about z: 0.38268343 and 0.9238795 are the sine and cosine of half
// that angle. Head hangs under Body and so takes over its turn, while Other stands beside it and
// does not.
const char* const kHierarchy = R"(
{ .Scene { .Type Primitive
    .Childs {
      .Body { .Properties { .Position <1. 2. 0.> .Rotation <0. 0. 0.38268343 0.9238795> }
              .Childs { .Head { .Properties { .Position <0. -1. 1.> } } } }
      .Other { .Properties { .Position <4. 0. 0.> } } } } }
)";

// A quaternion and its negative are the same rotation, so the actual one is flipped when the dot
// product is negative, before the components are compared.
void ExpectNear(const Quat& expected, const Quat& actual, const char* what) {
    const float sign = vdl::numeric::Dot(expected, actual) < 0 ? -1.0f : 1.0f;
    EXPECT_NEAR(actual.x * sign, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y * sign, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z * sign, expected.z, 1e-5f) << what;
    EXPECT_NEAR(actual.w * sign, expected.w, 1e-5f) << what;
}

void ExpectNear(const GVec3<float>& expected, const GVec3<float>& actual, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

class FrameRotator : public ::testing::Test {
protected:
    void SetUp() override {
        mRes = gfxtest::ResFromText(kHierarchy);
        ASSERT_TRUE(mRes);
        mRoot = gfxScnFrame(mWorld.CreateEntity("Top", vdl::res::CResLock(mRes.get())(vdl::gfx::CWorld::TName("Scene")), nullptr, false));
        ASSERT_FALSE(mRoot.IsEmpty());
        mHead = mRoot.FindChild("Head", true);
        mOther = mRoot.FindChild("Other", true);
        ASSERT_FALSE(mHead.IsEmpty());
        mScene = gfxScene(mWorld.CreateScene());
        ASSERT_FALSE(mScene.IsEmpty());
        // The local pose is saved before the first update, for the pre-update listener to write
        // back; a world pose would be wrong under the turned Body.
        mAnimatedRot = mHead.GetLocalRot();
        mAnimatedPos = mHead.GetLocalPos();
        // The listener before the update puts the head back, and the one after it lets the rotator
        // turn it. Each update therefore starts from the unturned pose, which is why turns do not
        // pile up.
        mScene.RegisterPreUpdate(vdl::gfx::CScene::TListener(this, &FrameRotator::Animate));
        mScene.RegisterPostUpdate(mRotator.GetPostUpdateListener());
    }
    // The queue keeps frame handles too, so it is emptied along with the fixture's own before the
    // world goes.
    void TearDown() override {
        mRotator.ClearRotations();
        mScene = gfxScene();
        mHead = mOther = mRoot = gfxScnFrame();
    }
    // What animation writes into the head every update.
    void Animate(gfxScene, float) {
        if (mAnimate) mHead.SetLocalPosRot(mAnimatedPos, mAnimatedRot);
    }

    // Members are destroyed in reverse order, so the rotator and the handles go before the world,
    // and the world before the resource it was built from.
    std::unique_ptr<vdl::res::CUnmanagedRes> mRes;
    vdl::gfx::CWorld mWorld;
    gfxScnFrame mRoot, mHead, mOther;
    gfxScene mScene;
    CFrameRotator mRotator;
    Quat mAnimatedRot;
    GVec3<float> mAnimatedPos;
    bool mAnimate = true;
};

}  // namespace

TEST_F(FrameRotator, RelativeTurnsComposeOnTheWorldRotationAgainEveryUpdate) {
    // An update with nothing queued, so the pose read next is the animated one.
    mScene.Update(0.0f);
    const Quat animated = mHead.GetRot();
    const GVec3<float> position = mHead.GetPos();
    // About x, while the head's animated turn is about z: the two do not commute, so a product in
    // the wrong order would be noticed.
    const Quat r = Quat::FromAxisAngle(GVec3<float>(1, 0, 0), 0.4f);
    mRotator.AddRotation(mHead, r);
    for (int update = 0; update < 3; ++update) {
        mScene.Update(0.033f);
        ExpectNear(r * animated, mHead.GetRot(), "r on the left of the animated world rotation, once per update");
        ExpectNear(position, mHead.GetPos(), "no pivot: the position stays");
    }
    mAnimate = false;  // nothing rewrites the node: each update turns it once more
    mScene.Update(0.033f);
    ExpectNear(r * (r * animated), mHead.GetRot(), "applied again on the next update");

    mRotator.ClearRotations();
    mAnimate = true;
    mScene.Update(0.033f);
    ExpectNear(animated, mHead.GetRot(), "cleared: the animation's rotation stands");
    EXPECT_TRUE(mRotator.OnUpdate(mScene, 0.0f)) << "an empty queue does nothing and answers true";
    ExpectNear(animated, mHead.GetRot(), "");
}

TEST_F(FrameRotator, AbsoluteAndPivotEntries) {
    mScene.Update(0.0f);
    const GVec3<float> position = mHead.GetPos();
    const Quat animated = mHead.GetRot();
    const GVec3<float> pivot(0.5f, 0.5f, 0.25f);
    const Quat r = vdl::GR4::Yaw2Quat(1.0f);

    // Absolute with a pivot: the rotation is replaced, the position turned about the pivot.
    mRotator.AddRotation(CFrameRotator::TRotation{mHead, pivot, r, true, true});
    mScene.Update(0.033f);
    ExpectNear(r, mHead.GetRot(), "absolute: the world rotation is r");
    // Even in absolute mode the position turns by r itself, not by the difference between r and
    // the animated rotation: the offset from the pivot is rotated and added back to the pivot.
    ExpectNear(pivot + r.Rotate(position - pivot), mHead.GetPos(), "turned about the pivot by r");

    mRotator.ClearRotations();
    mRotator.SetYawRotation(mHead, 0.3f);
    mScene.Update(0.033f);
    EXPECT_NEAR(vdl::GR4::Quat2Yaw(mHead.GetRot()), 0.3f, 1e-5f) << "SetYawRotation sets the world yaw";
    ExpectNear(position, mHead.GetPos(), "");

    mRotator.ClearRotations();
    // The turns of the cases above leave no trace here, since the listener writes back the head's
    // local position as well as its rotation.
    mRotator.AddYawRotation(mHead, pivot, 0.5f);
    mScene.Update(0.033f);
    ExpectNear(vdl::GR4::Yaw2Quat(0.5f) * animated, mHead.GetRot(), "relative yaw with a pivot");
    ExpectNear(pivot + vdl::GR4::Yaw2Quat(0.5f).Rotate(position - pivot), mHead.GetPos(), "");
}

TEST_F(FrameRotator, OneEntryPerNodeTheLastOneWins) {
    mScene.Update(0.0f);
    const Quat animated = mHead.GetRot();
    const Quat other = mOther.GetRot();
    mRotator.AddYawRotation(mHead, 0.2f);
    mRotator.AddYawRotation(mOther, 0.1f);
    // The head is queued twice, at 0.2 and 0.7. The second takes over the first one's slot, so the
    // list holds two entries with the head still in front.
    mRotator.AddYawRotation(mHead, 0.7f);
    ASSERT_EQ(CFrameRotatorProbe(mRotator).GetRotations().size(), 2u);
    EXPECT_EQ(CFrameRotatorProbe(mRotator).GetRotations()[0].mFrame.Get(), mHead.Get()) << "replaced in place, first-queued order";
    mRotator.AddRotation(mRoot.FindChild("Head", true), Quat::Identity());  // a second handle of the same node
    EXPECT_EQ(CFrameRotatorProbe(mRotator).GetRotations().size(), 2u) << "nodes compare by identity, not by handle";
    // The identity queued just above replaced the 0.7, so it is queued again before the update.
    mRotator.AddYawRotation(mHead, 0.7f);
    mScene.Update(0.033f);
    ExpectNear(vdl::GR4::Yaw2Quat(0.7f) * animated, mHead.GetRot(), "only the second yaw is applied");
    ExpectNear(vdl::GR4::Yaw2Quat(0.1f) * other, mOther.GetRot(), "");

    mRotator.AddRotation(mHead, Quat::Identity());
    mScene.Update(0.033f);
    ExpectNear(animated, mHead.GetRot(), "a relative identity leaves the node unchanged");
}

TEST_F(FrameRotator, RemovingUnderAFrameDropsItsEntriesAndItsChildrensAlone) {
    const gfxScnFrame body = mRoot.FindChild("Body", true);
    ASSERT_FALSE(body.IsEmpty());
    // Three entries are queued for each case: for the head, for its parent, and for Other, which
    // is not under Body. Removing under Body leaves 3 - 2 = 1.
    const struct {
        gfxScnFrame under;
        size_t left;
        const char* what;
    } cases[] = {{mHead, 2u, "the head's own entry"},
                 {body, 1u, "the body's and its child's"},
                 {mRoot, 0u, "every frame under the top"},
                 {gfxScnFrame(), 3u, "an empty frame: nothing"}};
    for (const auto& c : cases) {
        mRotator.ClearRotations();
        mRotator.AddYawRotation(mHead, 0.2f);
        mRotator.AddYawRotation(body, 0.1f);
        mRotator.AddYawRotation(mOther, 0.3f);
        mRotator.RemoveRotationsUnder(c.under);
        ASSERT_EQ(CFrameRotatorProbe(mRotator).GetRotations().size(), c.left) << c.what;
        for (const CFrameRotator::TRotation& entry : CFrameRotatorProbe(mRotator).GetRotations()) {
            bool under = false;
            // Walks from the entry's frame up through its parents, the frame itself included. An
            // empty frame skips the walk, so nothing counts as being under it.
            for (gfxScnFrame f = entry.mFrame; !f.IsEmpty() && !c.under.IsEmpty(); f = f.GetParent()) {
                under = under || f.Get() == c.under.Get();
            }
            EXPECT_FALSE(under) << c.what;
        }
    }
    // Here the entry to be kept lies between the two that go, so the removal must close gaps on
    // both sides of it.
    mRotator.ClearRotations();
    mRotator.AddYawRotation(mHead, 0.2f);
    mRotator.AddYawRotation(mOther, 0.3f);
    mRotator.AddYawRotation(body, 0.1f);
    mRotator.RemoveRotationsUnder(body);
    ASSERT_EQ(CFrameRotatorProbe(mRotator).GetRotations().size(), 1u);
    EXPECT_EQ(CFrameRotatorProbe(mRotator).GetRotations()[0].mFrame.Get(), mOther.Get()) << "the entry kept stays in its place";
}
