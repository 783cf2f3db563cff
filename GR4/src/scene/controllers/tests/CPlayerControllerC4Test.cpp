// The player's C4 charges: planting from an enabled, empty area and giving up
// after 100 ticks with the controls restored, the detonator offered only when
// every linked charge is planted, dimmed (and deaf to taps) within the
// charges' range, and detonation setting the charges ready.
#include <gtest/gtest.h>

#include <string>

#include "utils/GameMath.h"
#include "PlayerControllerFixture.h"
#include "TestProbes.h"

namespace {

using namespace vdl::GR4;
using gr4test::PlayerFixture;
using vdl::GVec3;

// Fixture holding a logic map with two charge areas and a detonator area. The tests drive the
// controller from outside: they put an area into the awareness's current list, set the context
// tap, run Tick, then read the controller's charge modes, the map's area states and the HUD.
class PlayerC4 : public PlayerFixture {
protected:
    PlayerC4() {
        level.mLogicMap = &map;
        // Two charges 20 and 22 units ahead, their detonator at the origin.
        charge1 = map.AddArea(AREA_C4, TLogicStr("Bridge1"), vdl::GPosQuat<float>(GVec3<float>(0, 20, 0), GQuat()),
                              GVec3<float>(1.0f, 1.0f, 1.0f));
        charge2 = map.AddArea(AREA_C4, TLogicStr("Bridge2"), vdl::GPosQuat<float>(GVec3<float>(0, 22, 0), GQuat()),
                              GVec3<float>(1.0f, 1.0f, 1.0f));
        detonator = map.AddArea(AREA_DETONATOR, TLogicStr("BridgeDetonator"), vdl::GPosQuat<float>(),
                                GVec3<float>(2.0f, 2.0f, 2.0f));
        // Comes after all three areas are added, so the map finishes with the complete set.
        map.NotifyParsingFinished();
    }
    // The C4 and the detonator get different pickup sprites, 4 and 5, so the sprite on the HUD
    // tells which of them is offered.
    void Start(float chargeRange) {
        GiveWeapon(0, "rifle", 30, 60, true);
        CWeapon* c4 = GiveWeapon(4, "c4", 2, 0, false);
        c4->mMaxDistancePlayer = chargeRange;
        c4->mPickupSprite = 4;
        GiveWeapon(5, "detonator", 1, 0, false)->mPickupSprite = 5;
        State().SetHeading(gr4test::kHeadingNorth);
        Alert();
        Tick();
    }
    CLogicMap map;
    TArea* charge1 = nullptr;
    TArea* charge2 = nullptr;
    TArea* detonator = nullptr;
};

TEST_F(PlayerC4, PlantingGivesUpAfterAHundredTicksAndRestoresTheControls) {
    Start(10.0f);
    // Fire is off before planting starts, so the last check can tell a restored mask from one that
    // was merely cleared.
    Input().SetControlEnabled(CPlayerInput::eControlFire, false);
    Awareness().GetCurrentAreas() = {charge1};
    Tick();
    EXPECT_TRUE(CPlayerControllerProbe(*controller).IsPickUpIconEnabled());
    EXPECT_EQ(hud.PlayerState().mPickupSprite, 4);
    Input().mCommand.contextTapped = true;
    const std::string line = Tick();
    EXPECT_TRUE(controller->mCharges.mC4Mode);
    EXPECT_NE(line.find("39:swap_weapon"), std::string::npos) << line;
    EXPECT_EQ(Awareness().GetSwapWeaponSlot(), eWeaponSlot4);
    EXPECT_EQ(Awareness().GetC4AreaName(), TLogicStr("Bridge1"));
    EXPECT_FALSE(Input().IsControlEnabled(CPlayerInput::eControlAim));
    int endedAt = 0;
    // The limit of 120 leaves 20 ticks to spare; a mode that never ends leaves endedAt at 0 and
    // fails the check for 100.
    for (int tick = 1; tick <= 120 && endedAt == 0; ++tick) {
        const std::string l = Tick();
        if (!controller->mCharges.mC4Mode) {
            endedAt = tick;  // ended at the tick's start: this tick walks again
        } else {
            // The added space makes the search match call number 0 at the start of the line too,
            // but not numbers that end in 0, such as "10:(".
            EXPECT_EQ((" " + l).find(" 0:("), std::string::npos) << "no walking while planting: " << l;
        }
    }
    EXPECT_EQ(endedAt, 100);
    EXPECT_EQ(Input().mDisabled, CPlayerInput::eControlFire) << "the mask saved on entry";
}

TEST_F(PlayerC4, APlantedOrDisabledAreaOffersNothing) {
    Start(10.0f);
    Awareness().GetCurrentAreas() = {charge1};
    map.SetC4AreaState(TLogicStr("Bridge1"), CLogicMap::eC4Planted);
    Tick();
    EXPECT_FALSE(CPlayerControllerProbe(*controller).IsPickUpIconEnabled());
    // Empty again but disabled, so this time the disabled flag alone withholds the offer.
    map.SetC4AreaState(TLogicStr("Bridge1"), CLogicMap::eC4Empty);
    map.SetC4AreaEnabled(TLogicStr("Bridge1"), false);
    Tick();
    EXPECT_FALSE(CPlayerControllerProbe(*controller).IsPickUpIconEnabled());
    // Planted by the animation: the mode ends on the next tick.
    map.SetC4AreaEnabled(TLogicStr("Bridge1"), true);
    Input().mCommand.contextTapped = true;
    Tick();
    ASSERT_TRUE(controller->mCharges.mC4Mode);
    map.SetC4AreaState(TLogicStr("Bridge1"), CLogicMap::eC4Planted);
    Tick();
    EXPECT_FALSE(controller->mCharges.mC4Mode);
}

TEST_F(PlayerC4, TheDetonatorNeedsEveryChargeAndDistance) {
    // At range 21 the charge 22 units away is clear but the one at 20 is not: one charge too near
    // is enough to dim the icon and ignore the tap. A missing charge withholds the detonator
    // without dimming the icon.
    struct Case {
        int planted;
        float range;  // 20 and 22 away
        bool offered;
        float alpha;
    } cases[] = {{1, 10.0f, false, 1.0f}, {2, 10.0f, true, 1.0f}, {2, 21.0f, false, 0.3f}};
    for (const Case& c : cases) {
        Start(c.range);
        map.SetC4AreaState(TLogicStr("Bridge1"), CLogicMap::eC4Planted);
        map.SetC4AreaState(TLogicStr("Bridge2"), c.planted == 2 ? CLogicMap::eC4Planted : CLogicMap::eC4Empty);
        Awareness().GetCurrentAreas() = {detonator};
        Input().mCommand.contextTapped = true;
        Tick();
        EXPECT_EQ(controller->mCharges.mExplodeMode, c.offered) << c.planted << " at range " << c.range;
        EXPECT_FLOAT_EQ(hud.Icons().mIconAlpha[CHUDIcons::eIconPickupItem], c.alpha);
        const uint32_t want = c.offered ? CLogicMap::eC4Ready : CLogicMap::eC4Planted;
        EXPECT_EQ(map.GetC4AreaState(TLogicStr("Bridge1")), want);
        // The cases share one controller and map, so the mode is ended by hand and the area list
        // emptied; the next Start then ticks outside the detonator's area.
        controller->mCharges.mExplodeMode = false;
        Awareness().GetCurrentAreas().clear();
    }
}

}  // namespace
