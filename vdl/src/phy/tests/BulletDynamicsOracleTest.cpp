// Bullet's double build runs the same scenes (same masses, inertias,
// coefficients, step and gravity) as a second oracle for bouncing, sliding
// down an incline and braking.
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "RigidSceneFixture.h"

using namespace vdl;
using namespace vdl::phy;
using namespace phytest;

namespace {

// A Bullet world with the ground box whose top is z = 0; one step = 1/64 s.
class BulletScene {
public:
    explicit BulletScene(const btVector3& gravity)
        : mDispatcher(&mConfig), mWorld(&mDispatcher, &mBroadphase, &mSolver, &mConfig) {
        mWorld.setGravity(gravity);
        mGroundShape = std::make_unique<btBoxShape>(btVector3(100, 100, 0.5));
        mGround = Add(mGroundShape.get(), 0.0, btVector3(0, 0, -0.5));
    }
    ~BulletScene() {
        for (auto& b : mBodies) mWorld.removeRigidBody(b.get());
    }

    btRigidBody* Add(btCollisionShape* shape, btScalar mass, const btVector3& at) {
        btVector3 inertia(0, 0, 0);
        if (mass > 0) shape->calculateLocalInertia(mass, inertia);
        btTransform t;
        t.setIdentity();
        t.setOrigin(at);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
        info.m_startWorldTransform = t;
        mBodies.push_back(std::make_unique<btRigidBody>(info));
        btRigidBody* b = mBodies.back().get();
        b->setActivationState(DISABLE_DEACTIVATION);
        mWorld.addRigidBody(b);
        return b;
    }
    void Step() { mWorld.stepSimulation(1.0 / 64.0, 0); }

    btRigidBody* mGround;

private:
    btDefaultCollisionConfiguration mConfig;
    btCollisionDispatcher mDispatcher;
    btDbvtBroadphase mBroadphase;
    btSequentialImpulseConstraintSolver mSolver;
    btDiscreteDynamicsWorld mWorld;
    std::unique_ptr<btBoxShape> mGroundShape;
    std::vector<std::unique_ptr<btRigidBody>> mBodies;
};

// Highest bottom height after the ball first moves up, over at most 4 s.
float Apex(const std::function<void()>& step, const std::function<float()>& z, const std::function<float()>& vz,
           float radius) {
    float apex = 0.0f;
    bool up = false;
    for (int i = 0; i < 256; ++i) {
        step();
        if (!up && vz() > 0.0f) up = true;
        if (up) apex = std::max(apex, z() - radius);
        if (up && vz() < 0.0f) break;
    }
    return apex;
}

class BulletOracle : public RigidScene {};

}  // namespace

TEST_F(BulletOracle, ReboundHeight) {
    // Not at e = 0.25: Bullet bounces from where the step found the ball, up to
    // 6 cm in the ground, and rebounds to 0.090 m instead of e^2 h = 0.125 m.
    for (float e : {0.5f, 0.8f}) {
        BulletScene bullet(btVector3(0, 0, -9.8));
        btSphereShape ballShape(0.25);
        btRigidBody* theirs = bullet.Add(&ballShape, 1.0, btVector3(0, 0, 2.25));
        theirs->setRestitution(e);
        bullet.mGround->setRestitution(1.0);
        const float expected = Apex([&] { bullet.Step(); }, [&] { return float(theirs->getCenterOfMassPosition().z()); },
                                    [&] { return float(theirs->getLinearVelocity().z()); }, 0.25f);

        phyCRS crs = MakeSystem();
        crs.SetFreezingParams(0.0f, 1.0f);
        crs.SetDefaultMaterialParams(e, 0.5f, 0.5f);
        phyRigid ours = Sphere(0.25f, At(0, 0, 2.25f));
        const float got = Apex([&] { mWorld.SingleStep(); }, [&] { return ours.GetPos().z; },
                               [&] { return ours.GetVel().z; }, 0.25f);
        EXPECT_NEAR(got, expected, 0.05f * expected) << "e = " << e;
        mWorld.Destroy();
        mWorlds.clear();
    }
}

