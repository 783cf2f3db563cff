/*
 * Exercises contact solving between rigid bodies and fixed geoms: carrying points over between
 * steps, layers, sleeping, warm starts, bounce, shock, position correction and tunnelling. Tests
 * mostly wire a contact by hand to bodies, geoms and parameter structs on the stack, fill its
 * points through Reset, Persist or direct writes, run solver steps in order and read the bodies
 * and points back. The contact works through pointers, so a field changed on a body or parameter
 * struct after wiring is seen by the next solver call. Two tests compare against plain formulas
 * written here bit for bit, which makes the order of float operations in those helpers part of the
 * expected result.
 */
#include "phy/constraints/CContact.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "FloatBits.h"
#include "phy/phyAPI.h"
#include "phy/shapes/PairDispatch.h"

using namespace vdl;
using namespace vdl::phy;
using Vec = GVec3<float>;
using Quat = numeric::TQuaternion<float>;
using phytest::BitsOf;

namespace {

// Both sides of a point get the same position and depth 0, so the distance between points of two
// manifolds is simply the difference of their x values.
col::TContactManifold ManifoldAt(const std::vector<float>& xs, const Vec& normal = Vec(0, 0, 1)) {
    col::TContactManifold m;
    m.mNormal = normal;
    for (float x : xs) m.AddPoint(Vec(x, 0, 0), Vec(x, 0, 0), normal, 0.0f);
    return m;
}

// Passed as the pose of both bodies, it makes local and world coordinates of a point coincide.
const TPosQuatPhy kOrigin = TPosQuatPhy::Identity();

// The contact stores the addresses it is given, so bodies and parameter structs must outlive it.
// As b arrives as a plain IEntity, kind has to agree with what it really is: eRigidRigid for a
// CRigid, eRigidGeom for a geom.
CContact MakeContact(CRigid* a, IEntity* b, int kind, const TContactMaterialParams* mp,
                     const TContactSolverParams* sp) {
    CContact c;
    c.mKind = kind;
    c.mRigidA = a;
    c.mBodyB = b;
    c.mMtlParams = mp;
    c.mSolverParams = sp;
    return c;
}

}  // namespace

// The stamped impulse shows which kept point an incoming one inherited from. In the first case
// 2.001 lies near kept point 2 and reads 3, 1.002 lies near kept point 1 and reads 2, and 5
// matches nothing and reads 0.
TEST(CMatchedPointsPCPR, PersistMatching) {
    struct Case {
        const char* what;
        std::vector<float> kept, incoming;
        Vec normal;
        std::vector<float> expectX;
        std::vector<float> expectImpulse;  // kept points carry their index + 1
    };
    const float d = 0.03162f;
    // In the second case 0.02 comes first and claims kept point 0, so 0.01 finds it taken and
    // starts fresh although it is nearer. In the last case the normals' dot product is 0.99875,
    // short of 1 by 0.00125, while Persist is given a tolerance of 0.001.
    const Case cases[] = {
        {"matched, dropped, fresh", {0, 1, 2}, {2.001f, 1.002f, 5}, Vec(0, 0, 1), {2.001f, 1.002f, 5}, {3, 2, 0}},
        {"first free point within the distance wins", {0}, {0.02f, 0.01f}, Vec(0, 0, 1), {0.02f, 0.01f}, {1, 0}},
        {"exactly at the distance is no match", {0}, {d}, Vec(0, 0, 1), {d}, {0}},
        {"a turned normal restarts every point", {0, 1}, {0, 1}, Vec(0, 0.05f, 0.99875f), {0, 1}, {0, 0}},
    };
    for (const Case& c : cases) {
        CMatchedPointsPCPR set;
        set.Reset(ManifoldAt(c.kept), kOrigin, kOrigin, d);
        // Counting from 1 keeps an inheritance from point 0 distinct from the 0 of a fresh point.
        for (uint32_t i = 0; i < set.mCount; ++i) set.mCPR[i].mImpulseN = float(i + 1);
        set.Persist(ManifoldAt(c.incoming, c.normal), kOrigin, kOrigin, d, 0.001f);
        // This must be an ASSERT: the loop below indexes the expected arrays by mCount, and a
        // larger count would read past their ends.
        ASSERT_EQ(set.mCount, c.expectX.size()) << c.what;
        for (uint32_t i = 0; i < set.mCount; ++i) {
            // A match takes over the impulse but not the old place: the expected x is the incoming
            // 2.001, not the kept 2.
            EXPECT_FLOAT_EQ(set.mCPR[i].mPoint.x, c.expectX[i]) << c.what << " point " << i;
            EXPECT_EQ(set.mCPR[i].mImpulseN, c.expectImpulse[i]) << c.what << " point " << i;
            EXPECT_EQ(set.mCPR[i].mAge, c.expectImpulse[i] > 0 ? 1u : 0u) << c.what << " point " << i;
        }
    }
    CMatchedPointsPCPR set;
    set.Reset(ManifoldAt({0, 1, 2}), kOrigin, kOrigin, d);
    set.mCPR[0].mDepth = 0.1f;
    // Points 1 and 2 share the greatest depth, so only comparing addresses, not depths, can tell
    // which one was chosen.
    set.mCPR[1].mDepth = 0.3f;
    set.mCPR[2].mDepth = 0.3f;
    EXPECT_EQ(&set.Deepest(), &set.mCPR[1]) << "ties keep the earlier point";
}

