// A physics world for the query tests: spatial-hash broad phase over a
// 128 × 128 × 64 box in 4 m cells, made and destroyed around each test.
#pragma once

#include <gtest/gtest.h>

#include "phy/CGeom.h"
#include "phy/phyAPI.h"

namespace vdl {
namespace querytest {

class QueryWorldTest : public ::testing::Test {
protected:
    using Vec = GVec3<float>;
    void SetUp() override {
        ASSERT_TRUE(phyAPI::Init(nullptr));
        phyUniverse::TParams params;
        params.broadPhaseType = 1;
        params.extents = Vec(64.0f, 64.0f, 32.0f);
        params.cellSize = Vec(4.0f, 4.0f, 32.0f);
        mWorld = phyAPI::CreateUniverse(params);
    }
    void TearDown() override {
        mWorld.Destroy();
        phyAPI::Shutdown();
    }
    phyGeomSphere Sphere(const Vec& at, float radius, int flags = 0) {
        return mWorld.CreateGeomSphere(radius, GPosQuat<float>(at, numeric::TQuaternion<float>::Identity()),
                                       GPosQuat<float>(), flags);
    }
    phyUniverse mWorld;
};

}  // namespace querytest
}  // namespace vdl