namespace {

// Velocity along x after 1 s and 2 s of a unit box on the ground under
// gravity tilted by `deg` about y (an incline of that angle).
struct Slide {
    float v1, v2;
};

Slide BulletSlide(float deg, double mu) {
    const double th = double(deg) * 3.14159265358979 / 180.0;
    BulletScene bullet(btVector3(9.8 * std::sin(th), 0, -9.8 * std::cos(th)));
    btBoxShape shape(btVector3(0.5, 0.5, 0.5));
    btRigidBody* box = bullet.Add(&shape, 1.0, btVector3(0, 0, 0.5));
    box->setFriction(mu);
    bullet.mGround->setFriction(1.0);
    Slide s{};
    for (int i = 0; i < 128; ++i) {
        bullet.Step();
        if (i == 63) s.v1 = float(box->getLinearVelocity().x());
    }
    s.v2 = float(box->getLinearVelocity().x());
    return s;
}

}  // namespace

TEST_F(BulletOracle, InclineAcceleration) {
    const float mud = 0.3f, mus = 0.5f;
    for (float deg : {40.0f, 20.0f}) {
        const float th = deg * 3.14159265f / 180.0f;
        phyCRS crs = MakeSystem();
        crs.SetFreezingParams(0.0f, 1.0f);
        crs.SetDefaultMaterialParams(0.0f, mud, mus);
        mWorld.SetGravity(RVec(9.8f * std::sin(th), 0.0f, -9.8f * std::cos(th)));
        phyRigid b = Box(RVec(0.5f, 0.5f, 0.5f), At(0, 0, 0.5f));
        Steps(64);
        const float v1 = b.GetVel().x;
        Steps(64);
        const float v2 = b.GetVel().x;
        // Sliding feels the dynamic coefficient; resting, the static one holds.
        const Slide theirs = BulletSlide(deg, std::tan(th) > mus ? mud : mus);
        const float expected = theirs.v2 - theirs.v1;
        EXPECT_NEAR(v2 - v1, expected, 0.05f * std::fabs(expected) + 0.01f) << deg << " degrees";
        mWorld.Destroy();
        mWorlds.clear();
    }
}

TEST_F(BulletOracle, BrakingDistanceLiesBetweenTheCoefficients) {
    const float mud = 0.3f, mus = 0.5f, v0 = 5.0f;
    auto bulletDistance = [&](double mu) {
        BulletScene bullet(btVector3(0, 0, -9.8));
        btBoxShape shape(btVector3(0.5, 0.5, 0.5));
        btRigidBody* box = bullet.Add(&shape, 1.0, btVector3(0, 0, 0.5));
        box->setFriction(mu);
        bullet.mGround->setFriction(1.0);
        for (int i = 0; i < 8; ++i) bullet.Step();
        const double x0 = box->getCenterOfMassPosition().x();
        box->setLinearVelocity(btVector3(v0, 0, 0));
        for (int i = 0; i < 256; ++i) bullet.Step();
        return float(box->getCenterOfMassPosition().x() - x0);
    };
    const float far = bulletDistance(mud), near = bulletDistance(mus);
    phyCRS crs = MakeSystem();
    crs.SetFreezingParams(0.0f, 1.0f);
    crs.SetDefaultMaterialParams(0.0f, mud, mus);
    phyRigid b = Box(RVec(0.5f, 0.5f, 0.5f), At(0, 0, 0.5f));
    Steps(8);
    b.SetVel(RVec(v0, 0, 0));
    const float x0 = b.GetPos().x;
    Steps(256);
    const float got = b.GetPos().x - x0;
    EXPECT_LT(got, far * 1.05f) << "Bullet at the dynamic coefficient stops after " << far;
    EXPECT_GT(got, near * 0.95f) << "Bullet at the static coefficient stops after " << near;
}
