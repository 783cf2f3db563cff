/*
 * Checks how a geom's poses, velocities, bounding volume and transforms follow from the calls that
 * move it, and how its handles are counted. MakeBox builds a box geom with half sizes of 0.5, and
 * FakeWorld, as its owner, only counts the calls it receives. A phyGeom handle reaches the geom
 * through the counted record in mWeak, which can outlive the geom itself. Where a result has to
 * match a second calculation exactly, the tests compare bits instead of using a tolerance.
 */
#include "phy/CGeom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "FloatBits.h"

using namespace vdl;
using namespace vdl::phy;
using Vec = GVec3<float>;
using Quat = numeric::TQuaternion<float>;

namespace {

// A world that records what its geoms ask of it.
class FakeWorld : public IEntity, public IGeomWorld {
public:
    int GetEntityType() const override { return eWorld; }
    uintptr_t GetUID() const override { return reinterpret_cast<uintptr_t>(this); }
    bool IsEnabled() const override { return true; }
    // The phyUniverse alternative is what the handle test later sees as index 0 of GetOwner().
    phyEntity GetEntityAPI() override { return phyEntity(phyUniverse()); }
    IGeomWorld* GetGeomWorld() override { return this; }
    // Nothing is stored or owned: the world keeps counts only, so the tests themselves must end
    // the life of each geom.
    void AddEntity(IEntity*) override { ++mAdds; }
    void RemoveEntity(IEntity*) override { ++mRemoves; }
    void NotifyEntityDirtyBV(const IEntity*) override { ++mNotifies; }
    CGeom* GetNextGeom(const CGeom*) override { return nullptr; }
    int mAdds = 0, mRemoves = 0, mNotifies = 0;
};

TPosQuatPhy At(const Vec& p, const Quat& q = Quat::Identity()) { return TPosQuatPhy(p, q); }

// The caller owns the geom and deletes it, unless a handle's Destroy does so first. A null owner
// is allowed and gives a geom without a world.
CGeomBox* MakeBox(IEntity* owner, int flags = 0) {
    auto* g = new CGeomBox(TPosQuatPhy::Identity());
    g->mTypedShape.mHalfSizes = Vec(0.5f, 0.5f, 0.5f);
    // The half sizes are written directly into the shape, so it has to be marked dirty by hand,
    // here before Init uses it.
    g->mTypedShape.SetDirty();
    g->Init(owner, TPosQuatPhy::Identity(), flags);
    return g;
}

bool Near(const Vec& a, const Vec& b, float tol = 1e-5f) { return Length(a - b) <= tol; }

}  // namespace

TEST(CGeom, PosesVelocitiesAndVolumes) {
    FakeWorld world;
    struct Case {
        const char* what;
        TPosQuatPhy from, to;
        float interval;
        int flags;
        Vec vel, velRot;
        Vec posQuarter;
        uint32_t kind;
    };
    const float halfPi = 1.5707964f;
    const Quat turn = Quat::FromAxisAngle(Vec(0, 0, 1), halfPi);
    // An interval of 0 means that no movement is set at all. posQuarter is the position a quarter
    // of the way from start to end, whatever the interval: moving 1 in 0.5 gives a velocity of 2
    // but a quarter position of 0.25. With swept bounds, a move of 0.0005 is small enough for a
    // sphere, while a move of 1 needs the swept volume.
    const Case cases[] = {
        {"left alone", At(Vec()), At(Vec()), 0.0f, 0, Vec(), Vec(), Vec(), col::TSimpleBV3::eAABB},
        {"moved along x in 0.5", At(Vec()), At(Vec(1, 0, 0)), 0.5f, 0, Vec(2, 0, 0), Vec(), Vec(0.25f, 0, 0),
         col::TSimpleBV3::eAABB},
        {"a quarter turn about z in 1", At(Vec()), At(Vec(), turn), 1.0f, 0, Vec(), Vec(0, 0, halfPi), Vec(),
         col::TSimpleBV3::eAABB},
        {"the same turn with the opposite sign", At(Vec(), -turn), At(Vec(), -turn), 1.0f, 0, Vec(), Vec(), Vec(),
         col::TSimpleBV3::eAABB},
        {"swept, moved 0.0005", At(Vec()), At(Vec(0.0005f, 0, 0)), 1.0f, CGeom::eSweptBounds, Vec(0.0005f, 0, 0),
         Vec(), Vec(0.000125f, 0, 0), col::TSimpleBV3::eSphere},
        {"swept, moved 1", At(Vec()), At(Vec(1, 0, 0)), 1.0f, CGeom::eSweptBounds, Vec(1, 0, 0), Vec(),
         Vec(0.25f, 0, 0), col::TSimpleBV3::eSwept},
    };
    for (const Case& c : cases) {
        CGeomBox* g = MakeBox(&world, c.flags);
        phyGeom handle(g->mWeak);
        if (c.interval > 0.0f) {
            handle.SetMovementPQ(c.from, c.to, c.interval);
        }
        EXPECT_TRUE(Near(g->ComputeVel(), c.vel)) << c.what;
        EXPECT_TRUE(Near(g->ComputeVelRot(), c.velRot, 1e-4f)) << c.what;
        EXPECT_TRUE(Near(g->GetPos(0.25f), c.posQuarter)) << c.what;
        // Times outside 0 to 1 are clamped to the nearer pose and not extrapolated.
        EXPECT_TRUE(Near(g->GetPos(-1.0f), c.interval > 0 ? c.from.mPos : c.to.mPos)) << c.what << ": t < 0";
        EXPECT_TRUE(Near(g->GetPos(2.0f), c.to.mPos)) << c.what << ": t > 1";
        EXPECT_EQ(g->GetBV().GetKind(), c.kind) << c.what;
        if (c.kind == col::TSimpleBV3::eSphere) {
            EXPECT_TRUE(Near(g->GetBV().get<col::GSphere<3u>>().mCenter, c.to.mPos)) << "centred at the end";
        }
        // SetPQ writes the previous pose as well as the current one, so no difference is left to
        // make a velocity.
        handle.SetPQ(c.to);
        EXPECT_TRUE(Near(g->ComputeVel(), Vec())) << c.what << ": SetPQ stops the movement";
        // The handle gives up its count before the geom is deleted.
        handle = phyGeom();
        delete g;
    }
    EXPECT_GT(world.mNotifies, 0) << "pose changes tell the owning world";
}