TEST(CContact, LayersWakeAndSleep) {
    // Three boxes on a floor: the layers count contacts from the ground.
    CGeomBox floor(TPosQuatPhy::Identity());
    floor.Init(nullptr, kOrigin, CGeom::eStatic);
    CRigid box[3];
    // Layer 3 is above the 0, 1 and 2 the stack should settle at, so the expected values can only
    // come from propagation.
    for (CRigid& b : box) b.mLayer = 3;
    TContactMaterialParams mp;
    TContactSolverParams sp;
    CContact ground = MakeContact(&box[0], &floor, CContact::eRigidGeom, &mp, &sp);
    CContact low = MakeContact(&box[1], &box[0], CContact::eRigidRigid, &mp, &sp);
    CContact high = MakeContact(&box[2], &box[1], CContact::eRigidRigid, &mp, &sp);
    // The contacts run from the top down, against the direction in which the count travels, so a
    // round lifts it by one box: box[0] gets 0 in the first round, box[1] gets 1 in the second and
    // box[2] gets 2 in the third. With fewer rounds the top box would not have its layer yet.
    for (int round = 0; round < 3; ++round) {
        for (CContact* c : {&high, &low, &ground}) c->Propagate();
    }
    EXPECT_EQ(box[0].mLayer, 0u);
    EXPECT_EQ(box[1].mLayer, 1u);
    EXPECT_EQ(box[2].mLayer, 2u);
    EXPECT_EQ(ground.mLayer, 0u);
    EXPECT_EQ(low.mLayer, 0u) << "a contact takes the smaller layer";
    EXPECT_EQ(high.mLayer, 1u);
    ground.Disconnect(2);
    EXPECT_EQ(box[0].mLayer, 2u) << "disconnected: the given layer until propagation";

    // Frozen against awake wakes; two frozen bodies sleep.
    box[1].mFrozen = true;
    box[1].mFreezeTimer = 1000.0f;
    low.Propagate();
    EXPECT_FALSE(box[1].mFrozen);
    EXPECT_FALSE(low.mSleeping);
    // The call before has just woken box[1], so both flags are set here to get two frozen bodies.
    box[0].mFrozen = box[1].mFrozen = true;
    low.Propagate();
    EXPECT_TRUE(low.mSleeping);
}

// The body sits straight above the point, so its arm is parallel to the normal and a normal
// impulse changes only the velocity, not the spin.
TEST(CContact, WarmStartOnlyMatchedPoints) {
    CGeomBox floor(TPosQuatPhy::Identity());
    floor.Init(nullptr, kOrigin, CGeom::eStatic);
    CRigid a;
    a.mPos = Vec(0, 0, 0.5f);
    TContactMaterialParams mp;
    TContactSolverParams sp;
    CContact c = MakeContact(&a, &floor, CContact::eRigidGeom, &mp, &sp);
    const col::TContactManifold m = ManifoldAt({0});
    c.Reset(&m, sp.mMatchDistance);
    c.mPoints.mCPR[0].mImpulseN = 2.0f;
    c.mPoints.mCPR[0].mImpulseT1 = 1.0f;
    // Straight after Reset the point counts as new, so even the impulse of 2 written by hand must
    // not reach the body.
    c.ApplyCachedImpulses_Normal();
    EXPECT_EQ(a.mVel, Vec()) << "a new point is not warm-started";
    // Feeding the same manifold again makes the point match itself, which is what allows the next
    // warm start to use its impulse.
    c.Persist(&m, sp.mMatchDistance, sp.mMatchNormalTolerance);
    // The two flags are for the normal and the friction impulse in that order: the first is kept,
    // the second cleared.
    c.ResetCachedImpulses(false, true);
    EXPECT_EQ(c.mPoints.mCPR[0].mImpulseT1, 0.0f) << "friction restarts";
    EXPECT_EQ(c.mPoints.mCPR[0].mImpulseN, 2.0f) << "the normal impulse carries over";
    c.ApplyCachedImpulses_Normal();
    // The speed equals the impulse of 2, which relies on a default body having an inverse mass of
    // 1.
    EXPECT_FLOAT_EQ(a.mVel.z, 2.0f) << "a matched point is warm-started in full";
}

TEST(CContact, NormalAndFrictionUpdates) {
    TContactPointResponse p;
    p.mMassN = 2.0f;
    p.mImpulseN = 1.0f;
    p.mVelN = 3.0f;  // separating faster than the impulse can hold
    // Mass 2 times speed 3 is a change of 6 against a held impulse of 1, which would turn the
    // contact into a pull if it were not clamped.
    ComputeCPR_Normal(p, 0.5f, 0.0f, 0.1f);
    EXPECT_EQ(p.mImpulseN, 0.0f) << "clamped to exactly 0";

    struct Case {
        const char* what;
        float impulseN, impulseT, velT, massT;
        float expect;
    };
    // The candidate is the old impulse plus speed times mass. In the first case that is 0 + 0.5 *
    // 1 = 0.5, which the normal impulse of 1 can hold, so it stays. In the second it is 5, and the
    // result drops to 0.75 times the normal impulse, that is 0.75.
    const Case cases[] = {
        {"inside the bound", 1.0f, 0.0f, 0.5f, 1.0f, 0.5f},
        {"beyond: the dynamic step", 1.0f, 0.0f, 5.0f, 1.0f, 0.75f},
        {"separating point refuses a positive candidate", 0.0f, 0.0f, 1.0f, 1.0f, 0.0f},
        {"separating point takes a negative candidate", 0.0f, 0.0f, -1.0f, 1.0f, -1.0f},
    };
    for (const Case& c : cases) {
        TContactPointResponse q;
        q.mImpulseN = c.impulseN;
        q.mImpulseT1 = c.impulseT;
        q.mVelT1 = c.velT;
        q.mMassT1 = c.massT;
        ComputeCPR_FrictionPyramid2(q, 0.75f, 1.0f);
        EXPECT_FLOAT_EQ(q.mImpulseT1, c.expect) << c.what;
    }
}

