// The player's tick in a vehicle, each rule driven by the vehicle record
// that asks for it: the leave button, the main gun's pitch range, first
// person, the vehicle's own field of view, the on-rails layout and the
// immobile vehicle, screen effects and life recovery.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "entity/LogicMapTypes.h"
#include "scene/CVehicle.h"
#include "utils/GameMath.h"
#include "GuiResFixture.h"
#include "PlayerControllerFixture.h"
#include "TestProbes.h"

namespace {

using namespace vdl::GR4;
using gr4test::PlayerFixture;
using vdl::GVec3;

constexpr float kDeg = 0.017453294f;

bool Has(const std::string& line, const std::string& action) {
    return (" " + line + " ").find(" " + action) != std::string::npos;
}

class PlayerInVehicle : public PlayerFixture {
protected:
    ~PlayerInVehicle() override { State().SetVehicle(nullptr); }
    // The alerted player, looking along +y, in a vehicle read from one
    // record of the vehicle table. With meshes, the vehicle has a normal
    // mesh whose "Body" child is turned by the yaw kBodyYaw, and a
    // first-person mesh.
    CVehicle& Board(const std::string& record, bool meshes = false) {
        State().SetVehicle(nullptr);
        if (meshes) {
            mOutside = gr4test::MakeSceneObject("Tank");
            vdl::gfxScnObj body = gr4test::MakeSceneObject("Body");
            mOutside.GetFrame().Link(body.GetFrame());
            body.GetFrame().SetLocalRot(Yaw2Quat(kBodyYaw));
            mInside = gr4test::MakeSceneObject("Tank_fp");
            State().SetGfxScnObj(eMeshVehicle, mOutside);
            State().SetGfxScnObj(eMeshVehicleFirstPerson, mInside);
            State().SetVisible(true);
        }
        mRecord.reset(new guitest::TextRes(record));
        vdl::dtl::CRefPtr<CVehicle> vehicle(new CVehicle());
        vehicle->Load(mRecord->Root());
        vehicle->Init(TEntityName("tank"), vdl::GPosQuat<float>());
        State().SetVehicle(vehicle.Get());
        State().SetHeading(gr4test::kHeadingNorth);
        Alert();
        return *vehicle;
    }
    static constexpr float kBodyYaw = 0.7f;
    std::unique_ptr<guitest::TextRes> mRecord;
    vdl::gfxScnObj mOutside, mInside;
};

// The leave button is live only in a vehicle the player may leave; in any
// other it is disabled, a tap on it is dropped and the player stays aboard.
TEST_F(PlayerInVehicle, TheLeaveButtonWorksOnlyWhereThePlayerMayLeave) {
    const struct {
        const char* record;
        bool canLeave;
    } cases[] = {{"{ }", true}, {"{ .player_can_leave true }", true}, {"{ .player_can_leave false }", false}};
    for (const auto& c : cases) {
        // Boarded from foot, where the HUD has no leave button.
        State().SetVehicle(nullptr);
        controller->UpdateHUD(Awareness());
        Board(c.record);
        Input().mCommand.leaveVehicleTapped = true;
        const std::string line = Tick();
        EXPECT_EQ(Has(line, "25:"), c.canLeave) << c.record << ": " << line;
        EXPECT_EQ(Input().IsControlEnabled(CPlayerInput::eControlLeaveVehicle), c.canLeave) << c.record;
        controller->UpdateHUD(Awareness());
        EXPECT_EQ(hud.Icons().mLeaveVehicleIcon == CHUDIcons::eIconLeaveVehicle, c.canLeave) << c.record;
        EXPECT_FALSE(Has(Tick(), "25:")) << c.record << ": one tap, one request";
    }
    // Back in a vehicle he may leave, the button works again.
    Board("{ }");
    Input().mCommand.leaveVehicleTapped = true;
    EXPECT_TRUE(Has(Tick(), "25:"));
    // A button a script disabled stays disabled in any vehicle.
    Input().SetControlEnabled(CPlayerInput::eControlLeaveVehicle, false);
    for (const char* record : {"{ .player_can_leave false }", "{ }"}) {
        Board(record);
        Input().mCommand.leaveVehicleTapped = true;
        EXPECT_FALSE(Has(Tick(), "25:")) << record;
        EXPECT_FALSE(Input().IsControlEnabled(CPlayerInput::eControlLeaveVehicle)) << record;
    }
}

// Out of cover with the main gun, the pitch range is the vehicle's (degrees
// in the table, the lower limit's sign ignored); with the second weapon or
// in cover it stays at -0.5 to 0.37.
TEST_F(PlayerInVehicle, TheMainGunOutOfCoverSetsThePitchRange) {
    TArea cover;
    cover.type = AREA_PLAYER_COVER;
    const struct {
        const char* record;
        int32_t weapon;
        bool inCover;
        float min, max;
    } cases[] = {
        {"{ .min_pitch_angle 8. .max_pitch_angle 20. }", 0, false, -8.0f * kDeg, 20.0f * kDeg},
        {"{ .min_pitch_angle -8. .max_pitch_angle 20. }", 0, false, -8.0f * kDeg, 20.0f * kDeg},
        {"{ }", 0, false, -2.5f * kDeg, 10.0f * kDeg},
        {"{ .min_pitch_angle 8. .max_pitch_angle 20. }", 1, false, -0.5f, 0.37f},
        {"{ .min_pitch_angle 8. .max_pitch_angle 20. }", 0, true, -0.5f, 0.37f},
    };
    for (const auto& c : cases) {
        CVehicle& vehicle = Board(c.record);
        vehicle.mActiveWeapon = c.weapon;
        if (c.inCover) {
            Awareness().GetCurrentAreas() = {&cover};
        } else {
            Awareness().GetCurrentAreas().clear();
        }
        Tick();
        const std::string what = std::string(c.record) + " weapon " + std::to_string(c.weapon) +
                                 (c.inCover ? " in cover" : "");
        EXPECT_NEAR(controller->mMinPitch, c.min, 1e-6f) << what;
        EXPECT_NEAR(controller->mMaxPitch, c.max, 1e-6f) << what;
    }
}

// A view beyond the range is brought back within the same tick, by the
// view's limits and, while the game camera sits on the vehicle's camera
// node, by the vehicle too; that counts as a look: the pitch does not start
// back to level three seconds on.
TEST_F(PlayerInVehicle, APitchBeyondTheRangeIsPulledBackAndPostponesTheReturnToLevel) {
    const struct {
        float pitch, limit;
        bool cameraInUse;
    } cases[] = {{0.6f, 20.0f * kDeg, false}, {-0.6f, -8.0f * kDeg, false},
                 {0.6f, 20.0f * kDeg, true},  {-0.6f, -8.0f * kDeg, true}};
    for (const auto& c : cases) {
        Board("{ .min_pitch_angle 8. .max_pitch_angle 20. }").mCameraInUse = c.cameraInUse;
        for (int t = 0; t < 100; ++t) Tick();  // more than three seconds without a look
        controller->mCamera.SetPitch(c.pitch);
        const std::string line = Tick();
        EXPECT_NEAR(controller->mCamera.GetPitch(), c.limit, 1e-5f) << c.pitch << " camera " << c.cameraInUse;
        EXPECT_TRUE(Has(line, "10:(" + gr4test::Num(controller->mCamera.GetPitch()) + ",")) << line;
        EXPECT_EQ(controller->mLastLookTime, controller->mClock) << c.pitch << " camera " << c.cameraInUse;
        controller->UpdateCameraView(1.0f);
        EXPECT_NEAR(controller->mCamera.GetPitch(), c.limit, 1e-5f) << "no return to level yet";
    }
}

// First person while aiming, or always where the vehicle says so: the state
// shows the first-person mesh and the vehicle drives its first-person set.
TEST_F(PlayerInVehicle, FirstPersonWhileAimingOrAlways) {
    const struct {
        const char* record;
        bool aim;
        bool firstPerson;
    } cases[] = {
        {"{ }", false, false},
        {"{ }", true, true},
        {"{ .always_first_person true }", false, true},
        {"{ .always_first_person false }", true, true},
    };
    for (const auto& c : cases) {
        CVehicle& vehicle = Board(c.record, true);
        Input().SetAim(c.aim);
        Tick();
        EXPECT_EQ(CEntityStateProbe(State()).IsVehicleFirstPerson(), c.firstPerson) << c.record << " aim " << c.aim;
        EXPECT_EQ(State().GetVehicleMeshType(), c.firstPerson ? eMeshVehicleFirstPerson : eMeshVehicle) << c.record;
        EXPECT_EQ(vehicle.mFirstPerson, c.firstPerson) << c.record << " aim " << c.aim;
        EXPECT_EQ(mInside.IsVisible(), c.firstPerson) << c.record << " aim " << c.aim;
        EXPECT_EQ(mOutside.IsVisible(), !c.firstPerson) << c.record << " aim " << c.aim;
    }
}

// A vehicle with a field of view of its own aims by it alone: no aim mode,
// no auto-aim; without one the aim rules on foot apply.
TEST_F(PlayerInVehicle, AVehiclesOwnFieldOfViewReplacesTheAimRules) {
    gr4test::OwnedEntity enemy;
    enemy.entity.SetType(eEntityEnemy);
    enemy.entity.GetState().TeleportPhyPosition(GVec3<float>(0.0f, 10.0f, 0.0f));
    controller->mTargetAssist = true;
    const struct {
        const char* record;
        bool aim;
        const char* fov;  // action 12's payload, or null for the aim rules
    } cases[] = {
        {"{ .custom_FOV true .FOV_aim 0.3 .FOV_no_aim 0.9 }", true, "12:0.3"},
        {"{ .custom_FOV true .FOV_aim 0.3 .FOV_no_aim 0.9 }", false, "12:0.9"},
        {"{ .custom_FOV true }", true, "12:0.4"},
        {"{ .custom_FOV false .FOV_aim 0.3 }", true, nullptr},
        {"{ }", true, nullptr},
    };
    for (const auto& c : cases) {
        Board(c.record);
        GiveWeapon(0, "cannon", 1, 10, true);
        Input().SetAim(!c.aim);
        Tick();
        controller->mLookAt.mActive = false;
        controller->mAimCandidates.clear();
        controller->UpdateAimTarget(enemy.entity);
        Input().SetAim(c.aim);
        const std::string line = Tick();
        const std::string aimMode = c.aim ? "40:{mode_aim,on}" : "40:{mode_aim,off}";
        if (c.fov != nullptr) {
            EXPECT_TRUE(Has(line, c.fov)) << c.record << ": " << line;
            EXPECT_FALSE(Has(line, "40:")) << c.record << ": " << line;
            EXPECT_FALSE(controller->mLookAt.mActive) << c.record << ": no auto-aim";
        } else {
            EXPECT_FALSE(Has(line, "12:")) << c.record << ": " << line;
            EXPECT_TRUE(Has(line, aimMode)) << c.record << ": " << line;
            EXPECT_TRUE(controller->mLookAt.mActive) << c.record << ": the auto-aim turns to the enemy";
        }
    }
}

// A vehicle that follows its animation gives the input its on-rails layout
// (and on foot the normal one comes back); every vehicle takes the stick
// unless the follow-rails script holds it.
TEST_F(PlayerInVehicle, OnRailsLayoutAndTheStickForEveryVehicleButAnImmobileOne) {
    const struct {
        const char* record;
        bool immobile;
        bool onRails;
    } cases[] = {
        {"{ }", false, false},
        {"{ }", true, false},
        {"{ .vehicle_follows_animation true .body_node Body }", false, true},
        {"{ .vehicle_follows_animation true .body_node Body }", true, true},
    };
    for (const auto& c : cases) {
        CVehicle& vehicle = Board(c.record, true);
        vehicle.mOnRails = c.immobile;
        Input().mCommand.stick = vdl::GVec2<float>(0.0f, -1.0f);
        Tick();
        EXPECT_EQ(Input().mOnRails, c.onRails) << c.record;
        // Driven, the vehicle wants speed; led by its animation, it takes
        // its heading from the body.
        const bool moved = c.onRails ? std::fabs(vehicle.mHeadingYaw - kBodyYaw) < 1e-5f : vehicle.mDesiredSpeed > 0.0f;
        EXPECT_EQ(moved, !c.immobile) << c.record << " immobile " << c.immobile;
    }
    State().SetVehicle(nullptr);
    Tick();
    EXPECT_FALSE(Input().mOnRails) << "on foot";
}

// After a shot at an assisted target the view on foot snaps to the
// aim-assist point; in a vehicle it only makes the gentle turn towards it
// (a = (1 - 0.03)^2 of the quarter turn kept), the turret following.
TEST_F(PlayerInVehicle, TheViewDoesNotSnapToTheAimAssistPointInAVehicle) {
    const float gentle = (1.0f - 0.97f * 0.97f) * 1.5707964f;
    const struct {
        bool inVehicle;
        float yaw;
    } cases[] = {{true, gentle}, {false, 1.5707964f}};
    for (const auto& c : cases) {
        Board("{ }");
        if (!c.inVehicle) State().SetVehicle(nullptr);
        GiveWeapon(0, "cannon", 10, 10, true)->mAutoTarget = true;
        controller->mTargetAssist = true;
        controller->mCamera.SetYaw(0.0f);
        State().SetAimAssistPoint(true, GVec3<float>(10.0f, 0.0f, 1.6f));
        controller->mAutoTargetTicks = 5;
        Tick();
        EXPECT_NEAR(controller->mCamera.GetYaw(), c.yaw, 1e-4f) << (c.inVehicle ? "in a vehicle" : "on foot");
        State().SetAimAssistPoint(false, GVec3<float>());
    }
}

// Damage and breathing effects only at a static gun; life recovery only
// where the vehicle heals its rider.
TEST_F(PlayerInVehicle, ScreenEffectsAtAStaticGunRecoveryWhereTheVehicleHeals) {
    const struct {
        const char* record;
        bool effects;
        float lifeAfter68;
    } cases[] = {
        {"{ }", false, 50.0f},
        {"{ .static true }", true, 50.0f},
        {"{ .player_autoheal true }", false, 51.0f},
    };
    // A vehicle takes damage only through a weapon; these list none, so any.
    vdl::dtl::CRefPtr<CWeapon> rifle(new CWeapon(TEntityName("m4")));
    rifle->mClass = CWeapon::GetClassFromName(TEntityName("assault"));
    for (const auto& c : cases) {
        Board(c.record);
        State().SetLife(75.0f);
        State().AddDamage(1, eEntityEnemy, 30.0f, GVec3<float>(), GVec3<float>(), rifle.Get(), false, true);
        const std::string line = Tick();
        EXPECT_EQ(Has(line, "fx damage50 fx damage60 fx damage70 fx breathing40"), c.effects)
            << c.record << ": " << line;
        State().ClearDamage();
        State().SetLife(50.0f);
        Tick();  // the life seen changed: the still count starts again
        for (int t = 1; t < 68; ++t) Tick();
        EXPECT_EQ(State().GetLife(), 50.0f) << c.record;
        Tick();
        EXPECT_EQ(State().GetLife(), c.lifeAfter68) << c.record;
    }
}

// A ride that heals nothing keeps no still count: on foot again, the life
// recovers as it does from a hit, a point after 68 still ticks, not at once
// by the ride's length.
TEST_F(PlayerInVehicle, OffAGunThatHealsNothingTheLifeRecoversFromTheStepOff) {
    Board("{ .static true }");
    State().SetLife(50.0f);
    for (int t = 0; t < 600; ++t) Tick();
    EXPECT_EQ(State().GetLife(), 50.0f) << "no recovery at the gun";
    State().SetVehicle(nullptr);
    for (int t = 1; t < 68; ++t) {
        Tick();
        ASSERT_EQ(State().GetLife(), 50.0f) << "on foot for " << t << " ticks";
    }
    Tick();
    EXPECT_EQ(State().GetLife(), 51.0f) << "the first point after 68 still ticks";
}

}  // namespace
