// What the player's controller tells its HUD beyond the value it publishes,
// as the HUD's face records it: the context button's reset and offer each
// tick, a hit's crosshair noise once a drawn frame, and a highlighted
// control's highlight with the fly-out of the buttons that teach it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "PlayerControllerFixture.h"
#include "scene/CHUD.h"

namespace {

using namespace vdl::GR4;
using gr4test::PlayerFixture;
using vdl::GVec3;
using TCalls = std::vector<std::string>;

// The calls that name the icon (its number second).
TCalls OfIcon(const TCalls& calls, int32_t icon) {
    TCalls kept;
    const std::string number = " " + std::to_string(icon);
    for (const std::string& call : calls) {
        const size_t space = call.find(' ');
        if (space == std::string::npos) continue;
        const std::string rest = call.substr(space);
        if (rest == number || rest.compare(0, number.size() + 1, number + " ") == 0) kept.push_back(call);
    }
    return kept;
}

using PlayerHudEvents = PlayerFixture;

// Each tick puts the context button back (opaque, hidden) and then shows it
// once for what is in reach; nothing in reach leaves it hidden.
TEST_F(PlayerHudEvents, TheContextButtonIsPutBackThenOfferedOnceATick) {
    const struct {
        bool vehicle;
        TCalls calls;
    } cases[] = {
        {true, {"SetIconAlpha 3 1", "HideIcon 3", "SetIconAlpha 3 1", "ShowIcon 3"}},
        {false, {"SetIconAlpha 3 1", "HideIcon 3"}},
        {true, {"SetIconAlpha 3 1", "HideIcon 3", "SetIconAlpha 3 1", "ShowIcon 3"}},
    };
    for (const auto& c : cases) {
        Alert();
        Awareness().ResetTickInputs();
        if (c.vehicle) OfferVehicle(41);
        face.Take();
        Tick();
        EXPECT_EQ(OfIcon(face.Take(), CHUDIcons::eIconPickupItem), c.calls) << c.vehicle;
        EXPECT_EQ(hud.Icons().mPickupIcon, c.vehicle ? int32_t(CHUDIcons::eIconPickupItem) : 0) << "passed on";
    }
}

// A hit the entity received grows the crosshair by a quarter of its damage,
// once for each drawn frame that reads it; no hit, no noise.
TEST_F(PlayerHudEvents, AHitGrowsTheCrosshairOnceAFrame) {
    State().SetLife(100.0f);
    State().AddDamage(9, eEntityEnemy, 10.0f, GVec3<float>(5.0f, 0.0f, 0.0f), GVec3<float>(0.0f, 0.0f, 0.0f), nullptr,
                      false, true);
    ASSERT_TRUE(State().GetDamageReceived().mValid);
    const float damage = State().GetDamageReceived().mDamage;
    ASSERT_GT(damage, 0.0f);
    face.Take();
    controller->UpdateHUD(Awareness());
    EXPECT_EQ(face.Take("AddCrosshairNoise"), TCalls{"AddCrosshairNoise " + gr4test::Num(damage * 0.25f)});
    EXPECT_FLOAT_EQ(hud.mCrosshair.mNoise, damage * 0.25f) << "passed on";
    State().ClearDamage();
    controller->UpdateHUD(Awareness());
    EXPECT_EQ(face.Take("AddCrosshairNoise"), TCalls{}) << "the hit is spent";
}

// A control's highlight is its icon's, and the buttons a lesson points at
// (the ammunition, aim and crouch buttons) fly out once with it; a touch
// area is highlighted where it lies, and a control with no icon or area
// raises nothing.
TEST_F(PlayerHudEvents, AHighlightedControlHighlightsItsIconOnceAndFliesOutTheTaughtButtons) {
    const struct {
        CPlayerInput::EControls control;
        TCalls calls;
    } cases[] = {
        {CPlayerInput::eControlReload, {"HighlightIcon 8", "AnimateIcon 8"}},
        {CPlayerInput::eControlWeaponSwap, {"HighlightIcon 8", "AnimateIcon 8"}},
        {CPlayerInput::eControlAim, {"HighlightIcon 10", "AnimateIcon 10"}},
        {CPlayerInput::eControlCrouch, {"HighlightIcon 1", "AnimateIcon 1"}},
        {CPlayerInput::eControlPickup, {"HighlightIcon 3"}},
        {CPlayerInput::eControlFireSpecialWeapon, {"HighlightIcon 11"}},
        {CPlayerInput::eControlHandGrenade, {"HighlightIcon 21"}},
        {CPlayerInput::eControlMove, {"HighlightArea"}},
        {CPlayerInput::eControlLeaveVehicle, {}},
    };
    for (const auto& c : cases) {
        face.Take();
        controller->HighlightControl(c.control, CHUDIcons::eHighlightBlink, 10, 0.0f, 1.0f, GVec3<float>(1, 1, 1));
        EXPECT_EQ(face.Take(), c.calls) << c.control;
    }
    EXPECT_EQ(hud.Icons().mAimAnim.mPhase, 1) << "the aim button's fly-out plays";
    EXPECT_EQ(hud.Icons().mCrouchAnim.mPhase, 1) << "the crouch button's fly-out plays";
    controller->StopHighlight(-1);
    EXPECT_EQ(face.Take(), TCalls{"StopHighlight -1"});
    EXPECT_TRUE(hud.Icons().mHighlights.empty()) << "passed on";
}

}  // namespace