// A sphere falling onto a fixed box, stepped the way the rigid system steps:
// gravity, contact test, propagation, warm start, the velocity iterations.
// Returns the normal speed after the solve over the approach speed at the
// first touching step.
namespace {
float BounceRatio(float restitution, float dropHeight, unsigned iterations) {
    const float dt = 1.0f / 64.0f, r = 0.25f;
    CGeomBox floor(TPosQuatPhy::Identity());
    floor.mTypedShape.mHalfSizes = Vec(20, 20, 0.5f);
    // The shape's size was written directly, so it has to be marked dirty before Init uses it; the
    // ball's radius below is treated the same way.
    floor.mTypedShape.SetDirty();
    // With a half height of 0.5 and its centre at -0.5, the box has its top face at z = 0, and
    // dropHeight is the gap between that face and the ball's lowest point.
    floor.Init(nullptr, TPosQuatPhy(Vec(0, 0, -0.5f), Quat::Identity()), CGeom::eStatic);
    CGeomSphere ball(TPosQuatPhy::Identity());
    ball.mTypedShape.mRadius = r;
    ball.mTypedShape.SetDirty();
    ball.Init(nullptr, TPosQuatPhy(Vec(0, 0, r + dropHeight), Quat::Identity()), 0);
    CRigid body;
    body.SetGeom(&ball);
    body.SetMass(1.0f, true);
    body.SyncAll();
    TContactMaterialParams mp;
    mp.mRestitution = restitution;
    TContactSolverParams sp;
    sp.mVelIterations = iterations;
    // The contact is told of no gravity: its bounce is then e times the
    // approach exactly (the share of the step's gravity is the world's test).
    sp.mGravityStep = Vec();
    CContact contact = MakeContact(&body, &floor, CContact::eRigidGeom, &mp, &sp);
    // Six seconds of steps is ample: a drop of 2 takes about 0.64 s, or some 41 steps.
    for (int step = 0; step < 64 * 6; ++step) {
        body.mForce += Vec(0, 0, -9.8f) * body.mMass;
        body.IntegrateVelAndDrag(dt, 0, 0);
        body.PredictGeom(dt);  // test where the ball will be after this step
        col::TContactManifold m;
        const bool hit = SPairwiseTestDispatcher::Contact(ball.mShape, ball.GetTransformS2W(), floor.mShape,
                                                          floor.GetTransformS2W(), m, nullptr);
        // The undo uses the same dt and comes before the branch, so the predicted pose serves the
        // contact test alone on both paths.
        body.UndoPredictGeom(dt);
        if (hit) {
            // Read after this step's gravity and before the solver runs, so it is the speed the
            // bounce is measured against. It is negative, since the ball moves down.
            const float approach = body.mVel.z;
            contact.Reset(&m, sp.mMatchDistance);
            contact.Propagate();
            // This has to come before SolveVel, because it fills the masses, tangents and speeds
            // of the points that the iterations work with.
            contact.PreSolveVel();
            // The points were reset a moment ago, so there is nothing to warm start; the call
            // keeps the sequence of a real step.
            contact.ApplyCachedImpulses_Normal();
            for (unsigned it = 0; it < sp.mVelIterations; ++it) {
                const unsigned sub = std::min(contact.GetHint_NumSubIter(), sp.mSubIterCap);
                for (unsigned s = 0; s < sub; ++s) contact.SolveVel();
            }
            // Both signs flip: an approach of -6 and a rebound of +3 give -3 / -6 = 0.5. Returning
            // here means only the first touch is measured.
            return -body.mVel.z / approach;
        }
        body.IntegratePos(dt);
        body.SyncGeom();
    }
    // The ball never touched the floor. No caller expects a negative ratio, so this fails the
    // test.
    return -1.0f;
}
}  // namespace

// Running 1 and 10 iterations with the same expected ratio catches restitution being applied again
// on each iteration. The drop of 2 arrives at about 6.3, far above the threshold, while the drop
// of 0 touches in its first step at 9.8 / 64, about 0.153.
TEST(CContact, BounceKeepsRestitutionOverIterations) {
    ASSERT_TRUE(phyAPI::Init(nullptr));
    for (unsigned iterations : {1u, 10u}) {
        for (float e : {0.0f, 0.25f, 0.5f, 0.8f, 1.0f}) {
            EXPECT_NEAR(BounceRatio(e, 2.0f, iterations), e, 1e-4f)
                << "restitution " << e << " with " << iterations << " iterations: rebound speed e times approach";
        }
    }
    // One step of gravity is exactly the threshold speed: no restitution.
    EXPECT_NEAR(BounceRatio(0.8f, 0.0f, 10), 0.0f, 1e-4f) << "at the threshold speed, no bounce";
    phyAPI::Shutdown();
}

TEST(CContact, ShockMovesOnlyTheUpperBodyLinearly) {
    TContactMaterialParams mp;
    TContactSolverParams sp;
    CRigid lower, upper;
    lower.mLayer = 0;
    upper.mLayer = 1;
    upper.mPos = Vec(0, 0, 1);
    upper.mVel = Vec(0, 0, -1);
    upper.mVelRot = Vec(0, 0, 0.5f);
    CContact c = MakeContact(&upper, &lower, CContact::eRigidRigid, &mp, &sp);
    col::TContactManifold m;
    m.mNormal = Vec(0, 0, 1);
    // The point lies 0.2 off the axis through the upper body's centre, so an ordinary normal
    // impulse would add spin about y. That is what gives the check for an unchanged spin its
    // force.
    m.AddPoint(Vec(0.2f, 0, 0.5f), Vec(0.2f, 0, 0.5f), m.mNormal, 0.0f);
    c.Reset(&m, 0.0f);
    c.SolveShock();
    EXPECT_GT(upper.mVel.z, -1.0f) << "the upper body is pushed away from the lower one";
    EXPECT_EQ(upper.mVel.x, 0.0f);
    EXPECT_EQ(upper.mVelRot, Vec(0, 0, 0.5f)) << "spin untouched";
    EXPECT_EQ(lower.mVel, Vec()) << "the lower body is immovable";
    // The contact is not rebuilt: the solver must look at the layers anew on the second call and
    // find no upper body any more.
    lower.mLayer = 1;
    const Vec before = upper.mVel;
    c.SolveShock();
    EXPECT_EQ(upper.mVel, before) << "same layer: nothing";
}

