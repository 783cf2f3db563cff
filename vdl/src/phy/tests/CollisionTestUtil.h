// Shared pieces of the collision tests: random poses, meshes loaded into
// descriptors from the independent fixture writer, and Bullet (double build)
// as the reference for contacts, distances and rays.
#pragma once

#include <btBulletCollisionCommon.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include <memory>
#include <random>
#include <vector>

#include "PhyMeshFixture.h"
#include "numeric/TQuaternion.h"
#include "phy/col/ColTypes.h"
#include "phy/res/CTriMesh_Descriptor.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"

namespace coltest {

using vdl::phy::col::TMat34;
using vdl::phy::col::TVec3;
using Quat = vdl::numeric::TQuaternion<float>;

// Normalizes q first, so a product of rotations that has drifted off unit length still gives a
// rigid pose.
inline TMat34 Pose(const Quat& q, const TVec3& t) { return q.Normalized().ToMat3x4(t); }

// Four independent normal deviates form a vector with no preferred direction, so after
// normalizing, the rotations are spread uniformly; uniform deviates would crowd towards the
// corners of their cube.
inline Quat RandomQuat(std::mt19937& rng) {
    std::normal_distribution<float> n(0.0f, 1.0f);
    return Quat(n(rng), n(rng), n(rng), n(rng)).Normalized();
}

inline TVec3 RandomVec(std::mt19937& rng, float lo, float hi) {
    std::uniform_real_distribution<float> u(lo, hi);
    return TVec3(u(rng), u(rng), u(rng));
}

inline TMat34 RandomPose(std::mt19937& rng, float extent) {
    return Pose(RandomQuat(rng), RandomVec(rng, -extent, extent));
}

inline btVector3 B(const TVec3& v) { return btVector3(v.x, v.y, v.z); }
inline TVec3 V(const btVector3& v) { return TVec3(float(v.x()), float(v.y()), float(v.z())); }

// The matrix is stored as three rows of four, with the translation at 3, 7 and 11 closing each
// row. Bullet's constructor also takes its nine values row by row, so no transpose is needed.
inline btTransform BT(const TMat34& m) {
    btMatrix3x3 r(m.m[0], m.m[1], m.m[2], m.m[4], m.m[5], m.m[6], m.m[8], m.m[9], m.m[10]);
    return btTransform(r, btVector3(m.m[3], m.m[7], m.m[11]));
}

// A mesh descriptor that owns its binary resource.
struct LoadedMesh {
    // Declared before the descriptor and therefore destroyed after it.
    vdl::res::CUnmanagedRes bin;
    vdl::phy::CTriMesh_Descriptor desc;
    bool Load(const phytest::MeshSpec& spec) {
        if (!phytest::BuildResource(spec, bin)) return false;
        // The lock is a temporary that lasts until Init has returned.
        return desc.Init(vdl::res::CResLock(&bin)(phytest::TStr("phyMesh_Descriptor")));
    }
};

using phytest::Heightfield;

// Bullet's deepest contact between two collision shapes (contactPairTest).
struct BulletContact {
    bool touching = false;
    // Starts above any real distance so that the first reported point replaces it; it stays 1e9
    // when Bullet reports none, so check touching before reading it.
    double distance = 1e9;  // signed: negative is penetration
    btVector3 normalOnB{0, 0, 0};
};

class BulletWorld {
public:
    BulletWorld()
        : mDispatcher(&mConfig), mWorld(&mDispatcher, &mBroadphase, &mConfig) {}

    // The two objects live on the stack and are never added to the world, so no query affects the
    // next.
    BulletContact Contact(btCollisionShape* a, const TMat34& ta, btCollisionShape* b, const TMat34& tb) {
        btCollisionObject oa, ob;
        oa.setCollisionShape(a);
        oa.setWorldTransform(BT(ta));
        ob.setCollisionShape(b);
        ob.setWorldTransform(BT(tb));
        struct Callback : btCollisionWorld::ContactResultCallback {
            BulletContact result;
            const btCollisionObject* first = nullptr;
            btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                                     const btCollisionObjectWrapper*, int, int) override {
                // Called for each contact point; the smallest signed distance wins, so -0.01,
                // -0.03, -0.02 leaves -0.03.
                if (cp.getDistance() < result.distance) {
                    result.distance = cp.getDistance();
                    // Normal on B points from B towards A; flip when Bullet swapped the pair.
                    result.normalOnB = w0->getCollisionObject() == first ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;
                }
                // Strictly negative, so a distance of exactly zero doesn't count as touching.
                result.touching = result.distance < 0.0;
                return 0;
            }
        } cb;
        // Must be set before the query, because the callback compares against it to orient the
        // normal.
        cb.first = &oa;
        cb.m_closestDistanceThreshold = 0;
        mWorld.contactPairTest(&oa, &ob, cb);
        return cb.result;
    }

    // The nearest hit of a ray against one object, or false.
    bool Ray(btCollisionShape* shape, const TMat34& pose, const TVec3& from, const TVec3& to, double& fraction,
             btVector3& normal, bool filterBackfaces) {
        btCollisionObject o;
        o.setCollisionShape(shape);
        o.setWorldTransform(BT(pose));
        btCollisionWorld::ClosestRayResultCallback cb(B(from), B(to));
        // Affects triangle shapes only; convex shapes don't consult this flag.
        if (filterBackfaces) cb.m_flags |= btTriangleRaycastCallback::kF_FilterBackfaces;
        btCollisionWorld::rayTestSingle(btTransform(btQuaternion::getIdentity(), B(from)),
                                        btTransform(btQuaternion::getIdentity(), B(to)), &o, shape, BT(pose), cb);
        // On a miss, fraction and normal keep the caller's values.
        if (!cb.hasHit()) return false;
        // Measured along from-to: a ray from z = 2 to z = -2 that hits at z = 1 gives 0.25.
        fraction = cb.m_closestHitFraction;
        normal = cb.m_hitNormalWorld;
        return true;
    }

private:
    // Members are constructed in this order, and the world is handed pointers to the three before
    // it, so it must stay last.
    btDefaultCollisionConfiguration mConfig;
    btCollisionDispatcher mDispatcher;
    btDbvtBroadphase mBroadphase;
    btCollisionWorld mWorld;
};

// Bullet's GJK distance between two convex shapes (positive when apart).
inline double GjkDistance(const btConvexShape* a, const TMat34& ta, const btConvexShape* b, const TMat34& tb) {
    btVoronoiSimplexSolver simplex;
    // Takes over when the shapes overlap, where GJK alone has no separation to measure; the
    // distance then comes out negative.
    btGjkEpaPenetrationDepthSolver epa;
    btGjkPairDetector gjk(a, b, &simplex, &epa);
    btGjkPairDetector::ClosestPointInput input;
    input.m_transformA = BT(ta);
    input.m_transformB = BT(tb);
    btPointCollector out;
    gjk.getClosestPoints(input, out, nullptr);
    return out.m_distance;
}

}  // namespace coltest
