// The rotating icon: the angle is 3 × speed radians per second of the engine
// clock, the picture is stretched over the control and turns about its centre.
#include "VdlExt/gui/CRotatingIcon.h"

#include <gtest/gtest.h>

#include "GameWidgetFixture.h"
#include "krt/time/Clock.h"

using vdl::gui::CRotatingIcon;

namespace {

// Checks a rotating icon's angle against the engine clock and the placing of its single sprite.
// The angle comes from the absolute time and the current speed, not from steps added up, so a test
// sets the speed, ticks once and can compute the exact result.
class RotatingIconTest : public gamewidgettest::GameWidgetTest {
protected:
    void SetUp() override {
        GameWidgetTest::SetUp();
        mPictures.sizes["pics/star.tex"] = vdl::GVec2<float>(40, 40);
    }
};

}  // namespace

TEST_F(RotatingIconTest, TheAngleFollowsTheClockAtThreeRadiansPerSecondTimesSpeed) {
    Open("rotatingicon");
    auto* spin = Find<CRotatingIcon>("spin");
    auto* twin = Find<CRotatingIcon>("twin");
    ASSERT_TRUE(spin != nullptr && twin != nullptr);
    const float speeds[] = {1.0f, 0.0f, -1.0f, 2.5f};
    for (float speed : speeds) {
        spin->SetPropertyTReal(CRotatingIcon::PROP_SPEED, speed, true);
        twin->SetPropertyTReal(CRotatingIcon::PROP_SPEED, speed, true);
        Tick();
        const float t = float(int32_t(vdl::krt::time::GetCurrentMili()));
        // At time 0 every speed would give angle 0 and the comparisons below would prove nothing.
        EXPECT_GT(t, 0.0f);
        EXPECT_FLOAT_EQ(spin->GetAngle(), speed * (t * 3.0f) / 1000.0f) << speed;
        EXPECT_EQ(spin->GetAngle(), twin->GetAngle()) << "icons of one speed turn in step";
        const auto sprites = Drawn(*spin);
        ASSERT_EQ(sprites.size(), 1u);
        EXPECT_FLOAT_EQ(sprites[0].mAngle, spin->GetAngle());
    }
    // One second later at speed 1 the angle grew by 3.
    spin->SetPropertyTReal(CRotatingIcon::PROP_SPEED, 1.0f, true);
    Tick();
    // Taken after a tick at speed 1; the angle left from speed 2.5 would spoil the difference.
    const float before = spin->GetAngle();
    // 967 ms here and 33 ms from the tick make the full second.
    gamewidgettest::ClockMilliseconds() += 1000 - 33;
    Tick();
    EXPECT_NEAR(spin->GetAngle() - before, 3.0f, 1e-2f);
}

TEST_F(RotatingIconTest, ThePictureIsStretchedOverTheControlAboutItsCentre) {
    Open("rotatingicon");
    auto* spin = Find<CRotatingIcon>("spin");
    auto* blank = Find<CRotatingIcon>("blank");
    ASSERT_TRUE(spin != nullptr && blank != nullptr);
    const auto sprites = Drawn(*spin);
    ASSERT_EQ(sprites.size(), 1u);
    // Half of the drawn 64 by 32: the sprite is placed by its centre, where the pivot lies.
    EXPECT_FLOAT_EQ(sprites[0].mPosition.x, 32.0f);
    EXPECT_FLOAT_EQ(sprites[0].mPosition.y, 16.0f);
    EXPECT_FLOAT_EQ(sprites[0].mDesc.mWidth * sprites[0].mScale.x, 64.0f);
    EXPECT_FLOAT_EQ(sprites[0].mDesc.mHeight * sprites[0].mScale.y, 32.0f);
    // The pivot is in unscaled picture pixels: half of 40, although the width is drawn 1.6 times
    // as large.
    EXPECT_FLOAT_EQ(sprites[0].mDesc.mPivot.x, 20.0f) << "the picture's centre";
    EXPECT_FLOAT_EQ(sprites[0].mDesc.mPivot.y, 20.0f);
    Tick(3);
    EXPECT_TRUE(Drawn(*blank).empty()) << "no picture, nothing drawn";
}
