// A world with one rigid-body system for the dynamics tests: a static ground
// box whose top is the plane z = 0, helpers to drop bodies and to step.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "phy/CConstrainedRigidSystem.h"
#include "phy/phyAPI.h"

namespace phytest {

using RVec = vdl::GVec3<float>;
using RPose = vdl::GPosQuat<float>;
using RQuat = vdl::numeric::TQuaternion<float>;

inline RPose At(float x, float y, float z) { return RPose(RVec(x, y, z), RQuat::Identity()); }

class RigidScene : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(vdl::phyAPI::Init(nullptr)); }
    void TearDown() override {
        for (vdl::phyUniverse& w : mWorlds) {
            if (w.IsOk()) w.Destroy();
        }
        vdl::phyAPI::Shutdown();
    }

    // A brute-force world and its system; `ground` adds the ground box.
    vdl::phyCRS MakeSystem(const vdl::phyCRS::TParams& params = vdl::phyCRS::TParams(), bool ground = true) {
        vdl::phyUniverse::TParams wp;
        wp.broadPhaseType = 0;
        mWorlds.push_back(vdl::phyAPI::CreateUniverse(wp));
        mWorld = mWorlds.back();
        if (ground) {
            mGround = mWorld.CreateGeomBox(RVec(100.0f, 100.0f, 0.5f), At(0.0f, 0.0f, -0.5f), RPose::Identity(),
                                           vdl::phy::CGeom::eStatic);
        }
        mCRS = mWorld.CreateCRS(params);
        return mCRS;
    }

    // A box of the given half sizes whose inertia follows its shape.
    vdl::phyRigidBox Box(const RVec& half, const RPose& pose, float mass = 1.0f) {
        vdl::phyRigidBox b = mCRS.CreateRigidBox(half, pose, RPose::Identity());
        b.SetMass(mass, true);
        return b;
    }
    vdl::phyRigidSphere Sphere(float radius, const RPose& pose, float mass = 1.0f) {
        vdl::phyRigidSphere b = mCRS.CreateRigidSphere(radius, pose, RPose::Identity());
        b.SetMass(mass, true);
        return b;
    }

    // Fixed steps of the world (each also updates the world's pairs).
    void Steps(unsigned n) {
        for (unsigned i = 0; i < n; ++i) mWorld.SingleStep();
    }
    void Seconds(float s) { Steps(unsigned(std::lround(s * 64.0f))); }

    vdl::phy::CConstrainedRigidSystem* Imp() { return vdl::phy::CConstrainedRigidSystem::GetImp(mCRS); }
    static vdl::phy::CRigid* Body(const vdl::phyRigid& r) { return static_cast<vdl::phy::CRigid*>(r.mBody); }

    std::vector<vdl::phyUniverse> mWorlds;
    vdl::phyUniverse mWorld;
    vdl::phyCRS mCRS;
    vdl::phyGeomBox mGround;
};

}  // namespace phytest