namespace {

// A body with a sphere geom of radius r at `at` (inner radius r).
struct Ball {
    // The body is handed the address of the geom beside it, so a Ball has to stay where it was
    // built and should not be copied or moved.
    Ball(float r, const Vec& at) : geom(TPosQuatPhy::Identity()) {
        geom.mTypedShape.mRadius = r;
        geom.mTypedShape.SetDirty();
        geom.Init(nullptr, TPosQuatPhy(at, Quat::Identity()), 0);
        body.SetGeom(&geom);
        body.SetMass(1.0f, true);
    }
    // Declared before the body so that it is destroyed after it, as the body refers to it.
    CGeomSphere geom;
    CRigid body;
};

// A contact of A above B along z with one point whose two sides are `depth` apart.
void TouchAlongZ(CContact& c, float zA, float zB, float depth) {
    col::TContactManifold m;
    m.mNormal = Vec(0, 0, 1);
    m.mDepth = depth;
    const float mid = (zA + zB) / 2;
    // A's side lies below B's by the depth, which is how an overlap looks when A is on top. With
    // zA = 0.35, zB = 0 and depth 0.25 the middle is 0.175, A's side is at 0.05 and B's at 0.3.
    m.AddPoint(Vec(0, 0, mid - depth / 2), Vec(0, 0, mid + depth / 2), m.mNormal, depth);
    c.Reset(&m, 0.0f);
}

}  // namespace

namespace {

// Often exactly ±0 or ±1, so that the products meet signed zeros where a
// shortcut past a zero term would show.
float SometimesZero(std::mt19937& rng) {
    const float pick[] = {0.0f, -0.0f, 1.0f, -1.0f};
    // Four of the eight kinds pick a fixed value, so half the draws are exact and a quarter are a
    // zero of either sign.
    const unsigned kind = rng() % 8;
    return kind < 4 ? pick[kind] : std::uniform_real_distribution<float>(-2.0f, 2.0f)(rng);
}

Vec SometimesZeroVec(std::mt19937& rng) {
    // x and y are drawn in their own declarators because the order in which constructor arguments
    // are evaluated is unspecified; this way the components take their random numbers in a fixed
    // order.
    const float x = SometimesZero(rng), y = SometimesZero(rng);
    return Vec(x, y, SometimesZero(rng));
}

// Entry (i, j) of the cross-product matrix of r.
float CrossEntry(const Vec& r, int i, int j) {
    // Multiplying this matrix by v gives r × v. Negating a zero component yields -0 while the
    // diagonal holds +0, and both must reach the sums.
    const float entries[3][3] = {{0, -r.z, r.y}, {r.z, 0, -r.x}, {-r.y, r.x, 0}};
    return entries[i][j];
}

// The plain formula: K = Σ (m⁻¹ E − [r]× I⁻¹ [r]×), each product entry summed
// over its three terms in order, zero terms included.
TMat33 PlainK(const CRigid& a, const CRigid* b, const Vec& point) {
    // For one body with inverse mass 1, unit inverse inertia and arm (0, 0, -1), the squared cross
    // matrix is diag(-1, -1, 0), so K is diag(2, 2, 1): a sideways push at the point also turns
    // the body, a push along the arm does not.
    TMat33 k{};
    for (const CRigid* body : {&a, b}) {
        // No second body means B is a geom, which does not give way and adds nothing to K.
        if (body == nullptr) continue;
        const Vec r = point - body->mPos;
        const float* inertia = body->mInvGlobalInertia.m;
        float left[3][3];  // [r]× I⁻¹
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                // Keep the three terms in this order without skipping zeros: regrouping changes
                // the rounding, and dropping a term can change the sign of a zero.
                left[i][j] = CrossEntry(r, i, 0) * inertia[j] + CrossEntry(r, i, 1) * inertia[3 + j] +
                             CrossEntry(r, i, 2) * inertia[6 + j];
            }
        }
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                k.m[3 * i + j] -= left[i][0] * CrossEntry(r, 0, j) + left[i][1] * CrossEntry(r, 1, j) +
                                  left[i][2] * CrossEntry(r, 2, j);
            }
            // Index 4 * i is the diagonal. The inverse mass is added after the angular part and
            // body by body, an order the bit comparison depends on.
            k.m[4 * i] += body->mInvMass;
        }
    }
    return k;
}

// Comparing bits tells 0 from -0, which == treats as equal, and lets a NaN match an identical NaN.
void ExpectSameBits(const Vec& got, const Vec& want, const std::string& what) {
    EXPECT_EQ(BitsOf(got.x), BitsOf(want.x)) << what << ".x: " << got.x << " for " << want.x;
    EXPECT_EQ(BitsOf(got.y), BitsOf(want.y)) << what << ".y: " << got.y << " for " << want.y;
    EXPECT_EQ(BitsOf(got.z), BitsOf(want.z)) << what << ".z: " << got.z << " for " << want.z;
}

}  // namespace