TEST(CGeom, HandlesAreCountedAndOutliveTheGeom) {
    FakeWorld world;
    CGeomBox* g = MakeBox(&world);
    // The raw pointer stays usable after the geom is destroyed only because b and c still hold
    // counts on the record.
    GWeakObj<CGeom>* record = g->mWeak;
    phyGeom a(record);
    EXPECT_EQ(record->GetRefCount(), 2u) << "the geom's count and one handle";
    phyGeom b = a;
    phyGeom c;
    c = b;
    c = c;
    EXPECT_TRUE(c.IsOk()) << "self-assignment keeps the record";
    // One count for the geom and one each for a, b and c.
    EXPECT_EQ(record->GetRefCount(), 4u);
    EXPECT_FALSE(a.AsSphere().IsOk()) << "a box is not a sphere";
    EXPECT_TRUE(a.AsBox().IsOk());
    EXPECT_EQ(a.GetOwner().index(), 0u) << "a world's geom names a world";

    a.SetFlags(0);
    EXPECT_EQ(world.mRemoves, 0) << "the same flags change nothing";
    // Changed flags take the geom out of the world and put it back in. The total of one add also
    // shows that Init did not call AddEntity.
    a.SetFlags(CGeom::eStatic);
    EXPECT_EQ(world.mRemoves, 1);
    EXPECT_EQ(world.mAdds, 1);
    EXPECT_TRUE(a.IsStatic());

    // The geom is gone although the result is false. Destroy gives up the geom's count and that of
    // a, so of four counts the two of b and c remain. No delete follows for this reason.
    EXPECT_FALSE(a.Destroy()) << "the other handles still count";
    EXPECT_FALSE(a.IsOk());
    EXPECT_FALSE(b.IsOk()) << "every copy sees the geom gone";
    EXPECT_EQ(record->GetRefCount(), 2u);
    EXPECT_FALSE(b.Destroy()) << "a stale handle destroys nothing";
}

// The shape's world transform against the plain product of the pose's and the
// pivot's matrices, on random and identity pivots with signed zeros about:
// to the bit.
TEST(CGeom, ShapeTransformIsThePlainProduct) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    auto component = [&] {
        const float pick[] = {0.0f, -0.0f, 1.0f};
        // About a third of the values are 0, -0 or 1, since random numbers alone would hardly ever
        // produce the signed zeros.
        return rng() % 3 == 0 ? pick[rng() % 3] : u(rng);
    };
    for (int trial = 0; trial < 500; ++trial) {
        CGeomBox* g = MakeBox(nullptr);
        const float qx = component(), qy = component(), qz = component(), qw = component();
        const float px = component(), py = component(), pz = component();
        g->SetPQ(At(Vec(px, py, pz), Quat(qx, qy, qz, qw).Normalized()));
        // Odd trials overwrite the pivot with arbitrary numbers, which need not form a rotation;
        // even trials keep the identity.
        for (float& m : g->mPivotMatrix.m) {
            if (trial % 2 == 1) m = component();
        }
        // The pivot is applied first, then the pose. Comparing bits tells -0 from 0, which a float
        // comparison would treat as equal.
        const col::TMat34 want = g->GetTransformP2W() * g->mPivotMatrix, got = g->GetTransformS2W();
        for (unsigned i = 0; i < 12; ++i)
            EXPECT_EQ(phytest::BitsOf(got.m[i]), phytest::BitsOf(want.m[i])) << "trial " << trial << " " << i;
        delete g;
        // Stops at the first bad trial to keep the output short, but only after the geom has been
        // deleted.
        if (HasFailure()) break;
    }
}

