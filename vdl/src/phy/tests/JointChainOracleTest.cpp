// A chain of ten boxes hung from the world by ball joints, released
// horizontally, against the same chain of Bullet's point-to-point constraints
// (double build, same masses, inertias, step, gravity and iteration count).
// The joints' errors (distance between the two sides' pivots) are compared.
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "RigidSceneFixture.h"

using namespace vdl;
using namespace vdl::phy;
using namespace phytest;

namespace {

// Link i spans x from 0.2·i to 0.2·(i + 1), so the straight chain reaches from the origin to x =
// 2.
constexpr int kLinks = 10;
constexpr float kHalf = 0.1f;  // half length of a link along x
constexpr int kSteps = 640;

struct ChainErrors {
    double mMean = 0.0;  // mean over steps of the largest joint error
    double mMax = 0.0;
};

// Bullet's chain; `inertia` is the links' diagonal inertia.
ChainErrors BulletChain(const btVector3& inertia) {
    // The world keeps pointers to these four objects, so they are declared before it and destroyed
    // after it.
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
    world.setGravity(btVector3(0, 0, -9.8));
    world.getSolverInfo().m_numIterations = 10;
    btBoxShape shape(btVector3(kHalf, 0.05, 0.05));
    std::vector<std::unique_ptr<btRigidBody>> links;
    std::vector<std::unique_ptr<btPoint2PointConstraint>> joints;
    for (int i = 0; i < kLinks; ++i) {
        btTransform t;
        t.setIdentity();
        t.setOrigin(btVector3(2 * kHalf * i + kHalf, 0, 0));
        // The links share one shape, and with no motion state a body takes its pose from
        // m_startWorldTransform.
        btRigidBody::btRigidBodyConstructionInfo info(1.0, nullptr, &shape, inertia);
        info.m_startWorldTransform = t;
        links.push_back(std::make_unique<btRigidBody>(info));
        links.back()->setActivationState(DISABLE_DEACTIVATION);
        // A pair needs each body's group in the other's mask; 2 & 1 is 0, so no two links pass the
        // filter.
        world.addRigidBody(links.back().get(), 2, 1);  // links never collide
        if (i == 0) {
            // This one-body form pins the pivot where it lies in the world now: link 0 sits at x =
            // 0.1, so its −0.1 end is held at the origin, the point the error loop compares with.
            joints.push_back(std::make_unique<btPoint2PointConstraint>(*links[0], btVector3(-kHalf, 0, 0)));
        } else {
            joints.push_back(std::make_unique<btPoint2PointConstraint>(*links[i - 1], *links[i], btVector3(kHalf, 0, 0),
                                                                       btVector3(-kHalf, 0, 0)));
        }
        world.addConstraint(joints.back().get(), true);
    }
    ChainErrors e;
    for (int s = 0; s < kSteps; ++s) {
        // With zero substeps allowed, Bullet advances by exactly the 1/64 s passed in, so the 640
        // calls cover 10 s without interpolation.
        world.stepSimulation(1.0 / 64.0, 0);
        double worst = 0.0;
        for (int i = 0; i < kLinks; ++i) {
            const btVector3 a = links[i]->getWorldTransform() * btVector3(-kHalf, 0, 0);
            const btVector3 b = i == 0 ? btVector3(0, 0, 0) : links[i - 1]->getWorldTransform() * btVector3(kHalf, 0, 0);
            worst = std::max(worst, double((a - b).length()));
        }
        e.mMean += worst / kSteps;
        e.mMax = std::max(e.mMax, worst);
    }
    // The links and joints were declared after the world and are freed before it, so they must
    // leave it here; constraints go before the bodies they refer to.
    for (auto& j : joints) world.removeConstraint(j.get());
    for (auto& l : links) world.removeRigidBody(l.get());
    return e;
}

class JointChainOracle : public RigidScene {};

}  // namespace

TEST_F(JointChainOracle, SwingingChainErrorsWithinTwiceBullets) {
    phyCRS crs = MakeSystem(phyCRS::TParams(), false);
    crs.SetFreezingParams(0.0f, 1.0f);
    crs.SetSolverIterations(10, 3, 1);
    std::vector<phyRigid> links;
    std::vector<phyJoint> joints;
    for (int i = 0; i < kLinks; ++i) {
        links.push_back(Box(RVec(kHalf, 0.05f, 0.05f), At(2 * kHalf * i + kHalf, 0, 0), 1.0f));
        links.back().GetCOP().SetCollisionGroup(1);  // links never collide
        const RPose pivot = At(2 * kHalf * i, 0, 0);
        joints.push_back(i == 0 ? crs.CreateJoint(phyJoint::ePosLock, phyJoint::eRotFree, pivot, links[0])
                                : crs.CreateJoint(phyJoint::ePosLock, phyJoint::eRotFree, pivot, links[i - 1],
                                                  links[i]));
        ASSERT_TRUE(joints.back().IsOk());
    }
    // Bullet gets the diagonal (elements 0, 4 and 8 of the 3 x 3 matrix) of the first link here,
    // so both chains turn with the same inertia.
    const TMat33& inertia = Body(links[0])->mLocalInertia;
    const ChainErrors theirs = BulletChain(btVector3(inertia.m[0], inertia.m[4], inertia.m[8]));

    ChainErrors ours;
    for (int s = 0; s < kSteps; ++s) {
        mWorld.SingleStep();
        double worst = 0.0;
        for (phyJoint& j : joints) {
            CJoint* imp = static_cast<CJoint*>(j.mJoint);
            // The global frames are cached in the joint and must be brought up to the bodies' new
            // poses before the distance is taken.
            imp->RecomputeGlobalPQ();
            worst = std::max(worst, double(Length(imp->mFrame1Global.mPos - imp->mFrame2Global.mPos)));
        }
        ours.mMean += worst / kSteps;
        ours.mMax = std::max(ours.mMax, worst);
    }
    // A chain that never moved would show almost no error and could pass the comparisons below, so
    // the last link must also have dropped.
    const float tip = links.back().GetPos().z;
    EXPECT_LT(tip, -0.5f) << "the chain swings down";
    EXPECT_LE(ours.mMean, 2.0 * theirs.mMean) << "ours " << ours.mMean << ", Bullet " << theirs.mMean;
    EXPECT_LE(ours.mMax, 2.0 * theirs.mMax) << "ours " << ours.mMax << ", Bullet " << theirs.mMax;
}