// The pre-solve's collision matrix, masses, tangents, speeds, arms and turns
// against the plain vector formulas on random bodies and points, rigid and
// geom B, resting and moving, to the bit.
TEST(CContact, PreSolveGivesThePlainFormulasBits) {
    ASSERT_TRUE(phyAPI::Init(nullptr));
    CGeomBox floor(TPosQuatPhy::Identity());
    floor.Init(nullptr, kOrigin, CGeom::eStatic);
    TContactMaterialParams mp;
    TContactSolverParams sp;
    std::mt19937 rng(97);
    std::uniform_real_distribution<float> mass(0.1f, 4.0f);
    for (int round = 0; round < 400; ++round) {
        CRigid a, b;
        for (CRigid* body : {&a, &b}) {
            body->mInvMass = rng() % 8 == 0 ? 0.0f : mass(rng);
            // Filled entry by entry, the matrix is generally not symmetric, so a mixed-up row and
            // column shows in the result.
            for (float& m : body->mInvGlobalInertia.m) m = SometimesZero(rng);
            body->mPos = SometimesZeroVec(rng);
            body->mVel = SometimesZeroVec(rng);
            body->mVelRot = SometimesZeroVec(rng);
        }
        // Every third round uses the floor as B. Combined with the alternating interval, the floor
        // moves in rounds 0, 6, 12 and rests in rounds 3, 9, 15.
        const bool rigidB = round % 3 != 0;
        // Every other floor moves: its velocity at the points comes from its motion.
        floor.mMovementInterval = round % 2 == 0 ? 1.0f / 64.0f : 0.0f;
        floor.mPrevPose = TPosQuatPhy(Vec(), Quat(SometimesZero(rng) * 0.05f, 0.0f, 0.03f, 1.0f).Normalized());
        // An offset of at most 0.02 per axis over 1/64 s is about 1.28 per second, the same scale
        // as the random body velocities.
        floor.mPose.mPos = SometimesZeroVec(rng) * 0.01f;
        CContact contact = rigidB ? MakeContact(&a, &b, CContact::eRigidRigid, &mp, &sp)
                                  : MakeContact(&a, &floor, CContact::eRigidGeom, &mp, &sp);
        // The points are written straight into the contact instead of through Reset, so that each
        // can have its own unrelated normal.
        contact.mPoints.mCount = 1 + rng() % CBasePersistentCPR::kMaxPoints;
        for (uint32_t i = 0; i < contact.mPoints.mCount; ++i) {
            TContactPointResponse& p = contact.mPoints.mCPR[i];
            // Points level with a body's centre give arms with zeros.
            p.mPoint = rng() % 4 == 0 ? a.mPos : SometimesZeroVec(rng);
            if (rng() % 4 == 0) p.mPoint.y = b.mPos.y;
            const Vec n = SometimesZeroVec(rng);
            const float len = Length(n);
            // A drawn normal can be all zeros; z stands in for it, as dividing by its length would
            // give NaN.
            p.mNormal = len > 0.0f ? n / len : Vec(0, 0, 1);
        }
        contact.PreSolveVel();
        const CRigid* bodyB = rigidB ? &b : nullptr;
        for (uint32_t i = 0; i < contact.mPoints.mCount; ++i) {
            const TContactPointResponse& p = contact.mPoints.mCPR[i];
            const std::string what = "round " + std::to_string(round) + " point " + std::to_string(i);
            const Vec vrel = a.ComputeVelAtGlobalPoint(p.mPoint) -
                             (rigidB ? b.ComputeVelAtGlobalPoint(p.mPoint) : floor.ComputeVelAtGlobalPoint(p.mPoint));
            const Vec& n = p.mNormal;
            // What remains of the relative velocity once its part along the normal is taken away.
            // Friction's first direction follows it, unless its square is at most 1e-6, a speed of
            // 0.001.
            const Vec slip = vrel - n * Dot(n, vrel);
            Vec t1 = Dot(slip, slip) > 1e-6f ? slip / std::sqrt(Dot(slip, slip)) : Vec();
            if (Dot(t1, t1) == 0.0f) {
                // With no usable slip, a direction is built from an axis not close to n. If |n.x|
                // is below 0.57735, at least two thirds of n's squared length lies in y and z, so
                // the cross product with x cannot vanish; otherwise n.y squared is at most two
                // thirds and y is a sound choice.
                const Vec across = Cross(std::fabs(n.x) < 0.57735f ? Vec(1, 0, 0) : Vec(0, 1, 0), n);
                t1 = across / std::sqrt(Dot(across, across));
            }
            ExpectSameBits(p.mTangent1, t1, what + " tangent 1");
            ExpectSameBits(p.mTangent2, Cross(n, t1), what + " tangent 2");
            EXPECT_EQ(BitsOf(p.mVelN), BitsOf(Dot(n, vrel))) << what << " normal speed";
            EXPECT_EQ(BitsOf(p.mVelT1), BitsOf(Dot(vrel, t1))) << what << " speed along t1";
            EXPECT_EQ(BitsOf(p.mVelT2), BitsOf(Dot(vrel, Cross(n, t1)))) << what << " speed along t2";
            ExpectSameBits(p.mArmA, p.mPoint - a.mPos, what + " arm A");
            ExpectSameBits(p.mArmB, rigidB ? p.mPoint - b.mPos : Vec(), what + " arm B");
            ExpectSameBits(p.mVelGeomB, rigidB ? Vec() : floor.ComputeVelAtGlobalPoint(p.mPoint),
                           what + " floor speed");
            const TMat33 k = PlainK(a, bodyB, p.mPoint);
            for (int e = 0; e < 9; ++e) {
                EXPECT_EQ(BitsOf(p.mK.m[e]), BitsOf(k.m[e])) << what << " K[" << e << "]: " << p.mK.m[e];
            }
            const Vec kn = MatApply(k, p.mNormal);
            ExpectSameBits(p.mKn, kn, what + " K n");
            EXPECT_EQ(BitsOf(p.mMassN), BitsOf(1.0f / Dot(p.mNormal, kn))) << what << " normal mass";
            const float q1 = Dot(p.mTangent1, MatApply(k, p.mTangent1));
            const float q2 = Dot(p.mTangent2, MatApply(k, p.mTangent2));
            // A direction in which K gives 1e-6 or less gets mass 0 and so no friction impulse,
            // instead of a huge one.
            EXPECT_EQ(BitsOf(p.mMassT1), BitsOf(std::fabs(q1) > 1e-6f ? 1.0f / q1 : 0.0f)) << what << " mass t1";
            EXPECT_EQ(BitsOf(p.mMassT2), BitsOf(std::fabs(q2) > 1e-6f ? 1.0f / q2 : 0.0f)) << what << " mass t2";
            const Vec dirs[3] = {p.mNormal, p.mTangent1, p.mTangent2};
            for (int d = 0; d < 3; ++d) {
                // The change of spin that a unit impulse along the direction causes, which spares
                // the iterations the matrix product.
                ExpectSameBits(p.mTurnA[d], MatApply(a.mInvGlobalInertia, Cross(p.mPoint - a.mPos, dirs[d])),
                               what + " turn A " + std::to_string(d));
                ExpectSameBits(p.mTurnB[d],
                               rigidB ? MatApply(b.mInvGlobalInertia, Cross(p.mPoint - b.mPos, dirs[d])) : Vec(),
                               what + " turn B " + std::to_string(d));
            }
        }
        // Stop at the first bad round, since up to 400 rounds with many checks each would bury the
        // first message.
        if (HasFailure()) break;
    }
    phyAPI::Shutdown();
}

