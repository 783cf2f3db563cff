#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "scene/CShield.h"

using vdl::GR4::CShield;

TEST(Shield, StopsShotsInsideTheArcButNotThroughTheSlit) {
    struct Case {
        float facing;
        float yaw;
        float height;
        bool stopped;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {0.0f, 0.0f, 0.4f, false},     // straight ahead, through the slit
        {0.0f, 0.0f, 0.7f, true},      // above the slit
        {0.0f, 0.0f, 0.1f, true},      // below it
        {0.0f, 0.0f, 0.6f, true},      // top edge: the height test is strict
        {0.0f, 0.0f, 0.2f, true},      // bottom edge
        {0.0f, 0.0f, 0.59f, false},
        {0.0f, 0.0f, 0.21f, false},
        {0.0f, 0.43f, 0.4f, false},    // the slit's side edges belong to it
        {0.0f, -0.43f, 0.4f, false},
        {0.0f, 0.5f, 0.4f, true},      // beside the slit, inside the arc
        {0.0f, -0.5f, 0.4f, true},
        {0.0f, 0.523f, 0.9f, true},    // the arc's edge belongs to it
        {0.0f, 0.6f, 0.9f, false},     // outside the arc whatever the height
        {0.0f, -0.6f, 0.4f, false},
        {0.0f, 3.1f, 0.9f, false},     // from behind
        {3.0f, -3.0f, 0.4f, false},    // across +-pi: 0.28 off the facing
        {3.0f, -3.0f, 0.9f, true},
        {-3.0f, 2.8f, 0.9f, true},
        {1.0f, 1.0f + 6.2831855f, 0.9f, true},  // a yaw a turn away is the same yaw
        {0.0f, 0.0f, nan, true},       // an unknown height is not let through the slit
    };
    for (const Case& c : cases) {
        CShield shield;
        shield.mFacingYaw = c.facing;
        EXPECT_EQ(shield.CheckImpact(c.yaw, c.height), c.stopped)
            << "facing " << c.facing << " yaw " << c.yaw << " height " << c.height;
        EXPECT_EQ(shield.mLastImpactYaw, c.yaw);
    }
}

TEST(Shield, HitPositionLiesOnItsCircleAtTheHitHeight) {
    CShield shield;
    const vdl::GVec3<float> ahead = shield.GetHitPos(0.0f, 1.0f);
    EXPECT_FLOAT_EQ(ahead.x, 0.0f);
    EXPECT_FLOAT_EQ(ahead.y, -1.25f);
    EXPECT_FLOAT_EQ(ahead.z, 1.0f);
    const vdl::GVec3<float> side = shield.GetHitPos(1.5707964f, -0.3f);
    EXPECT_NEAR(side.x, 1.25f, 1e-6f);
    EXPECT_NEAR(side.y, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(side.z, -0.3f);
}