// A random walk of plain sets and swept moves: each SetPQ leaves both poses
// at the pose given, and each volume, whatever kind it held before, is then
// the shape's box on the transform, bit for bit.
TEST(CGeom, VolumeFollowsSetsAndSweptMovesBitForBit) {
    FakeWorld world;
    std::mt19937 rng(41);
    std::uniform_real_distribution<float> u(-5.0f, 5.0f);
    // The flag makes MovePQ leave a sphere or a swept volume behind, so a following SetPQ has to
    // change the kind and not just the numbers.
    CGeomBox* g = MakeBox(&world, CGeom::eSweptBounds);
    g->mTypedShape.mHalfSizes = Vec(1.2f, 1.8f, 0.5f);
    g->mTypedShape.SetDirty();
    const auto pose = [&] {
        return At(Vec(u(rng), u(rng), u(rng)), Quat(u(rng), u(rng), u(rng), u(rng)).Normalized());
    };
    const auto same = [](const TPosQuatPhy& a, const TPosQuatPhy& b) {
        for (unsigned i = 0; i < 3; ++i)
            if (phytest::BitsOf(a.mPos[i]) != phytest::BitsOf(b.mPos[i])) return false;
        for (unsigned i = 0; i < 4; ++i)
            if (phytest::BitsOf(a.mQuat[i]) != phytest::BitsOf(b.mQuat[i])) return false;
        return true;
    };
    for (int step = 0; step < 400 && !HasFailure(); ++step) {
        // About one step in three is a move, so sets come after moves as well as after other sets.
        if (rng() % 3 == 0) {
            g->MovePQ(pose(), 1.0f);
            EXPECT_NE(g->GetBV().GetKind(), col::TSimpleBV3::eAABB) << "step " << step << ": a swept move";
            continue;
        }
        const TPosQuatPhy at = pose();
        g->SetPQ(at);
        EXPECT_TRUE(same(g->mPose, at) && same(g->mPrevPose, at)) << "step " << step << ": both poses are the one set";
        col::GAABB<3u> want;
        // The expected box comes from the shape itself on the geom's current transform, without
        // going through the stored volume.
        g->mShape->ComputeAABB(g->GetTransformS2W(), want);
        // Fatal on purpose: the get below is meaningful only when the volume really holds a box.
        ASSERT_EQ(g->GetBV().GetKind(), col::TSimpleBV3::eAABB) << "step " << step;
        const col::GAABB<3u>& got = g->GetBV().get<col::GAABB<3u>>();
        for (unsigned i = 0; i < 3; ++i) {
            EXPECT_EQ(phytest::BitsOf(got.mMin[i]), phytest::BitsOf(want.mMin[i])) << "step " << step << " min " << i;
            EXPECT_EQ(phytest::BitsOf(got.mMax[i]), phytest::BitsOf(want.mMax[i])) << "step " << step << " max " << i;
        }
    }
    delete g;
}

TEST(CGeom, ChangePivotKeepsTheShapeAndFixedPointPosesConvert) {
    CGeomBox* g = MakeBox(nullptr);
    g->SetPQ(At(Vec(1, 2, 3), Quat::FromAxisAngle(Normalize(Vec(1, 1, 0)), 0.7f)));
    const col::TMat34 before = g->GetTransformS2W();
    const TPosQuatPhy pivot = At(Vec(0.5f, -1, 2), Quat::FromAxisAngle(Vec(0, 0, 1), 1.1f));
    // The pose becomes the given pivot, and the pivot matrix has to take up the difference so that
    // their product, the shape's transform, stays where it was. That takes an inverse and a
    // product, hence the tolerance.
    g->ChangePivot(pivot);
    const col::TMat34 after = g->GetTransformS2W();
    for (unsigned i = 0; i < 12; ++i) EXPECT_NEAR(after.m[i], before.m[i], 1e-5f) << i;
    EXPECT_TRUE(Near(g->mPose.mPos, pivot.mPos));

    phyGeom handle(g->mWeak);
    TPosQuatFixed fixed;
    // A raw value of 32768 stands for 1.0, so -16384 gives -0.5.
    fixed.mPos[0].raw = 32768;
    fixed.mPos[1].raw = -16384;
    fixed.mQuat[3].raw = 32768;
    handle.SetPQ(fixed);
    EXPECT_FLOAT_EQ(handle.GetPQ().mPos.x, 1.0f);
    EXPECT_FLOAT_EQ(handle.GetPQ().mPos.y, -0.5f);
    // The refused Destroy leaves the geom alive, so it still has to be deleted below.
    EXPECT_FALSE(handle.Destroy()) << "a geom without a world is not destroyed through its handle";
    handle = phyGeom();
    delete g;
}