namespace {

Quat RandomUnitTurn(std::mt19937& rng) {
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    // The four numbers are drawn before the choice, so returning the identity does not skip them.
    const Quat q(u(rng), u(rng), u(rng), u(rng));
    return rng() % 4 == 0 ? Quat::Identity() : q.Normalized();
}

// The position pass of modes 4 to 7 by the plain vector formulas.
void PlainSolvePos(int mode, CRigid* a, CRigid* b, const TPosQuatPhy& geomPose, CBasePersistentCPR& points, float wA,
                   float wB, const TContactMaterialParams& mp, const TContactSolverParams& sp) {
    // Worked out anew on each call, since B moves during the pass and a stored pose would go stale
    // after the first correction.
    auto poseB = [&] { return b != nullptr ? TPosQuatPhy(b->mPos, b->mQuat) : geomPose; };
    const float k = mp.mPosCorrectionFactor, linear = mp.mLinearPosFactor, angular = mp.mAngularPosFactor;
    // Taken once from the poses at entry and not refreshed as points move the bodies. The mean is
    // not scaled back to unit length: for two unit vectors 60 degrees apart it is 0.866 long,
    // which is why the sums below keep Dot(n, n).
    const Vec current = (a->mQuat.Rotate(points.mNormalA) + poseB().mQuat.Rotate(points.mNormalB)) * 0.5f;
    auto unit = [](const Vec& v) {
        const float len = Length(v);
        return len > 0.0f ? v / len : v;
    };
    auto correct = [&](const Vec& pA, const Vec& pB, const Vec& n, float depth, float& acc) {
        // The error is the depth beyond the allowed penetration, held between 0 and 0.2, so
        // shallow contacts are left alone and a deep one cannot throw the bodies apart in one
        // pass.
        const float e = std::min(0.2f, std::max(0.0f, depth - sp.mAllowedPenetration));
        // Arms are cut to unit length, so only their direction matters. A point at the body's
        // centre gives a zero arm and therefore no rotation.
        const Vec uA = unit(pA - a->mPos);
        const Vec uB = b != nullptr ? unit(pB - b->mPos) : Vec();
        const Vec ra = Cross(uA, n);
        // The layer and mass weights take the place that inverse masses have in the velocity
        // solve, so a body with weight 0 neither moves nor counts in the sum.
        float sum = wA * (linear * Dot(n, n) + angular * Dot(ra, ra));
        if (b != nullptr) {
            const Vec rb = Cross(uB, n);
            sum += wB * (linear * Dot(n, n) + angular * Dot(rb, rb));
        }
        const float old = acc;
        acc = std::max(0.0f, old + e * k * (1.0f / sum));
        // The applied step is the difference of the stored sums, not the raw step: adding to old
        // and subtracting it again can round differently, and the bits must agree.
        const Vec dn = n * (acc - old);
        a->ApplyVariation(dn * (wA * linear), Cross(uA, dn) * (wA * angular));
        if (b != nullptr) b->ApplyVariation(dn * -(wB * linear), Cross(uB, dn) * -(wB * angular));
    };
    auto worldA = [&](const Vec& local) { return a->mPos + a->mQuat.Rotate(local); };
    auto worldB = [&](const Vec& local) { return poseB().mPos + poseB().mQuat.Rotate(local); };
    if (mode == 6 || mode == 7) {
        for (uint32_t i = 0; i < points.mCount; ++i) {
            TContactPointResponse& p = points.mCPR[i];
            // Points are read from the current poses, so each one sees the corrections made by
            // those before it.
            const Vec pA = worldA(p.mLocalA), pB = worldB(p.mLocalB);
            const Vec cA = worldA(points.mCentroidA), cB = worldB(points.mCentroidB);
            const Vec n = mode == 6 ? p.mNormal : current;
            // The depth is twice the point's own minus the centroids': with 0.03 at the point and
            // 0.02 at the centroids it is 0.04, so points deeper than the average are pushed
            // harder than their depth alone would.
            correct(pA, pB, n, Dot(n, (pB - pA) * 2.0f - (cB - cA)), p.mPosImpulse);
        }
    } else {
        const Vec cA = worldA(points.mCentroidA), cB = worldB(points.mCentroidB);
        const Vec n = mode == 4 ? points.mNormal : current;
        // Modes 4 and 5 make a single correction at the centroids and keep its sum in the first
        // point's slot. The even modes use stored normals, the odd ones the normal from the
        // current poses.
        correct(cA, cB, n, Dot(n, cB - cA), points.mCPR[0].mPosImpulse);
    }
}

}  // namespace

// The position pass of modes 4 to 7 against the plain vector formulas on
// random poses and points, rigid and geom B: the same poses and accumulators
// to the bit.
TEST(CContact, PositionPassGivesThePlainFormulasBits) {
    CGeomBox floor(TPosQuatPhy::Identity());
    floor.Init(nullptr, TPosQuatPhy(Vec(0.25f, -0.5f, 0.0f), Quat(0.0f, 0.6f, 0.0f, 0.8f)), CGeom::eStatic);
    TContactMaterialParams mp;
    TContactSolverParams sp;
    std::mt19937 rng(131);
    std::uniform_real_distribution<float> small(-0.3f, 0.3f);
    for (int round = 0; round < 400; ++round) {
        // The mode repeats every 4 rounds and the kind of B every 3, so 12 rounds cover each
        // pairing.
        const int mode = 4 + round % 4;
        const bool rigidB = round % 3 != 0;
        sp.mPosMode = mode;
        CRigid pass[2], plain[2];
        for (int k = 0; k < 2; ++k) {
            pass[k].mInvMass = 0.25f + float(rng() % 8) * 0.25f;
            pass[k].mPos = SometimesZeroVec(rng);
            pass[k].mQuat = RandomUnitTurn(rng);
            pass[k].mPosCorrection = Vec();
            pass[k].mGeom = nullptr;
            // The twin starts from the same inverse mass and pose, so any later difference comes
            // from the pass itself.
            plain[k].mInvMass = pass[k].mInvMass;
            plain[k].mPos = pass[k].mPos;
            plain[k].mQuat = pass[k].mQuat;
        }
        CContact contact = rigidB ? MakeContact(&pass[0], &pass[1], CContact::eRigidRigid, &mp, &sp)
                                  : MakeContact(&pass[0], &floor, CContact::eRigidGeom, &mp, &sp);
        CBasePersistentCPR& points = contact.mPoints;
        points.mCount = 1 + rng() % 4;
        points.mDepth = 0.0f;  // not deep: the pass keeps its mode
        points.mNormal = RandomUnitTurn(rng).Rotate(Vec(0, 0, 1));
        points.mNormalA = RandomUnitTurn(rng).Rotate(Vec(0, 0, 1));
        points.mNormalB = RandomUnitTurn(rng).Rotate(Vec(0, 0, -1));
        points.mCentroidA = SometimesZeroVec(rng);
        points.mCentroidB = SometimesZeroVec(rng);
        for (uint32_t i = 0; i < points.mCount; ++i) {
            TContactPointResponse& p = points.mCPR[i];
            p.mLocalA = points.mCentroidA + Vec(small(rng), small(rng), small(rng));
            p.mLocalB = points.mCentroidB + Vec(small(rng), small(rng), small(rng));
            p.mNormal = points.mNormal;
            // Half the accumulators start above zero, so the handling of an earlier sum is
            // exercised too.
            p.mPosImpulse = rng() % 2 == 0 ? 0.0f : 0.01f;
        }
        float wA, wB;
        // The plain pass gets the contact's own weights, so a wrong weight would not show here;
        // PositionWeights checks those.
        contact.PosWeights(wA, wB);
        // The copy must be made before SolvePos, which changes the accumulators that points refers
        // to.
        CBasePersistentCPR expected = points;
        PlainSolvePos(mode, &plain[0], rigidB ? &plain[1] : nullptr, floor.mPose, expected, wA, wB, mp, sp);
        contact.SolvePos();
        const std::string what = "round " + std::to_string(round) + " mode " + std::to_string(mode);
        // When B is the floor, the second body takes no part and is not compared.
        for (int k = 0; k < (rigidB ? 2 : 1); ++k) {
            const std::string body = what + (k == 0 ? " body A" : " body B");
            ExpectSameBits(pass[k].mPos, plain[k].mPos, body + " position");
            for (unsigned c = 0; c < 4; ++c) {
                EXPECT_EQ(BitsOf(pass[k].mQuat[c]), BitsOf(plain[k].mQuat[c])) << body << " quaternion " << c;
            }
        }
        for (uint32_t i = 0; i < points.mCount; ++i) {
            EXPECT_EQ(BitsOf(points.mCPR[i].mPosImpulse), BitsOf(expected.mCPR[i].mPosImpulse))
                << what << " point " << i << " accumulator";
        }
        if (HasFailure()) break;
    }
}

TEST(CContact, PositionWeights) {
    struct Case {
        const char* what;
        unsigned layerA, layerB;
        float invMassA, invMassB, bias;
        float wA, wB;
    };
    // On different layers the upper body gets (1 + bias) / 2, so a bias of 0.5 gives 0.75 and
    // 0.25, whatever the masses. On equal layers inverse masses of 1 and 3 give 1 / 4 and 3 / 4.
    // The weights add up to 1.
    const Case cases[] = {
        {"A above B, whatever the masses", 2, 1, 0.01f, 100.0f, 0.5f, 0.75f, 0.25f},
        {"A below B", 1, 2, 1, 1, 0.5f, 0.25f, 0.75f},
        {"equal layers share by inverse mass", 1, 1, 1, 3, 0.5f, 0.25f, 0.75f},
        {"bias 1 keeps the lower body still", 3, 2, 1, 1, 1.0f, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        CRigid a, b;
        a.mLayer = c.layerA;
        b.mLayer = c.layerB;
        a.mInvMass = c.invMassA;
        b.mInvMass = c.invMassB;
        TContactMaterialParams mp;
        TContactSolverParams sp;
        sp.mPosLayerBias = c.bias;
        CContact contact = MakeContact(&a, &b, CContact::eRigidRigid, &mp, &sp);
        // Starting at -1, outside the range of weights, exposes a value that PosWeights failed to
        // write.
        float wA = -1, wB = -1;
        contact.PosWeights(wA, wB);
        EXPECT_FLOAT_EQ(wA, c.wA) << c.what;
        EXPECT_FLOAT_EQ(wB, c.wB) << c.what;
    }
}

TEST(CContact, PositionPassDeepAndPointCorrections) {
    ASSERT_TRUE(phyAPI::Init(nullptr));
    TContactMaterialParams mp;
    TContactSolverParams sp;
    struct Case {
        const char* what;
        float depth;
        bool deep;
    };
    // Spheres of radius 0.3: the inner core beyond the margin is 0.2.
    const Case cases[] = {{"deeper than the core: deferred translation", 0.25f, true},
                          {"within the core: points move the bodies", 0.15f, false}};
    for (const Case& c : cases) {
        // The centres are two radii less the depth apart: 0.35 in the first case and 0.45 in the
        // second.
        Ball a(0.3f, Vec(0, 0, 0.6f - c.depth)), b(0.3f, Vec());
        CContact contact = MakeContact(&a.body, &b.body, CContact::eRigidRigid, &mp, &sp);
        TouchAlongZ(contact, a.body.mPos.z, 0.0f, c.depth);
        const Vec before = a.body.mPos;
        contact.PreSolvePos();
        contact.SolvePos();
        if (c.deep) {
            EXPECT_EQ(a.body.mPos, before) << c.what;
            EXPECT_GT(a.body.mPosCorrection.z, 0.0f) << c.what;
            EXPECT_LT(b.body.mPosCorrection.z, 0.0f) << c.what;
        } else {
            EXPECT_GT(a.body.mPos.z, before.z) << c.what;
            EXPECT_LT(b.body.mPos.z, 0.0f) << c.what;
            EXPECT_EQ(a.body.mPosCorrection, Vec()) << c.what;
        }
        EXPECT_EQ(a.body.mVel, Vec()) << "the position pass leaves velocities alone";
    }

    // Against a geom only the body moves; the correction per pass is capped.
    struct Step {
        float depth;
        float expectRise;
    };
    // Point straight below the centre: m = 1 / linear, Δ = e k m, rise = linear Δ = e k.
    const Step steps[] = {{0.005f, 0.0f}, {0.105f, 0.1f * 0.2f}, {0.205f, 0.2f * 0.2f}, {1.0f, 0.2f * 0.2f}};
    // With an allowed penetration of 0.005 and a factor of 0.2, a depth of 0.105 leaves an error
    // of 0.1 and a rise of 0.02. A depth of 1.0 leaves 0.995, which is cut to 0.2 and rises 0.04,
    // the same as 0.205.
    for (const Step& s : steps) {
        CGeomBox floor(TPosQuatPhy::Identity());
        floor.Init(nullptr, kOrigin, CGeom::eStatic);
        // The radius of 3 keeps even a depth of 1.0 well inside the core, so the ordinary
        // correction runs and not the deferred one.
        Ball a(3.0f, Vec(0, 0, 3.0f - s.depth));
        CContact contact = MakeContact(&a.body, &floor, CContact::eRigidGeom, &mp, &sp);
        TouchAlongZ(contact, a.body.mPos.z - 3.0f + s.depth, 0.0f, s.depth);
        const float z0 = a.body.mPos.z;
        contact.PreSolvePos();
        contact.SolvePos();
        EXPECT_NEAR(a.body.mPos.z - z0, s.expectRise, 1e-5f) << "depth " << s.depth;
    }
    phyAPI::Shutdown();
}

TEST(CContact, TunnellingDampsApproach) {
    ASSERT_TRUE(phyAPI::Init(nullptr));
    TContactMaterialParams mp;
    TContactSolverParams sp;
    const float dt = 1.0f / 64.0f;
    struct Case {
        const char* what;
        float gapAfterCores;  // along the normal, between the inner cores
        bool damped;
        float toiSafe;
    };
    // Approach speed 10: a fraction f of the step is a gap of 10 f dt.
    const Case cases[] = {{"meets at 0.05 of the step", 10 * 0.05f * dt, true, 1.0f},
                          {"meets at 0.5 of the step", 10 * 0.5f * dt, false, 0.5f}};
    for (const Case& c : cases) {
        // Inner cores 0.2 each (radius 0.3, margin 0.1).
        Ball a(0.3f, Vec(0, 0, 0.4f + c.gapAfterCores)), b(0.3f, Vec());
        // Equal and opposite speeds of 5 close at 10, or 0.15625 in a step. Damping to a tenth
        // leaves 1, split between two equal bodies as -0.5 and 0.5.
        a.body.mVel = Vec(0, 0, -5);
        b.body.mVel = Vec(0, 0, 5);
        a.body.mVelRot = b.body.mVelRot = Vec(1, 0, 0);
        CContact contact = MakeContact(&a.body, &b.body, CContact::eRigidRigid, &mp, &sp);
        TouchAlongZ(contact, a.body.mPos.z, 0.0f, 0.0f);
        // True is expected in both cases, even where the velocities stay as they were and only the
        // safe time is recorded.
        EXPECT_TRUE(contact.PreventTunnelingVel(dt, 0.7f, Vec(), Vec()));
        EXPECT_EQ(a.body.mTOI, 0.7f) << c.what;
        if (c.damped) {
            EXPECT_NEAR(a.body.mVel.z - b.body.mVel.z, -1.0f, 1e-4f) << c.what << ": a tenth of the approach left";
            EXPECT_NEAR(a.body.mVel.z, -0.5f, 1e-4f) << c.what << ": shared equally";
            EXPECT_NEAR(a.body.mVelRot.x, 0.9f, 1e-6f) << c.what;
        } else {
            EXPECT_EQ(a.body.mVel.z, -5.0f) << c.what;
            // Half the step's travel brings the cores together, so both bodies get 0.5 as their
            // safe fraction and keep their full speed.
            EXPECT_NEAR(a.body.mTOISafe, c.toiSafe, 1e-4f) << c.what;
            EXPECT_NEAR(b.body.mTOISafe, c.toiSafe, 1e-4f) << c.what;
        }
    }
    phyAPI::Shutdown();
}
